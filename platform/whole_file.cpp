// Whole small files, read without blocking and within a bound.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

// The bytes are set only once the end of the file is reached, so a failure leaves them absent and
// the error filled. An empty file gives an empty string, not an absent one.
WholeFile ReadWholeFile(const std::string& hostPath, std::size_t limit) {
  WholeFile out;
  // O_NONBLOCK: opening a FIFO does not wait for a writer (it is refused below).
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    out.error = hostPath + ": cannot be read (" + std::strerror(errno) + ")";
    return out;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.error = hostPath + ": " + KindOf(st.st_mode);
    close(fd);
    return out;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = hostPath + ": cannot be read (" + std::strerror(errno) + ")";
      break;
    }
    if (n == 0) {
      out.bytes = std::move(bytes);
      break;
    }
    // The text held never exceeds limit, so the subtraction cannot wrap. With a limit of 1048576
    // and 1048000 bytes held, 576 more fit and 577 are an error.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      out.error = hostPath + ": is larger than " + std::to_string(limit) + " bytes";
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // Each way out of the loop leads here, so the descriptor is closed exactly once.
  close(fd);
  return out;
}

}  // namespace platform
