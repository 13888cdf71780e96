// What the user's keys and clicks do to the dialog on the screen. Deciding is pure (the
// dialog as it is and an input in, an action out), so a front or a test can tell what an
// input means before anything changes; applying the action changes the dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/dialog/dialog_model.h"

namespace host {

enum class Key {
  kChar,
  kTab,
  kBackTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kEnter,
  kEscape,
  kBackspace,
  kDelete,
  kHelp,
};

struct KeyEvent {
  Key key = Key::kChar;
  unsigned char ch = 0;  // kChar: the code page 1252 character
};

struct MouseEvent {
  enum class Kind { kPress, kWheelUp, kWheelDown };
  Kind kind = Kind::kPress;
  int x = 0, y = 0;  // screen cells
};

// An input as every front hands it to the screen, whatever it came from (ncurses, a network
// terminal's bytes): a key, a click, Ctrl-C (the user gives up the use), or a character
// that code page 1252 has no place for.
struct InputEvent {
  enum class Kind { kNone, kKey, kMouse, kQuit, kNotInCodePage };
  Kind kind = Kind::kNone;
  KeyEvent key;
  MouseEvent mouse;
};

InputEvent KeyInput(Key key);
// A typed character (Unicode): Ctrl-C quits; Tab, CR, LF, Esc, BS and DEL are their keys;
// another character in code page 1252 is typed as that byte; NUL and the rest are refused.
InputEvent CharacterInput(char32_t ch);

struct DialogAction {
  enum class Kind {
    kNothing,         // the input means nothing here
    kStay,            // taken; nothing changes
    kNote,            // taken; nothing changes, and `note` says why
    kFocus,           // only the focus moves
    kToggle,          // check box `control` flips
    kPress,           // button `control` is pressed: the dialog ends with `answer`
    kAnswer,          // the dialog ends with `answer` (Enter as OK, Esc as Cancel, F1 as Help)
    kType,            // edit box `control` takes `ch` at column `value`
    kErase,           // edit box `control` loses the character at column `value`
    kCaret,           // edit box `control` puts its caret at column `value`
    kScroll,          // `control` shows from row `value` (a list's top, a multi-line edit's)
    kScrollSideways,  // list `control` shows from column `value`
    kSelect,          // list `control` selects line `value` and shows from row `top`
  };
  Kind kind = Kind::kNothing;
  int control = -1;          // index into the dialog's controls
  std::optional<int> focus;  // where the focus goes, when it moves
  int value = 0;
  int top = 0;                          // kSelect
  unsigned char ch = 0;                 // kType: with the box's case rule applied
  std::optional<std::uint16_t> answer;  // kPress, kAnswer
  std::string note;                     // kNote: for the status line
};

// What Esc does on this screen: in a dialog it sends 2 where control 2 is its Cancel button or
// the dialog has none (the plug-in takes 2 as Cancel), and presses OK where control 2 is
// another button or OK is the only button; in a message box it answers No in a Yes/No/Cancel
// box, else Cancel, or OK where that is the only button. nullopt: Esc does nothing (a Yes/No
// box needs an answer).
std::optional<std::uint16_t> EscapeAnswer(const Dialog& d);

DialogAction DecideKey(const Dialog& d, const KeyEvent& e);
DialogAction DecideMouse(const Dialog& d, const MouseEvent& e);

struct InputResult {
  bool handled = false;
  std::optional<std::uint16_t> answer;  // the dialog ends with this code
  std::string note;                     // for the status line
};

InputResult ApplyAction(Dialog& d, const DialogAction& a);
// Decides and applies at once.
InputResult HandleKey(Dialog& d, const KeyEvent& e);
InputResult HandleMouse(Dialog& d, const MouseEvent& e);

}  // namespace host
