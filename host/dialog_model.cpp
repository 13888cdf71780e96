/*
 * Turns a parsed template into a Dialog and then applies keys, mouse events and direct commands to
 * it. DialogFromTemplate classifies each control from its class and style, and the flags set there
 * steer everything later. HandleKey offers a key to the focused edit or list box first and treats
 * it as a dialog key only if that box declines it; HandleMouse finds the control under the pointer
 * itself. Results tell whether the input was taken, which answer ends the dialog, if any, and a
 * note for the user. Positions are in cells, so template dialogs must go through the layout before
 * mouse input makes sense.
 */
#include "host/dialog_model.h"

#include <algorithm>

#include "platform/ansi.h"
#include "platform/cp1252.h"

namespace host {
namespace {

// Window and control style bits the host honours (numbers; there is no windows.h here).
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsVScroll = 0x00200000;
constexpr std::uint32_t kEsMultiline = 0x0004;
constexpr std::uint32_t kEsUppercase = 0x0008;
constexpr std::uint32_t kEsLowercase = 0x0010;
constexpr std::uint32_t kEsPassword = 0x0020;
constexpr std::uint32_t kEsReadOnly = 0x0800;
constexpr std::uint32_t kLbsSort = 0x0002;
constexpr std::uint32_t kLbsUseTabStops = 0x0080;
constexpr std::uint32_t kLbsDisableNoScroll = 0x1000;
// This and the next constant are the same bit; its meaning depends on the class, so test it only
// once the class is known.
constexpr std::uint32_t kPictureStyle = 0x8000;  // library buttons that only show a picture
constexpr std::uint32_t kShadeTitle = 0x8000;    // library frames that show their text as title

// Sets the kind and flags from class and style. The text must already be filled in, since a shaded
// frame's kind depends on it and plain frames lose it here. Class names are compared exactly, in
// the upper case that DialogItem::ClassName gives.
void Classify(Control& c) {
  const std::uint32_t s = c.style;
  const std::string& cls = c.className;
  c.visible = (s & kWsVisible) != 0;
  c.enabled = (s & kWsDisabled) == 0;
  if (cls == "BUTTON") {
    // The low four bits hold one button type as a number, not separate flags. Style 0x50010001 has
    // type 1, a default push button, and its 0x10000000 bit makes it visible.
    switch (s & 0xF) {
      case 0:
      case 8:
      case 11:
        c.kind = ControlKind::kPushButton;
        break;
      case 1:
        c.kind = ControlKind::kPushButton;
        c.isDefault = true;
        break;
      case 7:
        c.kind = ControlKind::kGroupBox;
        c.titled = true;
        break;
      default:
        c.kind = ControlKind::kCheckBox;
        break;  // check boxes, three-state, radios
    }
  } else if (cls == "BORBTN") {
    // A picture is not focusable, so neither Tab nor the mouse can reach or press it.
    if (s & kPictureStyle) {
      c.kind = ControlKind::kPicture;
    } else {
      c.kind = ControlKind::kPushButton;
      c.isDefault = (s & 0xF) == 1;
    }
  } else if (cls == "BORCHECK" || cls == "BORRADIO") {
    c.kind = ControlKind::kCheckBox;
  } else if (cls == "BORSHADE") {
    switch (s & 0xF) {
      case 2:
        c.kind = ControlKind::kHLine;
        break;
      case 3:
        c.kind = ControlKind::kVLine;
        break;
      default:
        // The title is settled first because the kind depends on it: type 6 with the title bit but
        // an empty text counts as untitled and becomes a panel.
        c.titled = (s & kShadeTitle) != 0 && !c.text.empty();
        // A raised frame without a title is only a bevel; recessed ones are drawn.
        c.kind = ((s & 0xF) == 6 && !c.titled) ? ControlKind::kPanel : ControlKind::kGroupBox;
        break;
    }
  } else if (cls == "STATIC" || cls == "BORSTATIC") {
    // Static types need five bits, unlike the four of buttons.
    switch (s & 0x1F) {
      case 0:
        c.kind = ControlKind::kStatic;
        break;
      case 1:
        c.kind = ControlKind::kStatic;
        c.align = TextAlign::kCenter;
        break;
      case 2:
        c.kind = ControlKind::kStatic;
        c.align = TextAlign::kRight;
        break;
      case 10:
      case 11:
        c.kind = ControlKind::kStatic;
        c.wordWrap = false;
        break;
      case 3:
      case 14:
        c.kind = ControlKind::kPicture;
        break;  // icons and bitmaps
      default:
        c.kind = ControlKind::kGroupBox;
        // Clearing the text keeps a caption stored with a bare rectangle from showing up as the
        // frame's text.
        c.text.clear();
        break;  // rectangles and frames
    }
  } else if (cls == "EDIT") {
    c.kind = ControlKind::kEdit;
    c.multiline = (s & kEsMultiline) != 0;
    c.lowercase = (s & kEsLowercase) != 0;
    c.uppercase = (s & kEsUppercase) != 0;
    c.password = (s & kEsPassword) != 0;
    c.readOnly = (s & kEsReadOnly) != 0;
    c.vscroll = (s & kWsVScroll) != 0;
  } else if (cls == "LISTBOX") {
    c.kind = ControlKind::kListBox;
    c.sorted = (s & kLbsSort) != 0;
    c.useTabStops = (s & kLbsUseTabStops) != 0;
    c.vscroll = (s & kWsVScroll) != 0;
    c.alwaysScrollBar = (s & kLbsDisableNoScroll) != 0;
  } else {
    c.kind = ControlKind::kOther;
  }
}

// Walks the controls as a ring from `from`, excluding it until the last step. When nothing can
// take the focus, `from` comes back unchanged, so a start of -1 stays -1.
int NextFocus(const Dialog& d, int from, int step) {
  const int n = static_cast<int>(d.controls.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n: from 0 with step
    // -1 among 3 controls, (-1 % 3 + 3) % 3 is 2.
    i = ((i + step) % n + n) % n;
    if (d.controls[static_cast<std::size_t>(i)].Focusable()) return i;
  }
  return from;
}

// The first usable default button wins; a hidden or disabled one is passed over, so Enter cannot
// press it.
int DefaultButton(const Dialog& d) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    if (c.kind == ControlKind::kPushButton && c.isDefault && c.visible && c.enabled)
      return static_cast<int>(i);
  }
  return -1;
}

