/*
 * Finds free cells around a control and adds or removes rows and columns of a laid-out dialog, so
 * that texts get room and the whole fits the height allowed. LayoutDialog has FitWrappedTexts
 * enlarge wrapping texts first, inserting rows where free cells run out, and then has FitRows take
 * rows out again. Both edit the controls' cells in place, and FreeCells looks at that same dialog,
 * so its answers follow each move. Which frame encloses a control is judged in dialog units, which
 * stay fixed while the cells change.
 */
#include <algorithm>

#include "host/dialog/dialog_layout_steps.h"

namespace host::layout {
namespace {

bool DuHolds(const Control& outer, const Control& inner) {
  return outer.duX <= inner.duX && outer.duY <= inner.duY &&
         inner.duX + inner.duW <= outer.duX + outer.duW &&
         inner.duY + inner.duH <= outer.duY + outer.duH;
}

// Of two group boxes with equal rectangles neither holds the other, so nesting cannot run in a
// circle.
bool Holds(const Control& frame, const Control& c) {
  return &frame != &c && frame.visible && frame.kind == ControlKind::kGroupBox &&
         DuHolds(frame, c) && !DuHolds(c, frame);
}

// The cells a control draws on: a button only its face.
CellRect DrawnRect(const Control& c) {
  return c.kind == ControlKind::kPushButton ? c.FaceRect() : c.cell;
}

// The rows of text a static shows at its width.
int TextRows(const Control& c) {
  int rows = 0;
  for (const auto& line : SplitLines(c.text))
    rows += static_cast<int>(WrapLine(line, std::max(1, c.cell.w)).size());
  return rows;
}

// A static one row high is left out: FitLabel treats it as a label and gives it width instead of
// rows.
bool Wraps(const Control& c) {
  return c.visible && c.kind == ControlKind::kStatic && c.wordWrap && !c.text.empty() &&
         c.cell.h >= 2;
}

// A wrapping text grows sideways over free columns, a blank column kept beside others.
void Widen(FreeCells& free, Control& c) {
  // The text is wrapped anew after each added column, so growth stops at the first width that
  // fits.
  while (TextRows(c) > c.cell.h && free.Column(c, c.cell.x + c.cell.w) &&
         !free.ColumnTaken(c, c.cell.x + c.cell.w + 1))
    ++c.cell.w;
  while (TextRows(c) > c.cell.h && free.Column(c, c.cell.x - 1) &&
         !free.ColumnTaken(c, c.cell.x - 2)) {
    --c.cell.x;
    ++c.cell.w;
  }
}

// The rows that may go first: the last of the longest run of rows used no more than `most`.
int PickRow(const Dialog& d, RowUse most) {
  // On a tie the lower run wins. With blank runs of three rows and one, the first two removals
  // come from the longer run, the third from the lower of the two.
  int best = -1, bestLen = 0, run = 0;
  for (int y = 0; y < d.clientH; ++y) {
    run = UseOfRow(d, y) <= most ? run + 1 : 0;
    if (run > 0 && run >= bestLen) {
      bestLen = run;
      best = y;
    }
  }
  return best;
}

// A row of the tallest list (or multi-line edit box) with more than three rows inside its
// border, on which nothing else draws.
int ListRowToDrop(const Dialog& d) {
  const Control* tallest = nullptr;
  for (const auto& c : d.controls) {
    const bool tall =
        c.kind == ControlKind::kListBox || (c.kind == ControlKind::kEdit && c.multiline);
    if (c.visible && tall && c.cell.h > 5 && (!tallest || c.cell.h > tallest->cell.h)) tallest = &c;
  }
  if (!tallest) return -1;
  // The scan covers only the rows between the border lines, so both borders survive.
  for (int y = tallest->cell.y + tallest->cell.h - 2; y > tallest->cell.y; --y) {
    bool alone = true;
    for (const auto& o : d.controls)
      if (&o != tallest && UseOf(o, y) == RowUse::kUsed) alone = false;
    if (alone) return y;
  }
  return -1;
}

}  // namespace

bool FreeCells::Column(const Control& c, int x) {
  for (int y = c.cell.y; y < c.cell.y + c.cell.h; ++y)
    if (!For(c, x, y)) return false;
  return true;
}

// Columns beyond the frame's interior, or beyond the client area, count as not taken although
// Column fails there, so a text may grow right up to the border.
bool FreeCells::ColumnTaken(const Control& c, int x) {
  const Control* frame = Container(d_, c);
  const int lo = frame ? frame->cell.x + 1 : 0;
  const int hi = frame ? frame->cell.x + frame->cell.w - 1 : d_.clientW;
  return x >= lo && x < hi && !Column(c, x);
}

bool FreeCells::Row(const Control& c, int y) {
  for (int x = c.cell.x; x < c.cell.x + c.cell.w; ++x)
    if (!For(c, x, y)) return false;
  return true;
}

bool Drawn(const Control& c) {
  return c.visible && c.kind != ControlKind::kPanel && c.kind != ControlKind::kPicture &&
         c.kind != ControlKind::kOther && !(c.kind == ControlKind::kStatic && c.text.empty());
}

RowUse UseOf(const Control& c, int y) {
  if (!Drawn(c) || y < c.cell.y || y >= c.cell.y + c.cell.h) return RowUse::kEmpty;
  switch (c.kind) {
    case ControlKind::kGroupBox:
      return (y == c.cell.y || y == c.cell.y + c.cell.h - 1) ? RowUse::kUsed : RowUse::kSides;
    case ControlKind::kVLine:
      return RowUse::kSides;
    case ControlKind::kPushButton:
      return y == c.FaceRect().y ? RowUse::kUsed : RowUse::kEmpty;
    default:
      return RowUse::kUsed;
  }
}

RowUse UseOfRow(const Dialog& d, int y) {
  RowUse use = RowUse::kEmpty;
  for (const auto& c : d.controls) use = std::max(use, UseOf(c, y));
  return use;
}

const Control* Container(const Dialog& d, const Control& c) {
  const Control* best = nullptr;
  // A later frame replaces the best only when it lies within it, which leaves the innermost of
  // nested frames.
  for (const auto& f : d.controls)
    if (Holds(f, c) && (!best || DuHolds(*best, f))) best = &f;
  return best;
}

bool FreeCells::For(const Control& self, int x, int y) {
  // Each lookup inside the client area spends one of left_; once that is used up no cell counts as
  // free, so growth stops.
  if (x < 0 || y < 0 || x >= d_.clientW || y >= d_.clientH || --left_ < 0) return false;
  if (const Control* f = Container(d_, self)) {
    const CellRect& r = f->cell;
    if (x <= r.x || y <= r.y || x >= r.x + r.w - 1 || y >= r.y + r.h - 1) return false;
  }
  for (const auto& o : d_.controls) {
    // Enclosing frames are skipped because they cover the control itself; a frame elsewhere blocks
    // with its whole rectangle, inside included.
    if (&o == &self || !Drawn(o) || Holds(o, self)) continue;
    if (DrawnRect(o).Contains(x, y)) return false;
  }
  return true;
}

void RemoveRow(Dialog& d, int y) {
  for (auto& c : d.controls) {
    // With y = 6, a list on rows 2 to 7 shrinks to five rows and a control on row 9 moves to 8.
    if (c.cell.y > y)
      --c.cell.y;
    else if (c.cell.y + c.cell.h > y && c.cell.h > 1)
      --c.cell.h;
  }
  d.clientH = std::max(1, d.clientH - 1);
  // A one-row control on a removed last row would otherwise lie below the client area.
  for (auto& c : d.controls) c.cell.y = std::min(c.cell.y, d.clientH - 1);
}

void InsertRows(Dialog& d, int y, int n) {
  for (auto& c : d.controls) {
    if (c.cell.y >= y)
      c.cell.y += n;
    else if (c.cell.y + c.cell.h > y)
      c.cell.h += n;
  }
  d.clientH += n;
}

void InsertColumns(Dialog& d, int x, int n) {
  for (auto& c : d.controls) {
    if (c.cell.x >= x)
      c.cell.x += n;
    else if (c.cell.x + c.cell.w > x)
      c.cell.w += n;
  }
  d.clientW += n;
}

void FitWrappedTexts(Dialog& d, FreeCells& free, int maxH) {
  for (auto& c : d.controls) {
    if (!Wraps(c) || TextRows(c) <= c.cell.h) continue;
    Widen(free, c);
    const int need = TextRows(c);
    while (need > c.cell.h && free.Row(c, c.cell.y + c.cell.h)) ++c.cell.h;
    while (need > c.cell.h && free.Row(c, c.cell.y - 1)) {
      --c.cell.y;
      ++c.cell.h;
    }
    const int more = std::min(need - c.cell.h, maxH - d.clientH);
    if (more <= 0) continue;
    // The text ends just above the insertion row, so InsertRows does not stretch it and its height
    // is added separately; a frame reaching past that row does stretch.
    InsertRows(d, c.cell.y + c.cell.h, more);
    c.cell.h += more;
  }
}

// The last resort for a screen too small for the dialog: rows scaled down evenly.
void ScaleRows(Dialog& d, int maxH) {
  const int h = std::max(1, d.clientH);
  for (auto& c : d.controls) {
    // The top rounds down and the bottom up: going from 20 rows to 10, a control on rows 3 to 6
    // gets rows 1 to 3.
    int y0 = c.cell.y * maxH / h;
    int y1 = ((c.cell.y + c.cell.h) * maxH + h - 1) / h;
    y0 = std::clamp(y0, 0, maxH - 1);
    c.cell.y = y0;
    c.cell.h = std::clamp(y1 - y0, 1, maxH - y0);
  }
  d.clientH = maxH;
}

void FitRows(Dialog& d, int maxH) {
  // Needs maxH of at least 1, as LayoutDialog ensures, because RemoveRow does not take clientH
  // below 1.
  while (d.clientH > maxH) {
    int y = PickRow(d, RowUse::kEmpty);
    if (y < 0) y = PickRow(d, RowUse::kSides);
    if (y < 0) y = ListRowToDrop(d);
    if (y < 0) break;
    RemoveRow(d, y);
  }
  if (d.clientH > maxH) ScaleRows(d, maxH);
}

}  // namespace host::layout
