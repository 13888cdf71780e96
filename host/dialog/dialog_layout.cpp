#include "host/dialog/dialog_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/dialog/dialog_layout_steps.h"

namespace host {
namespace {

constexpr int kMinEditWidth = 8;  // a wide edit box beside a label shrinks no further
// Real dialogs have a few dozen controls; a template with more than this many is placed and
// scaled to fit, without the steps that make texts legible (they compare every control
// with every other, cell by cell).
constexpr std::size_t kMaxFittedControls = 200;

int Scale(int du, int cells, int duTotal, double (*round)(double)) {
  return static_cast<int>(round(static_cast<double>(du) * cells / duTotal));
}

// The cells of a control in a client area of w x h, at least one, inside it.
CellRect ScaledCells(const Control& c, const Dialog& d, int w, int h) {
  const int duW = std::max(1, d.duW), duH = std::max(1, d.duH);
  // Frames take every cell they touch, so that what they enclose stays inside.
  const bool frame = c.kind == ControlKind::kGroupBox || c.kind == ControlKind::kPanel;
  double (*start)(double) = std::round;
  double (*end)(double) = std::round;
  if (frame) {
    start = std::floor;
    end = std::ceil;
  }
  int x0 = Scale(c.duX, w, duW, start);
  int x1 = Scale(c.duX + c.duW, w, duW, end);
  int y0 = Scale(c.duY, h, duH, start);
  int y1 = Scale(c.duY + c.duH, h, duH, end);
  x0 = std::clamp(x0, 0, w - 1);
  y0 = std::clamp(y0, 0, h - 1);
  x1 = std::clamp(x1, x0 + 1, w);
  y1 = std::clamp(y1, y0 + 1, h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool OneRowControl(const Control& c) {
  return c.kind == ControlKind::kPushButton || c.kind == ControlKind::kCheckBox ||
         (c.kind == ControlKind::kEdit && !c.multiline);
}

// Buttons, check boxes and one-line edit boxes keep only the row they draw on.
void KeepDrawnRow(Dialog& d) {
  for (auto& c : d.controls) {
    if (!OneRowControl(c)) continue;
    c.cell.y += (c.cell.h - 1) / 2;
    c.cell.h = 1;
  }
}

// One side of r kept within [lo, hi): a one-cell control moves, a longer one is cut.
void ClampSpan(int& pos, int& len, int lo, int hi, bool moves) {
  if (moves && len == 1) {
    pos = std::clamp(pos, lo, hi - 1);
    return;
  }
  if (pos < lo) {
    len -= lo - pos;
    pos = lo;
  }
  if (pos >= hi) pos = hi - 1;
  len = std::clamp(len, 1, hi - pos);
}

// Controls inside a frame keep clear of its border: a frame takes every cell it touches,
// and a list scaled onto the same cells would share its border lines. Frames are settled
// before what they hold.
void KeepInsideFrames(Dialog& d) {
  std::vector<std::size_t> order(d.controls.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Control &ca = d.controls[a], &cb = d.controls[b];
    return static_cast<long>(ca.duW) * ca.duH > static_cast<long>(cb.duW) * cb.duH;
  });
  for (std::size_t i : order) {
    Control& c = d.controls[i];
    const Control* f = layout::Container(d, c);
    if (!c.visible || !f || f->cell.w < 3 || f->cell.h < 3) continue;
    const CellRect& r = f->cell;
    ClampSpan(c.cell.x, c.cell.w, r.x + 1, r.x + r.w - 1, false);
    ClampSpan(c.cell.y, c.cell.h, r.y + 1, r.y + r.h - 1, true);
  }
}

// Where the last column of a list line starts, tabs expanded.
int LastColumn(std::string_view item) {
  const std::size_t tab = item.rfind('\t');
  if (tab == std::string_view::npos) return 0;
  return static_cast<int>(ExpandTabs(item.substr(0, tab + 1), kListTabStop).size());
}

// A list whose lines are wider than it grows while the screen has room: with tab stops its
// last column grows (controls right of where that column starts move right, those across it
// widen), without them its right edge moves.
void WidenForLists(Dialog& d, int maxW) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& l = d.controls[i];
    if (!l.visible || l.kind != ControlKind::kListBox) continue;
    int longest = 0, lastColumn = l.cell.w - 2;  // without tab stops: the list's right edge
    for (const auto& item : l.items) {
      const int n =
          static_cast<int>(l.useTabStops ? ExpandTabs(item, kListTabStop).size() : item.size());
      if (n > longest && l.useTabStops) lastColumn = LastColumn(item);
      longest = std::max(longest, n);
    }
    const int inner = l.cell.w - 2 - (l.vscroll ? 1 : 0);
    const int delta = std::min(longest - inner, maxW - d.clientW);
    if (delta <= 0) continue;
    layout::InsertColumns(d, l.cell.x + 1 + lastColumn, delta);
  }
}

// The width a label (a static that does not wrap) or a check box needs to show whole; 0 for
// other controls.
int NeededWidth(const Control& c) {
  if (!c.visible || c.text.empty()) return 0;
  if (c.kind == ControlKind::kCheckBox) return 4 + static_cast<int>(c.text.size());  // "[x] "
  const bool label = c.kind == ControlKind::kStatic &&
                     (c.cell.h == 1 || !c.wordWrap || SplitLines(c.text).size() > 1);
  if (!label) return 0;
  int n = 0;
  for (const auto& line : SplitLines(c.text)) n = std::max(n, static_cast<int>(line.size()));
  return n;
}

// Grows c by up to n free columns on one side, a blank column kept beside other controls;
// returns the columns taken.
int GrowSide(layout::FreeCells& free, Control& c, int n, bool left) {
  int grown = 0;
  while (grown < n) {
    const int x = left ? c.cell.x - 1 : c.cell.x + c.cell.w;
    const int beyond = left ? x - 1 : x + 1;
    if (!free.Column(c, x) || free.ColumnTaken(c, beyond)) break;
    if (left) --c.cell.x;
    ++c.cell.w;
    ++grown;
  }
  return grown;
}

// The nearest control that draws to the right of c on its rows, inside c's frame.
Control* NextOnRow(Dialog& d, const Control& c) {
  Control* next = nullptr;
  for (auto& o : d.controls) {
    if (&o == &c || !layout::Drawn(o) || o.kind == ControlKind::kGroupBox) continue;
    const bool rows = o.cell.y < c.cell.y + c.cell.h && c.cell.y < o.cell.y + o.cell.h;
    if (rows && o.cell.x >= c.cell.x + c.cell.w && (!next || o.cell.x < next->cell.x)) next = &o;
  }
  return next;
}

// Makes room for control s on its right: the control after it moves right, then a wide
// edit box after it narrows; returns the columns freed.
int PushNext(Dialog& d, layout::FreeCells& free, const Control& s, int need) {
  Control* next = NextOnRow(d, s);
  if (!next || (!OneRowControl(*next) && next->kind != ControlKind::kStatic)) return 0;
  int moved = 0;
  while (moved < need) {
    const int x = next->cell.x + next->cell.w;
    if (!free.Column(*next, x) || free.ColumnTaken(*next, x + 1)) break;
    ++next->cell.x;
    ++moved;
  }
  if (moved < need && next->kind == ControlKind::kEdit && !next->multiline) {
    const int k = std::clamp(need - moved, 0, next->cell.w - kMinEditWidth);
    next->cell.x += k;
    next->cell.w -= k;
    moved += k;
  }
  return moved;
}

// The frame around s widens over free columns on its right when that makes room for the
// whole of s; returns the columns it grew.
int WidenFrame(Dialog& d, layout::FreeCells& free, const Control& s, int need) {
  const Control* f = layout::Container(d, s);
  if (!f) return 0;
  Control& frame = d.controls[static_cast<std::size_t>(f - d.controls.data())];
  for (int k = 0; k < need; ++k)
    if (!free.Column(frame, frame.cell.x + frame.cell.w + k)) return 0;
  frame.cell.w += need;
  return need;
}

// A label or check box shows whole where it can: it grows over free cells, then the control
// after it moves right or narrows, then its frame widens. What still does not fit is cut
// when drawn.
void FitLabel(Dialog& d, layout::FreeCells& free, Control& s) {
  int need = NeededWidth(s) - s.cell.w;
  if (need <= 0) return;
  const bool leftFirst = s.align == TextAlign::kRight;
  need -= GrowSide(free, s, need, leftFirst);
  need -= GrowSide(free, s, need, !leftFirst);
  // Moving the control after it keeps a blank column between them.
  const int gap = free.ColumnTaken(s, s.cell.x + s.cell.w) ? 1 : 0;
  if (need > 0 && PushNext(d, free, s, need + gap) > 0) need -= GrowSide(free, s, need, false);
  if (need > 0 && WidenFrame(d, free, s, need) > 0) GrowSide(free, s, need, false);
}

// A squeezed dialog can bring two button faces onto the same cells: the later moves right.
void SeparateButtons(Dialog& d) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    Control& c = d.controls[i];
    if (c.kind != ControlKind::kPushButton || !c.visible) continue;
    for (std::size_t j = 0; j < i; ++j) {
      const Control& o = d.controls[j];
      if (o.kind != ControlKind::kPushButton || !o.visible) continue;
      const CellRect a = o.FaceRect(), b = c.FaceRect();
      if (a.y == b.y && a.x < b.x + b.w && b.x < a.x + a.w && o.duX < c.duX)
        c.faceShift += a.x + a.w - b.x;
    }
  }
}

