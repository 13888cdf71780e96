#include "tools/plughost/terminal_input.h"

#include <curses.h>

#include <optional>

#include "platform/cp1252.h"

namespace plughost {
namespace {

using host::Key;

constexpr std::uint32_t kCtrlC = 3;
constexpr std::uint32_t kEscape = 27;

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

std::optional<Key> KeyForControlChar(std::uint32_t ch) {
  switch (ch) {
    case '\t':
      return Key::kTab;
    case '\r':
    case '\n':
      return Key::kEnter;
    case kEscape:
      return Key::kEscape;
    case 127:
    case 8:
      return Key::kBackspace;
    default:
      return std::nullopt;
  }
}

TerminalAction ForDialog(host::DialogAction a) {
  return {TerminalAction::Kind::kDialog, std::move(a)};
}

TerminalAction Char(std::uint32_t ch, const host::Dialog& d) {
  if (ch == kCtrlC) return {TerminalAction::Kind::kQuit, {}};
  if (auto key = KeyForControlChar(ch)) return ForDialog(host::DecideKey(d, {*key, 0}));
  const auto b = ch != 0 ? platform::FindCp1252Byte(static_cast<char32_t>(ch)) : std::nullopt;
  if (!b) return {TerminalAction::Kind::kNotInCodePage, {}};
  return ForDialog(host::DecideKey(d, {Key::kChar, *b}));
}

TerminalAction Mouse(const TerminalInput& in, const host::Dialog& d) {
  host::MouseEvent e;
  e.x = in.x;
  e.y = in.y;
  if (in.buttons & BUTTON4_PRESSED)
    e.kind = host::MouseEvent::Kind::kWheelUp;
  else if (in.buttons & BUTTON5_PRESSED)
    e.kind = host::MouseEvent::Kind::kWheelDown;
  else if (!(in.buttons & (BUTTON1_PRESSED | BUTTON1_CLICKED)))
    return ForDialog({});
  return ForDialog(host::DecideMouse(d, e));
}

}  // namespace

TerminalAction DecideTerminalInput(const TerminalInput& in, const host::Dialog& d) {
  switch (in.kind) {
    case TerminalInput::Kind::kChar:
      return Char(in.code, d);
    case TerminalInput::Kind::kKeyCode:
      if (auto key = KeyForCode(in.code)) return ForDialog(host::DecideKey(d, {*key, 0}));
      return ForDialog({});
    case TerminalInput::Kind::kMouse:
      return Mouse(in, d);
  }
  return ForDialog({});
}

std::uint64_t ReportedMouseButtons() {
  return BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED;
}

}  // namespace plughost
