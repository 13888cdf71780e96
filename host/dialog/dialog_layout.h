// The layout of a dialog in character cells, between the template and the grid. Pure.
//
// Dialog units map to cells 4 across and 8 down at full size. The layout then fits the
// screen and makes the texts legible:
// - across, a dialog wider than the screen is squeezed; a narrower one is widened where
//   that lets a list's lines show whole (the list and its last column grow);
// - down, a dialog taller than the screen loses its blank rows first, then the gaps
//   between controls inside frames, then rows of its tallest list; no two controls' rows
//   come to overlap and no text lands on a frame;
// - controls inside a frame keep clear of its border; a label grows over free cells, moves
//   the control after it right or shrinks a wide edit box beside it before it is cut; a
//   text that wraps gets the rows it needs.
#pragma once

#include <optional>

#include "host/dialog/dialog_model.h"

namespace host {

// Computes d.frame, d.clientW/H and every control's cell rectangle. natural: full size
// with the window at the grid's top left, as transcripts show it (no limit but
// kMaxNaturalWidth/Height, never widened); otherwise fitted to a screen of w x h with its
// last row kept for the status line, and centred.
void LayoutDialog(Dialog& d, int screenW, int screenH, bool natural);
// The window size at full size, border included.
CellRect NaturalFrame(const Dialog& d);

// A dialog's layout kept from frame to frame. A layout brings every list's selection back
// into view, so laying a dialog out on every frame would undo the user's scrolling: Fit lays
// it out (fitted to the screen) only when the screen's size, what the layout reads of the
// dialog, or what the layout wrote into it has changed since its last layout.
class KeptLayout {
 public:
  // True when it laid d out.
  bool Fit(Dialog& d, int screenW, int screenH);

 private:
  std::optional<Dialog> laid_;  // the dialog as its last layout left it
  int w_ = 0, h_ = 0;
};

inline constexpr int kMaxNaturalWidth = 400;  // cells; 1600 dialog units
inline constexpr int kMaxNaturalHeight = 200;

}  // namespace host
