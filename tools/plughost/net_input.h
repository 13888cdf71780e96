// What a caller's process waits for: the caller's next key (decoded from telnet), a message
// from the server, the server stopping, or the end of the connection; each wait bounded.
#pragma once

#include <chrono>
#include <csignal>
#include <deque>
#include <vector>

#include "host/net/connection.h"
#include "host/net/key_decoder.h"
#include "tools/plughost/net_nodes.h"

namespace plughost {

class CallerInput {
 public:
  CallerInput(host::Connection& conn, host::KeyDecoder& keys, int control,
              const volatile std::sig_atomic_t* stop)
      : conn_(conn), keys_(keys), control_(control), stop_(stop) {}

  enum class Event { kInput, kTimeout, kClosed, kStop, kControl, kResize };
  // Waits up to `wait` for the next input (in `out`), or another event. kResize (once
  // ReportResizes is on): the connection reported a new size of the caller's window.
  Event Next(std::chrono::milliseconds wait, host::NetInput& out);
  void ReportResizes() { resizes_ = true; }
  // The server's messages that have come (without waiting); `gone` set when the server's
  // side of the socket has closed.
  std::vector<NetMessage> TakeMessages(bool& gone);
  bool stopping() const { return stop_ && *stop_; }

  host::Connection& conn() { return conn_; }
  host::KeyDecoder& keys() { return keys_; }

 private:
  void Decode();

  host::Connection& conn_;
  host::KeyDecoder& keys_;
  int control_;
  const volatile std::sig_atomic_t* stop_;
  std::deque<host::NetInput> queue_;
  bool resizes_ = false;
  std::chrono::steady_clock::time_point lastBytes_;  // when the caller's last bytes came
};

}  // namespace plughost
