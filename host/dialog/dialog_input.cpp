/*
 * Decides what a key or a mouse event does to a dialog, then applies it. DecideKey and DecideMouse
 * only read the dialog and return a DialogAction; ApplyAction is where the dialog changes, and
 * HandleKey and HandleMouse chain the two. A key goes first to the focused edit box or list and,
 * if that gives kNothing, on to the keys all dialogs share. The difference between kNothing and
 * kStay therefore matters: the first lets a key pass on, the second uses it up without a change.
 */
#include "host/dialog/dialog_input.h"

#include <algorithm>

#include "host/dialog/list_columns.h"
#include "platform/cp1252.h"

namespace host {

InputEvent KeyInput(Key key) {
  InputEvent e;
  e.kind = InputEvent::Kind::kKey;
  e.key.key = key;
  return e;
}

// Control characters are sorted out before the code page lookup. Terminals differ in what they
// send, so CR and LF both mean Enter, and 8 and 127 both mean Backspace; 3 is Ctrl+C and quits.
InputEvent CharacterInput(char32_t ch) {
  switch (ch) {
    case 3:
      return {InputEvent::Kind::kQuit, {}, {}};
    case '\t':
      return KeyInput(Key::kTab);
    case '\r':
    case '\n':
      return KeyInput(Key::kEnter);
    case 27:
      return KeyInput(Key::kEscape);
    case 8:
    case 127:
      return KeyInput(Key::kBackspace);
    default:
      break;
  }
  // Zero skips the lookup and is reported like a character the code page lacks.
  const auto b = ch != 0 ? platform::FindCp1252Byte(ch) : std::nullopt;
  if (!b) return {InputEvent::Kind::kNotInCodePage, {}, {}};
  InputEvent e = KeyInput(Key::kChar);
  e.key.ch = *b;
  return e;
}
namespace {

using Kind = DialogAction::Kind;

constexpr int kWheelLines = 3;

DialogAction On(Kind kind, int control, int value = 0) {
  DialogAction a;
  a.kind = kind;
  a.control = control;
  a.value = value;
  return a;
}

// Control -1 stands for no control: ApplyAction then leaves the controls alone.
DialogAction Stay() { return On(Kind::kStay, -1); }

DialogAction Note(std::string note) {
  DialogAction a = On(Kind::kNote, -1);
  a.note = std::move(note);
  return a;
}

DialogAction FocusOn(int index) {
  DialogAction a = On(Kind::kFocus, -1);
  a.focus = index;
  return a;
}

DialogAction Answer(std::uint16_t code) {
  DialogAction a = On(Kind::kAnswer, -1);
  a.answer = code;
  return a;
}

// The index must be that of an existing control. The focus moves to the button as well; a caller
// that wants it elsewhere changes the action afterwards, as EnterKey does.
DialogAction Press(const Dialog& d, int index) {
  DialogAction a = On(Kind::kPress, index);
  a.focus = index;
  a.answer = static_cast<std::uint16_t>(d.controls[static_cast<std::size_t>(index)].id);
  return a;
}

int DefaultButton(const Dialog& d) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    if (c.kind == ControlKind::kPushButton && c.isDefault && c.visible && c.enabled)
      return static_cast<int>(i);
  }
  return -1;
}

bool IsCancelFace(const Control& c) {
  return c.kind == ControlKind::kPushButton && (c.Face() == "Cancel" || c.Face() == "No");
}

int Column(std::size_t n) { return static_cast<int>(n); }

DialogAction EditChar(const Control& c, int index, unsigned char ch) {
  // Tested first, so a space typed into a fixed box gives the note too and does not reach
  // DialogKey.
  if (c.readOnly || c.multiline) return Note("This box is for reading only.");
  if (ch < 0x20 || ch == 0x7F) return {};
  if (c.text.size() >= c.limit)
    return Note("The box is full (" + std::to_string(c.limit) + " characters).");
  // The value is the place of insertion; a caret beyond the text counts as its end.
  DialogAction a = On(Kind::kType, index, Column(std::min(c.caret, c.text.size())));
  a.ch = TypedChar(c, ch);
  return a;
}

