/*
 * Draws a dialog into a grid of character cells. The window's border and blank area go straight to
 * the grid, then the controls are drawn through a Painter, which shifts client coordinates past
 * the border and clips them. Frames come before texts and texts before working controls, so later
 * passes overwrite earlier ones. The overlap check runs the same drawing with a list for faults,
 * and the Painter then remembers which control drew each cell. Scroll positions are clamped for
 * display only; the dialog itself is never changed here.
 */
#include "host/dialog/dialog_render.h"

#include <algorithm>

#include "host/dialog/list_columns.h"
#include "host/dialog/message_box.h"
#include "platform/cp1252.h"
#include "platform/text_codec.h"

namespace host {

AttrColors ColorsOf(Attr a) {
  // The names follow the ANSI colour numbers, black 0 to white 7, so their order fixes the values
  // handed out.
  enum : std::uint8_t { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };
  switch (a) {
    case Attr::kScreen:
      return {kWhite, kBlue, false};
    case Attr::kDialog:
    case Attr::kText:
    case Attr::kCheck:
      return {kBlack, kWhite, false};
    case Attr::kFrame:
    case Attr::kCaption:
      return {kBlue, kWhite, true};
    case Attr::kBox:
    case Attr::kScrollBar:
      return {kBlue, kWhite, false};
    case Attr::kInput:
      return {kBlack, kCyan, false};
    case Attr::kInputFocus:
    case Attr::kCheckFocus:
      return {kWhite, kBlack, false};
    case Attr::kSelected:
      return {kWhite, kBlue, false};
    case Attr::kSelectedFocus:
      return {kYellow, kBlue, true};
    case Attr::kButton:
      return {kBlack, kGreen, false};
    case Attr::kButtonDefault:
      return {kBlack, kGreen, true};
    case Attr::kButtonFocus:
      return {kYellow, kRed, true};
    case Attr::kStatus:
      return {kBlack, kCyan, false};
    case Attr::kInactive:
      return {kBlack, kWhite, true};  // dark grey: BBS terminals know no dim
  }
  // Reached only by a value that is none of the enumerators.
  return {kWhite, kBlack, false};
}
namespace {

// At most w cells of a code page 1252 text; a longer one, or one that goes on (`more`),
// ends in "…".
std::u32string Fitted(std::string_view cp1252, int w, bool more) {
  // One byte of the code page is one cell, so byte lengths compare directly with widths. In 6
  // cells "Description" becomes "Descr…".
  std::u32string out;
  if (w <= 0) return out;
  const std::size_t width = static_cast<std::size_t>(w);
  if (cp1252.size() <= width && !more) {
    for (char ch : cp1252) out.push_back(platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
  }
  // One cell is kept for the mark. Blanks before it are dropped, so "Full   text" in 7 cells gives
  // "Full…", which is shorter than the width; callers that align must measure the result.
  std::string_view kept = cp1252.substr(0, std::min(cp1252.size(), width - 1));
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  for (char ch : kept) out.push_back(platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)));
  out.push_back(U'…');
  return out;
}

// Who drew a cell of the client area, for the overlap check: the control whose text it
// shows and the control whose frame line it is (-1: none).
struct Claim {
  int text = -1, frame = -1;
};

// Draws inside a window's client area; nothing lands outside it. With claims, it notes which
// control draws each cell and reports texts that land on another control's text or frame.
class Painter {
 public:
  Painter(Grid& g, const Dialog& d, std::vector<std::string>* faults)
      : g_(g),
        d_(d),
        ox_(d.frame.x + 1),
        oy_(d.frame.y + 1),
        w_(d.clientW),
        h_(d.clientH),
        faults_(faults) {
    // Claims cost memory per cell and are made only for the overlap check; ordinary drawing leaves
    // the vector empty, so it must not be indexed then.
    if (faults_) claims_.resize(static_cast<std::size_t>(std::max(0, w_ * h_)));
  }

  // The control that draws next (index into the dialog's controls).
  void Owner(int index) { owner_ = index; }

