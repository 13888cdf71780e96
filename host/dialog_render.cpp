/*
 * Paints a dialog into a grid of character cells and describes it as plain text. RenderDialog
 * fills the window first, marks the cells of the controls that take input, then draws frames,
 * static texts and those input controls in that order, so later passes overwrite earlier ones.
 * Labels find free space by reading back what is already on the grid, which makes the order
 * matter. The layout must have set the frame, client size and control cells beforehand.
 * CaretPosition repeats the scroll arithmetic of the edit drawing, so the cursor lands on the
 * character drawn there.
 */
#include "host/dialog_render.h"

#include <algorithm>

#include "host/message_box.h"
#include "platform/cp1252.h"
#include "platform/text_codec.h"

namespace host {
namespace {

// Draws inside a window's client area; nothing lands outside it.
class Painter {
 public:
  // Client cell (0,0) lies one cell right of and below the frame's corner, inside the border.
  // Origin and size are copied here, so a painter doesn't follow a dialog that moves later.
  Painter(Grid& g, const Dialog& d)
      : g_(g),
        ox_(d.frame.x + 1),
        oy_(d.frame.y + 1),
        w_(d.clientW),
        h_(d.clientH),
        reserved_(static_cast<std::size_t>(std::max(0, w_ * h_))) {}

  // Cells that a control the user works with will take: labels never run on over them.
  void Reserve(const CellRect& r) {
    // Clipping to the client area keeps y * w_ + x inside the bitmap, since a button face may
    // stand out past the edge.
    for (int y = std::max(0, r.y); y < std::min(h_, r.y + r.h); ++y)
      for (int x = std::max(0, r.x); x < std::min(w_, r.x + r.w); ++x)
        reserved_[static_cast<std::size_t>(y * w_ + x)] = true;
  }

  // Two tests: the cell must be in the client area and also on the grid, as the window may hang
  // partly off the screen. Blank relies on both before it indexes reserved_ and reads the grid.
  bool Inside(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && ox_ + x >= 0 && oy_ + y >= 0 &&
           ox_ + x < g_.width() && oy_ + y < g_.height();
  }
  void Put(int x, int y, char32_t ch, Attr a) {
    if (Inside(x, y)) g_.Put(ox_ + x, oy_ + y, ch, a);
  }
  // Free means a space that still has the kDialog attribute of the window fill. A space drawn as
  // part of a label has kText and so counts as taken. Cells outside the client area are not blank
  // either, which ends the widening loops in DrawLine.
  bool Blank(int x, int y) const {
    if (!Inside(x, y) || reserved_[static_cast<std::size_t>(y * w_ + x)]) return false;
    const Cell& c = g_.at(ox_ + x, oy_ + y);
    return c.ch == U' ' && c.attr == Attr::kDialog;
  }
  // Writes text from x; cells before `limit` are always written, later ones only while
  // they are blank (a label may run on over empty space, never over another control).
  void Text(int x, int y, std::string_view cp1252, Attr a, int limit) {
    // limit is a client column, not a length: with x = 2 and limit = 10 the first eight characters
    // are written unconditionally.
    int col = x;
    for (char ch : cp1252) {
      if (col >= limit && !Blank(col, y)) break;
      Put(col, y, platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)), a);
      ++col;
    }
  }
  void Box(const CellRect& r, Attr a) {
    // Too thin for four corners, so it becomes one horizontal line on the top row.
    if (r.w < 2 || r.h < 2) {
      for (int i = 0; i < r.w; ++i) Put(r.x + i, r.y, U'─', a);
      return;
    }
    for (int i = 1; i < r.w - 1; ++i) {
      Put(r.x + i, r.y, U'─', a);
      Put(r.x + i, r.y + r.h - 1, U'─', a);
    }
    for (int j = 1; j < r.h - 1; ++j) {
      Put(r.x, r.y + j, U'│', a);
      Put(r.x + r.w - 1, r.y + j, U'│', a);
    }
    Put(r.x, r.y, U'┌', a);
    Put(r.x + r.w - 1, r.y, U'┐', a);
    Put(r.x, r.y + r.h - 1, U'└', a);
    Put(r.x + r.w - 1, r.y + r.h - 1, U'┘', a);
  }
  void ScrollBar(int x, int y, int h, int first, int shown, int total) {
    if (h <= 0) return;
    // A single row has no room for two arrows.
    if (h == 1) {
      Put(x, y, U'░', Attr::kScrollBar);
      return;
    }
    Put(x, y, U'▲', Attr::kScrollBar);
    Put(x, y + h - 1, U'▼', Attr::kScrollBar);
    const int track = h - 2;
    for (int j = 0; j < track; ++j) Put(x, y + 1 + j, U'░', Attr::kScrollBar);
    // The thumb appears only when something is hidden. Adding maxFirst / 2 rounds to the nearest
    // cell: with h = 10, total 20, shown 5 and first 7, track is 8 and maxFirst 15, so thumb = (7
    // * 7 + 7) / 15 = 3. At first = 15 it is 7, the last track cell.
    if (track > 0 && total > shown) {
      int maxFirst = total - shown;
      int thumb = maxFirst > 0 ? (first * (track - 1) + maxFirst / 2) / maxFirst : 0;
      Put(x, y + 1 + std::clamp(thumb, 0, track - 1), U'█', Attr::kScrollBar);
    }
  }

