// A caller's telnet connection over a connected socket: bytes in through the telnet state
// machine (its answers sent at once), data out with every 0xFF doubled, waits bounded in
// time. It is also the TransferLink a file transfer runs over.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/net/connection.h"
#include "host/net/telnet.h"

namespace host {

class TelnetConnection : public Connection {
 public:
  // Takes over the socket fd (closed by the destructor). An inherited socket (a door's, whose
  // BBS goes on with the caller after it) is only closed: its connection is not ended.
  explicit TelnetConnection(int fd, bool inherited = false);
  ~TelnetConnection() override;

  // Sends the caller data (0xFF doubled); false once the connection is gone.
  bool Write(std::string_view bytes) override;
  // Sends telnet commands (the parser's offer) as they are.
  bool SendCommands(std::span<const std::uint8_t> commands) { return WriteRaw(commands); }

  TelnetParser& parser() { return parser_; }
  const std::vector<std::string>& terminalTypes() const { return types_; }
  // The latest NAWS size, if the client sent one; TakeSizeChange tells of a new one once.
  std::optional<std::pair<int, int>> size() const override { return size_; }
  bool TakeSizeChange() override { return std::exchange(sizeChanged_, false); }
  int TakeInterrupts() override { return std::exchange(interrupts_, 0); }

  // TransferLink
  bool EnterBinary(std::chrono::milliseconds wait) override;
  void LeaveBinary() override;
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override;

 protected:
  void Absorb(std::span<const std::uint8_t> bytes) override;

 private:
  TelnetParser parser_;
  std::vector<std::string> types_;
  std::optional<std::pair<int, int>> size_;
  bool sizeChanged_ = false;
  int interrupts_ = 0;
  bool binaryBefore_ = false;
  bool inherited_ = false;
};

}  // namespace host