// The index must be valid, as it is not checked here. The id is narrowed to 16 bits to become the
// answer, so an id of -1 would answer 65535.
InputResult Press(Dialog& d, int index) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  d.focus = index;
  return {true, static_cast<std::uint16_t>(c.id), {}};
}

// Id 2 alone does not prove that a control cancels, so Esc also asks for its face. Face drops the
// mnemonic mark, so "&No" matches; case counts.
bool IsCancelFace(const Control& c) {
  return c.kind == ControlKind::kPushButton && (c.Face() == "Cancel" || c.Face() == "No");
}

// From a height of three the border takes two rows: height 5 shows 3 lines, height 2 shows 2. The
// result is at least 1, so paging always moves.
int ListRows(const Control& c) { return std::max(1, c.cell.h >= 3 ? c.cell.h - 2 : c.cell.h); }

// Moves the top line only as far as needed: with 3 rows, top 0 and selection 5, top becomes 3. The
// final clamp also pulls the list back when fewer lines remain below top than fit.
void ScrollIntoView(Control& c) {
  if (c.cell.h <= 0) return;  // not laid out yet: the layout scrolls it
  int rows = ListRows(c);
  if (c.selection >= 0) {
    if (c.selection < c.top) c.top = c.selection;
    if (c.selection >= c.top + rows) c.top = c.selection - rows + 1;
  }
  int maxTop = std::max(0, static_cast<int>(c.items.size()) - rows);
  c.top = std::clamp(c.top, 0, maxTop);
}

// Shared by EditKey and TypeInto, so keyed and scripted text get the same case. Lower case wins if
// both flags are set.
unsigned char TypedChar(const Control& c, unsigned char ch) {
  if (c.lowercase) return platform::ToLowerAnsi(ch);
  if (c.uppercase) return platform::ToUpperAnsi(ch);
  return ch;
}