  bool Inside(int x, int y) const {
    // Both limits matter: the client area keeps a control off the window's border, and the grid
    // may be smaller than the window.
    return x >= 0 && y >= 0 && x < w_ && y < h_ && ox_ + x >= 0 && oy_ + y >= 0 &&
           ox_ + x < g_.width() && oy_ + y < g_.height();
  }
  void Put(int x, int y, char32_t ch, Attr a) { PutAs(x, y, ch, a, false); }
  // Text of at most w cells from x; a longer one (or one that goes on: `more`) ends in "…".
  void Fit(int x, int y, std::string_view cp1252, Attr a, int w, bool more = false) {
    const std::u32string t = Fitted(cp1252, w, more);
    // Goes cell by cell through Put, so that clipping and claims apply to each character.
    for (std::size_t i = 0; i < t.size(); ++i) Put(x + static_cast<int>(i), y, t[i], a);
  }
  void Box(const CellRect& r, Attr a) {
    // Without two cells each way there is no room for corners, so the box shrinks to a horizontal
    // line on its first row.
    if (r.w < 2 || r.h < 2) {
      for (int i = 0; i < r.w; ++i) Line(r.x + i, r.y, U'─', a);
      return;
    }
    // The edges leave out the corners, which are set once at the end.
    for (int i = 1; i < r.w - 1; ++i) {
      Line(r.x + i, r.y, U'─', a);
      Line(r.x + i, r.y + r.h - 1, U'─', a);
    }
    for (int j = 1; j < r.h - 1; ++j) {
      Line(r.x, r.y + j, U'│', a);
      Line(r.x + r.w - 1, r.y + j, U'│', a);
    }
    Line(r.x, r.y, U'┌', a);
    Line(r.x + r.w - 1, r.y, U'┐', a);
    Line(r.x, r.y + r.h - 1, U'└', a);
    Line(r.x + r.w - 1, r.y + r.h - 1, U'┘', a);
  }
  // A frame line: a border, a separator.
  void Line(int x, int y, char32_t ch, Attr a) { PutAs(x, y, ch, a, true); }
  void ScrollBar(int x, int y, int h, int first, int shown, int total) {
    if (h <= 0) return;
    if (h == 1) {
      Put(x, y, U'░', Attr::kScrollBar);
      return;
    }
    Put(x, y, U'▲', Attr::kScrollBar);
    Put(x, y + h - 1, U'▼', Attr::kScrollBar);
    const int track = h - 2;
    for (int j = 0; j < track; ++j) Put(x, y + 1 + j, U'░', Attr::kScrollBar);
    // There is a thumb only when some lines are out of view; otherwise the track stays plain.
    if (track > 0 && total > shown) {
      int maxFirst = total - shown;
      // Adding half of maxFirst rounds to the nearest cell. With a track of 10, 50 lines and 12
      // shown, maxFirst is 38: first 19 gives (171 + 19) / 38 = 5, and first 38 gives 9, the last
      // cell.
      int thumb = maxFirst > 0 ? (first * (track - 1) + maxFirst / 2) / maxFirst : 0;
      // A first line out of range still leaves the thumb on the track, clear of the arrows.
      Put(x, y + 1 + std::clamp(thumb, 0, track - 1), U'█', Attr::kScrollBar);
    }
  }

 private:
  // A bad index, such as the -1 of a cell nobody claimed, gives 0 instead of reading outside the
  // controls.
  int IdOf(int index) const {
    return index >= 0 && index < static_cast<int>(d_.controls.size())
               ? d_.controls[static_cast<std::size_t>(index)].id
               : 0;
  }
  // Needs faults_ to be set; PutAs returns before this point when it is null.
  void Fault(const char* what, int other, int x, int y) {
    faults_->push_back("text of control " + std::to_string(IdOf(owner_)) + " (#" +
                       std::to_string(owner_) + ") " + what + " control " +
                       std::to_string(IdOf(other)) + " (#" + std::to_string(other) + ") at " +
                       std::to_string(x) + "," + std::to_string(y));
  }
  void PutAs(int x, int y, char32_t ch, Attr a, bool frame) {
    // Must come before the claim lookup: it keeps the index y * w_ + x within claims_.
    if (!Inside(x, y)) return;
    g_.Put(ox_ + x, oy_ + y, ch, a);
    if (!faults_) return;
    Claim& c = claims_[static_cast<std::size_t>(y * w_ + x)];
    if (frame) {
      if (c.text >= 0 && c.text != owner_) Fault("under the frame of", owner_, x, y);
      // A frame meeting another frame is not reported, so boxes may share or cross lines; the
      // later one takes the claim.
      c.frame = owner_;
      return;
    }
    if (c.text >= 0 && c.text != owner_) Fault("on the text of", c.text, x, y);
    // A control may write on its own frame, as a group box does with its title; only another
    // control's frame counts.
    if (c.frame >= 0 && c.frame != owner_) Fault("on the frame of", c.frame, x, y);
    c.text = owner_;
  }

