/*
 * Checks how one terminal input (a character, a key code or a mouse event) becomes an action on a
 * dialog. Screen builds the same dialog each time, and DecideTerminalInput returns a decision that
 * the table compares field by field without applying it. The second test passes each decision on
 * to ApplyAction, so text and caret carry over to the next character. MouseOn finds its cells on a
 * dialog of its own, which fits the tested one only because Screen gives the same layout every
 * time.
 */
#include "tools/plughost/terminal_input.h"

#include <curses.h>
#include <gtest/gtest.h>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_layout.h"

namespace {

using host::DialogAction;
using plughost::TerminalAction;
using plughost::TerminalInput;
using Act = DialogAction::Kind;
using Term = TerminalAction::Kind;

// A label, an edit box holding "zip" that lower-cases, a check box, a list of ten lines
// (three shown, line 2 selected), then OK (the default), Cancel and Help; at full size.
host::Dialog Screen() {
  host::DialogTemplate t;
  t.cx = 160;
  t.cy = 120;
  auto add = [&](std::int32_t id, std::u16string cls, std::uint32_t style, int y, int cy) {
    host::DialogItem i;
    i.id = id;
    i.windowClass.name = cls;
    // The style bits that all the items share are added here, so the calls below give only what
    // differs.
    i.style = 0x50000000 | style;
    i.x = 8;
    i.y = static_cast<std::int16_t>(y);
    i.cx = 100;
    i.cy = static_cast<std::int16_t>(cy);
    t.items.push_back(i);
  };
  // The order of these calls is the order in which Tab moves the focus: 110, 113, 210, 1, 2, 998.
  // The label is passed over, so Shift-Tab from the edit box wraps to 998.
  add(-1, u"STATIC", 0, 0, 8);
  add(110, u"EDIT", 0x00810010, 8, 8);
  add(113, u"BorCheck", 0x10003, 24, 8);
  add(210, u"LISTBOX", 0x00A11081, 32, 40);  // scroll bar, tab stops
  add(1, u"BorBtn", 0x10001, 80, 8);
  add(2, u"BorBtn", 0x10000, 96, 8);
  add(998, u"BorBtn", 0x10000, 112, 8);
  host::Dialog d = host::DialogFromTemplate(t, 100);
  host::LayoutDialog(d, 0, 0, true);
  d.Find(110)->text = "zip";
  // The caret stands after the last letter. Left therefore goes to 2, Home to 0, and Delete has
  // nothing to erase.
  d.Find(110)->caret = 3;
  for (int i = 0; i < 10; ++i) host::AddListItem(*d.Find(210), "line " + std::to_string(i));
  // With lines numbered from 0, Up from here selects 1 and End selects 9.
  host::SetListSelection(*d.Find(210), 2);
  return d;
}

// Actions and the focus name a control by its index in the dialog, while the table uses ids; this
// turns one into the other, with -1 for an id that is not there.
int IndexOf(const host::Dialog& d, std::int32_t id) {
  for (std::size_t i = 0; i < d.controls.size(); ++i)
    if (d.controls[i].id == id) return static_cast<int>(i);
  return -1;
}

TerminalInput Char(std::uint32_t c) { return {TerminalInput::Kind::kChar, c, 0, 0, 0}; }
// Curses key codes share their numbers with ordinary Unicode characters, so only the kind tells
// the two apart.
TerminalInput Code(int code) {
  return {TerminalInput::Kind::kKeyCode, static_cast<std::uint32_t>(code), 0, 0, 0};
}

// A mouse event on the cell (dx, dy) of a control's rectangle, in screen cells.
TerminalInput MouseOn(std::int32_t id, int dx, int dy, mmask_t buttons) {
  const host::Dialog d = Screen();
  const host::Control& c = *d.Find(id);
  // A push button is aimed at by its face, which need not fill its cell rectangle; other controls
  // use the whole rectangle.
  const host::CellRect r = c.kind == host::ControlKind::kPushButton ? c.FaceRect() : c.cell;
  // Control cells count from inside the frame, so 1 is added each way to step over its border.
  return {TerminalInput::Kind::kMouse, 0, d.frame.x + 1 + r.x + dx, d.frame.y + 1 + r.y + dy,
          buttons};
}

TEST(TerminalInput, KeysAndClicksBecomeActions) {
  struct Row {
    const char* what;
    std::int32_t focus;  // the control that has the focus before
    TerminalInput in;
    Term term;
    Act act;
    std::int32_t control;                 // the control acted on (0: none)
    std::optional<std::int32_t> focusTo;  // where the focus goes
    std::optional<std::uint16_t> answer;
    int value;
  };
  const auto none = std::nullopt;
  const Row rows[] = {
      {"Tab", 110, Char('\t'), Term::kDialog, Act::kFocus, 0, 113, none, 0},
      {"Shift-Tab wraps back", 110, Code(KEY_BTAB), Term::kDialog, Act::kFocus, 0, 998, none, 0},
      {"Down on a check box", 113, Code(KEY_DOWN), Term::kDialog, Act::kFocus, 0, 210, none, 0},
      {"Up in a list", 210, Code(KEY_UP), Term::kDialog, Act::kSelect, 210, none, none, 1},
      {"End in a list", 210, Code(KEY_END), Term::kDialog, Act::kSelect, 210, none, none, 9},
      {"Left in an edit box", 110, Code(KEY_LEFT), Term::kDialog, Act::kCaret, 110, none, none, 2},
      {"Home in an edit box", 110, Code(KEY_HOME), Term::kDialog, Act::kCaret, 110, none, none, 0},
      {"Right on a button", 1, Code(KEY_RIGHT), Term::kDialog, Act::kFocus, 0, 2, none, 0},
      {"Space on a check box", 113, Char(' '), Term::kDialog, Act::kToggle, 113, none, none, 0},
      {"Space on a button", 2, Char(' '), Term::kDialog, Act::kPress, 2, 2, 2, 0},
      {"Space in a list", 210, Char(' '), Term::kDialog, Act::kStay, 0, none, none, 0},
      {"Enter", 110, Char('\r'), Term::kDialog, Act::kPress, 1, none, 1, 0},
      {"Line feed", 113, Char('\n'), Term::kDialog, Act::kPress, 1, none, 1, 0},
      {"keypad Enter on a button", 998, Code(KEY_ENTER), Term::kDialog, Act::kPress, 998, 998, 998,
       0},
      {"Esc", 110, Char(27), Term::kDialog, Act::kAnswer, 0, none, 2, 0},
      {"F1", 113, Code(KEY_F(1)), Term::kDialog, Act::kAnswer, 0, none, 998, 0},
      {"a letter, lower-cased", 110, Char('Q'), Term::kDialog, Act::kType, 110, none, none, 3},
      {"the euro sign", 110, Char(0x20AC), Term::kDialog, Act::kType, 110, none, none, 3},
      {"a letter on a button", 1, Char('x'), Term::kDialog, Act::kNothing, 0, none, none, 0},
      {"a character not in the code page", 110, Char(0x4E00), Term::kNotInCodePage, Act::kNothing,
       0, none, none, 0},
      {"Backspace", 110, Code(KEY_BACKSPACE), Term::kDialog, Act::kErase, 110, none, none, 2},
      {"Delete (127)", 110, Char(127), Term::kDialog, Act::kErase, 110, none, none, 2},
      {"Ctrl-H", 110, Char(8), Term::kDialog, Act::kErase, 110, none, none, 2},
      {"Delete at the end", 110, Code(KEY_DC), Term::kDialog, Act::kStay, 0, none, none, 0},
      {"Ctrl-C", 110, Char(3), Term::kQuit, Act::kNothing, 0, none, none, 0},
      {"click on a button", 110, MouseOn(2, 1, 0, BUTTON1_CLICKED), Term::kDialog, Act::kPress, 2,
       2, 2, 0},
      {"press on a check box", 110, MouseOn(113, 0, 0, BUTTON1_PRESSED), Term::kDialog,
       Act::kToggle, 113, 113, none, 0},
      {"click on the second list line", 110, MouseOn(210, 1, 2, BUTTON1_CLICKED), Term::kDialog,
       Act::kSelect, 210, 210, none, 1},
      {"wheel down over the list", 110, MouseOn(210, 1, 1, BUTTON5_PRESSED), Term::kDialog,
       Act::kScroll, 210, none, none, 3},
      {"wheel over a button", 110, MouseOn(1, 1, 0, BUTTON4_PRESSED), Term::kDialog, Act::kNothing,
       0, none, none, 0},
      {"right button", 110, MouseOn(2, 1, 0, BUTTON3_PRESSED), Term::kDialog, Act::kNothing, 0,
       none, none, 0},
      {"click beside every control", 110, MouseOn(113, 40, 0, BUTTON1_CLICKED), Term::kDialog,
       Act::kNothing, 0, none, none, 0},
      {"an unknown key", 110, Code(KEY_F(5)), Term::kDialog, Act::kNothing, 0, none, none, 0},
      {"a resized screen", 110, Code(KEY_RESIZE), Term::kDialog, Act::kNothing, 0, none, none, 0},
  };
  for (const Row& row : rows) {
    // A fresh dialog for each row keeps the rows independent of their order.
    host::Dialog d = Screen();
    d.focus = IndexOf(d, row.focus);
    const TerminalAction a = plughost::DecideTerminalInput(row.in, d);
    EXPECT_EQ(a.kind, row.term) << row.what;
    EXPECT_EQ(a.dialog.kind, row.act) << row.what;
    // A 0 in the table means no control, which the action reports as -1.
    EXPECT_EQ(a.dialog.control, row.control ? IndexOf(d, row.control) : -1) << row.what;
    EXPECT_EQ(a.dialog.focus, row.focusTo ? std::optional<int>(IndexOf(d, *row.focusTo)) : none)
        << row.what;
    EXPECT_EQ(a.dialog.answer, row.answer) << row.what;
    EXPECT_EQ(a.dialog.value, row.value) << row.what;
  }
}

TEST(TerminalInput, TypedCharactersArriveInTheCodePageAndTheBoxCase) {
  host::Dialog d = Screen();
  // Q becomes q, the euro sign becomes byte 0x80, and U+00C4 becomes byte 0xC4 and then its lower
  // case, 0xE4. Lower-casing has to follow the code page for that last byte to come out right.
  for (std::uint32_t c : {U'Q', U'\u20AC', U'\u00C4'}) {
    const TerminalAction a = plughost::DecideTerminalInput(Char(c), d);
    ASSERT_EQ(a.dialog.kind, Act::kType);
    // Each character is applied before the next is decided, because the decision depends on where
    // the caret now stands.
    host::ApplyAction(d, a.dialog);
  }
  EXPECT_EQ(d.Find(110)->text, "zipq\x80\xE4");  // the euro sign has no lower case
  // The caret counts code page bytes: 3 for zip and one for each character typed, even the euro
  // sign.
  EXPECT_EQ(d.Find(110)->caret, 6u);
}

}  // namespace
