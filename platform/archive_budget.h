// What reading one archive may cost: a few kilobytes of .tar.bz2 can unpack to terabytes of
// zeros, which a listing or a search for a member would all have to unpack. Without
// libarchive: for the code that only passes a budget on (archive_reader.h reads by it).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// What reading one archive may cost. The bytes are those its compression filter (gzip,
// bzip2, xz...) unpacks for the format to read, members it passes over included: more than
// a whole CD-ROM, which no archive of a file area unpacks to. The time bounds the rest, the
// members a format unpacks itself (a solid 7z or rar), and a slow disk.
struct ArchiveBudget {
  std::int64_t bytes = std::int64_t{1} << 30;  // 1 GiB
  std::chrono::milliseconds time{10000};
};

// Reads up to `size` bytes at `offset` into `buffer`; the count read, 0 at the end, negative
// on a failed read.
using ArchiveReadAt =
    std::function<std::int64_t(std::int64_t offset, void* buffer, std::size_t size)>;

}  // namespace platform
