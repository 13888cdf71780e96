/*
 * Runs one use of the plug-in on a caller's screen: it shows the dialogs and message boxes, feeds
 * them input and enforces the idle and time limits. Answer loops over Draw and Step until a box is
 * answered; Interrupted looks for a stop key between search steps; AfterCall passes on what a call
 * brought about and may open a preview. Waiting input comes through NextInput, which turns port
 * events into keys, redraws or the end of the use. The end is kept in end_, where the first cause
 * stands, and an empty result tells the callers to unwind.
 */
#include "host/session/screen_use.h"

#include <algorithm>

#include "host/dialog/message_box.h"
#include "host/session/online.h"

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kHelpButton = 998;
constexpr std::uint16_t kYes = 6;
// The host's question before a use ends by the user's key: Yes and No, No the default.
constexpr const char* kLeaveQuestion = "Do you want to leave the file search?";
constexpr const char* kLeaveCaption = "Leave";
constexpr std::uint16_t kLeaveStyle = 0x4 | 0x20 | 0x100;  // Yes/No, question, second default

// "a minute", "2 minutes", "30 seconds"
std::string Duration(std::chrono::milliseconds ms) {
  // Parts of a second are dropped, and only whole minutes are told as minutes: 90 s gives "90
  // seconds", 120 s "2 minutes" and 0 "0 seconds".
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(ms);
  if (s.count() % 60 != 0 || s.count() == 0)
    return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
  const auto minutes = s.count() / 60;
  return minutes == 1 ? "a minute" : std::to_string(minutes) + " minutes";
}

}  // namespace

std::string IdleWarningText(std::chrono::milliseconds grace) {
  return "You have been idle a while: press a key, or the call ends in " + Duration(grace) + ".";
}

ScreenUse::ScreenUse(ScreenPort& port, const HostFiles& files, const EntryPoints& entry,
                     std::uint32_t handle, ScreenUseOptions options)
    : port_(port),
      files_(files),
      entry_(entry),
      handle_(handle),
      options_(std::move(options)),
      lastActive_(Clock::now()) {
  if (!options_.notice.empty()) status().Event(options_.notice);
}

void ScreenUse::Called(const std::string& call, const std::string& result) {
  if (options_.called) options_.called(call, result);
}

void ScreenUse::Error(const std::string& text) {
  // The first text stays as the reason for the ending, while errors_ collects the later ones too.
  if (endingText_.empty()) endingText_ = text;
  errors_.push_back(text);
  if (options_.log) options_.log("the use ends: " + text);
}

void ScreenUse::End(UseEnd end, const std::string& text) {
  // A later cause does not replace the first: a connection that drops after the time ran out still
  // counts as time up.
  if (!end_) end_ = end;
  Error(text);
}

void ScreenUse::Touch() {
  lastActive_ = Clock::now();
  // Lifting the warning gives the next idle stretch its full length and a warning of its own.
  idleWarned_ = false;
}

void ScreenUse::Draw() {
  // A port that reports no size still gets a grid of at least one cell each way.
  const auto [w, h] = port_.Size();
  const Grid g = screen_.Draw(std::max(1, w), std::max(1, h));
  port_.Present(g, screen_.Caret());
}

// The broadcasts go to the module between its calls, once it has its list.
void ScreenUse::DeliverBroadcasts() {
  bool gone = false;
  for (std::vector<std::uint8_t>& b : port_.TakeBroadcasts(gone)) {
    // Before the first Answer or Interrupted the broadcasts are taken from the port but not passed
    // on.
    if (!started_) continue;
    const std::uint16_t r = entry_.broadcast(handle_, b.data(), 0);
    if (options_.log)
      options_.log("PLUGBROADCAST(" + DescribeBroadcast(b) + ") -> " + std::to_string(r));
  }
  if (gone && !end_) {
    end_ = UseEnd::kServerGone;
    if (endingText_.empty()) endingText_ = "the server has gone";
  }
}

