#include "host/session/use_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace host {
namespace {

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
  std::string path = folder + "/" + kUseLockName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    r.error = path + ": cannot be opened: " + std::strerror(errno);
    return r;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    r.error = path + ": is not a regular file";
    return r;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (e == EWOULDBLOCK) {
      r.outcome = Outcome::kHeld;
      r.heldByNode = ReadNode(fd);
    } else {
      r.error = path + ": cannot be locked: " + std::strerror(e);
    }
    close(fd);
    return r;
  }
  if (!WriteNode(fd, node)) {
    r.error = path + ": cannot be written: " + std::strerror(errno);
    close(fd);
    return r;
  }
  r.outcome = Outcome::kAcquired;
  r.lock.emplace(UseLock(fd));
  return r;
}

std::optional<std::uint16_t> UseLock::HeldBy(const std::string& folder) {
  const std::string path = folder + "/" + kUseLockName;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::uint16_t> node;
  struct stat st;
  // A shared lock is refused while another open file holds the exclusive one.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) node = ReadNode(fd);
    } else {
      flock(fd, LOCK_UN);
    }
  }
  close(fd);
  return node;
}

UseLock& UseLock::operator=(UseLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UseLock::~UseLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace host
