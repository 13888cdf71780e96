// A dialog on the user's screen as the host keeps it: the controls of a template (or of a
// message box) with their live values, focus, and what the user's keys and clicks do to
// them. Pure: no terminal, no module; the terminal and the script front ends both drive it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialog_template.h"

namespace host {

enum class ControlKind {
  kPushButton,
  kCheckBox,
  kEdit,
  kListBox,
  kStatic,
  kGroupBox,
  kPanel,  // a raised frame without a title: background only
  kHLine,
  kVLine,
  kPicture,
  kOther,
};

struct CellRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const CellRect&) const = default;
};

enum class TextAlign { kLeft, kCenter, kRight };

struct Control {
  std::int32_t id = 0;
  ControlKind kind = ControlKind::kOther;
  std::string className;  // upper case
  std::uint32_t style = 0;
  int duX = 0, duY = 0, duW = 0, duH = 0;
  std::string text;  // code page 1252
  bool visible = true;
  bool enabled = true;
  bool isDefault = false;  // default push button
  bool titled = false;     // a group box that shows its text as title
  bool wordWrap = true;    // statics
  TextAlign align = TextAlign::kLeft;

  bool checked = false;  // check boxes

  std::size_t limit = 32767;  // edits: characters the user may type in
  bool lowercase = false, uppercase = false, multiline = false, readOnly = false, password = false;
  std::size_t caret = 0;  // edits: caret position in text
  int scroll = 0;         // edits: first column shown (single line) or first row (multi-line)

  std::vector<std::string> items;  // list boxes, code page 1252
  int selection = -1;
  int top = 0;      // first item shown
  int hscroll = 0;  // first column shown: Left and Right bring the ends of long lines in
  bool useTabStops = false, sorted = false, vscroll = false, alwaysScrollBar = false;

  CellRect cell;      // set by the layout, relative to the dialog's client area
  int faceShift = 0;  // set by the layout: moves a button face clear of its neighbour

  bool Focusable() const;
  // The text a push button shows (its standard face for OK, Cancel and Help).
  std::string Face() const;
  // How a push button is drawn: "[ OK ]", or "[New Lorvex]" where the padded face is wider
  // than the button, on the button's middle row, centred (it may stand out of its cells).
  std::string FaceText() const;
  CellRect FaceRect() const;
};

struct Dialog {
  int number = 0;       // resource number; 0 for a message box
  std::string caption;  // code page 1252
  int duW = 0, duH = 0;
  std::vector<Control> controls;
  int focus = -1;  // index into controls
  bool messageBox = false;
  std::uint16_t messageStyle = 0;

  CellRect frame;  // set by the layout: the whole window on the screen, border included
  int clientW = 0, clientH = 0;

  Control* Find(std::int32_t id);
  const Control* Find(std::int32_t id) const;
  Control* Focused() { return focus >= 0 ? &controls[static_cast<std::size_t>(focus)] : nullptr; }
  const Control* Focused() const {
    return focus >= 0 ? &controls[static_cast<std::size_t>(focus)] : nullptr;
  }
};

// The controls of a template, classified; focus on the first control that takes it.
Dialog DialogFromTemplate(const DialogTemplate& t, int number);

// A message box with the buttons and icon its style names; laid out in cells at once.
// Buttons carry the answer codes as ids (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes,
// 7 No).
Dialog MessageBoxDialog(std::string_view text, std::string_view caption, std::uint16_t style,
                        int maxWidth);
// "OK", "Yes", ... for an answer code; empty for others.
std::string AnswerName(std::uint16_t code);
std::optional<std::uint16_t> AnswerCode(std::string_view name);

// List boxes insert by their sort style; edits take text as the module sets it.
void AddListItem(Control& c, std::string item);
void SetListSelection(Control& c, int index);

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

struct InputResult {
  bool handled = false;
  std::optional<std::uint16_t> answer;  // the dialog ends with this code
  std::string note;                     // for the status line
};

InputResult HandleKey(Dialog& d, const KeyEvent& e);
InputResult HandleMouse(Dialog& d, const MouseEvent& e);

// The user actions of a script, each an error text or empty.
std::string TypeInto(Dialog& d, std::int32_t id, std::string_view cp1252);
std::string SetChecked(Dialog& d, std::int32_t id, bool checked);
std::string SelectLine(Dialog& d, std::int32_t id, int index);
// The answer code of pressing the button, or an error.
std::optional<std::uint16_t> PressButton(Dialog& d, std::int32_t id, std::string& error);

// Splits at CR LF, CR or LF.
std::vector<std::string> SplitLines(std::string_view text);
// Word wrap of one line to width (words longer than width are cut).
std::vector<std::string> WrapLine(std::string_view line, int width);
// Expands tabs at stops every `stop` columns.
std::string ExpandTabs(std::string_view text, int stop);

}  // namespace host
