// The layout of a dialog in character cells: dialog units to cells (4 across and 8 down per
// cell at full size), squeezed to fit a smaller screen and centred, then made legible (no
// text over another control). Pure.
#pragma once

#include "host/dialog_model.h"

namespace host {

// Computes d.frame, d.clientW/H and every control's cell rectangle. natural: full size
// (4 x 8 dialog units per cell) with the window at the grid's top left, as transcripts
// show it; otherwise squeezed to fit a screen of w x h with its last row kept for the
// status line, and centred.
void LayoutDialog(Dialog& d, int screenW, int screenH, bool natural);
// The window size at full size, border included.
CellRect NaturalFrame(const Dialog& d);

inline constexpr int kMaxNaturalWidth = 400;  // cells; 1600 dialog units
inline constexpr int kMaxNaturalHeight = 200;

}  // namespace host
