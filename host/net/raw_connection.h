// A connection without a telnet layer: a door's standard input and output, a connection to a
// port the BBS opened for the door, an SSH channel's pipe. Every byte passes unchanged both
// ways; entering binary mode has nothing to ask for.
#pragma once

#include "host/net/connection.h"

namespace host {

class RawConnection : public Connection {
 public:
  // Reads from `in` and writes to `out` (the same descriptor for a socket); with `owned`, the
  // destructor closes them.
  RawConnection(int in, int out, bool owned) : Connection(in, out), owned_(owned) {}
  ~RawConnection() override;

  bool Write(std::string_view bytes) override {
    return WriteRaw(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  bool EnterBinary(std::chrono::milliseconds) override { return !closed(); }
  void LeaveBinary() override {}
  bool Send(std::span<const std::uint8_t> data, std::chrono::milliseconds wait) override {
    return WriteRaw(data, wait);
  }

 protected:
  void Absorb(std::span<const std::uint8_t> bytes) override {
    Keep(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  bool owned_;
};

}  // namespace host
