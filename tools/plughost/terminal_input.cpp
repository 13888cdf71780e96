/*
 * Turns curses input into host events and, for a given dialog, into the action it causes.
 * TranslateTerminalInput sends characters, key codes and mouse reports down separate paths, and
 * DecideTerminalInput passes the resulting event to the host's key or mouse rules. No state is
 * kept between calls.
 */
#include "tools/plughost/terminal_input.h"

#include <curses.h>

#include <optional>

namespace plughost {
namespace {

using host::Key;

// The main Return key normally arrives as a character and so takes the CharacterInput path;
// KEY_ENTER is the keypad's.
std::optional<Key> KeyForCode(std::uint32_t code) {
  switch (code) {
    case KEY_UP:
      return Key::kUp;
    case KEY_DOWN:
      return Key::kDown;
    case KEY_LEFT:
      return Key::kLeft;
    case KEY_RIGHT:
      return Key::kRight;
    case KEY_HOME:
      return Key::kHome;
    case KEY_END:
      return Key::kEnd;
    case KEY_PPAGE:
      return Key::kPageUp;
    case KEY_NPAGE:
      return Key::kPageDown;
    case KEY_BTAB:
      return Key::kBackTab;
    case KEY_ENTER:
      return Key::kEnter;
    case KEY_BACKSPACE:
      return Key::kBackspace;
    case KEY_DC:
      return Key::kDelete;
    case KEY_F(1):
      return Key::kHelp;
    default:
      return std::nullopt;  // KEY_RESIZE and the keys no dialog uses
  }
}

using Event = host::InputEvent::Kind;

host::InputEvent Mouse(const TerminalInput& in) {
  host::InputEvent e;
  e.kind = Event::kMouse;
  e.mouse.x = in.x;
  e.mouse.y = in.y;
  // Curses reports wheel steps as presses of buttons 4 and 5. A button 1 press or click keeps the
  // default mouse kind, and anything else, such as a release, becomes kNone.
  if (in.buttons & BUTTON4_PRESSED)
    e.mouse.kind = host::MouseEvent::Kind::kWheelUp;
  else if (in.buttons & BUTTON5_PRESSED)
    e.mouse.kind = host::MouseEvent::Kind::kWheelDown;
  else if (!(in.buttons & (BUTTON1_PRESSED | BUTTON1_CLICKED)))
    e.kind = Event::kNone;
  return e;
}

}  // namespace

host::InputEvent TranslateTerminalInput(const TerminalInput& in) {
  switch (in.kind) {
    case TerminalInput::Kind::kChar:
      return host::CharacterInput(in.code);
    case TerminalInput::Kind::kKeyCode:
      if (auto key = KeyForCode(in.code)) return host::KeyInput(*key);
      return {};
    case TerminalInput::Kind::kMouse:
      return Mouse(in);
  }
  return {};
}

// Quitting and characters outside the code page are settled before the dialog is consulted; kNone
// yields a kDialog action with an empty dialog part.
TerminalAction DecideTerminalInput(const TerminalInput& in, const host::Dialog& d) {
  const host::InputEvent e = TranslateTerminalInput(in);
  switch (e.kind) {
    case Event::kQuit:
      return {TerminalAction::Kind::kQuit, {}};
    case Event::kNotInCodePage:
      return {TerminalAction::Kind::kNotInCodePage, {}};
    case Event::kKey:
      return {TerminalAction::Kind::kDialog, host::DecideKey(d, e.key)};
    case Event::kMouse:
      return {TerminalAction::Kind::kDialog, host::DecideMouse(d, e.mouse)};
    case Event::kNone:
      break;
  }
  return {};
}

// Holds the same states that Mouse tests, so change both together: a state missing here is never
// reported.
std::uint64_t ReportedMouseButtons() {
  return BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED;
}

}  // namespace plughost
