// The one use of the module on a screen, for every front that shows one (the terminal, the
// network): the answer loop, what happens between search steps (the progress line, Esc, the
// broadcasts), the idle limit and the caller's time, the preview window and the end of a use.
// A front implements only the small port below: put a grid on its screen, the next event
// within a wait, a bell, its size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog/dialog_input.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/dialog_screen.h"
#include "host/files/file_preview.h"
#include "host/session/front_events.h"
#include "host/session/module.h"
#include "host/session/use.h"

namespace host {

struct PortEvent {
  enum class Kind {
    kNone,      // nothing came within the wait
    kInput,     // `input`: a key, a click, Ctrl-C, a character refused
    kResize,    // the screen's size changed: it is drawn again
    kMessages,  // broadcasts for the module came: TakeBroadcasts
    kHangUp,    // the caller's connection is gone
    kStop,      // the host is stopping
  };
  Kind kind = Kind::kNone;
  InputEvent input;
};

// What a screen front gives the use.
class ScreenPort {
 public:
  virtual ~ScreenPort() = default;
  // The screen's size in cells: columns, rows (at least 1 each).
  virtual std::pair<int, int> Size() = 0;
  // Puts the grid on the screen, the cursor at caret (hidden when there is none).
  virtual void Present(const Grid& g, std::optional<std::pair<int, int>> caret) = 0;
  // The next event within `wait` (nullopt: until one comes; 0: only what has come already),
  // however the port's link holds its bytes (a descriptor, or a library's own buffer).
  virtual PortEvent Next(std::optional<std::chrono::milliseconds> wait) = 0;
  virtual void Bell() = 0;
  // The broadcasts that have come for the module (after kMessages); `gone` is set when
  // their source has gone away.
  virtual std::vector<std::vector<std::uint8_t>> TakeBroadcasts(bool& gone) {
    gone = false;
    return {};
  }
};

struct ScreenUseOptions {
  using Clock = std::chrono::steady_clock;
  // A caller idle this long is warned, and cut off `idleGrace` later; nullopt: never.
  std::optional<std::chrono::milliseconds> idle;
  std::chrono::milliseconds idleGrace{60'000};
  // When the caller's time runs out, warned `deadlineWarning` before; nullopt: never.
  std::optional<Clock::time_point> deadline;
  std::chrono::milliseconds deadlineWarning{60'000};
  // Who uses the screen, in the texts of an ending: "user" or "caller".
  std::string who = "user";
  // The front's events, a line each (nothing when empty).
  std::function<void(const std::string&)> log;
  // Every entry point call and its result, for a transcript (nothing when empty).
  std::function<void(const std::string& call, const std::string& result)> called;
  // The host's settings of the button Enter presses on a list ([enter on list]).
  std::vector<ListEnter> listEnter;
  // Ctrl-C, and Esc where it cancels a dialog of the module (which ends the use), ask the user
  // first whether to leave (a caller on the network, whose call ends with the use).
  bool askBeforeLeaving = false;
  // A line for the status line when the use starts (what this front cannot do, say).
  std::string notice;
};

// The warning an idle user reads on the status line, the cut-off `grace` away.
std::string IdleWarningText(std::chrono::milliseconds grace);

class ScreenUse : public FrontEnd {
 public:
  using Clock = ScreenUseOptions::Clock;

  // The module's entry points and handle take the broadcasts between calls; files and port
  // must outlive the use.
  ScreenUse(ScreenPort& port, const HostFiles& files, const EntryPoints& entry,
            std::uint32_t handle, ScreenUseOptions options);

  std::optional<std::uint16_t> Answer(HostSession& s) override;
  void AfterCall(HostSession& s) override;
  bool Interrupted() override;
  void Called(const std::string& call, const std::string& result) override;
  void Error(const std::string& text) override;
  UseEnd ending() const override { return end_.value_or(UseEnd::kGivenUp); }

  // Why the use ended early, in words, if it did (the first error told).
  const std::string& endingText() const { return endingText_; }
  // Every error told, in order.
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // Waits for the caller's next input, keeping the idle limit and the caller's time;
  // nothing when the use ends, an event of kind kNone when the screen is to be drawn again.
  std::optional<InputEvent> NextInput();
  // Waits for the next input and hands it to the screen; nullopt when the use ends.
  std::optional<Screen::Outcome> Step();
  void End(UseEnd end, const std::string& text);
  // The dialog as the host shows it: the host's Enter settings on its lists, and the focus
  // where the user left it, when it comes back after an answer (Remember).
  void Prepare(Dialog& d);
  void Remember(const Dialog& d, std::uint16_t answer);
  // Whether the input would end the use (Ctrl-C; Esc that cancels a dialog of the module).
  bool WouldLeave(const InputEvent& in);
  // Asks whether to leave the file search: true to leave, false to stay; nullopt when the use
  // ends meanwhile.
  std::optional<bool> ConfirmLeave();
  void Draw();
  void DeliverBroadcasts();
  void ShowPreview(std::uint32_t id);
  void Touch();
  // How long the next wait may last: until the idle warning or cut-off, or the caller's time
  // warning or end, whichever comes first.
  std::optional<Clock::duration> WaitLeft() const;
  // The caller's time and the idle limit, kept: a warning when one is near, false when one
  // ends the use.
  bool TimeLimit();
  bool IdleLimit();
  StatusLine& status() { return screen_.status(); }

  ScreenPort& port_;
  const HostFiles& files_;
  const EntryPoints& entry_;
  std::uint32_t handle_;
  ScreenUseOptions options_;
  Screen screen_;
  std::optional<UseEnd> end_;
  std::string endingText_;
  std::vector<std::string> errors_;
  Clock::time_point lastActive_;
  bool idleWarned_ = false;
  bool timeWarned_ = false;
  // By dialog number: the control (index, id) that had the focus when the user answered it.
  // A search in between forgets them: the results of a new search start afresh.
  std::map<int, std::pair<std::size_t, std::int32_t>> focusLeft_;
  bool started_ = false;  // the online list has gone to the module: broadcasts may follow
  bool searching_ = false;
  std::uint64_t steps_ = 0;
  CallEventsTold told_;
};

}  // namespace host