 private:
  Grid& g_;
  int ox_, oy_, w_, h_;
  std::vector<bool> reserved_;
};

// Where one line of a static text goes: its own cells, widened over empty neighbours when
// the text is longer (a label runs on over free space, never over another control); what
// still does not fit is cut at the end.
void DrawLine(Painter& p, const CellRect& r, int y, const std::string& text, TextAlign align) {
  // One code page 1252 byte takes one cell, so the byte count is the width.
  const int len = static_cast<int>(text.size());
  int lo = r.x, hi = r.x + r.w;
  // Left-aligned text grows only to the right. The others take free cells on the left first, then
  // on the right for what is still missing: at x = 10, width 4, length 7 with two free cells on
  // the left, the span becomes 8 to 14 if the right side is free.
  if (align != TextAlign::kLeft)
    while (hi - lo < len && p.Blank(lo - 1, y)) --lo;
  while (hi - lo < len && p.Blank(hi, y)) ++hi;
  int x = lo;
  // The loops stop once the span equals the length, so a wider span means the control had room to
  // spare. Width 10 and length 4, centred, start 3 cells in.
  if (hi - lo > len) {
    if (align == TextAlign::kCenter) x = lo + (hi - lo - len) / 2;
    if (align == TextAlign::kRight) x = hi - len;
  }
  if (align == TextAlign::kCenter && len <= r.w) x = r.x + (r.w - len) / 2;
  if (align == TextAlign::kRight && len <= r.w) x = r.x + r.w - len;
  int col = x;
  for (char ch : text) {
    if (col >= hi) break;
    p.Put(col++, y, platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)), Attr::kText);
  }
}

void DrawStatic(Painter& p, const Control& c) {
  if (c.text.empty()) return;
  const CellRect& r = c.cell;
  // A text of one row is a label: it keeps to one line and may run on over free cells.
  const bool wrap = c.wordWrap && r.h > 1;
  std::vector<std::string> rows;
  // Line breaks in the text split it even when wrapping is off, so a label can still yield several
  // rows.
  for (const auto& line : SplitLines(c.text)) {
    if (!wrap) {
      rows.push_back(line);
      continue;
    }
    for (auto& w : WrapLine(line, r.w)) rows.push_back(std::move(w));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int y = r.y + static_cast<int>(i);
    if (static_cast<int>(i) >= r.h) {
      // Past the control's own rows only over empty space.
      bool free = true;
      // The control's full width must be free in the extra row. The first row that is blocked ends
      // the text, and the rows after it are dropped.
      for (int x = r.x; x < r.x + r.w && free; ++x) free = p.Blank(x, y);
      if (!free) break;
    }
    DrawLine(p, r, y, rows[i], c.align);
  }
}

// The loop runs over the width of FaceRect and indexes FaceText, so the text must be at least that
// long. Focus takes precedence over the default button's look.
void DrawButton(Painter& p, const Control& c, bool focused) {
  CellRect rect = c.FaceRect();
  std::string face = c.FaceText();
  int len = rect.w, x = rect.x, y = rect.y;
  Attr a = focused ? Attr::kButtonFocus : c.isDefault ? Attr::kButtonDefault : Attr::kButton;
  for (int i = 0; i < len; ++i)
    p.Put(x + i, y,
          platform::Cp1252ToUnicode(static_cast<unsigned char>(face[static_cast<std::size_t>(i)])),
          a);
}

void DrawCheck(Painter& p, const Control& c, bool focused) {
  std::string s = std::string(c.checked ? "[x] " : "[ ] ") + c.text;
  // The middle row, or the upper of two: height 3 gives row 1, height 2 gives row 0.
  int y = c.cell.y + (c.cell.h - 1) / 2;
  p.Text(c.cell.x, y, s, focused ? Attr::kCheckFocus : Attr::kCheck, c.cell.x + c.cell.w);
}

