// A home for files beside this system's file system, for tests and fuzz targets: when one is
// installed, the file services hand it every path of this system that it claims (the paths
// under its folders) in place of the system calls, and a File it opened carries its handle.
// The fault hooks (file_faults.h) are asked before it, as for any file. The shipped programs
// install none; the one implementation (memory_files.h) is a library of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

class FileBackend {
 public:
  virtual ~FileBackend() = default;
  // True when path (a path of this system, as the DOS path mapping gives it) is its own.
  virtual bool Claims(std::string_view path) const = 0;

  // As open(2) with the flags of `mode` (O_CREAT only when `create`), then the plain-file
  // check: a handle >= 0, or -1.
  virtual int Open(const std::string& path, OpenMode mode, bool create) = 0;
  virtual std::int64_t Seek(int handle, std::int64_t offset, SeekOrigin origin) = 0;
  // One transfer each, as read, pread and write: bytes moved, 0 at the end, -1 on error.
  virtual std::int64_t Read(int handle, void* buffer, std::size_t size) = 0;
  virtual std::int64_t ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t size) = 0;
  virtual std::int64_t Write(int handle, const void* buffer, std::size_t size) = 0;
  virtual bool Truncate(int handle, std::int64_t size) = 0;
  virtual void Close(int handle) = 0;
  virtual bool Identity(int handle, FileIdentity* identity) = 0;

  // Whether anything (a file or a folder) is at path, as lstat(2) tells.
  virtual bool Exists(const std::string& path) = 0;
  // The identity of the plain file at path; false when none is there.
  virtual bool StatFile(const std::string& path, FileIdentity* identity) = 0;
  // Calls each with every name in the folder at path; false when there is no such folder.
  virtual bool ListFolder(const std::string& path,
                          const std::function<void(std::string_view)>& each) = 0;
  // Removes the plain file at path, as unlink(2) (open handles keep its bytes).
  virtual bool Remove(const std::string& path) = 0;
};

// Installs a backend (null removes it). Not owned.
void SetFileBackend(FileBackend* backend);

// The installed backend when it claims path, or null.
FileBackend* BackendFor(std::string_view path);

}  // namespace platform
