/*
 * Turns raw ncurses input into events that no longer depend on the terminal, then applies them to
 * a screen or works out what they would do to a dialog. Both routes start with
 * TranslateTerminalInput, which sorts characters, key codes and mouse reports to a helper each, so
 * a key means the same in either. Nothing is read from the terminal here and no state is kept
 * between calls; the one thing changed is the screen passed to ApplyTerminalEvent.
 */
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

// Some keys arrive as plain characters and not as key codes, depending on the terminal: Backspace
// may come as 127, as 8 or as KEY_BACKSPACE, and all three must give the same key.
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

using Event = TerminalEvent::Kind;

TerminalEvent KeyEvent(Key key, unsigned char ch = 0) {
  TerminalEvent e;
  e.kind = Event::kKey;
  e.key = {key, ch};
  return e;
}

// The order matters: Ctrl-C and the control keys are picked out before the code page lookup, which
// would otherwise treat them as text.
TerminalEvent Char(std::uint32_t ch) {
  if (ch == kCtrlC) return {Event::kQuit, {}, {}};
  if (auto key = KeyForControlChar(ch)) return KeyEvent(*key);
  // Zero is kept from the lookup and ends up as a character without a place in the code page.
  const auto b = ch != 0 ? platform::FindCp1252Byte(static_cast<char32_t>(ch)) : std::nullopt;
  if (!b) return {Event::kNotInCodePage, {}, {}};
  return KeyEvent(Key::kChar, *b);
}

TerminalEvent Mouse(const TerminalInput& in) {
  TerminalEvent e;
  e.kind = Event::kMouse;
  e.mouse.x = in.x;
  e.mouse.y = in.y;
  // The wheel is tested first. A left press or click keeps the default mouse kind, and anything
  // else, such as a release, becomes kNone with its position still filled in.
  if (in.buttons & BUTTON4_PRESSED)
    e.mouse.kind = host::MouseEvent::Kind::kWheelUp;
  else if (in.buttons & BUTTON5_PRESSED)
    e.mouse.kind = host::MouseEvent::Kind::kWheelDown;
  else if (!(in.buttons & (BUTTON1_PRESSED | BUTTON1_CLICKED)))
    e.kind = Event::kNone;
  return e;
}

}  // namespace

TerminalEvent TranslateTerminalInput(const TerminalInput& in) {
  switch (in.kind) {
    case TerminalInput::Kind::kChar:
      return Char(in.code);
    case TerminalInput::Kind::kKeyCode:
      if (auto key = KeyForCode(in.code)) return KeyEvent(*key);
      return {};
    case TerminalInput::Kind::kMouse:
      return Mouse(in);
  }
  return {};
}

// Works out the action without applying it; the dialog is const. An unused input gives the default
// action, a kDialog with an empty dialog part.
TerminalAction DecideTerminalInput(const TerminalInput& in, const host::Dialog& d) {
  const TerminalEvent e = TranslateTerminalInput(in);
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

// Must cover every button bit that Mouse tests, since ncurses does not report events left out of
// the mask.
std::uint64_t ReportedMouseButtons() {
  return BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED;
}

std::optional<host::Screen::Outcome> ApplyTerminalEvent(host::Screen& screen,
                                                        const TerminalEvent& e) {
  // An unused event returns this default outcome, which differs from nullopt: the front goes on
  // reading input and does not end the use.
  host::Screen::Outcome o;
  switch (e.kind) {
    case TerminalEvent::Kind::kQuit:
      return std::nullopt;
    case TerminalEvent::Kind::kNotInCodePage:
      screen.status().NextKey();
      screen.status().Event("That character has no place in code page 1252.");
      // The terminal front beeps on a refused outcome.
      o.refused = true;
      break;
    case TerminalEvent::Kind::kKey:
      o = screen.Key(e.key);
      break;
    case TerminalEvent::Kind::kMouse:
      o = screen.Mouse(e.mouse);
      break;
    case TerminalEvent::Kind::kNone:
      break;
  }
  return o;
}

}  // namespace plughost
