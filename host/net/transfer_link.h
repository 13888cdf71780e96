// The caller's connection as a file transfer sees it: data bytes both ways, with the
// connection's own framing (telnet's IAC escaping, its BINARY option) handled below this
// interface. The network front implements it over a telnet connection; tests implement it
// over a socket pair.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

class TransferLink {
 public:
  virtual ~TransferLink() = default;

  // Asks the caller's client for 8-bit clean transfer both ways (telnet BINARY) and waits up
  // to `wait` for its answers; true when both ways are binary. LeaveBinary restores the
  // modes that were in force before.
  virtual bool EnterBinary(std::chrono::milliseconds wait) = 0;
  virtual void LeaveBinary() = 0;

  // Sends data bytes to the caller (escaped as the connection needs); false when the
  // connection is gone. May block until the caller reads, up to `wait`.
  virtual bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) = 0;

  // Receives data bytes from the caller (the connection's commands removed). Returns the
  // number of bytes, 0 when none came within `wait`, -1 when the connection is gone.
  virtual std::ptrdiff_t Receive(std::span<std::uint8_t> buffer,
                                 std::chrono::milliseconds wait) = 0;

  // For a relay that waits on the caller and other descriptors at once: a descriptor that
  // becomes readable when the caller's bytes may have come (-1: none, and the relay looks
  // again after a short while), and whether bytes are there already, read off it but not yet
  // received (kept by the link or inside a library), so that a wait must not poll.
  virtual int WaitDescriptor() const { return -1; }
  virtual bool Pending() const { return false; }
};

}  // namespace host