// Multiline boxes are only scrolled, never edited. Keys returned as not handled go on to
// HandleKey, which is how Up and Down leave a one-line box and Left and Right a multiline one.
InputResult EditKey(Control& c, const KeyEvent& e) {
  switch (e.key) {
    case Key::kChar: {
      if (c.readOnly || c.multiline) return {true, {}, "this box is for reading only"};
      if (e.ch < 0x20 || e.ch == 0x7F) return {false, {}, {}};
      if (c.text.size() >= c.limit)
        return {true, {}, "the box is full (" + std::to_string(c.limit) + " characters)"};
      // The caret may lie past the end if the text was replaced meanwhile, and std::string::insert
      // throws for such a position.
      c.caret = std::min(c.caret, c.text.size());
      c.text.insert(c.caret, 1, static_cast<char>(TypedChar(c, e.ch)));
      ++c.caret;
      return {true, {}, {}};
    }
    case Key::kBackspace:
      // Having nothing to erase still counts as handled, so the key goes no further.
      if (c.readOnly || c.multiline || c.caret == 0) return {true, {}, {}};
      c.caret = std::min(c.caret, c.text.size());
      c.text.erase(c.caret - 1, 1);
      --c.caret;
      return {true, {}, {}};
    case Key::kDelete:
      if (c.readOnly || c.multiline || c.caret >= c.text.size()) return {true, {}, {}};
      c.text.erase(c.caret, 1);
      return {true, {}, {}};
    case Key::kLeft:
      if (c.multiline) return {false, {}, {}};
      if (c.caret > 0) --c.caret;
      return {true, {}, {}};
    case Key::kRight:
      if (c.multiline) return {false, {}, {}};
      if (c.caret < c.text.size()) ++c.caret;
      return {true, {}, {}};
    case Key::kHome:
      if (c.multiline)
        c.scroll = 0;
      else
        c.caret = 0;
      return {true, {}, {}};
    case Key::kEnd:
      if (!c.multiline) c.caret = c.text.size();
      return {!c.multiline, {}, {}};
    case Key::kUp:
    case Key::kPageUp:
      if (!c.multiline) return {false, {}, {}};
      // A page is the height less two, at least one line: a box 6 high scrolls by 4.
      c.scroll = std::max(0, c.scroll - (e.key == Key::kUp ? 1 : std::max(1, c.cell.h - 2)));
      return {true, {}, {}};
    case Key::kDown:
    case Key::kPageDown:
      if (!c.multiline) return {false, {}, {}};
      c.scroll += e.key == Key::kDown ? 1 : std::max(1, c.cell.h - 2);  // bounded when drawn
      return {true, {}, {}};
    default:
      return {false, {}, {}};
  }
}

// The vertical keys compute a wanted line that may lie outside the list; one clamp at the end
// corrects it. They count as handled even at the ends, so arrows do not leave the list, whereas
// Tab does.
InputResult ListKey(Control& c, const KeyEvent& e) {
  const int n = static_cast<int>(c.items.size());
  // One row less than is visible, so a line of the old page stays in sight.
  const int page = std::max(1, ListRows(c) - 1);
  int sel = c.selection;
  switch (e.key) {
    case Key::kUp:
      sel = sel < 0 ? 0 : sel - 1;
      break;
    case Key::kDown:
      sel = sel < 0 ? c.top : sel + 1;
      break;
    case Key::kPageUp:
      sel = sel < 0 ? 0 : sel - page;
      break;
    case Key::kPageDown:
      sel = sel < 0 ? c.top + page : sel + page;
      break;
    case Key::kHome:
      sel = 0;
      break;
    case Key::kEnd:
      sel = n - 1;
      break;
    case Key::kLeft:
    case Key::kRight: {
      // Lines longer than the box: scroll sideways a tab stop at a time.
      std::size_t longest = 0;
      for (const auto& item : c.items) longest = std::max(longest, ExpandTabs(item, 8).size());
      int shown = std::max(1, c.cell.w - 3);
      int maxScroll = std::max(0, static_cast<int>(longest) - shown);
      // With a longest line of 40 and a box 23 wide, 20 cells count as shown, so Right goes 8, 16,
      // 20 and stops.
      c.hscroll = std::clamp(c.hscroll + (e.key == Key::kRight ? 8 : -8), 0, maxScroll);
      return {true, {}, {}};
    }
    case Key::kChar:
      if (e.ch == ' ') return {true, {}, {}};
      return {false, {}, {}};
    default:
      return {false, {}, {}};
  }
  // An empty list must leave here: the clamp below would get an upper bound of -1, under its lower
  // bound, which std::clamp does not allow.
  if (n == 0) return {true, {}, {}};
  c.selection = std::clamp(sel, 0, n - 1);
  ScrollIntoView(c);
  return {true, {}, {}};
}

}  // namespace

