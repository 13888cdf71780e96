#include "host/net/connection.h"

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
// so that a flood costs no more memory than this. (The layer still reads every byte.)
constexpr std::size_t kMaxPendingData = 64 * 1024;

}  // namespace

int Connection::MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
}

void Connection::EndAndDrain(int fd) {
  if (shutdown(fd, SHUT_WR) != 0) return;
  const auto end = Clock::now() + std::chrono::milliseconds(1000);
  std::uint8_t buffer[4096];
  for (int left = MillisecondsLeft(end); left > 0; left = MillisecondsLeft(end)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
}

void Connection::Keep(std::string_view data) {
  data_.append(data, 0, kMaxPendingData - std::min(kMaxPendingData, data_.size()));
}

std::ptrdiff_t Connection::ReadBytes(std::uint8_t* buffer, std::size_t size) {
  return read(in_, buffer, size);
}

std::ptrdiff_t Connection::WriteBytes(const std::uint8_t* bytes, std::size_t size) {
  // A socket whose peer has gone must not raise SIGPIPE. Another descriptor (a pipe, a
  // terminal) is written once the wait has found room for some bytes.
  ssize_t n = send(out_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = write(out_, bytes, size);
  return n;
}

short Connection::WriteEvents() const { return POLLOUT; }

void Connection::ReadSome() {
  std::uint8_t buffer[4096];
  const std::ptrdiff_t n = ReadBytes(buffer, sizeof buffer);
  if (n <= 0) {
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
    return;
  }
  Absorb(std::span(buffer, static_cast<std::size_t>(n)));
}

Connection::Wait Connection::Poll(std::chrono::milliseconds wait, bool watched) {
  if (closed_) return Wait::kClosed;
  if (Buffered()) {
    ReadSome();
    return closed_ ? Wait::kClosed : Wait::kInput;
  }
  std::vector<pollfd> fds{{in_, POLLIN, 0}};
  if (watched)
    for (int w : watched_) fds.push_back({w, POLLIN, 0});
  const auto end = Clock::now() + wait;
  for (;;) {
    const int r = poll(fds.data(), fds.size(), MillisecondsLeft(end));
    if (r < 0 && errno == EINTR) {
      // A signal: its handler wrote to a watched pipe, which the next poll sees at once.
      continue;
    }
    if (r <= 0) return Wait::kTimeout;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      if (fds[0].revents & POLLNVAL)
        closed_ = true;
      else
        ReadSome();
      return closed_ ? Wait::kClosed : Wait::kInput;
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) return Wait::kWoken;
  }
}

bool Connection::WriteRaw(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  while (!closed_ && !bytes.empty()) {
    const std::ptrdiff_t n = WriteBytes(bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_, WriteEvents(), 0};
      const int r = poll(&p, 1, MillisecondsLeft(end));
      if (r < 0 && errno == EINTR) continue;
      if (r > 0 && !(p.revents & (POLLERR | POLLNVAL))) continue;
      closed_ = true;  // the caller took nothing for the whole wait, or the descriptor failed
      break;
    }
    if (n <= 0) {
      closed_ = true;
      break;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return !closed_;
}

std::ptrdiff_t Connection::Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) {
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
