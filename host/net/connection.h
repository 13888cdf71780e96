// A caller's connection as the host's fronts see it: bytes in (read as they come, kept until
// taken), bytes out, waits bounded in time and ended early by watched descriptors. What a
// connection does with the bytes is its layer's: a telnet connection (telnet_connection.h)
// runs them through the telnet state machine; a raw connection (raw_connection.h), for a
// channel whose other end does the telnet layer or has none, passes them unchanged. Either is
// also the TransferLink a file transfer runs over.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/net/transfer_link.h"

namespace host {

class Connection : public TransferLink {
 public:
  // Reads from `in`, writes to `out` (the same descriptor for a socket); the derived class
  // says whether they are closed.
  Connection(int in, int out) : in_(in), out_(out) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Another descriptor whose readability ends a wait (the server's socket, a wake pipe).
  void Watch(int fd) { watched_.push_back(fd); }

  enum class Wait { kInput, kTimeout, kClosed, kWoken };
  // Waits up to `wait` for bytes from the caller and reads what came (data for TakeData, and
  // what the layer learns). kWoken: a watched descriptor became readable (looked at only when
  // `watched` is set).
  Wait Poll(std::chrono::milliseconds wait, bool watched = true);
  // The caller's data read so far, taken out.
  std::string TakeData() { return std::exchange(data_, {}); }
  // Sends the caller data, framed as the layer needs; false once the connection is gone.
  virtual bool Write(std::string_view bytes) = 0;
  bool closed() const { return closed_; }

  // What the layer has learnt of the caller's terminal; a raw channel learns nothing.
  virtual std::optional<std::pair<int, int>> size() const { return std::nullopt; }
  // True once after each new size.
  virtual bool TakeSizeChange() { return false; }
  // Interrupts the caller sent out of band (telnet's IP), taken out.
  virtual int TakeInterrupts() { return 0; }

  // TransferLink: data bytes from the ones read.
  std::ptrdiff_t Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override;
  int WaitDescriptor() const override { return in_; }
  bool Pending() const override { return !data_.empty() || Buffered(); }

  // A caller that reads nothing for this long while the host writes is gone.
  static constexpr std::chrono::milliseconds kWriteWait{30000};

 protected:
  // The bytes just read, for the layer to take apart (Keep the data among them).
  virtual void Absorb(std::span<const std::uint8_t> bytes) = 0;
  // Keeps data for TakeData, bounded: a flood costs no more memory than the bound.
  void Keep(std::string_view data);
  // Sends bytes as they are, waiting up to `wait` for the caller to take them; false (and
  // closed from then on) when the connection is gone or the caller took nothing for the wait.
  bool WriteRaw(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait = kWriteWait);
  void MarkClosed() { closed_ = true; }
  // The milliseconds left until `end` (none when it has passed), for a poll's timeout.
  static int MillisecondsLeft(std::chrono::steady_clock::time_point end);
  // Input left unread when a socket closes makes the system reset the connection, and a reset
  // can destroy the last text sent before the client has read it. So the host ends its side of
  // the socket fd first and reads what still comes, up to the client's close or 1 s.
  static void EndAndDrain(int fd);

  // How the bytes cross: a plain descriptor by default; a channel kept by a library over the
  // socket (SSH) reads and writes through the library, and may hold bytes already read from
  // the socket, which a wait must take before it polls the descriptor.
  // Reads up to `size` bytes without waiting: the count, 0 at the end, -1 with errno.
  virtual std::ptrdiff_t ReadBytes(std::uint8_t* buffer, std::size_t size);
  // Writes some of the bytes without waiting: the count, or -1 with errno (EAGAIN: none
  // could be written now).
  virtual std::ptrdiff_t WriteBytes(const std::uint8_t* bytes, std::size_t size);
  // Bytes wait inside the library: readable now, whatever the descriptor says.
  virtual bool Buffered() const { return false; }
  // The poll(2) events on `out` that let a write refused with EAGAIN go on: room in the
  // descriptor by default; a channel also waits for its peer's leave to send more (input).
  virtual short WriteEvents() const;
  // The descriptors Watch named.
  const std::vector<int>& watched() const { return watched_; }

  int in_, out_;

 private:
  void ReadSome();

  std::vector<int> watched_;
  std::string data_;
  bool closed_ = false;
};

}  // namespace host