  Grid& g_;
  const Dialog& d_;
  int ox_, oy_, w_, h_;
  std::vector<std::string>* faults_;
  std::vector<Claim> claims_;
  int owner_ = -1;
};

// One line of a static text in its cells, aligned; cut with "…" where it is longer.
void DrawLine(Painter& p, const CellRect& r, int y, const std::string& text, TextAlign align,
              bool more) {
  // Measured after shortening, so a cut text is aligned by what is shown. In 20 cells a text of 6
  // starts at +7 when centred and at +14 when set right.
  const int len = static_cast<int>(Fitted(text, r.w, more).size());
  int x = r.x;
  if (align == TextAlign::kCenter) x = r.x + (r.w - len) / 2;
  if (align == TextAlign::kRight) x = r.x + r.w - len;
  p.Fit(x, y, text, Attr::kText, r.w, more);
}

// The head of a list's columns, moved sideways with the lines. Titles placed over the
// columns line up with them (the head's cell x shows column x - the lines' first cell +
// hscroll); a head left as it is starts at its own cell.
void DrawHead(Painter& p, const Dialog& d, const Control& c) {
  // headOf is used as an index unchecked here; DrawStatic has tested its range before calling.
  const Control& list = d.controls[static_cast<std::size_t>(c.headOf)];
  const ListColumns cols = ColumnsOfList(d, c.headOf);
  const std::string line = ListHeadShown(cols, c.text);
  const int shift = std::max(0, list.hscroll);
  // The + 1 skips the list's border. With the head at 3, the list at 1 and a shift of 10, the head
  // starts at its column 3 - 2 + 10 = 11.
  const int first = cols.headPlaced ? c.cell.x - (list.cell.x + 1) + shift : shift;
  std::string shown;
  // A head that begins left of the lines has a negative start, made up with blanks so that its
  // titles still stand over their columns.
  if (first < 0) shown.assign(static_cast<std::size_t>(-first), ' ');
  if (first < static_cast<int>(line.size()))
    shown.append(line, static_cast<std::size_t>(std::max(0, first)));
  p.Fit(c.cell.x, c.cell.y, shown, Attr::kText, c.cell.w);
}

// A static text within its cells (the layout gives it the room it can): a one-row text
// keeps to its line, a taller one wraps; the head of a list's columns scrolls with it.
void DrawStatic(Painter& p, const Dialog& d, const Control& c) {
  if (c.text.empty()) return;
  const CellRect& r = c.cell;
  if (c.headOf >= 0 && c.headOf < static_cast<int>(d.controls.size())) {
    DrawHead(p, d, c);
    return;
  }
  // On a single row wrapping would hide all but the first words, so the line is cut with "…"
  // instead.
  const bool wrap = c.wordWrap && r.h > 1;
  std::vector<std::string> rows;
  // Line breaks in the text start a new row whether or not it wraps.
  for (const auto& line : SplitLines(c.text)) {
    if (!wrap) {
      rows.push_back(line);
      continue;
    }
    for (auto& w : WrapLine(line, r.w)) rows.push_back(std::move(w));
  }
  // When rows are left over, the last one shown ends in "…" even if it fits: of 5 rows in 3 cells,
  // the third carries the mark.
  const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(std::max(0, r.h)));
  for (std::size_t i = 0; i < shown; ++i)
    DrawLine(p, r, r.y + static_cast<int>(i), rows[i], c.align,
             i + 1 == shown && shown < rows.size());
}

void DrawButton(Painter& p, const Control& c, bool focused) {
  CellRect rect = c.FaceRect();
  std::string face = c.FaceText();
  int len = rect.w, x = rect.x, y = rect.y;
  // The focus outranks the default look, so a focused default button shows as focused.
  Attr a = focused ? Attr::kButtonFocus : c.isDefault ? Attr::kButtonDefault : Attr::kButton;
  // The face may be wider than the button's cells and is drawn whole; only the client area and the
  // grid cut it.
  for (int i = 0; i < len; ++i)
    p.Put(x + i, y,
          platform::Cp1252ToUnicode(static_cast<unsigned char>(face[static_cast<std::size_t>(i)])),
          a);
}

