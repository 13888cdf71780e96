// Both ends of a download over a local socket pair, for tests and the benchmark: a
// TransferLink that does telnet's byte framing (0xFF doubled out, undoubled in), and a caller
// that runs lrzsz's rz in a pty of its own and relays it to the socket with the same framing.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/files/downloads.h"
#include "host/net/transfer_link.h"
#include "platform/unique_fd.h"

namespace testutil {

constexpr std::uint8_t kIac = 0xFF;

// Doubles every 0xFF of `data` into `out`.
inline void DoubleIac(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  out.clear();
  for (std::uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
}

// Undoubles 0xFF 0xFF in place across calls; returns the new length.
inline std::size_t UndoubleIac(std::uint8_t* data, std::size_t size, bool& pendingIac) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < size; ++r) {
    if (pendingIac) {
      pendingIac = false;
      if (data[r] == kIac) data[w++] = kIac;  // any other command byte is dropped
      continue;
    }
    if (data[r] == kIac) {
      pendingIac = true;
      continue;
    }
    data[w++] = data[r];
  }
  return w;
}

// Writes all of `bytes` to fd within `wait`; false when it cannot.
inline bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size,
                     std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (size > 0) {
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// A file to send, opened at `path` as the delivery opens a file handed over; its name on this
// system is the path's last part.
inline host::TransferFile TransferFileAt(std::uint32_t id, const std::string& name,
                                         const std::string& path) {
  host::TransferFile f;
  f.fileId = id;
  f.name = name;
  f.entryName = path.substr(path.find_last_of('/') + 1);
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd && fstat(fd.get(), &st) == 0) {
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.file = std::make_shared<const platform::UniqueFd>(std::move(fd));
  }
  return f;
}

// The host's side: a TransferLink over one end of a socket pair.
class SocketLink final : public host::TransferLink {
 public:
  SocketLink(int fd, bool binary) : fd_(fd), binary_(binary) {}
  bool EnterBinary(std::chrono::milliseconds) override {
    ++enterCalls;
    return binary_;
  }
  void LeaveBinary() override { ++leaveCalls; }
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override {
    DoubleIac(data, framed_);
    return WriteAll(fd_, framed_.data(), framed_.size(), wait);
  }
  std::ptrdiff_t Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override {
    for (;;) {
      struct pollfd p = {fd_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(wait.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return 0;
      const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      if (n <= 0) return -1;
      const std::size_t kept = UndoubleIac(buffer.data(), static_cast<std::size_t>(n), iac_);
      if (kept > 0) return static_cast<std::ptrdiff_t>(kept);
      wait = std::chrono::milliseconds(0);
    }
  }
  int WaitDescriptor() const override { return fd_; }
  int enterCalls = 0, leaveCalls = 0;

 private:
  int fd_;
  bool binary_;
  bool iac_ = false;
  std::vector<std::uint8_t> framed_;
};

// The caller's side: rz in a pty (raw) in folder `dir`, relayed to the socket until rz has
// ended and the host has closed the connection, or the time limit.
struct RzCaller {
  std::string dir;
  std::uint64_t cancelAfter = 0;  // bytes from the host, then five and more CAN bytes
  std::uint64_t dropAfter = 0;    // bytes from the host, then the connection is closed
  std::chrono::seconds limit{120};
  bool pty = true;  // false: rz on two pipes, as a client program without a pty

  std::uint64_t received = 0;  // bytes from the host (undoubled)
  std::string afterRz;         // what the host sent after rz had ended
  std::string tail;            // the last 64 KB the host sent (rz may have been given some)
  bool rzEnded = false;
  int rzStatus = -1;
  std::chrono::steady_clock::time_point droppedAt{};

  // Runs the caller on socket fd (closed at the end).
  void Run(int fd);

 private:
  pid_t StartRz(int& master);
  void KeepTail(const std::uint8_t* bytes, std::size_t size) {
    tail.append(reinterpret_cast<const char*>(bytes), size);
    if (tail.size() > 65536) tail.erase(0, tail.size() - 65536);
  }
  // Relays until rz ends or the caller stops it; false when the connection was closed.
  bool Relay(int fd, int master, pid_t pid);
};

inline pid_t RzCaller::StartRz(int& master) {
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  int slave = -1, in = -1, out = -1;
  if (pty) {
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return -1;
    in = out = slave;
  } else {
    // A socket pair stands for the pty: one descriptor both ways, as master is used.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
    master = ends[0];
    slave = in = out = ends[1];
  }
  const char* argv[] = {"rz", "-b", "-y", nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (pty) ioctl(slave, TIOCSCTTY, 0);
    dup2(in, 0);
    dup2(out, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close_range(3, ~0U, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp("rz", const_cast<char* const*>(argv));
    _exit(127);
  }
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return pid;
}

inline bool RzCaller::Relay(int fd, int master, pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::vector<std::uint8_t> buffer(65536), framed;
  bool iac = false;
  while (std::chrono::steady_clock::now() < until) {
    struct pollfd p[2] = {{fd, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(p, 2, 100) < 0 && errno != EINTR) return true;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
      if (n > 0) {
        const std::size_t kept = UndoubleIac(buffer.data(), static_cast<std::size_t>(n), iac);
        received += kept;
        KeepTail(buffer.data(), kept);
        // A pty takes a few KB at a time: write it all, waiting as rz reads.
        for (std::size_t done = 0; done < kept;) {
          // On a socket (no pty) a write after rz has gone must not raise SIGPIPE.
          const ssize_t w = pty ? write(master, buffer.data() + done, kept - done)
                                : send(master, buffer.data() + done, kept - done, MSG_NOSIGNAL);
          if (w > 0) {
            done += static_cast<std::size_t>(w);
          } else if (w < 0 && errno == EAGAIN) {
            struct pollfd o = {master, POLLOUT, 0};
            poll(&o, 1, 100);
          } else if (!(w < 0 && errno == EINTR)) {
            break;
          }
          if (std::chrono::steady_clock::now() >= until) return true;
        }
        if (cancelAfter > 0 && received >= cancelAfter) {
          const std::uint8_t can[10] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
          WriteAll(fd, can, sizeof can, std::chrono::milliseconds(1000));
          kill(pid, SIGKILL);
          return true;
        }
        if (dropAfter > 0 && received >= dropAfter) {
          kill(pid, SIGKILL);
          shutdown(fd, SHUT_RDWR);
          droppedAt = std::chrono::steady_clock::now();
          return false;
        }
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n > 0) {
        DoubleIac(std::span(buffer.data(), static_cast<std::size_t>(n)), framed);
        if (!WriteAll(fd, framed.data(), framed.size(), std::chrono::milliseconds(30000)))
          return false;
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        return true;  // rz has ended
      }
    }
  }
  return true;
}

inline void RzCaller::Run(int fd) {
  int master = -1;
  const pid_t pid = StartRz(master);
  if (pid < 0) {
    close(fd);
    return;
  }
  const bool open = Relay(fd, master, pid);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  rzEnded = true;
  rzStatus = status;
  close(master);
  // What the host says afterwards, until it closes the connection.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<std::uint8_t> buffer(65536);
  bool iac = false;
  while (open && std::chrono::steady_clock::now() < until) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0) {
      const std::size_t kept = UndoubleIac(buffer.data(), static_cast<std::size_t>(n), iac);
      afterRz.append(reinterpret_cast<const char*>(buffer.data()), kept);
      KeepTail(buffer.data(), kept);
    }
  }
  close(fd);
}

}  // namespace testutil
