// The members of an archive as the reference host's preview shows them, read through
// libarchive: zip, lha/lzh, rar, 7z, cab and tar, the tar forms compressed by gzip, bzip2,
// xz, lzma, zstd, lzip or compress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// Reads up to `size` bytes at `offset` into `buffer`; the count read, 0 at the end, negative on
// a failed read.
using ReadAtFunction =
    std::function<std::int64_t(std::int64_t offset, void* buffer, std::size_t size)>;

// One line per member ("NAME  SIZE bytes  DATE", the date in this machine's local time, the
// way archives keep it), at most 20 and a line for the rest. Nothing when the bytes are no
// archive of a format read here, or it is damaged before its last member.
std::optional<std::vector<std::string>> ArchiveListing(std::int64_t fileSize,
                                                       const ReadAtFunction& readAt);
std::optional<std::vector<std::string>> ArchiveListing(std::span<const std::uint8_t> bytes);

}  // namespace host
