#include "host/net/telnet_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The terminal types kept: the first ones a client names are the ones used.
constexpr std::size_t kMaxTerminalTypes = 8;

}  // namespace

TelnetConnection::TelnetConnection(int fd, bool inherited)
    : Connection(fd, fd), inherited_(inherited) {}

// The last text must reach the client (it may answer the option changes that end a
// transfer, say): the host ends its side and drains before the close.
TelnetConnection::~TelnetConnection() {
  const int fd = in_;
  if (fd < 0) return;
  if (!inherited_ && !closed()) EndAndDrain(fd);
  close(fd);
}

void TelnetConnection::Absorb(std::span<const std::uint8_t> bytes) {
  TelnetInput in;
  parser_.Feed(bytes, in);
  if (!in.reply.empty()) WriteRaw(in.reply);
  for (TelnetEvent& e : in.events) {
    switch (e.kind) {
      case TelnetEvent::Kind::kData:
        Keep(e.text);
        break;
      case TelnetEvent::Kind::kTerminalType:
        if (types_.size() < kMaxTerminalTypes) types_.push_back(std::move(e.text));
        break;
      case TelnetEvent::Kind::kSize:
        size_ = {e.columns, e.rows};
        sizeChanged_ = true;
        break;
      case TelnetEvent::Kind::kInterrupt:
        ++interrupts_;
        break;
      case TelnetEvent::Kind::kEnvironment:
        break;  // the host takes nothing from the caller's environment
    }
  }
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
  while (parser_.binaryPending() && MillisecondsLeft(end) > 0)
    if (Poll(std::chrono::milliseconds(MillisecondsLeft(end)), false) == Wait::kClosed)
      return false;
  return parser_.binaryIn() && parser_.binaryOut();
}

void TelnetConnection::LeaveBinary() {
  if (!binaryBefore_) WriteRaw(parser_.RequestBinary(false));
}

bool TelnetConnection::Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) {
  std::vector<std::uint8_t> out;
  TelnetParser::Escape(data, out);
  return WriteRaw(out, wait);
}

}  // namespace host
