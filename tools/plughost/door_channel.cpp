/*
 * Opens the one channel a door talks to its caller through, as a DoorChannel that holds the
 * connection, the terminal's state and what the caller needs to know of the channel.
 * OpenDoorChannel tries the choices in a fixed order: a port to connect to, then a descriptor
 * given on the command line or in the drop file, then standard input and output. Each branch
 * returns at once, and each failure comes back as text. A RawTerminal inside the channel ties the
 * terminal's raw mode to the channel's lifetime.
 */
#include "tools/plughost/door_channel.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/net/raw_connection.h"
#include "host/net/telnet_connection.h"

namespace plughost {
namespace {

using platform::Failure;

constexpr int kConnectWaitMs = 10000;

void CloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The BBS's port, connected within kConnectWaitMs: the socket, or why not.
platform::Result<int> Connect(const std::string& target) {
  // The last colon splits host from port, so a bracketed host may hold colons itself; the brackets
  // come off below. An empty host or port is refused here.
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
    return Failure{"--connect " + target + ": give HOST:PORT"};
  std::string host = target.substr(0, colon);
  const std::string port = target.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port must be a number: service names are not looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0)
    return Failure{"--connect " + target + ": " + gai_strerror(r)};
  std::string why = "no address";
  int fd = -1;
  // Tries each address in turn until one connects. A failed try leaves its reason in why, so the
  // message gives the last failure recorded.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      // The connect goes on in the background; the socket becomes writable when it ends, well or
      // badly.
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      // A signal (a window's resize) ends the poll early; the wait goes on for what is left.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
      int ready = -1;
      do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Time left is recomputed each round and kept at 0 or more, because a negative timeout
        // would make poll wait for ever.
        ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      } while (ready < 0 && errno == EINTR);
      // Writable alone does not mean connected: SO_ERROR tells a made connection (0) from a
      // refused one. Its value goes into errno for the message below.
      if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0) {
        r = error == 0 ? 0 : -1;
        errno = error;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (r != 0) {
      why = std::strerror(errno);
      // Setting fd back to -1 after the close is what lets the loop go on to the next address.
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return Failure{"--connect " + target + ": cannot connect: " + why};
  return fd;
}

// Whether fd is an open stream socket: nothing, or why not.
std::optional<std::string> NotAStreamSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
    return errno == EBADF ? "is not open" : "is not a socket";
  if (type != SOCK_STREAM) return std::string("is not a stream socket");
  return std::nullopt;
}

}  // namespace

const char* DoorChannelName(DoorChannelKind k) {
  switch (k) {
    case DoorChannelKind::kSocket:
      return "an inherited socket";
    case DoorChannelKind::kStdio:
      return "standard input and output";
    case DoorChannelKind::kConnect:
      return "a connection to the BBS's port";
  }
  return "";
}

RawTerminal::~RawTerminal() {
  // fd_ stays -1 until Enter has succeeded, so settings that were never read are not written back.
  if (fd_ >= 0) tcsetattr(fd_, TCSANOW, &saved_);
}

bool RawTerminal::Enter(int fd) {
  if (tcgetattr(fd, &saved_) != 0) return false;
  termios raw = saved_;
  cfmakeraw(&raw);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  return true;
}

std::optional<std::pair<int, int>> WindowSize(int fd) {
  winsize w{};
  // A terminal that reports 0 columns or rows counts as having no size.
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0)
    return std::nullopt;
  return std::pair<int, int>{w.ws_col, w.ws_row};
}

platform::Result<std::unique_ptr<DoorChannel>> OpenDoorChannel(const host::DropFile& drop,
                                                               const std::string& dropName,
                                                               const DoorReach& reach) {
  auto ch = std::make_unique<DoorChannel>();
  // A port to connect to wins over the socket and the drop file, neither of which is looked at
  // then.
  if (!reach.connect.empty()) {
    platform::Result<int> fd = Connect(reach.connect);
    if (!fd) return Failure{fd.reason()};
    ch->kind = DoorChannelKind::kConnect;
    ch->conn = std::make_unique<host::RawConnection>(*fd, *fd, true);
    return ch;
  }
  const bool door32 = drop.layout == host::DropLayout::kDoor32;
  // A serial line in the drop file is an error only when no --socket overrides it.
  if (!reach.socket && door32 && drop.comm == host::DropComm::kSerial)
    return Failure{dropName +
                   ":1: the comm type is 1, a serial line, which this door cannot use; set the "
                   "door up in the BBS for telnet (a socket) or standard input and output"};
  std::optional<int> socket = reach.socket;
  std::string named = "--socket " + std::to_string(socket.value_or(0));
  // Other comm types, a negative handle or another drop file layout leave socket empty, and the
  // channel becomes standard input and output.
  if (!socket && door32 && drop.comm == host::DropComm::kTelnet && drop.handle >= 0) {
    socket = drop.handle;
    named = dropName + ":2: the descriptor " + std::to_string(drop.handle);
  }
  if (socket) {
    if (const std::optional<std::string> not_ = NotAStreamSocket(*socket))
      return Failure{named + " " + *not_ + "; the BBS must pass the caller's connection there"};
    CloseOnExec(*socket);
    ch->kind = DoorChannelKind::kSocket;
    ch->telnet = true;
    ch->conn = std::make_unique<host::TelnetConnection>(*socket, true);
    return ch;
  }
  ch->kind = DoorChannelKind::kStdio;
  // A pipe or socket on standard input skips raw mode, and then terminal stays -1 and windowSize
  // empty.
  if (isatty(STDIN_FILENO)) {
    if (!ch->raw.Enter(STDIN_FILENO))
      return Failure{std::string("the terminal on standard input cannot be set to raw mode: ") +
                     std::strerror(errno)};
    ch->terminal = STDIN_FILENO;
    ch->windowSize = WindowSize(STDIN_FILENO);
  }
  ch->conn = std::make_unique<host::RawConnection>(STDIN_FILENO, STDOUT_FILENO, false);
  return ch;
}

}  // namespace plughost
