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

#include "host/net/telnet.h"
#include "host/net/transfer_link.h"

namespace host {

class TelnetConnection : public TransferLink {
 public:
  // Takes over the socket fd (closed by the destructor).
  explicit TelnetConnection(int fd);
  ~TelnetConnection() override;
  TelnetConnection(const TelnetConnection&) = delete;
  TelnetConnection& operator=(const TelnetConnection&) = delete;

  // Another descriptor whose readability ends a wait (the server's socket, a wake pipe).
  void Watch(int fd) { watched_.push_back(fd); }

  enum class Wait { kInput, kTimeout, kClosed, kWoken };
  // Waits up to `wait` for bytes from the caller and reads what came (data for TakeData,
  // terminal reports for the accessors). kWoken: a watched descriptor became readable
  // (looked at only when `watched` is set).
  Wait Poll(std::chrono::milliseconds wait, bool watched = true);
  // The caller's data read so far, taken out.
  std::string TakeData();

  // Sends the caller data (0xFF doubled); false once the connection is gone.
  bool Write(std::string_view bytes);
  // Sends telnet commands (the parser's offer) as they are.
  bool SendCommands(std::span<const std::uint8_t> commands) { return WriteRaw(commands); }
  bool closed() const { return closed_; }

  TelnetParser& parser() { return parser_; }
  const std::vector<std::string>& terminalTypes() const { return types_; }
  // The latest NAWS size, if the client sent one; `sizeChanged` tells of a new one once.
  std::optional<std::pair<int, int>> size() const { return size_; }
  bool TakeSizeChange() { return std::exchange(sizeChanged_, false); }
  int TakeInterrupts() { return std::exchange(interrupts_, 0); }

  // TransferLink
  bool EnterBinary(std::chrono::milliseconds wait) override;
  void LeaveBinary() override;
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override;
  std::ptrdiff_t Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override;

 private:
  bool WriteRaw(std::span<const std::uint8_t> bytes);
  void ReadSome();

  int fd_;
  std::vector<int> watched_;
  TelnetParser parser_;
  std::string data_;
  std::vector<std::string> types_;
  std::optional<std::pair<int, int>> size_;
  bool sizeChanged_ = false;
  int interrupts_ = 0;
  bool closed_ = false;
  bool binaryBefore_ = false;
};

}  // namespace host
