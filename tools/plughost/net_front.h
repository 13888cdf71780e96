// The network port of the screen use over a caller's connection (telnet, or a raw channel):
// the caller's screen sent as differences, the caller's keys decoded from the connection's
// data, the server's broadcasts passed on, the size the connection reports kept.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "host/net/screen_diff.h"
#include "host/net/terminal_probe.h"
#include "host/session/screen_use.h"
#include "tools/plughost/net_input.h"

namespace plughost {

class ConnectionPort : public host::ScreenPort {
 public:
  // All three must outlive the port; `shape` follows the sizes the client reports.
  ConnectionPort(CallerInput& input, host::ScreenEncoder& encoder, host::TerminalShape& shape)
      : input_(input), encoder_(encoder), shape_(shape) {
    input_.ReportResizes();
  }

  std::pair<int, int> Size() override;
  void Present(const host::Grid& g, std::optional<std::pair<int, int>> caret) override;
  host::PortEvent Next(std::optional<std::chrono::milliseconds> wait) override;
  void Bell() override;
  std::vector<std::vector<std::uint8_t>> TakeBroadcasts(bool& gone) override;

 private:
  void Resized();

  CallerInput& input_;
  host::ScreenEncoder& encoder_;
  host::TerminalShape& shape_;
};

}  // namespace plughost
