// An exclusive flock on a lock file, held for as long as the lock lives. The kernel drops it
// when the holder's process ends, however it ends, so a killed holder never leaves the file
// locked. The one lock of the host's uses and counts.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

class FileLock {
 public:
  // Takes the lock of the regular file at `path` (created with `mode` when missing, never
  // through a symbolic link, never waiting on a FIFO; opened read-only when it cannot be
  // written, as flock needs no more), trying again for up to `wait` (0: once). The lock; no
  // lock when another held it for the whole wait; a failure, naming the file, when it cannot
  // be opened or locked.
  static Result<std::optional<FileLock>> Acquire(const std::string& path,
                                                 std::chrono::milliseconds wait, int mode = 0644);

  // The lock file, open (read-write unless only reading was allowed).
  int fd() const { return fd_.get(); }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace platform
