// Dialogs drawn in character cells: a laid-out dialog (dialog_layout.h) into an off-screen
// grid. Pure, so tests compare a grid with a picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/dialog_model.h"

namespace host {

enum class Attr : std::uint8_t {
  kScreen,         // behind every window
  kDialog,         // a window's client area
  kFrame,          // window border
  kCaption,        // caption in the border
  kBox,            // group boxes and lines
  kText,           // static texts
  kInput,          // edit fields, list boxes
  kInputFocus,     // the focused edit field
  kSelected,       // selected list line
  kSelectedFocus,  // selected line of the focused list
  kButton,
  kButtonDefault,
  kButtonFocus,
  kCheck,
  kCheckFocus,
  kScrollBar,
  kStatus,
  kInactive,  // a window behind the active one
};
inline constexpr int kAttrCount = static_cast<int>(Attr::kInactive) + 1;

// The colours every front gives an attribute: ANSI colour numbers (0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white) and whether the foreground is the bright one.
struct AttrColors {
  std::uint8_t fg;
  std::uint8_t bg;
  bool bright;
};
AttrColors ColorsOf(Attr a);

struct Cell {
  char32_t ch = U' ';
  Attr attr = Attr::kScreen;
};

class Grid {
 public:
  Grid(int w, int h) : w_(w), h_(h), cells_(static_cast<std::size_t>(w * h)) {}
  int width() const { return w_; }
  int height() const { return h_; }
  const Cell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * w_ + x)]; }
  void Put(int x, int y, char32_t ch, Attr attr);
  // Writes code page 1252 text from x, at most maxWidth cells; returns cells written.
  int Text(int x, int y, std::string_view cp1252, Attr attr, int maxWidth);
  void Fill(int x, int y, int w, int h, char32_t ch, Attr attr);
  // The grid as UTF-8 lines, trailing blanks removed, each line ended by '\n'.
  std::string ToText() const;

 private:
  int w_, h_;
  std::vector<Cell> cells_;
};

// Draws the window into the grid. active: the focused control is marked.
void RenderDialog(const Dialog& d, Grid& g, bool active);
// The check beside every rendered picture: cells that two controls' texts both draw on, or
// where one control's text lies on another's frame line, one line each; empty when there are
// none. The dialog must be laid out.
std::vector<std::string> FindOverlaps(const Dialog& d);
// Where the terminal's cursor belongs (the caret of the focused edit box), if anywhere.
std::optional<std::pair<int, int>> CaretPosition(const Dialog& d);

// A short description of the live values: the focus and the list selections.
std::string DescribeState(const Dialog& d);

}  // namespace host
