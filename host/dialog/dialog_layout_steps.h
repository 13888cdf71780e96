// The steps of the dialog layout (dialog_layout.h), apart so that each stays small. They
// work on the cells of a dialog whose controls have been placed at full size.
#pragma once

#include "host/dialog/dialog_model.h"

namespace host::layout {

// What a control draws on one row of its cells.
enum class RowUse { kEmpty, kSides, kUsed };

// Controls that draw something (frames, texts, the controls the user works with).
bool Drawn(const Control& c);
RowUse UseOf(const Control& c, int y);
RowUse UseOfRow(const Dialog& d, int y);
// The innermost group box whose template rectangle holds c's; nullptr when none does.
const Control* Container(const Dialog& d, const Control& c);
// Which cells are free for a control to grow into, over one layout of a dialog. A layout may
// ask a bounded number of times: enough for any real dialog many times over, and a bound on
// the time a damaged template with hundreds of overlapping texts can take. Past that no cell
// is free, so nothing grows further. Each layout makes its own.
class FreeCells {
 public:
  explicit FreeCells(const Dialog& d) : d_(d) {}

  // Cell (x, y) for control `self`: inside its frame, on no other control that draws.
  bool For(const Control& self, int x, int y);
  // Column x is free for c on all of c's rows; taken: another control's, inside c's frame
  // (a text growing next to it keeps a blank column).
  bool Column(const Control& c, int x);
  bool ColumnTaken(const Control& c, int x);
  // Row y is free for c across all of c's columns.
  bool Row(const Control& c, int y);

 private:
  static constexpr long kChecks = 200000;
  const Dialog& d_;
  long left_ = kChecks;
};

// Rows: every control below row y moves up one, those across it lose a row (and the
// reverse for InsertRows, n rows at y).
void RemoveRow(Dialog& d, int y);
void InsertRows(Dialog& d, int y, int n);
// Columns: n at x, every control right of it moving right, those across it widening.
void InsertColumns(Dialog& d, int x, int n);

// Texts that wrap take the rows they need (multi-row statics).
void FitWrappedTexts(Dialog& d, FreeCells& free, int maxH);
// The dialog's height comes down to maxH.
void FitRows(Dialog& d, int maxH);
// Rows scaled evenly to maxH: the last resort for a screen too small for the dialog.
void ScaleRows(Dialog& d, int maxH);

}  // namespace host::layout