// Moves button b's face left by k cells, and the faces before it on its row as far as they
// are in the way; false (nothing moved) when that runs onto anything else.
bool ShiftFaceLeft(Dialog& d, layout::FreeCells& free, Control& b, int k, int depth) {
  if (depth > 4) return false;
  b.faceShift -= k;
  const CellRect f = b.FaceRect();
  for (auto& o : d.controls) {
    if (&o == &b || o.kind != ControlKind::kPushButton || !o.visible) continue;
    const CellRect g = o.FaceRect();
    if (g.y != f.y || g.x >= f.x + f.w || f.x >= g.x + g.w) continue;
    if (g.x > f.x || !ShiftFaceLeft(d, free, o, g.x + g.w - f.x, depth + 1)) {
      b.faceShift += k;
      return false;
    }
  }
  for (int x = f.x; x < f.x + f.w; ++x) {
    if (!free.For(b, x, f.y)) {
      b.faceShift += k;
      return false;
    }
  }
  return true;
}

bool FaceClear(layout::FreeCells& free, const Control& b) {
  const CellRect f = b.FaceRect();
  for (int x = f.x; x < f.x + f.w; ++x)
    if (!free.For(b, x, f.y)) return false;
  return true;
}

// A button face that stands out of its cells onto another control moves aside, the least
// distance that clears it: right, or left with the faces before it.
void KeepFacesClear(Dialog& d, layout::FreeCells& free) {
  for (auto& b : d.controls) {
    if (b.kind != ControlKind::kPushButton || !b.visible || FaceClear(free, b)) continue;
    for (int k = 1; k <= 4; ++k) {
      b.faceShift += k;
      if (FaceClear(free, b)) break;
      b.faceShift -= k;
      if (ShiftFaceLeft(d, free, b, k, 0)) break;
    }
  }
}

