// The terminal port's input (a character, an ncurses key code or a mouse event) as the
// front-neutral event the screen takes. Pure: the terminal port reads the input, this
// translates, the screen decides and applies.
#pragma once

#include <cstdint>
#include <optional>

#include "host/dialog/dialog_input.h"

namespace plughost {

struct TerminalInput {
  enum class Kind {
    kChar,     // get_wch returned OK: code is the character (Unicode)
    kKeyCode,  // get_wch returned KEY_CODE_YES: code is a KEY_ constant
    kMouse,    // a mouse event: the cell and the button state (bstate)
  };
  Kind kind = Kind::kChar;
  std::uint32_t code = 0;
  int x = 0, y = 0;
  std::uint64_t buttons = 0;
};

struct TerminalAction {
  enum class Kind {
    kDialog,         // `dialog` says what the input does to the dialog (perhaps nothing)
    kQuit,           // Ctrl-C: the user gives up the use
    kNotInCodePage,  // a character that code page 1252 has no place for
  };
  Kind kind = Kind::kDialog;
  host::DialogAction dialog;
};

// A terminal input as the front-neutral event the screen takes (host/dialog/dialog_input.h);
// kNone for an input no screen uses (KEY_RESIZE, a button release).
host::InputEvent TranslateTerminalInput(const TerminalInput& in);

// What the input does to dialog d.
TerminalAction DecideTerminalInput(const TerminalInput& in, const host::Dialog& d);

// The mouse buttons the terminal front asks ncurses to report.
std::uint64_t ReportedMouseButtons();

}  // namespace plughost
