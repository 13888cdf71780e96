// A dialog on the user's screen as the host keeps it: the controls of a template (or of a
// message box) with their live values and the focus. Pure: no terminal, no module; the
// terminal and the script front ends both drive it (dialog_input.h, script_actions.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_codec.h"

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
  std::size_t caret = 0;    // edits: caret position in text
  int scroll = 0;           // edits: first column shown (single line) or first row (multi-line)
  bool caretMoved = false;  // edits: the user has typed or moved the caret; until then the
                            // box shows the start of its text

  std::vector<std::string> items;  // list boxes, code page 1252
  int selection = -1;
  int top = 0;      // first item shown
  int hscroll = 0;  // first column shown: Left and Right bring the ends of long lines in
  bool useTabStops = false, sorted = false, vscroll = false, alwaysScrollBar = false;
  // Lists: the button Enter presses while the list has the focus, as the host's setting says
  // (say Full Desc for the results); 0: Enter does nothing there.
  std::int32_t enterButton = 0;

  CellRect cell;      // set by the layout, relative to the dialog's client area
  int faceShift = 0;  // set by the layout: moves a button face clear of its neighbour
  int headOf = -1;    // set by the layout: a static that heads the columns of this list
                      // (index into the dialog's controls) scrolls sideways with it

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

// The next control after `from` that takes the focus, stepping by `step` and wrapping round;
// -1 in a dialog without controls, `from` when no control takes it.
int NextFocus(const Dialog& d, int from, int step);

// A character typed into edit box c as the box takes it (its case rule applied).
unsigned char TypedChar(const Control& c, unsigned char ch);

// List boxes: the lines shown (inside the border, when there is room for one), and the first
// line shown once `selection` is brought into view (the top as it is while the list has no
// cells yet: the layout brings it into view then).
int ListRows(const Control& c);
int TopShowing(const Control& c, int selection);
inline constexpr int kListTabStop = 8;  // 32 dialog units, the list box's standard tab stops

// List boxes insert by their sort style; the selection is brought into view.
void AddListItem(Control& c, std::string item);
void SetListSelection(Control& c, int index);

// The first character a one-line edit box shows: its start until the user moves the caret,
// then as far on as keeps the caret in its cells.
std::size_t FirstShown(const Control& c);

// The lines of a text split at CR LF, CR or LF.
using platform::SplitLines;
// Word wrap of one line to width (words longer than width are cut).
std::vector<std::string> WrapLine(std::string_view line, int width);
// Expands tabs at stops every `stop` columns.
std::string ExpandTabs(std::string_view text, int stop);

}  // namespace host