// The common gate for Tab order and mouse hits: what fails here is skipped by both.
bool Control::Focusable() const {
  if (!visible || !enabled) return false;
  return kind == ControlKind::kPushButton || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kEdit || kind == ControlKind::kListBox;
}

// The character after a mark is copied unseen, so "&&" shows one "&": "Save && E&xit" becomes
// "Save & Exit". A mark at the very end is kept.
std::string Control::Face() const {
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // mnemonic marks are not shown
    t.push_back(text[i]);
  }
  // Library buttons may carry no text; their id then names them. IsCancelFace relies on this for
  // an unlabelled button with id 2.
  if (t.empty() && className == "BORBTN") {
    if (id == 1) return "OK";
    if (id == 2) return "Cancel";
    if (id == 998) return "Help";
  }
  return t;
}

// "[ OK ]" needs 6 cells; in 5 it shrinks to "[OK]". A longer face may still exceed the cell, so
// use FaceRect for its real extent.
std::string Control::FaceText() const {
  std::string face = "[ " + Face() + " ]";
  if (static_cast<int>(face.size()) > cell.w) face = "[" + Face() + "]";
  return face;
}

// The face is centred in the cell and moved by the shift the layout adds when buttons collide.
// With width 10, "[ OK ]" starts 2 cells in; a cell 3 high puts it on the middle row.
CellRect Control::FaceRect() const {
  int len = static_cast<int>(FaceText().size());
  return {cell.x + (cell.w - len) / 2 + faceShift, cell.y + (cell.h - 1) / 2, len, 1};
}

