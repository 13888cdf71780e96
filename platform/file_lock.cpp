/*
 * Opens the lock file, checks it, then polls a non-blocking flock until it succeeds or a
 * steady-clock deadline passes; the lock lives in the descriptor handed to the result.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace platform {

Result<std::optional<FileLock>> FileLock::Acquire(const std::string& path,
                                                  std::chrono::milliseconds wait, int mode) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | kFlags, mode));
  // No O_CREAT here, so a file missing from an unwritable folder still fails, with ENOENT
  // reported.
  if (!fd && (errno == EACCES || errno == EROFS)) fd.reset(open(path.c_str(), O_RDONLY | kFlags));
  if (!fd) return Failure{path + ": cannot be opened: " + std::strerror(errno)};
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Failure{path + ": is not a regular file"};
  const auto until = std::chrono::steady_clock::now() + wait;
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Failure{path + ": cannot be locked: " + std::strerror(errno)};
    // Checked only after a failed try: a 12 ms wait tries at about 0, 5, 10 and 15 ms.
    if (std::chrono::steady_clock::now() >= until) return std::optional<FileLock>();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::optional<FileLock>(FileLock(std::move(fd)));
}

}  // namespace platform
