// A transfer link over a raw channel: descriptors that carry the caller's bytes unchanged (a
// door's standard input and output, a connection to a port the BBS opened, a pipe). There is
// no telnet layer: entering binary mode has nothing to ask for, and no byte is escaped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/net/transfer_link.h"

namespace host {

class DescriptorLink : public TransferLink {
 public:
  // Reads from `in` and writes to `out` (the same descriptor for a socket); neither is
  // closed by the link.
  DescriptorLink(int in, int out) : in_(in), out_(out) {}

  bool EnterBinary(std::chrono::milliseconds) override { return true; }
  void LeaveBinary() override {}
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override;
  std::ptrdiff_t Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait) override;

 private:
  int in_, out_;
};

}  // namespace host