void DrawCheck(Painter& p, const Control& c, bool focused) {
  std::string s = std::string(c.checked ? "[x] " : "[ ] ") + c.text;
  // In an even height this is the upper of the two middle rows, as for button faces and one-line
  // edit boxes.
  int y = c.cell.y + (c.cell.h - 1) / 2;
  p.Fit(c.cell.x, y, s, focused ? Attr::kCheckFocus : Attr::kCheck, c.cell.w);
}

void DrawEdit(Painter& p, const Control& c, bool focused) {
  const CellRect& r = c.cell;
  Attr a = focused ? Attr::kInputFocus : Attr::kInput;
  if (!c.multiline) {
    int y = r.y + (r.h - 1) / 2;
    std::size_t start = FirstShown(c);
    // Text goes on past the last cell. With 30 characters in 10 cells from 0, cells 0 to 8 show
    // text and cell 9 shows "…".
    const bool more = c.text.size() > start + static_cast<std::size_t>(r.w);
    for (int i = 0; i < r.w; ++i) {
      std::size_t k = start + static_cast<std::size_t>(i);
      // Cells past the end of the text keep the underscore, which shows the room left to type in.
      char32_t ch = U'_';
      if (k < c.text.size())
        ch = c.password ? U'*' : platform::Cp1252ToUnicode(static_cast<unsigned char>(c.text[k]));
      // A password gets no mark; its cells stay stars.
      if (more && i == r.w - 1 && !c.password) ch = U'…';
      p.Put(r.x + i, y, ch, a);
    }
    return;
  }
  CellRect in = r;
  // Below 3 by 3 a border would leave no cell inside, so the text takes the whole box.
  if (r.h >= 3 && r.w >= 3) {
    p.Box(r, focused ? Attr::kInputFocus : Attr::kBox);
    in = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  }
  int textW = in.w - (c.vscroll ? 1 : 0);
  std::vector<std::string> rows;
  // WrapLine returns no rows at all for a width of 0, hence the minimum of 1.
  for (const auto& line : SplitLines(c.text))
    for (auto& w : WrapLine(line, std::max(1, textW))) rows.push_back(std::move(w));
  int total = static_cast<int>(rows.size());
  // The stored scroll may lie past the end of a text that has become shorter or wraps differently;
  // here it is only limited for drawing.
  int first = std::clamp(c.scroll, 0, std::max(0, total - in.h));
  for (int j = 0; j < in.h; ++j) {
    // The row is blanked first, so cells beyond a short line or below the last one still look like
    // part of the box.
    for (int i = 0; i < textW; ++i) p.Put(in.x + i, in.y + j, U' ', Attr::kInput);
    int k = first + j;
    if (k < total) p.Fit(in.x, in.y + j, rows[static_cast<std::size_t>(k)], Attr::kInput, textW);
  }
  if (c.vscroll) p.ScrollBar(in.x + in.w - 1, in.y, in.h, first, in.h, total);
}

void DrawList(Painter& p, const Dialog& d, int index, bool focused) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  const ListColumns cols = ColumnsOfList(d, index);
  const CellRect& r = c.cell;
  CellRect in = r;
  if (r.h >= 3 && r.w >= 3) {
    p.Box(r, focused ? Attr::kInputFocus : Attr::kBox);
    in = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  }
  const int total = static_cast<int>(c.items.size());
  // A bar needs vscroll; it then shows when lines are hidden, or at all times with
  // alwaysScrollBar. It takes one column from the text.
  const bool bar = c.vscroll && (c.alwaysScrollBar || total > in.h);
  const int textW = in.w - (bar ? 1 : 0);
  for (int j = 0; j < in.h; ++j) {
    int k = c.top + j;
    bool selected = k == c.selection && k < total;
    Attr a = selected ? (focused ? Attr::kSelectedFocus : Attr::kSelected) : Attr::kInput;
    // Filled to the full width first, so the selection shows as a whole bar and not just behind
    // its letters.
    for (int i = 0; i < textW; ++i) p.Put(in.x + i, in.y + j, U' ', a);
    // Rows before the first item or after the last stay blank.
    if (k < 0 || k >= total) continue;
    const std::string& item = c.items[static_cast<std::size_t>(k)];
    std::string shown = c.useTabStops ? ListLineShown(cols, item) : item;
    if (!c.useTabStops) std::replace(shown.begin(), shown.end(), '\t', ' ');
    // Comes after the tabs are laid out, because hscroll counts columns on the screen and not
    // characters of the item.
    shown.erase(0, std::min(shown.size(), static_cast<std::size_t>(std::max(0, c.hscroll))));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // Trailing blanks are gone by now, so a line that only blanks make too long gets no "…".
    p.Fit(in.x, in.y + j, shown, a, textW);
  }
  if (bar) p.ScrollBar(in.x + in.w - 1, in.y, in.h, c.top, in.h, total);
}

