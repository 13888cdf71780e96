// File services over DOS paths (see dos_path.h for how a path names a file). Binary, never
// locking other programs out; failures are results, never exceptions. A new file is created
// with its name as written (mode 0666 less the umask). Only plain files open (a folder, FIFO
// or device does not, and opening one never waits).
//
// This header also brings in the services beside the file: DOS paths, file identities, the
// wall clock and the fault hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/file_faults.h"
#include "platform/file_identity.h"

namespace platform {

class FileBackend;

enum class OpenMode {
  kRead,             // read only; fails when missing
  kReadWrite,        // read and write; fails when missing
  kReadWriteCreate,  // read and write; created when missing, never truncated
  kAppendCreate,     // read and write, every write goes to the end; created when missing
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File Open(const char* dosPath, OpenMode mode);
  // Opens a path of this system as it is, one that MapDosPath or its kin gave; the fault hook
  // is asked with `faultName` (the hostPath when empty).
  static File OpenHostPath(const char* hostPath, OpenMode mode, std::string_view faultName = {});

  bool IsOpen() const { return fd_ >= 0; }
  // New position from the start, or -1 (a closed file, a target before the start). Seeking
  // past the end is allowed; a read there returns 0.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
  // Reads up to size bytes, retrying short reads until size or the end. Bytes read (0 at
  // the end), or -1 on error.
  std::int64_t Read(void* buffer, std::size_t size);
  // Reads up to size bytes from offset on, leaving the position where it was; retries short
  // reads as Read does. Bytes read (0 at or past the end), or -1 on error (also for a negative
  // offset).
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size);
  // Writes all size bytes unless the system stops early. Bytes written, or -1 on error
  // (a closed file, a file opened for reading).
  std::int64_t Write(const void* buffer, std::size_t size);
  // The position of a seek to the end; the position is left there. -1 on error.
  std::int64_t SeekToEnd() { return Seek(0, SeekOrigin::kEnd); }
  // Cuts (or extends with zeros) the file to size bytes; the position is not moved.
  bool Truncate(std::int64_t size);
  // Closing a closed file does nothing.
  void Close();
  // The identity of the open file; false for a closed file.
  bool Identity(FileIdentity* identity) const;

 private:
  explicit File(int fd, FileBackend* backend = nullptr) : fd_(fd), backend_(backend) {}
  static File OpenPlain(const char* path, OpenMode mode, bool create);
  int fd_ = -1;
  FileBackend* backend_ = nullptr;  // set for a file of an installed backend (file_backend.h)
};

// Removes a file (never a folder). False when it cannot.
bool DeleteFile(const char* dosPath);

}  // namespace platform