// A multi-line edit box only shows its text: the keys that move through it scroll it.
DialogAction MultiLineEditKey(const Control& c, int index, Key key) {
  // A page is two rows less than the box but at least one line: a height of 10 scrolls by 8, a
  // height of 2 by 1.
  const int page = std::max(1, c.cell.h - 2);
  switch (key) {
    case Key::kHome:
      return On(Kind::kScroll, index, 0);
    case Key::kUp:
    case Key::kPageUp:
      return On(Kind::kScroll, index, std::max(0, c.scroll - (key == Key::kUp ? 1 : page)));
    case Key::kDown:
    case Key::kPageDown:
      return On(Kind::kScroll, index,
                c.scroll + (key == Key::kDown ? 1 : page));  // bounded when drawn
    default:
      // Left and Right pass on to DialogKey and move the focus from here.
      return {};
  }
}

DialogAction EditKey(const Control& c, int index, const KeyEvent& e) {
  const bool fixed = c.readOnly || c.multiline;
  switch (e.key) {
    case Key::kChar:
      return EditChar(c, index, e.ch);
    case Key::kBackspace: {
      const std::size_t at = std::min(c.caret, c.text.size());
      if (fixed || at == 0) return Stay();
      // The character before the caret goes: a caret at 3 gives 2, which ApplyAction takes both as
      // the place to erase and as the new caret.
      return On(Kind::kErase, index, Column(at - 1));
    }
    case Key::kDelete:
      if (fixed || c.caret >= c.text.size()) return Stay();
      return On(Kind::kErase, index, Column(c.caret));
    default:
      break;
  }
  if (c.multiline) return MultiLineEditKey(c, index, e.key);
  switch (e.key) {
    case Key::kLeft:
      // At either end of the text the old position is sent again, so that the key is used up here;
      // kNothing would let DialogKey move the focus.
      return On(Kind::kCaret, index, Column(c.caret > 0 ? c.caret - 1 : c.caret));
    case Key::kRight:
      return On(Kind::kCaret, index, Column(c.caret < c.text.size() ? c.caret + 1 : c.caret));
    case Key::kHome:
      return On(Kind::kCaret, index, 0);
    case Key::kEnd:
      return On(Kind::kCaret, index, Column(c.text.size()));
    default:
      // Up and Down leave a one-line box this way: DialogKey turns them into a change of focus.
      return {};
  }
}

// Lines longer than the box: Left and Right scroll sideways a tab stop at a time.
DialogAction ListSideways(const Dialog& d, int index, Key key) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  const ListColumns cols = ColumnsOfList(d, index);
  // Lists with tab stops are measured by the line as shown, since a tab can take more columns than
  // its one byte.
  std::size_t longest = 0;
  for (const auto& item : c.items)
    longest = std::max(longest, c.useTabStops ? ListLineShown(cols, item).size() : item.size());
  const int shown = std::max(1, c.cell.w - 3);
  // The farthest offset still fills the box: with a longest line of 60 and a cell width of 43, 40
  // columns show and the limit is 20.
  const int maxScroll = std::max(0, static_cast<int>(longest) - shown);
  const int step = key == Key::kRight ? kListTabStop : -kListTabStop;
  return On(Kind::kScrollSideways, index, std::clamp(c.hscroll + step, 0, maxScroll));
}

// The line a key moves the selection to; nullopt for keys that do not move it.
std::optional<int> ListLineFor(const Control& c, Key key) {
  const int n = static_cast<int>(c.items.size());
  const int page = std::max(1, ListRows(c) - 1);
  const int sel = c.selection;
  switch (key) {
    case Key::kUp:
      return sel < 0 ? 0 : sel - 1;
    case Key::kDown:
      // Without a selection, Down starts at the first line in view instead of jumping back to the
      // top of the list.
      return sel < 0 ? c.top : sel + 1;
    case Key::kPageUp:
      return sel < 0 ? 0 : sel - page;
    case Key::kPageDown:
      return sel < 0 ? c.top + page : sel + page;
    case Key::kHome:
      return 0;
    case Key::kEnd:
      return n - 1;
    default:
      return std::nullopt;
  }
}