// The window's double border with the caption centred in its top edge, over a blank client
// area.
void DrawWindow(const Dialog& d, Grid& g, bool active) {
  const CellRect& f = d.frame;
  // Has to come first, since it blanks the border cells as well.
  g.Fill(f.x, f.y, f.w, f.h, U' ', Attr::kDialog);
  const Attr frame = active ? Attr::kFrame : Attr::kInactive;
  for (int i = 1; i < f.w - 1; ++i) {
    g.Put(f.x + i, f.y, U'═', frame);
    g.Put(f.x + i, f.y + f.h - 1, U'═', frame);
  }
  for (int j = 1; j < f.h - 1; ++j) {
    g.Put(f.x, f.y + j, U'║', frame);
    g.Put(f.x + f.w - 1, f.y + j, U'║', frame);
  }
  g.Put(f.x, f.y, U'╔', frame);
  g.Put(f.x + f.w - 1, f.y, U'╗', frame);
  g.Put(f.x, f.y + f.h - 1, U'╚', frame);
  g.Put(f.x + f.w - 1, f.y + f.h - 1, U'╝', frame);
  if (!d.caption.empty() && f.w > 6) {
    std::string cap = " " + d.caption + " ";
    // At least 2 cells of the edge stay at each side. In a window 20 wide a long caption is cut to
    // 16 cells starting at +2, without a mark.
    int len = std::min(static_cast<int>(cap.size()), f.w - 4);
    g.Text(f.x + (f.w - len) / 2, f.y, cap, active ? Attr::kCaption : Attr::kInactive, len);
  }
}

void DrawFrameOrLine(Painter& p, const Control& c) {
  if (c.kind == ControlKind::kGroupBox) {
    p.Box(c.cell, Attr::kBox);
    // The title is written over the top edge the box has just drawn, in w - 2 cells from x + 1, so
    // both corners survive. Kinds with no branch here, panels among them, draw nothing.
    if (c.titled && c.cell.w > 4)
      p.Fit(c.cell.x + 1, c.cell.y, " " + c.text + " ", Attr::kBox, c.cell.w - 2);
  } else if (c.kind == ControlKind::kHLine) {
    for (int i = 0; i < c.cell.w; ++i) p.Line(c.cell.x + i, c.cell.y, U'─', Attr::kBox);
  } else if (c.kind == ControlKind::kVLine) {
    for (int j = 0; j < c.cell.h; ++j) p.Line(c.cell.x, c.cell.y + j, U'│', Attr::kBox);
  }
}

void DrawWorkControl(Painter& p, const Dialog& d, int index, bool focused) {
  const Control& c = d.controls[static_cast<std::size_t>(index)];
  switch (c.kind) {
    case ControlKind::kPushButton:
      DrawButton(p, c, focused);
      break;
    case ControlKind::kCheckBox:
      DrawCheck(p, c, focused);
      break;
    case ControlKind::kEdit:
      DrawEdit(p, c, focused);
      break;
    case ControlKind::kListBox:
      DrawList(p, d, index, focused);
      break;
    // Frames, lines and statics were drawn in the earlier passes and pass through here untouched.
    default:
      break;
  }
}

}  // namespace

void Grid::Put(int x, int y, char32_t ch, Attr attr) {
  // Cells outside the grid are dropped silently, so callers may draw a window that is larger than
  // the screen.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  cells_[static_cast<std::size_t>(y * w_ + x)] = {ch, attr};
}