// The one-row text right above a list with tab stops heads its columns.
void FindHeads(Dialog& d, layout::FreeCells& free) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& l = d.controls[i];
    if (!l.visible || l.kind != ControlKind::kListBox || !l.useTabStops) continue;
    Control* head = nullptr;
    for (auto& s : d.controls) {
      const int below = l.cell.y - (s.cell.y + s.cell.h);
      const bool across = s.cell.x < l.cell.x + l.cell.w && l.cell.x < s.cell.x + s.cell.w;
      if (s.visible && s.kind == ControlKind::kStatic && s.cell.h == 1 && across && below >= 0 &&
          below <= 1 && (!head || s.cell.y > head->cell.y))
        head = &s;
    }
    if (!head) continue;
    head->headOf = static_cast<int>(i);
    // The head starts over the lines' first column where the cells before it are free.
    while (head->cell.x > l.cell.x + 1 && free.Column(*head, head->cell.x - 1)) {
      --head->cell.x;
      ++head->cell.w;
    }
  }
}

// What the layout reads of a control (an edit box's text it does not) and what it writes.
bool SameForLayout(const Control& a, const Control& b) {
  return a.id == b.id && a.kind == b.kind && a.className == b.className && a.duX == b.duX &&
         a.duY == b.duY && a.duW == b.duW && a.duH == b.duH && a.visible == b.visible &&
         a.wordWrap == b.wordWrap && a.align == b.align && a.multiline == b.multiline &&
         a.useTabStops == b.useTabStops && a.vscroll == b.vscroll &&
         (a.kind == ControlKind::kEdit || a.text == b.text) && a.items == b.items &&
         a.cell == b.cell && a.faceShift == b.faceShift && a.headOf == b.headOf;
}

