/*
 * Moves bytes over a pair of descriptors, waiting in poll for the time the caller allows. Both
 * directions fix an end time at the start and count each wait down to it, so a signal or a partial
 * write does not start the wait afresh. Send goes on until the whole span is written, while
 * Receive returns with the first bytes that come.
 */
#include "host/net/descriptor_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end) {
  // Rounded up, so 0.4 ms left gives a timeout of 1 and not 0, which would end the wait early. A
  // time already past gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
}

}  // namespace

bool DescriptorLink::Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) {
  const Clock::time_point end = Clock::now() + wait;
  std::size_t done = 0;
  while (done < data.size()) {
    pollfd p{out_, POLLOUT, 0};
    const int r = poll(&p, 1, MillisecondsLeft(end));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // the wait is over, or the descriptor cannot be waited on
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    // A socket whose peer has gone must not raise SIGPIPE; other descriptors are written.
    ssize_t n = send(out_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(out_, data.data() + done, data.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::ptrdiff_t DescriptorLink::Receive(std::span<std::uint8_t> buffer,
                                       std::chrono::milliseconds wait) {
  // A read into an empty buffer would return 0, which below counts as closed.
  if (buffer.empty()) return 0;
  const Clock::time_point end = Clock::now() + wait;
  for (;;) {
    pollfd p{in_, POLLIN, 0};
    const int r = poll(&p, 1, MillisecondsLeft(end));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // 0 means that nothing came in time; the end of the input is reported as -1.
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    const ssize_t n = read(in_, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (Clock::now() >= end) return 0;
      continue;
    }
    if (n <= 0) return -1;  // the caller's side has closed
    return n;
  }
}

}  // namespace host