DialogAction ListKey(const Dialog& d, int index, const KeyEvent& e) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  if (e.key == Key::kLeft || e.key == Key::kRight) return ListSideways(d, index, e.key);
  if (e.key == Key::kChar) return e.ch == ' ' ? Stay() : DialogAction{};
  const std::optional<int> line = ListLineFor(c, e.key);
  // Keys such as Tab, Enter and Escape go on to DialogKey.
  if (!line) return {};
  const int n = static_cast<int>(c.items.size());
  // Must come before the clamp: with no items the upper bound would be -1, below the lower one,
  // which std::clamp does not allow.
  if (n == 0) return Stay();
  DialogAction a = On(Kind::kSelect, index, std::clamp(*line, 0, n - 1));
  a.top = TopShowing(c, a.value);
  return a;
}

// A hidden or disabled button counts as absent, so no key can press it through its id.
int ButtonIndex(const Dialog& d, std::int32_t id) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    if (c.kind == ControlKind::kPushButton && c.id == id && c.visible && c.enabled)
      return static_cast<int>(i);
  }
  return -1;
}

DialogAction EscapeKey(const Dialog& d) {
  const std::optional<std::uint16_t> answer = EscapeAnswer(d);
  // No fitting answer: the key is used up and the dialog stays open.
  if (!answer) return Stay();
  // A message box shows the button pressed; a dialog ends as with its Cancel (or OK).
  const int button = d.messageBox ? ButtonIndex(d, *answer) : -1;
  return button >= 0 ? Press(d, button) : Answer(*answer);
}

DialogAction EnterKey(const Dialog& d) {
  const Control* f = d.Focused();
  // A focused button wins over the default button.
  if (f && f->kind == ControlKind::kPushButton) return Press(d, d.focus);
  // On a list Enter opens its line where the host's setting names the button that does;
  // the default button (often OK, which leaves) is never pressed from a list.
  if (f && f->kind == ControlKind::kListBox) {
    const int button = f->enterButton != 0 ? ButtonIndex(d, f->enterButton) : -1;
    if (button < 0) return Stay();
    DialogAction a = Press(d, button);
    // Press put the focus on the button; it goes back to the list.
    a.focus = d.focus;
    return a;
  }
  // The default button is pressed where the focus is; the focus stays there.
  const int def = DefaultButton(d);
  if (def >= 0) {
    DialogAction a = Press(d, def);
    // Without a focus in the action, ApplyAction leaves the dialog's focus as it is.
    a.focus.reset();
    return a;
  }
  // A message box gets no implied OK: without a usable default button Enter does nothing.
  if (d.messageBox) return {};
  return Answer(1);  // Enter without a default button means OK
}

DialogAction HelpKey(const Dialog& d) {
  const Control* help = d.Find(998);
  if (help && help->kind == ControlKind::kPushButton && help->visible && help->enabled)
    return Answer(998);
  return Note("F1: this screen has no help.");
}

// The keys that mean the same in every dialog, whatever control has the focus.
DialogAction DialogKey(const Dialog& d, const KeyEvent& e) {
  const Control* f = d.Focused();
  switch (e.key) {
    case Key::kTab:
    case Key::kDown:
    case Key::kRight:
      return FocusOn(NextFocus(d, d.focus, 1));
    case Key::kBackTab:
    case Key::kUp:
    case Key::kLeft:
      // With no focus (-1), the step back starts from control 0.
      return FocusOn(NextFocus(d, d.focus < 0 ? 0 : d.focus, -1));
    case Key::kChar:
      if (e.ch == ' ' && f && f->kind == ControlKind::kPushButton) return Press(d, d.focus);
      if (e.ch == ' ' && f && f->kind == ControlKind::kCheckBox) return On(Kind::kToggle, d.focus);
      return {};
    case Key::kEnter:
      return EnterKey(d);
    case Key::kEscape:
      return EscapeKey(d);
    case Key::kHelp:
      return HelpKey(d);
    default:
      return {};
  }
}

