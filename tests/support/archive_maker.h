// Archives written by libarchive's writer for the tests and the fuzz seeds: members with
// their bytes and modification time, in any format the writer has (zip, 7zip, ustar...)
// and any filter (none, gzip...).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

struct ArchiveMember {
  std::string name;
  std::string bytes;
  std::time_t mtime = 0;
};

// format: "zip", "7zip", "ustar", "cpio"...; filter: "" or "gzip", "bzip2", "xz".
inline std::vector<std::uint8_t> MakeArchive(const std::vector<ArchiveMember>& members,
                                             const std::string& format = "zip",
                                             const std::string& filter = "") {
  archive* a = archive_write_new();
  if (archive_write_set_format_by_name(a, format.c_str()) != ARCHIVE_OK ||
      (!filter.empty() && archive_write_add_filter_by_name(a, filter.c_str()) != ARCHIVE_OK)) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot write " + format + " " + filter);
  }
  std::vector<std::uint8_t> out(1 << 22);
  std::size_t used = 0;
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("libarchive cannot open the memory archive");
  }
  for (const ArchiveMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, m.mtime, 0);
    archive_write_header(a, e);
    archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A local time of this machine as the seconds since 1970 UTC (mktime, so TZ applies).
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace support