// First character shown in a single-line edit, worked out from the caret alone and not from
// c.scroll. At width 10, caret 9 gives 0 and caret 10 gives 1, which keeps the caret in the last
// column. A width of at least 1 keeps the start from passing the caret, which CaretPosition needs
// for its subtraction.
std::size_t EditStart(const Control& c, int w) {
  std::size_t caret = std::min(c.caret, c.text.size());
  std::size_t width = static_cast<std::size_t>(std::max(1, w));
  return caret >= width ? caret - width + 1 : 0;
}

void DrawEdit(Painter& p, const Control& c, bool focused) {
  const CellRect& r = c.cell;
  Attr a = focused ? Attr::kInputFocus : Attr::kInput;
  if (!c.multiline) {
    int y = r.y + (r.h - 1) / 2;
    std::size_t start = EditStart(c, r.w);
    for (int i = 0; i < r.w; ++i) {
      std::size_t k = start + static_cast<std::size_t>(i);
      char32_t ch = U'_';
      if (k < c.text.size())
        ch = c.password ? U'*' : platform::Cp1252ToUnicode(static_cast<unsigned char>(c.text[k]));
      p.Put(r.x + i, y, ch, a);
    }
    return;
  }
  CellRect in = r;
  // A border needs three cells each way to leave at least one inside; smaller controls use all
  // their cells for text.
  if (r.h >= 3 && r.w >= 3) {
    p.Box(r, focused ? Attr::kInputFocus : Attr::kBox);
    in = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  }
  int textW = in.w - (c.vscroll ? 1 : 0);
  std::vector<std::string> rows;
  for (const auto& line : SplitLines(c.text))
    for (auto& w : WrapLine(line, std::max(1, textW))) rows.push_back(std::move(w));
  int total = static_cast<int>(rows.size());
  // Limits the scroll for this drawing only and leaves the control unchanged: 12 rows in a height
  // of 5 allow a first row of 0 to 7.
  int first = std::clamp(c.scroll, 0, std::max(0, total - in.h));
  for (int j = 0; j < in.h; ++j) {
    // The text area keeps kInput even with focus, which shows on the border alone.
    for (int i = 0; i < textW; ++i) p.Put(in.x + i, in.y + j, U' ', Attr::kInput);
    int k = first + j;
    if (k < total)
      p.Text(in.x, in.y + j, rows[static_cast<std::size_t>(k)], Attr::kInput, in.x + textW);
  }
  if (c.vscroll) p.ScrollBar(in.x + in.w - 1, in.y, in.h, first, in.h, total);
}

void DrawList(Painter& p, const Control& c, bool focused) {
  const CellRect& r = c.cell;
  CellRect in = r;
  if (r.h >= 3 && r.w >= 3) {
    p.Box(r, focused ? Attr::kInputFocus : Attr::kBox);
    in = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  }
  const int total = static_cast<int>(c.items.size());
  // alwaysScrollBar has an effect only together with vscroll; otherwise the bar comes when the
  // items outnumber the rows.
  const bool bar = c.vscroll && (c.alwaysScrollBar || total > in.h);
  const int textW = in.w - (bar ? 1 : 0);
  for (int j = 0; j < in.h; ++j) {
    int k = c.top + j;
    bool selected = k == c.selection && k < total;
    Attr a = selected ? (focused ? Attr::kSelectedFocus : Attr::kSelected) : Attr::kInput;
    // Filled over the whole text width before the item is written, so the selection shows as a
    // full bar.
    for (int i = 0; i < textW; ++i) p.Put(in.x + i, in.y + j, U' ', a);
    if (k < 0 || k >= total) continue;
    const std::string& item = c.items[static_cast<std::size_t>(k)];
    // Tabs become spaces before the horizontal scroll cuts columns off, so hscroll counts columns
    // as displayed. A line shorter than hscroll comes out empty.
    std::string shown = c.useTabStops ? ExpandTabs(item, kListTabStop) : item;
    if (!c.useTabStops) std::replace(shown.begin(), shown.end(), '\t', ' ');
    shown.erase(0, std::min(shown.size(), static_cast<std::size_t>(std::max(0, c.hscroll))));
    // A long item stops at the border or scroll bar, because those cells are reserved and never
    // blank.
    p.Text(in.x, in.y + j, shown, a, in.x + textW);
  }
  if (bar) p.ScrollBar(in.x + in.w - 1, in.y, in.h, c.top, in.h, total);
}