// Where ids repeat, the first control is found. The pointer refers into the controls vector, so
// adding controls can invalidate it.
Control* Dialog::Find(std::int32_t id) {
  for (auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

const Control* Dialog::Find(std::int32_t id) const {
  for (const auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Keeps the template's order, which is also the Tab order. Only dialog units are filled in;
// LayoutDialog computes the cells.
Dialog DialogFromTemplate(const DialogTemplate& t, int number) {
  Dialog d;
  d.number = number;
  d.caption = platform::Utf16ToCp1252(t.caption);
  d.duW = t.cx;
  d.duH = t.cy;
  for (const auto& item : t.items) {
    Control c;
    c.id = item.id;
    c.className = item.ClassName();
    c.style = item.style;
    c.duX = item.x;
    c.duY = item.y;
    c.duW = item.cx;
    c.duH = item.cy;
    // A title given as an ordinal refers to a resource, so the text stays empty.
    if (!item.title.isOrdinal) c.text = platform::Utf16ToCp1252(item.title.name);
    Classify(c);
    // Must follow Classify, which may clear the text; otherwise the caret could point past the
    // end.
    c.caret = c.text.size();
    d.controls.push_back(std::move(c));
  }
  d.focus = NextFocus(d, -1, 1);
  if (d.focus >= 0 && !d.controls[static_cast<std::size_t>(d.focus)].Focusable()) d.focus = -1;
  return d;
}

// Also the table AnswerCode searches, so a name added here is found there only if its code lies in
// that loop's range.
std::string AnswerName(std::uint16_t code) {
  switch (code) {
    case 1:
      return "OK";
    case 2:
      return "Cancel";
    case 3:
      return "Abort";
    case 4:
      return "Retry";
    case 5:
      return "Ignore";
    case 6:
      return "Yes";
    case 7:
      return "No";
    default:
      return {};
  }
}

std::optional<std::uint16_t> AnswerCode(std::string_view name) {
  for (std::uint16_t code = 1; code <= 7; ++code) {
    std::string n = AnswerName(code);
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size(); ++i)
      same = same && platform::ToLowerAnsi(static_cast<unsigned char>(n[i])) ==
                         platform::ToLowerAnsi(static_cast<unsigned char>(name[i]));
    // The names differ from one another even without case, so the first match is the only one.
    if (same) return code;
  }
  return std::nullopt;
}

// Always gives at least one line, and a break at the end adds an empty one: "a\r\n" gives "a" and
// "".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one break; without this step it would leave an empty line between every two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

std::vector<std::string> WrapLine(std::string_view line, int width) {
  std::vector<std::string> out;
  if (width <= 0) return out;
  const std::size_t w = static_cast<std::size_t>(width);
  std::string_view rest = line;
  // An empty line stays as one empty line, so blank lines between paragraphs survive wrapping.
  if (rest.empty()) return {std::string()};
  while (!rest.empty()) {
    if (rest.size() <= w) {
      out.emplace_back(rest);
      break;
    }
    // The search includes position w itself, so a word that exactly fills the width stays whole:
    // "hello world" at 5 gives "hello" and "world".
    std::size_t cut = rest.rfind(' ', w);
    if (cut == std::string_view::npos || cut == 0) {
      // No usable blank: the word is cut hard, "abcdefgh" at 3 giving "abc", "def", "gh". A blank
      // at position 0 is no use either, as it would give an empty piece.
      out.emplace_back(rest.substr(0, w));
      rest.remove_prefix(w);
    } else {
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    }
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return out;
}

// A tab gives at least one blank and then fills to the next multiple of stop: at 8, "ab\tc" puts c
// in column 8. stop must not be 0, as it is a divisor.
std::string ExpandTabs(std::string_view text, int stop) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      do out.push_back(' ');
      while (out.size() % static_cast<std::size_t>(stop) != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Sets the cells directly, since a message box has no dialog units; LayoutDialog then only
// computes its frame and leaves the controls in place.
Dialog MessageBoxDialog(std::string_view text, std::string_view caption, std::uint16_t style,
                        int maxWidth) {
  Dialog d;
  d.messageBox = true;
  d.messageStyle = style;
  d.caption = std::string(caption);

  std::vector<std::uint16_t> answers;
  switch (style & 0xF) {
    case 1:
      answers = {1, 2};
      break;
    case 2:
      answers = {3, 4, 5};
      break;
    case 3:
      answers = {6, 7, 2};
      break;
    case 4:
      answers = {6, 7};
      break;
    case 5:
      answers = {4, 2};
      break;
    default:
      answers = {1};
      break;
  }
  std::string icon;
  switch (style & 0xF0) {
    case 0x10:
      icon = "(X)";
      break;  // stop
    case 0x20:
      icon = "(?)";
      break;  // question
    case 0x30:
      icon = "(!)";
      break;  // exclamation
    case 0x40:
      icon = "(i)";
      break;  // information
    default:
      break;
  }
  // Three cells of icon and two blanks, which also shift the text to the right.
  const int iconW = icon.empty() ? 0 : 5;
  const int textMax = std::max(10, maxWidth - 4 - iconW);
  std::vector<std::string> lines;
  for (const auto& l : SplitLines(text))
    for (auto& w : WrapLine(l, textMax)) lines.push_back(std::move(w));
  int textW = 0;
  for (const auto& l : lines) textW = std::max(textW, static_cast<int>(l.size()));

  int buttonsW = 0;
  for (auto a : answers) buttonsW += static_cast<int>(AnswerName(a).size()) + 4 + 2;
  // Takes back the gap counted after the last button: OK and Cancel give 8 + 12 - 2 = 18.
  buttonsW -= 2;
  int inner = std::max({iconW + textW, buttonsW, static_cast<int>(caption.size()) + 2});
  d.clientW = inner + 4;
  const int textRows = static_cast<int>(lines.size());
  // The text starts on row 1 and the buttons stand on row textRows + 2, with a blank row after the
  // text and another at the bottom.
  d.clientH = textRows + 4;

  if (!icon.empty()) {
    Control c;
    c.id = -1;
    c.kind = ControlKind::kStatic;
    c.className = "STATIC";
    c.text = icon;
    c.cell = {2, 1, 3, 1};
    d.controls.push_back(c);
  }
  Control body;
  body.id = -1;
  body.kind = ControlKind::kStatic;
  body.className = "STATIC";
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r" : "") + lines[i];
  body.text = joined;
  body.cell = {2 + iconW, 1, std::max(1, textW), textRows};
  d.controls.push_back(body);

  int x = 2 + (inner - buttonsW) / 2;
  int defaultIndex = (style >> 8) & 0xF;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Control b;
    b.id = answers[i];
    b.kind = ControlKind::kPushButton;
    b.className = "BUTTON";
    b.text = AnswerName(answers[i]);
    int w = static_cast<int>(b.text.size()) + 4;
    b.cell = {x, textRows + 2, w, 1};
    // A default past the end falls back to the last button: style 0x301 asks for index 3 of two
    // buttons and gets Cancel, index 1.
    b.isDefault =
        static_cast<int>(i) == std::min(defaultIndex, static_cast<int>(answers.size()) - 1);
    x += w + 2;
    d.controls.push_back(b);
  }
  for (std::size_t i = 0; i < d.controls.size(); ++i)
    if (d.controls[i].isDefault) d.focus = static_cast<int>(i);
  return d;
}

// A sorted list must already be in this order, as upper_bound searches by halves. Equal texts keep
// the order they were added in. Fill the list before selecting: the selection is an index and is
// not moved here.
void AddListItem(Control& c, std::string item) {
  if (c.sorted) {
    auto at = std::upper_bound(c.items.begin(), c.items.end(), item,
                               [](const std::string& a, const std::string& b) {
                                 return platform::CompareTextNoCase(a.c_str(), b.c_str()) < 0;
                               });
    c.items.insert(at, std::move(item));
  } else {
    c.items.push_back(std::move(item));
  }
}

// An index out of range clears the selection. Before the layout no scrolling happens; LayoutDialog
// calls this again once the height is known.
void SetListSelection(Control& c, int index) {
  c.selection = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
  ScrollIntoView(c);
}

InputResult HandleKey(Dialog& d, const KeyEvent& e) {
  Control* f = d.Focused();
  if (f) {
    InputResult r;
    if (f->kind == ControlKind::kEdit) r = EditKey(*f, e);
    if (f->kind == ControlKind::kListBox) r = ListKey(*f, e);
    // A taken key ends here, even if it changed nothing; otherwise an arrow at the end of a list
    // would also move the focus.
    if (r.handled) return r;
  }
  switch (e.key) {
    case Key::kTab:
    case Key::kDown:
    case Key::kRight:
      d.focus = NextFocus(d, d.focus, 1);
      return {true, {}, {}};
    case Key::kBackTab:
    case Key::kUp:
    case Key::kLeft:
      // Without a focus the walk starts from 0, so one step back reaches the last control first.
      d.focus = NextFocus(d, d.focus < 0 ? 0 : d.focus, -1);
      return {true, {}, {}};
    case Key::kChar:
      if (e.ch == ' ' && f) {
        if (f->kind == ControlKind::kPushButton) return Press(d, d.focus);
        if (f->kind == ControlKind::kCheckBox) {
          f->checked = !f->checked;
          return {true, {}, {}};
        }
      }
      return {false, {}, {}};
    case Key::kEnter: {
      // A focused button takes Enter ahead of the default button.
      if (f && f->kind == ControlKind::kPushButton) return Press(d, d.focus);
      int def = DefaultButton(d);
      if (def >= 0) return Press(d, def);
      if (d.messageBox) return {false, {}, {}};
      return {true, 1, {}};  // Enter without a default button means OK
    }
    case Key::kEscape: {
      if (d.messageBox) {
        // Cancel is looked for by id, so Esc answers 2 in any box that offers it, whichever button
        // is the default.
        for (std::size_t i = 0; i < d.controls.size(); ++i)
          if (d.controls[i].kind == ControlKind::kPushButton && d.controls[i].id == 2)
            return Press(d, static_cast<int>(i));
        // A box with only OK takes Esc as OK; Yes/No boxes need an answer.
        int buttons = 0, ok = -1;
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
          if (d.controls[i].kind != ControlKind::kPushButton) continue;
          ++buttons;
          if (d.controls[i].id == 1) ok = static_cast<int>(i);
        }
        if (buttons == 1 && ok >= 0) return Press(d, ok);
        return {true, {}, "please answer the question"};
      }
      // Three cases: no control with id 2 answers 2 anyway; a usable Cancel or No button answers
      // 2; anything else with that id, such as a button with another face, refuses Esc with a
      // note.
      const Control* cancel = d.Find(2);
      if (!cancel) return {true, 2, {}};
      if (IsCancelFace(*cancel) && cancel->visible && cancel->enabled) return {true, 2, {}};
      return {true, {}, "Esc: this dialog has no Cancel button"};
    }
    case Key::kHelp: {
      // The same id that Face labels "Help" on library buttons without text.
      const Control* help = d.Find(998);
      if (help && help->kind == ControlKind::kPushButton && help->visible && help->enabled)
        return {true, 998, {}};
      return {true, {}, "no help here"};
    }
    default:
      return {false, {}, {}};
  }
}

InputResult HandleMouse(Dialog& d, const MouseEvent& e) {
  // Makes the position relative to the client area, one cell inside the border: with the frame at
  // 10, column 13 becomes 2.
  const int cx = e.x - d.frame.x - 1;
  const int cy = e.y - d.frame.y - 1;
  // Goes from last to first, so where controls overlap the later one gets the event.
  for (int i = static_cast<int>(d.controls.size()) - 1; i >= 0; --i) {
    Control& c = d.controls[static_cast<std::size_t>(i)];
    // A button reacts only on its drawn face, which can be smaller than its cell rectangle or
    // shifted from it.
    const CellRect hit = c.kind == ControlKind::kPushButton ? c.FaceRect() : c.cell;
    if (!c.Focusable() || !hit.Contains(cx, cy)) continue;
    if (e.kind != MouseEvent::Kind::kPress) {
      if (c.kind == ControlKind::kListBox) {
        int rows = ListRows(c);
        int maxTop = std::max(0, static_cast<int>(c.items.size()) - rows);
        // The wheel moves the view by three lines and leaves selection and focus alone, so the
        // selected line may go out of sight.
        c.top = std::clamp(c.top + (e.kind == MouseEvent::Kind::kWheelUp ? -3 : 3), 0, maxTop);
        return {true, {}, {}};
      }
      if (c.kind == ControlKind::kEdit && c.multiline) {
        c.scroll = std::max(0, c.scroll + (e.kind == MouseEvent::Kind::kWheelUp ? -3 : 3));
        return {true, {}, {}};
      }
      // The wheel means nothing to this control, so one beneath it may still take the event.
      continue;
    }
    d.focus = i;
    switch (c.kind) {
      case ControlKind::kPushButton:
        return Press(d, i);
      case ControlKind::kCheckBox:
        c.checked = !c.checked;
        return {true, {}, {}};
      case ControlKind::kEdit:
        if (!c.multiline) {
          // Counts the scrolled-off characters too; a click right of the text puts the caret at
          // its end.
          int col = cx - c.cell.x + c.scroll;
          c.caret = static_cast<std::size_t>(std::clamp(col, 0, static_cast<int>(c.text.size())));
        }
        return {true, {}, {}};
      case ControlKind::kListBox: {
        bool boxed = c.cell.h >= 3;
        int row = cy - c.cell.y - (boxed ? 1 : 0);
        int rows = ListRows(c);
        // The bar's column, just inside a border if there is one: x 2 and width 20 put it at 20 in
        // a boxed list and 21 in a bare one.
        int right = c.cell.x + c.cell.w - (boxed ? 2 : 1);
        bool bar = c.vscroll && (c.alwaysScrollBar || static_cast<int>(c.items.size()) > rows);
        if (bar && cx == right) {
          int maxTop = std::max(0, static_cast<int>(c.items.size()) - rows);
          // The bar's ends step one line and the parts between go a page: with 6 rows, row 0 steps
          // up, 1 and 2 page up, 3 and 4 page down, 5 steps down.
          if (row <= 0)
            c.top = std::max(0, c.top - 1);
          else if (row >= rows - 1)
            c.top = std::min(maxTop, c.top + 1);
          else
            c.top = std::clamp(c.top + (row < rows / 2 ? -rows : rows), 0, maxTop);
          return {true, {}, {}};
        }
        // A click on the border takes the focus but selects nothing.
        if (row < 0 || row >= rows) return {true, {}, {}};
        int index = c.top + row;
        // A click below the last line keeps the old selection.
        if (index < static_cast<int>(c.items.size())) c.selection = index;
        return {true, {}, {}};
      }
      default:
        return {true, {}, {}};
    }
  }
  return {false, {}, {}};
}

// Returns an empty string on success, otherwise the reason, with the dialog unchanged: all checks
// come before the first change.
std::string TypeInto(Dialog& d, std::int32_t id, std::string_view cp1252) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kEdit) return "control " + std::to_string(id) + " is not an edit box";
  if (c->readOnly || c->multiline) return "edit box " + std::to_string(id) + " takes no typing";
  if (!c->visible || !c->enabled)
    return "edit box " + std::to_string(id) + " is hidden or disabled";
  // As when the user selects the whole text and types over it: each character goes through
  // the box's case rule, and typing stops at its limit.
  c->text.clear();
  for (char ch : cp1252) {
    if (c->text.size() >= c->limit) break;
    c->text.push_back(static_cast<char>(TypedChar(*c, static_cast<unsigned char>(ch))));
  }
  c->caret = c->text.size();
  // The focus is an index while Find gives a pointer, so the control is located again by address;
  // comparing ids could be ambiguous.
  for (std::size_t i = 0; i < d.controls.size(); ++i)
    if (&d.controls[i] == c) d.focus = static_cast<int>(i);
  return {};
}

// Sets the given state rather than toggling it, so repeating the call is harmless. The focus stays
// where it is.
std::string SetChecked(Dialog& d, std::int32_t id, bool checked) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kCheckBox)
    return "control " + std::to_string(id) + " is not a check box";
  if (!c->visible || !c->enabled)
    return "check box " + std::to_string(id) + " is hidden or disabled";
  c->checked = checked;
  return {};
}

