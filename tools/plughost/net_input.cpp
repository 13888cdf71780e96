/*
 * Turns what a caller's connection delivers into a queue of decoded inputs and hands them out one
 * per call, with a stop, a wake, a close, a resize or a timeout as the other results. Next empties
 * the queue before it polls again, so one burst of bytes can serve many calls. TakeMessages stands
 * apart: it reads the server's socket, without waiting, and leaves the queue alone.
 */
#include "tools/plughost/net_input.h"

#include <sys/socket.h>

#include <algorithm>

namespace plughost {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void CallerInput::Decode() {
  lastBytes_ = Clock::now();
  std::vector<host::NetInput> in;
  // Interrupts are fed after the data taken with them, so their Ctrl-C comes behind those keys.
  keys_.Feed(conn_.TakeData(), in);
  // IAC IP (a client's interrupt key) is Ctrl-C.
  for (int i = conn_.TakeInterrupts(); i > 0; --i) keys_.Feed("\x03", in);
  queue_.insert(queue_.end(), in.begin(), in.end());
}

CallerInput::Event CallerInput::Next(std::chrono::milliseconds wait, host::NetInput& out) {
  const auto end = Clock::now() + wait;
  for (;;) {
    if (stopping()) return Event::kStop;
    if (!queue_.empty()) {
      out = queue_.front();
      queue_.pop_front();
      return Event::kInput;
    }
    // Never below 0, so even a wait of 0 polls once and finds input that is already there.
    const auto left =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    const bool escape = keys_.pending();
    const auto slice =
        escape ? std::min(left, std::chrono::milliseconds(host::KeyDecoder::kEscapeWaitMs)) : left;
    switch (conn_.Poll(slice)) {
      case host::Connection::Wait::kInput:
        Decode();
        // Keys from the same data go out first: with any queued, the size change is not asked for.
        if (resizes_ && queue_.empty() && conn_.TakeSizeChange()) return Event::kResize;
        break;
      case host::Connection::Wait::kClosed:
        return Event::kClosed;
      case host::Connection::Wait::kWoken:
        if (stopping()) return Event::kStop;
        return Event::kControl;
      case host::Connection::Wait::kTimeout:
        // An Esc is the Esc key once nothing more came for the wait, however the time was
        // spent (a search polls without waiting).
        if (escape && Clock::now() - lastBytes_ >=
                          std::chrono::milliseconds(host::KeyDecoder::kEscapeWaitMs)) {
          std::vector<host::NetInput> in;
          keys_.Flush(in);
          queue_.insert(queue_.end(), in.begin(), in.end());
          // This leaves the switch, not the loop: the next turn hands out the flushed key even
          // when the wait is over.
          if (!queue_.empty()) break;
        }
        // `left` is cut to whole milliseconds, so a poll can end just early; the loop then goes on
        // to the real end.
        if (Clock::now() >= end) return Event::kTimeout;
        break;
    }
  }
}

std::vector<NetMessage> CallerInput::TakeMessages(bool& gone) {
  std::vector<NetMessage> out;
  gone = false;
  if (control_ < 0) return out;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (int i = 0; i < 1000; ++i) {
    const ssize_t n = recv(control_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // 0 is the other side's close; a negative result, such as nothing waiting, leaves `gone`
    // false.
    if (n == 0) gone = true;
    if (n <= 0) break;
    if (auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n))))
      out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace plughost
