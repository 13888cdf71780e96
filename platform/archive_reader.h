// The archives this system reads, one list for the host's preview and for hgd: a libarchive
// reader of zip, lha/lzh, rar, rar5, 7z, cab and tar, with tar's gzip, bzip2, xz, lzma, zstd,
// lzip and compress forms. No filter that runs an outside program and no catch-all format
// (empty, mtree, raw), which would take any text file for an archive. Header-only: only the
// code that includes it links libarchive.
//
// An archive is read within a budget (ArchiveInput, archive_budget.h).
#pragma once

#include <archive.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_budget.h"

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

// A file of `size` bytes as libarchive's input, read at the offsets libarchive asks for and
// handed to it in pieces of kPiece bytes, so that the budget is checked between pieces: at
// bzip2's best ratio (about 1.4 million to one, for zeros) a piece unpacks to at most some
// 350 MiB. Once the budget is spent, every read fails, which ends the reader's work with
// ARCHIVE_FATAL. Neither copied nor moved: libarchive holds its address.
class ArchiveInput {
 public:
  static constexpr std::size_t kPiece = 256;
  static constexpr std::size_t kBlock = 64 * 1024;  // read from the file at a time

  ArchiveInput(std::int64_t size, ArchiveReadAt readAt, ArchiveBudget budget = {})
      : size_(size), readAt_(std::move(readAt)), budget_(budget) {}
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // Opens the reader on this input; false when it takes no archive from it (or the budget
  // ran out meanwhile). The clock starts here.
  bool Open(archive* a) {
    start_ = std::chrono::steady_clock::now();
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, Read);
    archive_read_set_seek_callback(a, Seek);
    archive_read_set_skip_callback(a, Skip);
    return archive_read_open1(a) == ARCHIVE_OK;
  }

  // Looks at what the reader has spent so far; true once it is more than the budget. The
  // reads check it themselves; a reader calls it once more at the end, so that what unpacked
  // to more than the budget within its last pieces counts as over it too.
  bool Spent(archive* a) {
    if (spent_ != Spending::kWithin) return true;
    // Only a compression filter unpacks: without one, filter 0 is the file itself.
    if (archive_filter_count(a) > 1) unpacked_ = archive_filter_bytes(a, 0);
    if (unpacked_ > budget_.bytes) {
      spent_ = Spending::kBytes;
    } else if (std::chrono::steady_clock::now() - start_ > budget_.time) {
      spent_ = Spending::kTime;
    }
    return spent_ != Spending::kWithin;
  }

  bool OverBudget() const { return spent_ != Spending::kWithin; }
  // The bytes unpacked when the budget was last looked at.
  std::int64_t Unpacked() const { return unpacked_; }
  // Why the budget ran out: "it unpacks to more than 1073741824 bytes" or "reading it takes
  // more than 10 seconds"; empty within the budget.
  std::string Why() const {
    if (spent_ == Spending::kBytes)
      return "it unpacks to more than " + std::to_string(budget_.bytes) + " bytes";
    if (spent_ == Spending::kTime) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g",
                    static_cast<double>(budget_.time.count()) / 1000.0);
      return std::string("reading it takes more than ") + seconds + " seconds";
    }
    return {};
  }

 private:
  enum class Spending { kWithin, kBytes, kTime };

  static la_ssize_t Read(archive* a, void* data, const void** out) {
    auto* in = static_cast<ArchiveInput*>(data);
    if (in->Spent(a)) {
      archive_set_error(a, EFBIG, "over the budget of reading an archive");
      return ARCHIVE_FATAL;
    }
    if (in->position_ >= in->size_) return 0;
    const bool held =
        in->position_ >= in->bufferStart_ && in->position_ < in->bufferStart_ + in->bufferUsed_;
    if (!held) {
      const std::int64_t n = in->readAt_(in->position_, in->buffer_.data(), in->buffer_.size());
      if (n < 0) return ARCHIVE_FATAL;
      in->bufferStart_ = in->position_;
      in->bufferUsed_ = n;
      if (n == 0) return 0;
    }
    const std::int64_t at = in->position_ - in->bufferStart_;
    const std::int64_t left = in->bufferUsed_ - at;
    const std::int64_t n = left < static_cast<std::int64_t>(kPiece) ? left : kPiece;
    *out = in->buffer_.data() + at;
    in->position_ += n;
    return static_cast<la_ssize_t>(n);
  }

  static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
    auto* in = static_cast<ArchiveInput*>(data);
    std::int64_t to = offset;
    if (whence == SEEK_CUR) to = in->position_ + offset;
    if (whence == SEEK_END) to = in->size_ + offset;
    if (to < 0) return ARCHIVE_FATAL;
    in->position_ = to;
    return to;
  }

  static la_int64_t Skip(archive*, void* data, la_int64_t request) {
    auto* in = static_cast<ArchiveInput*>(data);
    const std::int64_t left = in->size_ > in->position_ ? in->size_ - in->position_ : 0;
    const std::int64_t n = request < left ? request : left;
    in->position_ += n;
    return n;
  }

  const std::int64_t size_;
  const ArchiveReadAt readAt_;
  const ArchiveBudget budget_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t position_ = 0;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kBlock);
  std::int64_t bufferStart_ = 0;
  std::int64_t bufferUsed_ = 0;  // bytes of the buffer read from bufferStart_ on
  std::int64_t unpacked_ = 0;
  Spending spent_ = Spending::kWithin;
};

}  // namespace platform
