// What tells one state of a file from another.
#pragma once

#include <cstdint>

namespace platform {

// Which file it is (device and inode), its size, and its modification and change times to
// the nanosecond. A write, a rename over it or a change of its times changes at least one of
// them, except for a write within one tick of the file system's clock (see IsRacilyClean).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the plain file a DOS path names, the one File::Open would open; false when
// there is none (missing, not a plain file, empty path, unknown drive).
bool StatFile(const char* dosPath, FileIdentity* identity);

// The identity of an open file descriptor; false when it cannot be read.
bool DescriptorIdentity(int fd, FileIdentity* identity);

// True when a file in state `identity`, read at `readSeconds`.`readNanoseconds` (wall clock),
// may still change without changing its identity: its modification or change time lies
// less than two seconds before the read (or after it). A file system's clock ticks coarsely
// (up to two seconds on some), so a same-size rewrite in the same tick keeps every field.
// Whatever was learnt from reading a racily clean file holds only for that read.
bool IsRacilyClean(const FileIdentity& identity, std::int64_t readSeconds,
                   std::int64_t readNanoseconds);

}  // namespace platform
