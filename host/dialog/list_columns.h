// The columns of a list box with tab stops, and the head above it. Pure.
//
// A list wide enough for its lines draws them at the list's standard tab stops. One too
// narrow fits its columns to their content: each as wide as its widest cell plus a gap of
// two, the last taking the rest, none starting later than at the tab stops. A head (the
// one-row text above the list, see FindHeads) whose titles, separated by runs of two or
// more blanks, are as many as the columns is drawn title by title over them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/dialog/dialog_model.h"

namespace host {

// One cell of a list line: its text, blanks at both ends removed, and where it starts with
// the line's tabs expanded at the standard stops.
struct ListCell {
  std::string_view text;
  int start = 0;
};

// The cells of a line: split at tabs, then (while there are fewer than maxCells) at the
// first runs of two or more blanks inside a cell, from the left; the last piece of a cell
// keeps the rest of it.
std::vector<ListCell> SplitListLine(std::string_view line, std::size_t maxCells);
// The titles of a head: its text split at runs of two or more blanks.
std::vector<std::string_view> HeadTitles(std::string_view head);

struct ListColumns {
  std::vector<int> starts;  // where each column starts in a line; empty without columns
  std::size_t cells = 0;    // the maxCells the lines are split with
  bool fitted = false;      // the lines are drawn at starts, not at the tab stops
  bool headPlaced = false;  // the head's titles stand over the columns
};

// The columns of `items` in a list showing `width` cells of each line, under `head` (empty:
// none).
ListColumns FitListColumns(const std::vector<std::string>& items, std::string_view head, int width);
// A line as the list shows it before sideways scrolling (code page 1252, trailing blanks
// removed): at the tab stops, or cell by cell at fitted columns, a cell cut with "…" where
// it is wider than its column.
std::string ListLineShown(const ListColumns& cols, std::string_view item);
// The head as a line over the list's lines: its titles at their columns' starts, each cut
// with "…" to its column; the text as it is when the titles are not placed.
std::string ListHeadShown(const ListColumns& cols, std::string_view head);

// The cells of list c that show a line's text (inside its border, left of its scroll bar).
int ListTextWidth(const Control& c);
// The columns of the list d.controls[list], with the head the layout found for it.
ListColumns ColumnsOfList(const Dialog& d, int list);
// The head the layout found for the list d.controls[list]; nullptr when it has none.
const Control* HeadOfList(const Dialog& d, int list);

}  // namespace host
