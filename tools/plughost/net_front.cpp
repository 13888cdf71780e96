#include "tools/plughost/net_front.h"

#include "host/dialog_input.h"
#include "host/message_box.h"
#include "platform/text_codec.h"
#include "tools/plughost/net_screen.h"

namespace plughost {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

NetFront::NetFront(CallerInput& input, host::ScreenEncoder& screen, host::TerminalShape& shape,
                   const host::HostFiles& files, const Module& module, std::uint32_t handle,
                   std::chrono::seconds idle, Log log)
    : input_(input),
      screen_(screen),
      shape_(shape),
      files_(files),
      module_(module),
      handle_(handle),
      idle_(idle),
      log_(std::move(log)),
      lastActive_(Clock::now()) {
  // Short enough for the status line of an 80-column caller.
  status_ = "Tab moves, Space ticks or presses, Enter: default button, Esc cancels, F1 help";
}

void NetFront::Error(const std::string& text) {
  if (ending_.empty()) ending_ = text;
  log_("the use ends: " + text);
}

void NetFront::Touch() {
  lastActive_ = Clock::now();
  warned_ = false;
}

void NetFront::Draw(host::Dialog* d) {
  if (input_.conn().TakeSizeChange()) {
    const auto size = input_.conn().size();
    host::TerminalFacts facts;
    facts.naws = size;
    const host::TerminalShape s = host::DecideTerminal(facts);
    shape_.cols = s.cols, shape_.rows = s.rows;
  }
  host::Dialog* behind = backdrop_ ? &*backdrop_ : nullptr;
  NetScreen s = ComposeScreen(d, behind, status_, shape_.cols, shape_.rows);
  input_.conn().Write(screen_.Update(s.grid, s.caret));
}

// The server's broadcasts go to the module between its calls, once it has its list.
void NetFront::Deliver() {
  bool gone = false;
  for (const NetMessage& m : input_.TakeMessages(gone)) {
    if (m.kind != NetMessage::Kind::kBroadcast || !started_) continue;
    std::vector<std::uint8_t> b = m.broadcast;
    const std::uint16_t r = module_.entry().broadcast(handle_, b.data(), 0);
    log_("PLUGBROADCAST(" + DescribeBroadcast(b) + ") -> " + std::to_string(r));
  }
  if (gone && ending_.empty()) ending_ = "the server has gone";
}

NetFront::Wait NetFront::NextInput(NetInput& in) {
  const auto limit = idle_ + (warned_ ? kIdleGrace : std::chrono::seconds(0));
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastActive_ + limit - Clock::now());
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
    lastActive_ = Clock::now() - idle_;
    status_ = "You have been idle a while: press a key, or the call ends in a minute.";
    input_.conn().Write("\a");
    log_("idle: warned");
    return Wait::kRedraw;
  }
  Error("idle for too long");
  return Wait::kEnd;
}

std::optional<std::uint16_t> NetFront::Answer(host::HostSession& s) {
  started_ = true;
  if (!ending_.empty()) return std::nullopt;
  if (status_.starts_with("Searching"))
    status_ = "Search finished after " + std::to_string(steps_) + " steps.";
  steps_ = 0;
  announced_ = s.downloads.size();
  std::optional<host::Dialog> box;
  if (s.message) box = MessageBoxFor(*s.message, shape_.cols);
  host::Dialog& d = box ? *box : *s.dialog;
  Deliver();
  for (;;) {
    Draw(&d);
    NetInput next;
    const Wait w = NextInput(next);
    if (w == Wait::kEnd) return std::nullopt;
    const auto* in = std::get_if<TerminalInput>(&next);
    if (w == Wait::kRedraw || !in) continue;
    const TerminalAction a = DecideTerminalInput(*in, d);
    if (a.kind == TerminalAction::Kind::kQuit) {
      Error("stopped by the caller (Ctrl-C)");
      return std::nullopt;
    }
    if (a.kind == TerminalAction::Kind::kNotInCodePage) {
      status_ = "That character has no place in code page 1252.";
      continue;
    }
    const host::InputResult r = host::ApplyAction(d, a.dialog);
    if (!r.note.empty()) {
      status_ = r.note;
      input_.conn().Write("\a");
    }
    if (r.answer) {
      Leave(d, *r.answer);
      return r.answer;
    }
  }
}

void NetFront::Leave(const host::Dialog& d, std::uint16_t answer) {
  status_ = d.messageBox ? "Answered " + host::AnswerName(answer) + "."
                         : "Pressed " + std::to_string(answer) + ".";
  if (d.messageBox)
    backdrop_.reset();
  else
    backdrop_ = d;
}

bool NetFront::Interrupted() {
  started_ = true;
  ++steps_;
  Touch();  // searching is not idle
  if (steps_ >= 2 && steps_ % 8 == 2) {
    status_ = "Searching... (step " + std::to_string(steps_) + "; Esc stops the search)";
    Draw(nullptr);
  }
  NetInput next;
  bool stop = false;
  for (int i = 0; i < 64; ++i) {
    const CallerInput::Event e = input_.Next(std::chrono::milliseconds(0), next);
    if (e == CallerInput::Event::kControl) Deliver();
    if (e == CallerInput::Event::kClosed || e == CallerInput::Event::kStop) stop = true;
    if (e != CallerInput::Event::kInput) break;
    if (const auto* in = std::get_if<TerminalInput>(&next))
      stop = stop || (in->kind == TerminalInput::Kind::kChar && (in->code == 27 || in->code == 3));
  }
  if (stop) status_ = "Search stopped.";
  return stop;
}

void NetFront::AfterCall(host::HostSession& s) {
  for (const auto& sound : s.pendingSounds) {
    input_.conn().Write("\a");
    status_ = "The host played the sound " + platform::Utf8FromCp1252(sound) + ".";
  }
  s.pendingSounds.clear();
  for (std::uint32_t id : s.pendingPreviews) {
    status_ = "The plug-in asked for a preview of file " + std::to_string(id) + ".";
    ShowPreview(id);
  }
  s.pendingPreviews.clear();
  if (s.downloads.size() > announced_) {
    status_ = "Downloads handed over to the host: " + std::to_string(s.downloads.size()) +
              " (last: " + files_.DownloadLine(s.downloads.back()) + ").";
    announced_ = s.downloads.size();
  }
}

void NetFront::ShowPreview(std::uint32_t id) {
  host::Dialog box = PreviewBox(files_.Preview(id), id, shape_.cols);
  for (;;) {
    Draw(&box);
    NetInput next;
    const Wait w = NextInput(next);
    if (w == Wait::kEnd) return;
    const auto* in = std::get_if<TerminalInput>(&next);
    if (w == Wait::kRedraw || !in) continue;
    const TerminalAction a = DecideTerminalInput(*in, box);
    if (a.kind == TerminalAction::Kind::kDialog && a.dialog.answer) return;
  }
}

}  // namespace plughost
