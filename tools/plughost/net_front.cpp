/*
 * Runs a module's dialogs on a caller's terminal. Answer shows the session's dialog or message
 * box, then loops: Draw sends the screen's changes and Step waits through NextInput and feeds the
 * key to view_, until there is an answer or the use ends. Deliver passes the server's broadcasts
 * to the module, but drops those that come before Answer or Interrupted has set started_. Once
 * ending_ holds a reason, Answer returns nothing without drawing. Interrupted polls the same input
 * during a search, and AfterCall reports a call's events and may open a preview.
 */
#include "tools/plughost/net_front.h"

#include "host/message_box.h"
#include "tools/plughost/front_events.h"
#include "tools/plughost/terminal_input.h"

namespace plughost {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

NetFront::NetFront(CallerInput& input, host::ScreenEncoder& screen, host::TerminalShape& shape,
                   const host::HostFiles& files, const Module& module, std::uint32_t handle,
                   std::chrono::seconds idle, Log log)
    : input_(input),
      encoder_(screen),
      shape_(shape),
      files_(files),
      module_(module),
      handle_(handle),
      idle_(idle),
      log_(std::move(log)),
      lastActive_(Clock::now()) {}

void NetFront::Error(const std::string& text) {
  // The first reason is kept, so a later failure that follows from it is logged but does not
  // replace what the caller is told.
  if (ending_.empty()) ending_ = text;
  log_("the use ends: " + text);
}

void NetFront::Touch() {
  lastActive_ = Clock::now();
  warned_ = false;
}

void NetFront::Draw() {
  if (input_.conn().TakeSizeChange()) {
    const auto size = input_.conn().size();
    host::TerminalFacts facts;
    facts.naws = size;
    const host::TerminalShape s = host::DecideTerminal(facts);
    shape_.cols = s.cols, shape_.rows = s.rows;
  }
  const host::Grid g = view_.Draw(shape_.cols, shape_.rows);
  input_.conn().Write(encoder_.Update(g, view_.Caret()));
}

// The server's broadcasts go to the module between its calls, once it has its list.
void NetFront::Deliver() {
  bool gone = false;
  for (const NetMessage& m : input_.TakeMessages(gone)) {
    if (m.kind != NetMessage::Kind::kBroadcast || !started_) continue;
    // The module's entry takes a pointer to writable bytes, and m is const, so it gets a copy.
    std::vector<std::uint8_t> b = m.broadcast;
    const std::uint16_t r = module_.entry().broadcast(handle_, b.data(), 0);
    log_("PLUGBROADCAST(" + DescribeBroadcast(b) + ") -> " + std::to_string(r));
  }
  if (gone && ending_.empty()) ending_ = "the server has gone";
}

NetFront::Wait NetFront::NextInput(NetInput& in) {
  // After a warning the limit is idle_ plus the grace. With idle_ at 300 s, the warning comes 300
  // s after the last input and the end 60 s after the warning.
  const auto limit = idle_ + (warned_ ? kIdleGrace : std::chrono::seconds(0));
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastActive_ + limit - Clock::now());
  // The time left is negative when the limit has already passed; it is raised to 0 so that the
  // input is still polled once.
  switch (input_.Next(std::max(left, std::chrono::milliseconds(0)), in)) {
    case CallerInput::Event::kInput:
      Touch();
      return Wait::kInput;
    case CallerInput::Event::kControl:
      Deliver();
      return ending_.empty() ? Wait::kRedraw : Wait::kEnd;
    case CallerInput::Event::kClosed:
      Error("the caller's connection dropped");
      return Wait::kEnd;
    case CallerInput::Event::kStop:
      Error("the server is stopping");
      return Wait::kEnd;
    case CallerInput::Event::kTimeout:
      break;
  }
  if (!warned_) {
    warned_ = true;
    // Counting from now - idle_ makes lastActive_ + idle_ + kIdleGrace fall exactly kIdleGrace
    // from now, however late the warning came.
    lastActive_ = Clock::now() - idle_;
    status().Event("You have been idle a while: press a key, or the call ends in a minute.");
    input_.conn().Write("\a");
    log_("idle: warned");
    return Wait::kRedraw;
  }
  Error("idle for too long");
  return Wait::kEnd;
}

