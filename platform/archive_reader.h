// The archives this system reads, one list for the host's preview and for hgd: a libarchive
// reader of zip, lha/lzh, rar, rar5, 7z, cab and tar, with tar's gzip, bzip2, xz, lzma, zstd,
// lzip and compress forms. No filter that runs an outside program and no catch-all format
// (empty, mtree, raw), which would take any text file for an archive. Header-only: only the
// code that includes it links libarchive.
#pragma once

#include <archive.h>

#include <memory>

namespace platform {

using ArchiveReader = std::unique_ptr<archive, int (*)(archive*)>;

inline ArchiveReader NewArchiveReader() {
  ArchiveReader a(archive_read_new(), archive_read_free);
  archive* r = a.get();
  archive_read_support_format_zip(r);
  archive_read_support_format_lha(r);
  archive_read_support_format_rar(r);
  archive_read_support_format_rar5(r);
  archive_read_support_format_7zip(r);
  archive_read_support_format_cab(r);
  archive_read_support_format_tar(r);
  archive_read_support_filter_gzip(r);
  archive_read_support_filter_bzip2(r);
  archive_read_support_filter_xz(r);
  archive_read_support_filter_lzma(r);
  archive_read_support_filter_zstd(r);
  archive_read_support_filter_lzip(r);
  archive_read_support_filter_compress(r);
  return a;
}

}  // namespace platform