// The time until the nearest limit needs attention, never negative; empty when neither limit is
// set. With 5 minutes of idle time, 2 of them gone, and a time warning due in 4, the result is 3
// minutes.
std::optional<ScreenUse::Clock::duration> ScreenUse::WaitLeft() const {
  const Clock::time_point now = Clock::now();
  std::optional<Clock::duration> left;
  const auto until = [&](Clock::time_point t) {
    const Clock::duration d = std::max(Clock::duration::zero(), t - now);
    if (!left || d < *left) left = d;
  };
  if (options_.idle) until(lastActive_ + *options_.idle + (idleWarned_ ? options_.idleGrace : 0ms));
  if (options_.deadline)
    until(timeWarned_ ? *options_.deadline : *options_.deadline - options_.deadlineWarning);
  return left;
}

bool ScreenUse::TimeLimit() {
  if (!options_.deadline) return true;
  const Clock::time_point now = Clock::now();
  // Tested before the warning, so a check that comes after the deadline ends the use without
  // warning first.
  if (now >= *options_.deadline) {
    End(UseEnd::kTimeUp, "the " + options_.who + "'s time ran out");
    return false;
  }
  if (!timeWarned_ && now >= *options_.deadline - options_.deadlineWarning) {
    timeWarned_ = true;
    // A caller who starts with less than the warning's time is told what is left.
    const auto left = std::min<std::chrono::milliseconds>(
        options_.deadlineWarning,
        std::chrono::ceil<std::chrono::seconds>(*options_.deadline - now));
    status().Event("Your time is nearly up: the file search ends in " + Duration(left) + ".");
    port_.Bell();
    if (options_.log) options_.log("time: warned");
  }
  return true;
}

bool ScreenUse::IdleLimit() {
  if (!options_.idle) return true;
  const Clock::time_point now = Clock::now();
  const auto limit = *options_.idle + (idleWarned_ ? options_.idleGrace : 0ms);
  if (now < lastActive_ + limit) return true;
  if (idleWarned_) {
    End(UseEnd::kIdle, "idle for too long");
    return false;
  }
  idleWarned_ = true;
  // Moving the last activity back makes idle plus grace fall exactly one grace from now, even if
  // this check came late. With 10 minutes idle, 1 of grace and a check at 10:05, the use ends at
  // 11:05.
  lastActive_ = now - *options_.idle;  // the grace counts from the warning
  status().Event(IdleWarningText(options_.idleGrace));
  port_.Bell();
  if (options_.log) options_.log("idle: warned");
  return true;
}

// Waits for one event, at most until the next limit. An empty event means that nothing was typed
// and the caller should draw again; no value means that the use is over.
std::optional<InputEvent> ScreenUse::NextInput() {
  const std::optional<Clock::duration> left = WaitLeft();
  std::optional<std::chrono::milliseconds> wait;
  // Rounded up, because a wait cut to whole milliseconds could end just short of the limit and be
  // repeated with zero waits until it passed.
  if (left) wait = std::chrono::ceil<std::chrono::milliseconds>(*left);
  const PortEvent e = port_.Next(wait);
  switch (e.kind) {
    case PortEvent::Kind::kInput:
      Touch();
      return e.input;
    case PortEvent::Kind::kResize:
      return InputEvent{};
    case PortEvent::Kind::kMessages:
      DeliverBroadcasts();
      // Delivering can find that the server has gone, which ends the use here.
      if (end_) return std::nullopt;
      return InputEvent{};
    case PortEvent::Kind::kHangUp:
      End(UseEnd::kHangUp, "the " + options_.who + "'s connection dropped");
      return std::nullopt;
    case PortEvent::Kind::kStop:
      End(UseEnd::kStopping, "the server is stopping");
      return std::nullopt;
    case PortEvent::Kind::kNone:
      break;
  }
  // Reached when the wait brought no event. Time goes before idleness, so when both have run out
  // the end is told as time up.
  if (!TimeLimit() || !IdleLimit()) return std::nullopt;
  return InputEvent{};  // drawn again, with a warning if one came
}

// Readies a dialog before it is shown: its list boxes get the button that Enter presses, as the
// options say, and the focus returns to where the user left it.
void ScreenUse::Prepare(Dialog& d) {
  for (Control& c : d.controls) {
    if (c.kind != ControlKind::kListBox) continue;
    for (const ListEnter& l : options_.listEnter)
      if (l.dialog == d.number && l.list == c.id) c.enterButton = l.button;
  }
  const auto left = focusLeft_.find(d.number);
  if (left == focusLeft_.end()) return;
  const auto [index, id] = left->second;
  // The dialog may have been built differently this time, so the focus returns only when the same
  // control is at the same place and can still take it.
  if (index < d.controls.size() && d.controls[index].id == id && d.controls[index].Focusable())
    d.focus = static_cast<int>(index);
}

