// The network front: a use of the module with its dialogs on a caller's screen, sent as
// differences, the caller's keys handled as the terminal front handles them, the server's
// broadcasts passed to the module between calls, and the idle limit kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog_screen.h"
#include "host/file_preview.h"
#include "host/screen_diff.h"
#include "host/terminal_probe.h"
#include "tools/plughost/front_events.h"
#include "tools/plughost/module.h"
#include "tools/plughost/net_input.h"

namespace plughost {

// A caller idle this long past the warning is cut off.
inline constexpr std::chrono::seconds kIdleGrace{60};

class NetFront : public FrontEnd {
 public:
  using Log = std::function<void(const std::string&)>;
  NetFront(CallerInput& input, host::ScreenEncoder& screen, host::TerminalShape& shape,
           const host::HostFiles& files, const Module& module, std::uint32_t handle,
           std::chrono::seconds idle, Log log);

  std::optional<std::uint16_t> Answer(host::HostSession& s) override;
  void AfterCall(host::HostSession& s) override;
  bool Interrupted() override;
  void Called(const std::string&, const std::string&) override {}
  void Error(const std::string& text) override;

  // Why the use ended early, if it did (shown to the caller after the use).
  const std::string& ending() const { return ending_; }

 private:
  enum class Wait { kInput, kRedraw, kEnd };
  Wait NextInput(NetInput& in);
  // Waits for the caller's next input and hands it to the screen; nullopt when the use ends.
  std::optional<host::Screen::Outcome> Step();
  void Draw();
  void Deliver();
  void ShowPreview(std::uint32_t id);
  void Touch();
  host::StatusLine& status() { return view_.status(); }

  CallerInput& input_;
  host::ScreenEncoder& encoder_;
  host::TerminalShape& shape_;
  const host::HostFiles& files_;
  const Module& module_;
  std::uint32_t handle_;
  std::chrono::seconds idle_;
  Log log_;
  host::Screen view_;  // what the caller sees: layout, status line, Esc rule, preview
  std::string ending_;
  std::chrono::steady_clock::time_point lastActive_;
  bool warned_ = false;
  bool started_ = false;  // the online list has gone to the module: broadcasts may follow
  bool searching_ = false;
  std::uint64_t steps_ = 0;
  CallEventsTold told_;
};

}  // namespace plughost