// A click on a list: on its scroll bar it scrolls, on a line it selects it.
DialogAction ListClick(const Control& c, int index, int cx, int cy) {
  // From three rows up the list is taken as framed: its first line lies one row lower and its
  // scroll bar one column further in. With x 10 and width 20 the bar is at 28, otherwise at 29.
  const bool boxed = c.cell.h >= 3;
  const int row = cy - c.cell.y - (boxed ? 1 : 0);
  const int rows = ListRows(c);
  const int right = c.cell.x + c.cell.w - (boxed ? 2 : 1);
  const int total = static_cast<int>(c.items.size());
  const bool bar = c.vscroll && (c.alwaysScrollBar || total > rows);
  DialogAction a = FocusOn(index);
  if (bar && cx == right) {
    const int maxTop = std::max(0, total - rows);
    int top;
    // The ends of the bar move one line, the part between moves a page. With 10 rows, row 0 goes
    // up a line, rows 1 to 4 a page up, 5 to 8 a page down, and row 9 down a line.
    if (row <= 0)
      top = std::max(0, c.top - 1);
    else if (row >= rows - 1)
      top = std::min(maxTop, c.top + 1);
    else
      top = std::clamp(c.top + (row < rows / 2 ? -rows : rows), 0, maxTop);
    a.kind = Kind::kScroll;
    a.control = index;
    a.value = top;
    return a;
  }
  // A click on the frame or below the last item only takes the focus.
  if (row < 0 || row >= rows || c.top + row >= total) return a;
  a.kind = Kind::kSelect;
  a.control = index;
  a.value = c.top + row;
  // ApplyAction writes the top with every selection, so the present one is passed along; otherwise
  // the list would jump under the pointer.
  a.top = c.top;
  return a;
}

DialogAction Click(const Dialog& d, int index, int cx) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  DialogAction a = FocusOn(index);
  switch (c.kind) {
    case ControlKind::kPushButton:
      return Press(d, index);
    case ControlKind::kCheckBox:
      a.kind = Kind::kToggle;
      a.control = index;
      return a;
    case ControlKind::kEdit:
      // A multi-line box has no caret to place, so a click only focuses it.
      if (!c.multiline) {
        a.kind = Kind::kCaret;
        a.control = index;
        // Columns scrolled out on the left are added: a click at 9 in a box at 5 whose first shown
        // character is 3 gives 7, or the end of a shorter text.
        a.value = std::clamp(cx - c.cell.x + Column(FirstShown(c)), 0, Column(c.text.size()));
      }
      return a;
    default:
      return a;
  }
}

// A wheel turn over a list or a multi-line edit box scrolls it; others let it pass.
std::optional<DialogAction> Wheel(const Control& c, int index, MouseEvent::Kind kind) {
  // Whatever is not kWheelUp counts as a turn down.
  const int lines = kind == MouseEvent::Kind::kWheelUp ? -kWheelLines : kWheelLines;
  if (c.kind == ControlKind::kListBox) {
    const int maxTop = std::max(0, static_cast<int>(c.items.size()) - ListRows(c));
    return On(Kind::kScroll, index, std::clamp(c.top + lines, 0, maxTop));
  }
  if (c.kind == ControlKind::kEdit && c.multiline)
    return On(Kind::kScroll, index, std::max(0, c.scroll + lines));
  return std::nullopt;
}

}  // namespace

// The code Escape ends the dialog with, or nullopt if Escape must not end it. Ids 1, 2, 6 and 7
// are OK, Cancel, Yes and No.
std::optional<std::uint16_t> EscapeAnswer(const Dialog& d) {
  int buttons = 0;
  for (const auto& c : d.controls)
    if (c.kind == ControlKind::kPushButton && c.visible && c.enabled) ++buttons;
  const bool onlyOk = buttons == 1 && ButtonIndex(d, 1) >= 0;
  if (d.messageBox) {
    // In a Yes/No/Cancel box Esc is No: it leaves things as they are, where Cancel may undo
    // (the download prompt deletes the queue on Cancel only).
    if (ButtonIndex(d, 6) >= 0 && ButtonIndex(d, 7) >= 0 && ButtonIndex(d, 2) >= 0) return 7;
    if (ButtonIndex(d, 2) >= 0) return 2;
    if (onlyOk) return 1;
    return std::nullopt;
  }
  const Control* two = d.Find(2);
  // A button with id 2 that reads neither Cancel nor No may do something other than leave, so
  // Escape does not take it; OK is answered if its button is usable, else nothing.
  if (two && two->kind == ControlKind::kPushButton && !IsCancelFace(*two))
    return ButtonIndex(d, 1) >= 0 ? std::optional<std::uint16_t>(1) : std::nullopt;
  if (!two && onlyOk) return 1;
  // Given even if no control has id 2: a dialog with several buttons and no Cancel still ends as
  // cancelled.
  return 2;
}

