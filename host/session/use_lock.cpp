/*
 * Locks a user's work folder through one file in it, which is both the flock target and the note
 * of the holder's node. TryAcquire writes the number only once it has the lock; a refused caller
 * and HeldBy read it without owning the lock. EmptyUnlessHeld asks HeldBy before it deletes.
 */
#include "host/session/use_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/unique_fd.h"

namespace host {
namespace {

// Parsing stops at the first non-digit, so "12\n" gives 12; an empty file or a number above 65535
// gives 0.
std::uint16_t ReadNode(int fd) {
  char text[16];
  ssize_t n = pread(fd, text, sizeof text, 0);
  if (n <= 0) return 0;
  std::uint16_t node = 0;
  std::from_chars(text, text + n, node);
  return node;
}

bool WriteNode(int fd, std::uint16_t node) {
  std::string text = std::to_string(node) + "\n";
  if (ftruncate(fd, 0) != 0) return false;
  return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

UseLock::Result UseLock::TryAcquire(const std::string& folder, std::uint16_t node) {
  Result r;
  const std::string path = folder + "/" + kUseLockName;
  platform::Result<std::optional<platform::FileLock>> lock =
      platform::FileLock::Acquire(path, std::chrono::milliseconds(0), 0600);
  if (!lock) {
    r.error = lock.reason();
    return r;
  }
  if (!*lock) {
    r.outcome = Outcome::kHeld;
    // O_NONBLOCK keeps a FIFO of that name from stalling the open.
    platform::UniqueFd peek(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (peek) r.heldByNode = ReadNode(peek.get());
    return r;
  }
  if (!WriteNode((*lock)->fd(), node)) {
    r.error = path + ": cannot be written: " + std::strerror(errno);
    return r;
  }
  r.outcome = Outcome::kAcquired;
  r.lock.emplace(UseLock(std::move(**lock)));
  return r;
}

std::optional<std::uint16_t> UseLock::HeldBy(const std::string& folder) {
  const std::string path = folder + "/" + kUseLockName;
  const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::nullopt;
  std::optional<std::uint16_t> node;
  struct stat st;
  // A shared lock is refused while another open file holds the exclusive one.
  if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Shared, so that two simultaneous checks do not take each other for a holder.
    if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) node = ReadNode(fd.get());
    } else {
      flock(fd.get(), LOCK_UN);
    }
  }
  return node;
}

bool UseLock::EmptyUnlessHeld(const std::string& folder) {
  // Tests whether a node is present, not its value: a holder with node 0 still stops the emptying.
  if (HeldBy(folder)) return false;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return true;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
  // A later remove_all that succeeds clears ec, so is_empty catches what an earlier one left
  // behind.
  return !ec && std::filesystem::is_empty(folder, ec);
}

}  // namespace host
