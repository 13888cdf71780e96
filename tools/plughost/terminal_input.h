// What a terminal input (a character, an ncurses key code or a mouse event) does to the
// dialog on the screen. Pure: the terminal front reads the input, this decides, the dialog
// model applies.
#pragma once

#include <cstdint>
#include <optional>

#include "host/dialog_input.h"
#include "host/dialog_screen.h"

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

// A terminal input as the front-neutral key or mouse event the screen takes
// (host/dialog_screen.h), or what the front itself handles.
struct TerminalEvent {
  enum class Kind {
    kNone,           // an input no screen uses (KEY_RESIZE, a button release)
    kKey,            // `key`
    kMouse,          // `mouse`
    kQuit,           // Ctrl-C
    kNotInCodePage,  // a character that code page 1252 has no place for
  };
  Kind kind = Kind::kNone;
  host::KeyEvent key;
  host::MouseEvent mouse;
};

TerminalEvent TranslateTerminalInput(const TerminalInput& in);

// What a translated input does to the screen, the same for every front: the screen's
// outcome, or nullopt for Ctrl-C (the user gives up the use). A character that code page
// 1252 has no place for is refused with a note on the status line.
std::optional<host::Screen::Outcome> ApplyTerminalEvent(host::Screen& screen,
                                                        const TerminalEvent& e);

// What the input does to dialog d.
TerminalAction DecideTerminalInput(const TerminalInput& in, const host::Dialog& d);

// The mouse buttons the terminal front asks ncurses to report.
std::uint64_t ReportedMouseButtons();

}  // namespace plughost
