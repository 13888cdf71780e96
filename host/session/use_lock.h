// One use per user at a time: a use holds an exclusive flock on a lock file in the user's
// work folder for as long as it runs. The kernel drops the lock when the holder's process
// ends, however it ends, so a killed host never leaves a user locked out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_lock.h"

namespace host {

// The lock file's name in a work folder. The module's own files there have other names.
inline constexpr const char* kUseLockName = "LORVEXF.LCK";

class UseLock {
 public:
  enum class Outcome { kAcquired, kHeld, kFailed };
  struct Result;

  // Takes the lock of the work folder `folder` (a path of this system; the folder must
  // exist) for a use on `node`, and writes the node number into the lock file so that a
  // refused second use can say where the first one is.
  static Result TryAcquire(const std::string& folder, std::uint16_t node);

  // Whether a use holds the lock of `folder` now, found without taking the lock, creating or
  // writing the lock file: the node the lock file names (0: not known), or nothing when the
  // folder is free.
  static std::optional<std::uint16_t> HeldBy(const std::string& folder);

  // Empties the work folder `folder` (a guest's, whose results and queue belong to no one
  // after the call) unless a use holds its lock; false when a use holds it or it cannot be
  // emptied whole.
  static bool EmptyUnlessHeld(const std::string& folder);

 private:
  explicit UseLock(platform::FileLock lock) : lock_(std::move(lock)) {}
  platform::FileLock lock_;  // open with O_CLOEXEC, so programs the host starts never hold it
};

struct UseLock::Result {
  Outcome outcome = Outcome::kFailed;
  std::optional<UseLock> lock;   // kAcquired
  std::uint16_t heldByNode = 0;  // kHeld: the node the lock file names (0: not known)
  std::string error;             // kFailed: what went wrong, naming the file
};

}  // namespace host
