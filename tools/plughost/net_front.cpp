/*
 * Joins a caller's connection to the screen port that the menu and the module's use work with.
 * Grids go out through the encoder, while keys, server messages, hang-ups and stops come back from
 * the caller's input as port events. A new window size is taken up in Size or on a resize event,
 * whichever comes first.
 */
#include "tools/plughost/net_front.h"

namespace plughost {

void ConnectionPort::Resized() {
  host::TerminalFacts facts;
  facts.naws = input_.conn().size();
  const host::TerminalShape s = host::DecideTerminal(facts);
  // The facts hold no terminal type, so the encoding decided from them is ignored; the one settled
  // at login, perhaps by Ctrl-T, stays.
  shape_.cols = s.cols, shape_.rows = s.rows;
}

std::pair<int, int> ConnectionPort::Size() {
  if (input_.conn().TakeSizeChange()) Resized();
  return {shape_.cols, shape_.rows};
}

void ConnectionPort::Present(const host::Grid& g, std::optional<std::pair<int, int>> caret) {
  input_.conn().Write(encoder_.Update(g, caret));
}

host::PortEvent ConnectionPort::Next(std::optional<std::chrono::milliseconds> wait) {
  // Without a limit the wait is still bounded: the use asks again.
  const std::chrono::milliseconds w = wait.value_or(std::chrono::hours(1));
  host::PortEvent e;
  host::NetInput in;
  // A negative wait becomes 0.
  switch (input_.Next(std::max(w, std::chrono::milliseconds(0)), in)) {
    case CallerInput::Event::kInput:
      // A cursor report (a late answer to a probe) is input too, meaning nothing here.
      e.kind = host::PortEvent::Kind::kInput;
      if (const auto* i = std::get_if<host::InputEvent>(&in)) e.input = *i;
      break;
    case CallerInput::Event::kControl:
      e.kind = host::PortEvent::Kind::kMessages;
      break;
    case CallerInput::Event::kClosed:
      e.kind = host::PortEvent::Kind::kHangUp;
      break;
    case CallerInput::Event::kStop:
      e.kind = host::PortEvent::Kind::kStop;
      break;
    case CallerInput::Event::kResize:
      Resized();
      e.kind = host::PortEvent::Kind::kResize;
      break;
    case CallerInput::Event::kTimeout:
      // The event keeps its default kind.
      break;
  }
  return e;
}

void ConnectionPort::Bell() { input_.conn().Write("\a"); }

std::vector<std::vector<std::uint8_t>> ConnectionPort::TakeBroadcasts(bool& gone) {
  std::vector<std::vector<std::uint8_t>> out;
  // Messages of other kinds in the batch are dropped.
  for (NetMessage& m : input_.TakeMessages(gone))
    if (m.kind == NetMessage::Kind::kBroadcast) out.push_back(std::move(m.broadcast));
  return out;
}

}  // namespace plughost