std::optional<std::uint16_t> NetFront::Answer(host::HostSession& s) {
  started_ = true;
  // ending_ may have been set between answers, by a preview or a delivered broadcast, so it is
  // checked before anything is shown.
  if (!ending_.empty()) return std::nullopt;
  if (searching_) status().Progress("Search finished after " + std::to_string(steps_) + " steps.");
  searching_ = false;
  steps_ = 0;
  told_.downloads = s.downloads.size();
  if (s.message)
    view_.ShowMessageBox(host::MessageBoxDialog(
        s.message->text, s.message->caption, s.message->style, host::MessageBoxWidth(shape_.cols)));
  else
    view_.Show(*s.dialog);
  Deliver();
  for (;;) {
    Draw();
    const std::optional<host::Screen::Outcome> o = Step();
    if (!o) return std::nullopt;
    if (o->answer) return o->answer;
  }
}

std::optional<host::Screen::Outcome> NetFront::Step() {
  NetInput next;
  const Wait w = NextInput(next);
  if (w == Wait::kEnd) return std::nullopt;
  const auto* in = std::get_if<TerminalInput>(&next);
  // A cursor report is no key: it gives an empty outcome, so the loops in Answer and ShowPreview
  // just draw again.
  if (w == Wait::kRedraw || !in) return host::Screen::Outcome{};
  const std::optional<host::Screen::Outcome> o =
      ApplyTerminalEvent(view_, TranslateTerminalInput(*in));
  if (!o) {
    Error("stopped by the caller (Ctrl-C)");
    return std::nullopt;
  }
  if (o->refused) input_.conn().Write("\a");
  return o;
}

bool NetFront::Interrupted() {
  started_ = true;
  ++steps_;
  Touch();  // searching is not idle
  // Draws at steps 2, 10, 18 and so on: a search of one step shows nothing, and longer ones do not
  // redraw at each step.
  if (steps_ >= 2 && steps_ % 8 == 2) {
    searching_ = true;
    status().Progress("Searching... (step " + std::to_string(steps_) + "; Esc stops the search)");
    view_.ShowNothing();
    Draw();
  }
  NetInput next;
  bool stop = false;
  // Takes what has already come without waiting, at most 64 inputs, so that a flood of keys cannot
  // hold up the search.
  for (int i = 0; i < 64; ++i) {
    const CallerInput::Event e = input_.Next(std::chrono::milliseconds(0), next);
    if (e == CallerInput::Event::kControl) Deliver();
    if (e == CallerInput::Event::kClosed || e == CallerInput::Event::kStop) stop = true;
    // Any event but input ends the polling, a control message included, after it was delivered
    // above.
    if (e != CallerInput::Event::kInput) break;
    if (const auto* in = std::get_if<TerminalInput>(&next))
      stop = stop || (in->kind == TerminalInput::Kind::kChar && (in->code == 27 || in->code == 3));
  }
  if (stop) {
    status().Progress("Search stopped by the user.");
    searching_ = false;
  }
  return stop;
}

void NetFront::AfterCall(host::HostSession& s) {
  const std::vector<std::string> refused = TellCallEvents(
      s, status(), files_, told_, [&] { input_.conn().Write("\a"); },
      [&](std::uint32_t id) { ShowPreview(id); });
  for (const std::string& why : refused) log_("download refused: " + why);
}

// The preview window stays until the caller closes it; it scrolls when it is longer than the
// screen.
void NetFront::ShowPreview(std::uint32_t id) {
  view_.ShowPreview(PreviewWindow(files_, id, status()));
  while (view_.previewing()) {
    Draw();
    // Step returns nothing only with ending_ set, which the next Answer sees at its start.
    if (!Step()) return;  // the use ends at the next answer
  }
}

}  // namespace plughost
