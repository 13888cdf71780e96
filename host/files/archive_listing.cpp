// Archive members through libarchive, read from the file at the offsets libarchive asks for.
#include "host/files/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/archive_reader.h"
#include "platform/local_time.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace host {
namespace {

// Lines shown before the rest is summed up: 25 members give 20 lines and "... and 5 more".
constexpr std::size_t kShown = 20;
// Past this many members the listing stops counting: a damaged directory can announce any
// number of them.
constexpr std::size_t kMostCounted = 100000;

// A name that is valid UTF-8 is kept and any other is read as code page 1252; a missing name
// becomes blanks. An unset size shows as 0, and an unset or unconvertible time leaves the date
// out.
std::string MemberLine(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  const std::string name = raw != nullptr ? raw : "";
  std::string line = platform::IsUtf8(name) ? name : platform::Utf8FromCp1252(name);
  if (line.size() < 14) line.resize(14, ' ');
  line += " " + std::to_string(archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0) +
          " bytes";
  std::tm tm{};
  if (archive_entry_mtime_is_set(entry) &&
      platform::BreakDownLocalTime(archive_entry_mtime(entry), tm)) {
    char when[64];
    std::snprintf(when, sizeof when, "  %04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    line += when;
  }
  return line;
}

std::optional<std::vector<std::string>> Members(archive* a) {
  std::vector<std::string> out;
  std::size_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings are let through and their member is listed. A worse status drops the lines gathered
    // so far, so a damaged archive gives no partial listing.
    if (status < ARCHIVE_WARN) return std::nullopt;
    if (++total > kMostCounted) return std::nullopt;
    // The line is built before the next header is read, because libarchive reuses the entry.
    if (out.size() < kShown) out.push_back(MemberLine(entry));
  }
  if (total > kShown) out.push_back("... and " + std::to_string(total - kShown) + " more");
  return out;
}

}  // namespace

// Members runs first and the budget is asked afterwards, even when Open failed, since opening can
// use it up too. A spent budget clears the lines and sets the reason, so the two are not returned
// together.
ArchiveMembers ArchiveListing(std::int64_t fileSize, const ReadAtFunction& readAt,
                              const platform::ArchiveBudget& budget) {
  ArchiveMembers out;
  if (fileSize <= 0) return out;
  auto reader = platform::NewArchiveReader();
  archive* a = reader.get();
  platform::ArchiveInput input(fileSize, readAt, budget);
  if (input.Open(a)) out.lines = Members(a);
  if (input.Spent(a)) {
    out.lines.reset();
    out.tooLarge = input.Why();
  }
  out.unpacked = input.Unpacked();
  return out;
}

// The lambda copies the span, not the bytes, so they must stay alive during the call. With 100
// bytes, a read of 32 at offset 90 gives 10, and one at 100 gives 0, the end.
ArchiveMembers ArchiveListing(std::span<const std::uint8_t> bytes,
                              const platform::ArchiveBudget& budget) {
  const ReadAtFunction readAt = [bytes](std::int64_t offset, void* buffer, std::size_t size) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size()) return std::int64_t{0};
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<std::int64_t>(n);
  };
  return ArchiveListing(static_cast<std::int64_t>(bytes.size()), readAt, budget);
}

}  // namespace host