void ScreenUse::Remember(const Dialog& d, std::uint16_t answer) {
  // After help the dialog comes back as it first came, so that typing reaches it again.
  if (answer == kHelpButton || d.focus < 0) {
    focusLeft_.erase(d.number);
    return;
  }
  const auto index = static_cast<std::size_t>(d.focus);
  // The id is kept beside the index so that Prepare can tell whether the control there is still
  // the same one.
  focusLeft_[d.number] = {index, d.controls[index].id};
}

// True for input that would end the use: Ctrl-C anywhere, or Escape in a dialog where it answers
// 2. Escape in a preview or a message box only closes that, so it asks nothing.
bool ScreenUse::WouldLeave(const InputEvent& in) {
  if (in.kind == InputEvent::Kind::kQuit) return true;
  if (in.kind != InputEvent::Kind::kKey || in.key.key != Key::kEscape) return false;
  const Dialog* d = screen_.previewing() ? nullptr : screen_.dialog();
  return d && !d->messageBox && EscapeAnswer(*d) == std::optional<std::uint16_t>(2);
}

// Puts the question over the current screen and runs its own input loop. True is leave, false is
// stay, and no value means that the use ended while the question stood, by a hang-up or a limit
// for example.
std::optional<bool> ScreenUse::ConfirmLeave() {
  screen_.Ask(MessageBoxDialog(kLeaveQuestion, kLeaveCaption, kLeaveStyle,
                               MessageBoxWidth(std::max(1, port_.Size().first))));
  if (options_.log) options_.log("asked whether to leave");
  for (;;) {
    Draw();
    const std::optional<InputEvent> in = NextInput();
    if (!in) return std::nullopt;
    std::optional<bool> leave;
    // A second Ctrl-C leaves; Esc stays; Y and N answer as their buttons do.
    if (in->kind == InputEvent::Kind::kQuit) leave = true;
    if (in->kind == InputEvent::Kind::kKey) {
      const KeyEvent& k = in->key;
      if (k.key == Key::kEscape) leave = false;
      if (k.key == Key::kChar && (k.ch == 'y' || k.ch == 'Y')) leave = true;
      if (k.key == Key::kChar && (k.ch == 'n' || k.ch == 'N')) leave = false;
    }
    // This tests whether there is a decision, not which one: a false from Esc or N is settled too.
    // Other keys go to the box, so its buttons work as usual.
    if (!leave) {
      const std::optional<Screen::Outcome> o = ApplyInput(screen_, *in);
      if (o && o->refused) port_.Bell();
      if (o && o->asked) leave = *o->asked == kYes;
    }
    if (leave) {
      screen_.EndQuestion();
      status().NextKey();
      if (options_.log) options_.log(*leave ? "the user leaves" : "the user stays");
      return leave;
    }
  }
}

// Handles one event. No value ends the use; an outcome without an answer, as after the user chose
// to stay, makes the caller draw and wait again.
std::optional<Screen::Outcome> ScreenUse::Step() {
  const std::optional<InputEvent> in = NextInput();
  if (!in) return std::nullopt;
  if (options_.askBeforeLeaving && WouldLeave(*in)) {
    const std::optional<bool> leave = ConfirmLeave();
    if (!leave) return std::nullopt;
    if (!*leave) return Screen::Outcome{};
    // The question is gone by now, so the held-back Escape reaches the dialog it was meant for.
    // Ctrl-C goes on below and ends the use there.
    if (in->kind == InputEvent::Kind::kKey) return ApplyInput(screen_, *in);  // Esc: Cancel
  }
  const std::optional<Screen::Outcome> o = ApplyInput(screen_, *in);
  if (!o) {
    End(UseEnd::kQuit, "stopped by the " + options_.who + " (Ctrl-C)");
    return std::nullopt;
  }
  if (o->refused) port_.Bell();
  return o;
}