// The focused control has the first say, so Left moves the caret in a one-line edit box, scrolls a
// list sideways, and moves the focus from a button.
DialogAction DecideKey(const Dialog& d, const KeyEvent& e) {
  if (const Control* f = d.Focused()) {
    DialogAction a;
    if (f->kind == ControlKind::kEdit) a = EditKey(*f, d.focus, e);
    if (f->kind == ControlKind::kListBox) a = ListKey(d, d.focus, e);
    if (a.kind != Kind::kNothing) return a;
  }
  return DialogKey(d, e);
}

DialogAction DecideMouse(const Dialog& d, const MouseEvent& e) {
  // Made relative to the inside of the dialog's frame, as control cells are: with the frame at 10,
  // a click at 15 becomes 4.
  const int cx = e.x - d.frame.x - 1;
  const int cy = e.y - d.frame.y - 1;
  // Runs from the last control to the first, so where two overlap the later one gets the event.
  for (int i = static_cast<int>(d.controls.size()) - 1; i >= 0; --i) {
    const Control& c = d.controls[static_cast<std::size_t>(i)];
    const CellRect hit = c.kind == ControlKind::kPushButton ? c.FaceRect() : c.cell;
    if (!c.Focusable() || !hit.Contains(cx, cy)) continue;
    if (e.kind == MouseEvent::Kind::kPress) {
      if (c.kind == ControlKind::kListBox) return ListClick(c, i, cx, cy);
      return Click(d, i, cx);
    }
    // A control that does not scroll lets the wheel pass to an earlier one under the same cell.
    if (auto a = Wheel(c, i, e.kind)) return *a;
  }
  return {};
}

InputResult ApplyAction(Dialog& d, const DialogAction& a) {
  if (a.kind == Kind::kNothing) return {};
  if (a.focus) d.focus = *a.focus;
  // Actions that concern no control carry -1 and skip the switch; their focus, answer and note
  // still count.
  const bool known = a.control >= 0 && a.control < static_cast<int>(d.controls.size());
  if (known) {
    Control& c = d.controls[static_cast<std::size_t>(a.control)];
    // A negative value would wrap to a huge position in the unsigned type, so it becomes 0.
    const std::size_t at = static_cast<std::size_t>(std::max(0, a.value));
    switch (a.kind) {
      case Kind::kToggle:
        c.checked = !c.checked;
        break;
      case Kind::kType:
        c.text.insert(std::min(at, c.text.size()), 1, static_cast<char>(a.ch));
        // EditChar has already limited the position to the text, so this lies right behind the new
        // character.
        c.caret = at + 1;
        c.caretMoved = true;
        break;
      case Kind::kErase:
        if (at < c.text.size()) c.text.erase(at, 1);
        c.caret = at;
        c.caretMoved = true;
        break;
      case Kind::kCaret:
        c.caret = at;
        c.caretMoved = true;
        break;
      case Kind::kScroll:
        (c.kind == ControlKind::kListBox ? c.top : c.scroll) = a.value;
        break;
      case Kind::kScrollSideways:
        c.hscroll = a.value;
        break;
      case Kind::kSelect:
        c.selection = a.value;
        c.top = a.top;
        break;
      default:
        break;
    }
  }
  // Every kind but kNothing ends here, also kStay and kNote, which change no control.
  return {true, a.answer, a.note};
}

InputResult HandleKey(Dialog& d, const KeyEvent& e) { return ApplyAction(d, DecideKey(d, e)); }

InputResult HandleMouse(Dialog& d, const MouseEvent& e) {
  return ApplyAction(d, DecideMouse(d, e));
}

}  // namespace host