std::string SelectLine(Dialog& d, std::int32_t id, int index) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kListBox)
    return "control " + std::to_string(id) + " is not a list box";
  // -1 is allowed and clears the selection. Other bad indexes are caught here because
  // SetListSelection would silently treat them as -1; a list of 10 lines takes -1 to 9.
  if (index < -1 || index >= static_cast<int>(c->items.size()))
    return "list " + std::to_string(id) + " has " + std::to_string(c->items.size()) +
           " lines, no line " + std::to_string(index);
  SetListSelection(*c, index);
  return {};
}

// Only works out the answer and leaves the dialog as it is, focus included. error is written only
// on failure, so test the returned optional, not the text.
std::optional<std::uint16_t> PressButton(Dialog& d, std::int32_t id, std::string& error) {
  Control* c = d.Find(id);
  if (!c) {
    error = (d.messageBox ? std::string("the message box") : "dialog " + std::to_string(d.number)) +
            " has no button " + std::to_string(id);
    return std::nullopt;
  }
  if (c->kind != ControlKind::kPushButton) {
    error = "control " + std::to_string(id) + " is not a button";
    return std::nullopt;
  }
  if (!c->visible || !c->enabled) {
    error = "button " + std::to_string(id) + " is hidden or disabled";
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(c->id);
}

}  // namespace host