std::optional<std::uint16_t> ScreenUse::Answer(HostSession& s) {
  started_ = true;
  if (searching_) {
    status().Progress("The search is done.");
    if (options_.log) options_.log("search finished after " + std::to_string(steps_) + " steps");
  }
  searching_ = false;
  steps_ = 0;
  told_.downloads = s.downloads.size();
  // ShowPreview does not report an end that came while its window was open, so it is picked up
  // here before anything new is shown.
  if (end_) return std::nullopt;  // Ctrl-C in the preview, a hang-up, ...
  if (s.message)
    screen_.ShowMessageBox(MessageBoxDialog(s.message->text, s.message->caption, s.message->style,
                                            MessageBoxWidth(std::max(1, port_.Size().first))));
  else {
    Prepare(*s.dialog);
    screen_.Show(*s.dialog);
  }
  // Comes after started_ was set above, so what has waited at the port reaches the module before
  // the user is waited for.
  DeliverBroadcasts();
  for (;;) {
    Draw();
    const std::optional<Screen::Outcome> o = Step();
    if (!o) return std::nullopt;
    if (o->answer) {
      // A message box has no focus worth keeping; only a dialog's place is remembered.
      if (!s.message && s.dialog) Remember(*s.dialog, *o->answer);
      return o->answer;
    }
  }
}

// Called between the steps of a search; true asks for it to stop. It must not wait for input, so
// it polls the port with a zero timeout.
bool ScreenUse::Interrupted() {
  started_ = true;
  ++steps_;
  // A dialog shown after this step starts with its own focus, not the one left before it.
  focusLeft_.clear();
  Touch();  // searching is not idle
  // The first step of a use loads its settings; a search takes one step per block after it.
  if (steps_ >= 2 && steps_ % 8 == 2) {
    searching_ = true;
    status().Progress("Searching" + std::string(static_cast<std::size_t>(1 + steps_ / 8 % 3), '.') +
                      " (Esc stops the search)");
    screen_.ShowNothing();
    Draw();
  }
  // What came since the last step, without waiting: Esc or Ctrl-C stops the search.
  bool stop = false;
  // The bound keeps a flood of keys from holding up the search; what is left waits for the next
  // step.
  for (int i = 0; i < 64; ++i) {
    const PortEvent e = port_.Next(0ms);
    if (e.kind == PortEvent::Kind::kResize) continue;
    if (e.kind == PortEvent::Kind::kMessages) DeliverBroadcasts();
    if (e.kind == PortEvent::Kind::kHangUp || e.kind == PortEvent::Kind::kStop) stop = true;
    if (e.kind != PortEvent::Kind::kInput) break;
    const bool leave = e.input.kind == InputEvent::Kind::kQuit ||
                       (e.input.kind == InputEvent::Kind::kKey && e.input.key.key == Key::kEscape);
    // Stopping a search ends the use (the plug-in goes on to its end): asked first where the
    // front wants it; the keys after it answer the question.
    if (leave && options_.askBeforeLeaving && !stop) {
      // A use that ended while the question stood counts as a stop. After either answer the loop
      // ends, and later input is left for the next step.
      stop = ConfirmLeave().value_or(true);
      break;
    }
    stop = stop || leave;
  }
  // The idle limit needs no check here, as Touch has just restarted it.
  if (!TimeLimit()) stop = true;
  if (stop) {
    status().Progress("You stopped the search.");
    searching_ = false;
  }
  return stop;
}

// Passes on what the plug-in's call left in the session, with told_ carried from call to call. The
// preview callback runs a whole input loop, so this may not return until the user closes the
// window.
void ScreenUse::AfterCall(HostSession& s) {
  const std::vector<std::string> told = TellCallEvents(
      s, status(), told_, [&] { port_.Bell(); }, [&](std::uint32_t id) { ShowPreview(id); });
  if (options_.log)
    for (const std::string& line : told) options_.log(line);
}

// The preview window stays until the user closes it; it scrolls when it is longer than the
// screen.
void ScreenUse::ShowPreview(std::uint32_t id) {
  std::string line;
  screen_.ShowPreview(PreviewWindow(files_, id, line));
  if (options_.log) options_.log(line);
  // Step's outcome is needed only for the end of the use; that the user closed the window shows in
  // previewing().
  while (screen_.previewing()) {
    Draw();
    if (!Step()) return;  // the use ends at the next answer
  }
}

}  // namespace host
