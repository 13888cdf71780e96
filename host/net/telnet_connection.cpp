#include "host/net/telnet_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// What a caller may have sent ahead of its reader: typed-ahead keys beyond this are dropped,
// so that a flood costs no more memory than this. (The telnet layer still reads every byte.)
constexpr std::size_t kMaxPendingData = 64 * 1024;
// The terminal types kept: the first ones a client names are the ones used.
constexpr std::size_t kMaxTerminalTypes = 8;

int Millis(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

TelnetConnection::TelnetConnection(int fd) : fd_(fd) {
  // A caller that stops reading blocks a write for at most this long; then it is gone.
  timeval tv{30, 0};
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Input left unread when the socket closes makes the system reset the connection, and a
// reset can destroy the last text sent before the client has read it (a client answers the
// option changes that end a transfer, say). So the host ends its side first and reads what
// still comes, up to the client's close or 1 s.
TelnetConnection::~TelnetConnection() {
  if (fd_ < 0) return;
  if (!closed_ && shutdown(fd_, SHUT_WR) == 0) {
    const auto end = Clock::now() + std::chrono::milliseconds(1000);
    std::uint8_t buffer[4096];
    for (int left = Millis(end); left > 0; left = Millis(end)) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
  }
  close(fd_);
}

void TelnetConnection::ReadSome() {
  std::uint8_t buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
    return;
  }
  TelnetInput in;
  parser_.Feed(std::span(buffer, static_cast<std::size_t>(n)), in);
  if (!in.reply.empty()) WriteRaw(in.reply);
  data_.append(in.data, 0, kMaxPendingData - std::min(kMaxPendingData, data_.size()));
  for (auto& t : in.terminalTypes)
    if (types_.size() < kMaxTerminalTypes) types_.push_back(std::move(t));
  if (!in.sizes.empty()) {
    size_ = in.sizes.back();
    sizeChanged_ = true;
  }
  interrupts_ += in.interrupts;
}

TelnetConnection::Wait TelnetConnection::Poll(std::chrono::milliseconds wait, bool watched) {
  if (closed_) return Wait::kClosed;
  std::vector<pollfd> fds{{fd_, POLLIN, 0}};
  if (watched)
    for (int w : watched_) fds.push_back({w, POLLIN, 0});
  const auto end = Clock::now() + wait;
  for (;;) {
    const int r = poll(fds.data(), fds.size(), Millis(end));
    if (r < 0 && errno == EINTR) {
      // A signal: its handler wrote to a watched pipe, which the next poll sees at once.
      continue;
    }
    if (r <= 0) return Wait::kTimeout;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadSome();
      return closed_ ? Wait::kClosed : Wait::kInput;
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) return Wait::kWoken;
  }
}

std::string TelnetConnection::TakeData() { return std::exchange(data_, {}); }

bool TelnetConnection::WriteRaw(std::span<const std::uint8_t> bytes) {
  while (!closed_ && !bytes.empty()) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return !closed_;
}

bool TelnetConnection::Write(std::string_view bytes) {
  std::vector<std::uint8_t> out;
  TelnetParser::Escape(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                       out);
  return WriteRaw(out);
}

bool TelnetConnection::EnterBinary(std::chrono::milliseconds wait) {
  binaryBefore_ = parser_.binaryIn() && parser_.binaryOut();
  if (!WriteRaw(parser_.RequestBinary(true))) return false;
  const auto end = Clock::now() + wait;
  while (parser_.binaryPending() && Millis(end) > 0)
    if (Poll(std::chrono::milliseconds(Millis(end)), false) == Wait::kClosed) return false;
  return parser_.binaryIn() && parser_.binaryOut();
}

void TelnetConnection::LeaveBinary() {
  if (!binaryBefore_) WriteRaw(parser_.RequestBinary(false));
}

bool TelnetConnection::Send(std::span<const std::uint8_t> data, std::chrono::milliseconds) {
  std::vector<std::uint8_t> out;
  TelnetParser::Escape(data, out);
  return WriteRaw(out);
}

std::ptrdiff_t TelnetConnection::Receive(std::span<std::uint8_t> buffer,
                                         std::chrono::milliseconds wait) {
  if (data_.empty()) {
    const Wait w = Poll(wait, false);
    if (w == Wait::kClosed && data_.empty()) return -1;
  }
  const std::size_t n = std::min(buffer.size(), data_.size());
  std::memcpy(buffer.data(), data_.data(), n);
  data_.erase(0, n);
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace host