int Grid::Text(int x, int y, std::string_view cp1252, Attr attr, int maxWidth) {
  int n = 0;
  for (char ch : cp1252) {
    if (n >= maxWidth) break;
    Put(x + n, y, platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)), attr);
    ++n;
  }
  // Counts the characters advanced over, including those that fell outside the grid.
  return n;
}

void Grid::Fill(int x, int y, int w, int h, char32_t ch, Attr attr) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Put(x + i, y + j, ch, attr);
}

std::string Grid::ToText() const {
  std::string out;
  for (int y = 0; y < h_; ++y) {
    std::u32string line;
    // Blanks at the end of a row are trimmed, but each row keeps its newline, so row numbers still
    // match the grid.
    for (int x = 0; x < w_; ++x) line.push_back(at(x, y).ch);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out += platform::EncodeUtf8(line);
    out.push_back('\n');
  }
  return out;
}

namespace {

void DrawControls(const Dialog& d, Grid& g, bool active, std::vector<std::string>* faults) {
  // One Painter serves all three passes, because claims from the frames must still be there when
  // the texts land. Owner has to be set before a control draws, or its cells are booked to the one
  // before.
  Painter p(g, d, faults);
  const int n = static_cast<int>(d.controls.size());
  auto at = [&](int i) -> const Control& { return d.controls[static_cast<std::size_t>(i)]; };
  // Frames and lines first, texts over them, the controls the user works with last.
  for (int i = 0; i < n; ++i) {
    p.Owner(i);
    if (at(i).visible) DrawFrameOrLine(p, at(i));
  }
  for (int i = 0; i < n; ++i) {
    p.Owner(i);
    if (at(i).visible && at(i).kind == ControlKind::kStatic) DrawStatic(p, d, at(i));
  }
  // In an inactive window no control matches the null pointer, so none is highlighted.
  const Control* focused = active ? d.Focused() : nullptr;
  for (int i = 0; i < n; ++i) {
    p.Owner(i);
    if (at(i).visible) DrawWorkControl(p, d, i, &at(i) == focused);
  }
}

}  // namespace

void RenderDialog(const Dialog& d, Grid& g, bool active) {
  DrawWindow(d, g, active);
  DrawControls(d, g, active, nullptr);
}

std::vector<std::string> FindOverlaps(const Dialog& d) {
  // Reaches to the window's right and bottom edges, so the grid's own limits there hide no
  // overlap.
  Grid g(d.frame.x + d.frame.w, d.frame.y + d.frame.h);
  std::vector<std::string> faults;
  // The border goes straight to the grid and leaves no claims, so it cannot be reported as an
  // overlap.
  DrawWindow(d, g, true);
  DrawControls(d, g, true, &faults);
  return faults;
}

std::optional<std::pair<int, int>> CaretPosition(const Dialog& d) {
  const Control* c = d.Focused();
  // Multi-line edits get no caret position, because FirstShown only knows a single line.
  if (!c || c->kind != ControlKind::kEdit || c->multiline) return std::nullopt;
  std::size_t start = FirstShown(*c);
  // The caret counts from the first character shown. Caret 12 in 10 cells has start 3, so it
  // stands 9 cells into the box, its last cell.
  int x = c->cell.x + static_cast<int>(std::min(c->caret, c->text.size()) - start);
  int y = c->cell.y + (c->cell.h - 1) / 2;
  return std::make_pair(d.frame.x + 1 + x, d.frame.y + 1 + y);
}

std::string DescribeState(const Dialog& d) {
  std::string out;
  const Control* f = d.Focused();
  out += "focus: ";
  if (!f)
    out += "none";
  else if (d.messageBox)
    out += AnswerName(static_cast<std::uint16_t>(f->id));
  else
    out += std::to_string(f->id);
  for (const auto& c : d.controls) {
    // Hidden lists are described too, as only the kind is tested. Selected lines are counted from
    // 0.
    if (c.kind != ControlKind::kListBox) continue;
    out += "; list " + std::to_string(c.id) + ": " + std::to_string(c.items.size()) + " lines, ";
    out += c.selection < 0 ? std::string("none selected")
                           : "line " + std::to_string(c.selection) + " selected";
  }
  return out;
}

}  // namespace host
