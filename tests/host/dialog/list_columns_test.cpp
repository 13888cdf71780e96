// The columns of a list box with tab stops and the head over them, alone: lines that fit
// keep the tab stops, a narrow list fits its columns to their content, a cell wider than
// its column is cut (with "…", 0x85 in code page 1252), and a head is placed only when its titles
// match the columns.
#include "host/dialog/list_columns.h"

#include <gtest/gtest.h>

namespace {

// A result line as the module adds it: name, date, size, then free and the short
// description in one cell, four blanks apart.
const std::string kModuleLine =
    "atomtm22.zip\t08/16/92\t        103Kb    \ty    Set the PC clock from a time server";
const std::string kModuleHead =
    "name                  file date          file size       free   short description";

TEST(ListColumns, LinesSplitAtTabsThenAtBlankRunsForMissingColumns) {
  struct Case {
    std::string line;
    std::size_t maxCells;
    std::vector<std::pair<std::string, int>> cells;  // text, start at the tab stops
  };
  const Case cases[] = {
      {kModuleLine,
       4,
       {{"atomtm22.zip", 0},
        {"08/16/92", 16},
        {"103Kb", 40},
        {"y    Set the PC clock from a time server", 56}}},
      {kModuleLine,
       5,
       {{"atomtm22.zip", 0},
        {"08/16/92", 16},
        {"103Kb", 40},
        {"y", 56},
        {"Set the PC clock from a time server", 61}}},
      // Only the first run splits when one cell is missing; the rest stays whole.
      {"a  b  c", 2, {{"a", 0}, {"b  c", 3}}},
      {"a\t\tb", 1, {{"a", 0}, {"", 8}, {"b", 16}}},
      {"", 3, {{"", 0}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> got;
    for (const auto& cell : host::SplitListLine(c.line, c.maxCells))
      got.emplace_back(std::string(cell.text), cell.start);
    EXPECT_EQ(got, c.cells) << c.line << " / " << c.maxCells;
  }
  const std::vector<std::string_view> titles = host::HeadTitles(kModuleHead);
  EXPECT_EQ(titles, (std::vector<std::string_view>{"name", "file date", "file size", "free",
                                                   "short description"}));
  EXPECT_EQ(host::HeadTitles("  one title only "), std::vector<std::string_view>{"one title only"});
}

TEST(ListColumns, NarrowListsFitTheirColumnsAndHeadsStandOverThem) {
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::string head;
    int width;
    std::vector<std::string> lines;  // as shown, before sideways scrolling
    std::string headShown;
  };
  const Case cases[] = {
      {"fits already: the tab stops, the head at their columns",
       {"a.zip\t1Kb\tshort", "bb.zip\t22Kb\tlonger one"},
       "name  size  what",
       40,
       {"a.zip   1Kb     short", "bb.zip  22Kb    longer one"},
       "name    size    what"},
      {"too narrow: each column its widest cell or title and a gap of two",
       {"a.zip\t1Kb\tshort", "bb.zip\t22Kb\tlonger one"},
       "name  size  what",
       20,
       {"a.zip   1Kb   short", "bb.zip  22Kb  longer one"},
       "name    size  what"},
      {"the module's line: free and the description split for the head's five titles",
       {kModuleLine},
       kModuleHead,
       60,
       {"atomtm22.zip  08/16/92   103Kb      y     Set the PC clock from a time server"},
       "name          file date  file size  free  short description"},
      {"a cell wider than its column: no column starts later than at the tab stops",
       {"aaaaaaaaaaaa\tb\tc", "x\tbbbbbbbbbbbbbbb\tc"},
       "",
       20,
       {"aaaaaaaaaaaa  b         c", "x             bbbbbbbb\x85 c"},
       ""},
      {"fewer titles than columns: the head as it is",
       {"a.zip\t1Kb\tshort description"},
       "name    what",
       12,
       {"a.zip  1Kb  short description"},
       "name    what"},
      {"more titles than the lines have cells: the head as it is, tabs only",
       {"a.zip\t1Kb"},
       "name  size  date",
       6,
       {"a.zip  1Kb"},
       "name  size  date"},
      {"no lines: nothing to fit", {}, "name  size", 4, {}, "name  size"},
  };
  for (const auto& c : cases) {
    const host::ListColumns cols = host::FitListColumns(c.items, c.head, c.width);
    std::vector<std::string> lines;
    for (const auto& item : c.items) lines.push_back(host::ListLineShown(cols, item));
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(host::ListHeadShown(cols, c.head), c.headShown) << c.what;
  }
}

TEST(ListColumns, ColumnsFollowTheLinesAddedAfterTheLayout) {
  host::Dialog d;
  host::Control head, list;
  head.kind = host::ControlKind::kStatic;
  head.text = "name  size";
  head.headOf = 1;
  list.kind = host::ControlKind::kListBox;
  list.useTabStops = true;
  list.cell = {0, 1, 14, 4};  // 12 cells inside the border, no scroll bar
  d.controls = {head, list};
  host::AddListItem(d.controls[1], "a.zip\t1Kb");
  EXPECT_EQ(host::ColumnsOfList(d, 1).starts, (std::vector<int>{0, 8}));  // fits: tab stops
  host::AddListItem(d.controls[1], "longer.zip\t1234Kb");
  const host::ListColumns cols = host::ColumnsOfList(d, 1);
  EXPECT_TRUE(cols.fitted);
  EXPECT_TRUE(cols.headPlaced);
  EXPECT_EQ(cols.starts, (std::vector<int>{0, 12}));
  EXPECT_EQ(host::ListLineShown(cols, d.controls[1].items[0]), "a.zip       1Kb");
}

}  // namespace