bool SameForLayout(const Dialog& a, const Dialog& b) {
  if (a.messageBox != b.messageBox || a.duW != b.duW || a.duH != b.duH || a.clientW != b.clientW ||
      a.clientH != b.clientH || !(a.frame == b.frame) || a.controls.size() != b.controls.size())
    return false;
  for (std::size_t i = 0; i < a.controls.size(); ++i)
    if (!SameForLayout(a.controls[i], b.controls[i])) return false;
  return true;
}

}  // namespace

bool KeptLayout::Fit(Dialog& d, int screenW, int screenH) {
  if (laid_ && w_ == screenW && h_ == screenH && SameForLayout(*laid_, d)) return false;
  LayoutDialog(d, screenW, screenH, false);
  laid_ = d;
  w_ = screenW;
  h_ = screenH;
  return true;
}

CellRect NaturalFrame(const Dialog& d) {
  if (d.messageBox) return {0, 0, d.clientW + 2, d.clientH + 2};
  // No real dialog comes near these; a damaged template is drawn squeezed, not endless.
  int w = std::clamp((std::max(1, d.duW) + 3) / 4, 1, kMaxNaturalWidth);
  int h = std::clamp((std::max(1, d.duH) + 7) / 8, 1, kMaxNaturalHeight);
  return {0, 0, w + 2, h + 2};
}

void LayoutDialog(Dialog& d, int screenW, int screenH, bool natural) {
  if (!d.messageBox) {
    const CellRect nat = NaturalFrame(d);
    const int maxW = natural ? nat.w - 2 : std::max(1, screenW - 2);
    const int maxH = natural ? kMaxNaturalHeight : std::max(1, screenH - 3);
    d.clientW = std::min(nat.w - 2, maxW);
    d.clientH = nat.h - 2;
    for (auto& c : d.controls) {
      c.cell = ScaledCells(c, d, d.clientW, d.clientH);
      c.faceShift = 0;
      c.headOf = -1;
    }
    KeepDrawnRow(d);
    if (d.controls.size() <= kMaxFittedControls) {
      layout::FreeCells free(d);
      KeepInsideFrames(d);
      WidenForLists(d, maxW);
      for (auto& c : d.controls) FitLabel(d, free, c);
      layout::FitWrappedTexts(d, free, kMaxNaturalHeight);
      layout::FitRows(d, maxH);
      SeparateButtons(d);
      KeepFacesClear(d, free);
      FindHeads(d, free);
    } else {
      layout::ScaleRows(d, std::min(d.clientH, maxH));
    }
    for (auto& c : d.controls)
      if (c.kind == ControlKind::kListBox) SetListSelection(c, c.selection);
  }
  d.frame = {0, 0, d.clientW + 2, d.clientH + 2};
  if (!natural) {
    d.frame.x = std::max(0, (screenW - d.frame.w) / 2);
    d.frame.y = std::max(0, (screenH - 1 - d.frame.h) / 2);
  }
}

}  // namespace host
