// The members of an archive as the reference host's preview shows them, read through
// libarchive: zip, lha/lzh, rar, 7z, cab and tar, the tar forms compressed by gzip, bzip2,
// xz, lzma, zstd, lzip or compress; within a budget of bytes unpacked and of time
// (platform/archive_budget.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/archive_budget.h"

namespace host {

// Reads up to `size` bytes at `offset` into `buffer`; the count read, 0 at the end, negative on
// a failed read.
using ReadAtFunction = platform::ArchiveReadAt;

struct ArchiveMembers {
  // One line per member ("NAME  SIZE bytes  DATE", the date in this machine's local time, the
  // way archives keep it), at most 20 and a line for the rest. Nothing when the bytes are no
  // archive of a format read here, it is damaged before its last member, or it is too large.
  std::optional<std::vector<std::string>> lines;
  // When the budget ran out before the last member: why ("it unpacks to more than ...").
  std::string tooLarge;
  std::int64_t unpacked = 0;  // bytes unpacked when the reading ended
};

ArchiveMembers ArchiveListing(std::int64_t fileSize, const ReadAtFunction& readAt,
                              const platform::ArchiveBudget& budget = {});
ArchiveMembers ArchiveListing(std::span<const std::uint8_t> bytes,
                              const platform::ArchiveBudget& budget = {});

}  // namespace host