// The window's double border with the caption centred in its top edge, over a blank client
// area.
void DrawWindow(const Dialog& d, Grid& g, bool active) {
  const CellRect& f = d.frame;
  // This fill gives the cells the kDialog attribute that Painter::Blank looks for, so it must come
  // before any label is drawn.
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
    // At least two border cells stay on each side. In a width of 20, "Setup" with its spaces is 7
    // long and starts at column 6.
    int len = std::min(static_cast<int>(cap.size()), f.w - 4);
    g.Text(f.x + (f.w - len) / 2, f.y, cap, active ? Attr::kCaption : Attr::kInactive, len);
  }
}

// The cells of the controls the user works with, which labels never run on over.
void ReserveWorkControls(Painter& p, const Dialog& d) {
  for (const auto& c : d.controls) {
    if (!c.visible) continue;
    if (c.kind == ControlKind::kEdit || c.kind == ControlKind::kListBox ||
        c.kind == ControlKind::kCheckBox)
      p.Reserve(c.cell);
    // The face is reserved rather than the cell, since DrawButton paints FaceRect.
    if (c.kind == ControlKind::kPushButton) p.Reserve(c.FaceRect());
  }
}

void DrawFrameOrLine(Painter& p, const Control& c) {
  if (c.kind == ControlKind::kGroupBox) {
    p.Box(c.cell, Attr::kBox);
    // The title starts after the left corner and stops before the right one, whose cell is already
    // drawn and so not blank. A box 10 wide leaves 8 cells, spaces included.
    if (c.titled && c.cell.w > 4)
      p.Text(c.cell.x + 1, c.cell.y, " " + c.text + " ", Attr::kBox, c.cell.x + c.cell.w - 1);
  } else if (c.kind == ControlKind::kHLine) {
    for (int i = 0; i < c.cell.w; ++i) p.Put(c.cell.x + i, c.cell.y, U'─', Attr::kBox);
  } else if (c.kind == ControlKind::kVLine) {
    for (int j = 0; j < c.cell.h; ++j) p.Put(c.cell.x, c.cell.y + j, U'│', Attr::kBox);
  }
}

void DrawWorkControl(Painter& p, const Control& c, bool focused) {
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
      DrawList(p, c, focused);
      break;
    default:
      break;
  }
}

}  // namespace

// Drops cells off the grid silently, so callers can draw windows that are partly off screen.
void Grid::Put(int x, int y, char32_t ch, Attr attr) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  cells_[static_cast<std::size_t>(y * w_ + x)] = {ch, attr};
}

// Returns the columns advanced, counting characters that fell off the grid.
int Grid::Text(int x, int y, std::string_view cp1252, Attr attr, int maxWidth) {
  int n = 0;
  for (char ch : cp1252) {
    if (n >= maxWidth) break;
    Put(x + n, y, platform::Cp1252ToUnicode(static_cast<unsigned char>(ch)), attr);
    ++n;
  }
  return n;
}

void Grid::Fill(int x, int y, int w, int h, char32_t ch, Attr attr) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Put(x + i, y + j, ch, attr);
}

// Every row gives one line, even a blank one, so line numbers match grid rows. Attributes are
// lost.
std::string Grid::ToText() const {
  std::string out;
  for (int y = 0; y < h_; ++y) {
    std::u32string line;
    for (int x = 0; x < w_; ++x) line.push_back(at(x, y).ch);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out += platform::EncodeUtf8(line);
    out.push_back('\n');
  }
  return out;
}

void RenderDialog(const Dialog& d, Grid& g, bool active) {
  DrawWindow(d, g, active);
  Painter p(g, d);
  ReserveWorkControls(p, d);
  // Frames and lines first, texts over them, the controls the user works with last.
  for (const auto& c : d.controls)
    if (c.visible) DrawFrameOrLine(p, c);
  for (const auto& c : d.controls)
    if (c.visible && c.kind == ControlKind::kStatic) DrawStatic(p, c);
  // An inactive window has no focused control. The comparison below is by address, so the loop
  // must take the controls by reference.
  const Control* focused = active ? d.Focused() : nullptr;
  for (const auto& c : d.controls)
    if (c.visible) DrawWorkControl(p, c, &c == focused);
}

std::optional<std::pair<int, int>> CaretPosition(const Dialog& d) {
  const Control* c = d.Focused();
  if (!c || c->kind != ControlKind::kEdit || c->multiline) return std::nullopt;
  std::size_t start = EditStart(*c, c->cell.w);
  // With width 10 and caret 14 in a long enough text, the start is 5 and the caret sits in column
  // 9 of the control. The border offset is then added to give screen cells.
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
    if (c.kind != ControlKind::kListBox) continue;
    out += "; list " + std::to_string(c.id) + ": " + std::to_string(c.items.size()) + " lines, ";
    out += c.selection < 0 ? std::string("none selected")
                           : "line " + std::to_string(c.selection) + " selected";
  }
  return out;
}

}  // namespace host
