// Fault injection for tests: when installed, every file service asks it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

enum class OpenMode;

class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // True: the open fails.
  virtual bool FailOpen(std::string_view dosPath, OpenMode mode) = 0;
  // The number of bytes this read may return at most (less than size: a short read), or -1
  // for a failed read.
  virtual std::int64_t LimitRead(std::size_t size) = 0;
  // The number of bytes this write may write at most (less than size: a partial write), or
  // -1 for a failed write.
  virtual std::int64_t LimitWrite(std::size_t size) = 0;
  // True: the delete fails.
  virtual bool FailDelete(std::string_view dosPath) = 0;
  // True: the truncation fails.
  virtual bool FailTruncate() { return false; }
};

// Installs faults (null removes them). Not owned.
void SetFileFaults(FileFaults* faults);

// The faults installed, or null.
FileFaults* InstalledFileFaults();

}  // namespace platform
