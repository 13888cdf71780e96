// The layout step alone, on small templates built in code: rows that go when the screen is
// short, labels that make room for themselves, frames that keep their contents clear, texts
// that wrap, lists that widen.
#include "host/dialog/dialog_layout.h"

#include <gtest/gtest.h>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_render.h"

namespace {

using host::ControlKind;
using host::Dialog;

struct Item {
  std::int32_t id;
  std::u16string cls;
  std::u16string text;
  std::uint32_t style;
  int x, y, cx, cy;  // dialog units: 4 across and 8 down per cell
};

Dialog Make(int cx, int cy, const std::vector<Item>& items) {
  host::DialogTemplate t;
  t.cx = static_cast<std::int16_t>(cx);
  t.cy = static_cast<std::int16_t>(cy);
  for (const auto& it : items) {
    host::DialogItem i;
    i.id = it.id;
    i.windowClass.name = it.cls;
    i.title.name = it.text;
    i.style = 0x50000000 | it.style;
    i.x = static_cast<std::int16_t>(it.x);
    i.y = static_cast<std::int16_t>(it.y);
    i.cx = static_cast<std::int16_t>(it.cx);
    i.cy = static_cast<std::int16_t>(it.cy);
    t.items.push_back(i);
  }
  return host::DialogFromTemplate(t, 100);
}

std::string Picture(Dialog& d, int w, int h) {
  host::LayoutDialog(d, w, h, w == 0);
  host::Grid g(std::max(w, d.frame.w), std::max(h, d.frame.h));
  host::RenderDialog(d, g, false);
  EXPECT_EQ(host::FindOverlaps(d), std::vector<std::string>{});
  return g.ToText();
}

// No two drawn controls share a row of cells and a column (frames hold what is inside them).
void ExpectNoOverlap(const Dialog& d) {
  EXPECT_EQ(host::FindOverlaps(d), std::vector<std::string>{});
  for (const auto& c : d.controls) {
    EXPECT_GE(c.cell.y, 0) << c.id;
    EXPECT_LE(c.cell.y + c.cell.h, d.clientH) << c.id;
  }
}

// A frame holding a label and a list of 10 rows, a blank row above and below it, and a
// button row: 18 rows at full size.
Dialog Tall() {
  return Make(120, 144,
              {{-1, u"BorShade", u"Box", 0x8001, 0, 8, 120, 104},   // rows 1..13
               {-1, u"STATIC", u"head", 0, 8, 24, 40, 8},           // row 3
               {210, u"LISTBOX", u"", 0x00A11001, 8, 32, 104, 72},  // rows 4..12
               {1, u"BorBtn", u"", 0x10001, 40, 120, 40, 16}});     // face on row 15
}

TEST(DialogLayout, ShortScreensLoseBlankRowsThenGapsThenListRows) {
  struct Row {
    int screenH;  // client rows: screenH - 3
    int headY;    // where the label ends up
    int listH;    // the list's rows
    int buttonY;  // the button's face row
  };
  // Full size: 18 rows; the label on row 3 (a gap on row 2 inside the frame), the list on
  // rows 4..12, the button on row 15 (blank rows 0, 14, 16 and 17).
  const Row rows[] = {
      {21, 3, 9, 15},  // 18 rows fit
      {19, 3, 9, 15},  // 16: two blank rows go, of the longest run (16 and 17) first
      {16, 1, 9, 12},  // 13: every blank row, row 0 too; then the frame's gap (row 2)
      {15, 1, 8, 11},  // 12: a row of the list
      {12, 1, 5, 8},   // 9: the list keeps three lines inside its border
  };
  for (const auto& row : rows) {
    Dialog d = Tall();
    host::LayoutDialog(d, 60, row.screenH, false);
    EXPECT_LE(d.clientH, row.screenH - 3) << row.screenH;
    EXPECT_EQ(d.controls[1].cell.y, row.headY) << row.screenH;
    EXPECT_EQ(d.Find(210)->cell.h, row.listH) << row.screenH;
    EXPECT_EQ(d.Find(1)->FaceRect().y, row.buttonY) << row.screenH;
    ExpectNoOverlap(d);
  }
}

TEST(DialogLayout, ControlsStayClearOfTheirFrame) {
  // A list with the same edges as its frame: drawn inside it, not on its border.
  Dialog d = Make(80, 64,
                  {{-1, u"BorShade", u"Text", 0x8001, 0, 0, 80, 64},
                   {322, u"EDIT", u"", 0x00A00004, 0, 8, 80, 56}});
  d.Find(322)->text = "one two three";
  EXPECT_EQ(Picture(d, 0, 0),
            "╔════════════════════╗\n"
            "║┌ Text ────────────┐║\n"
            "║│┌────────────────┐│║\n"
            "║││one two three  ▲││║\n"
            "║││               ░││║\n"
            "║││               ░││║\n"
            "║││               ▼││║\n"
            "║│└────────────────┘│║\n"
            "║└──────────────────┘║\n"
            "╚════════════════════╝\n");
}

TEST(DialogLayout, LabelsMakeRoomBeforeTheyAreCut) {
  // A right-aligned label of 12 characters in 10 cells, in a frame, then an edit box.
  struct Row {
    const char* name;
    int editX, editW;  // dialog units
    const char* line;  // the label's row inside the frame
  };
  const Row rows[] = {
      // Room right of the edit box: it moves right, a blank column kept before it.
      {"moves", 44, 40, "║│Description: abc_______     │║"},
      // Room for one column: it moves one, and the wide edit box narrows.
      {"narrows", 44, 68, "║│Description: abc____________│║"},
      // A narrow one can do neither: the label is cut, and the cut shows.
      {"cut", 44, 32, "║│Descripti…abc_____│║"},
  };
  for (const auto& row : rows) {
    std::vector<Item> items = {{-1, u"BorShade", u"", 0x8001, 0, 0, 120, 24},
                               {-1, u"STATIC", u"Description:", 2, 4, 8, 40, 8},
                               {321, u"EDIT", u"", 0x00810000, row.editX, 8, row.editW, 8}};
    if (std::string(row.name) == "cut") {
      items[0].cx = 80;  // the frame ends right after the edit box
    }
    Dialog d = Make(std::string(row.name) == "cut" ? 80 : 120, 24, items);
    d.Find(321)->text = "abc";
    const std::string pic = Picture(d, 0, 0);
    EXPECT_NE(pic.find(row.line), std::string::npos) << row.name << "\n" << pic;
  }
}

TEST(DialogLayout, WrappedTextsGetTheRowsTheyNeed) {
  // Three lines' worth in two rows of 15 cells, a line right of them: the text takes the
  // free row above it, or, when there is none, the rows below move down.
  for (bool roomAbove : {true, false}) {
    Dialog d = Make(80, 40,
                    {{-1, u"BorCheck", u"tick", 0x10003, 0, roomAbove ? 0 : 8, 80, 8},
                     {-1, u"STATIC", u"one two three four five six seven", 0, 0, 16, 60, 16},
                     {-1, u"BorShade", u"", 3, 64, 16, 1, 16},
                     {1, u"BorBtn", u"", 0x10001, 0, 32, 40, 8}});
    const std::string pic = Picture(d, 0, 0);
    EXPECT_NE(pic.find("║[ ] tick            ║\n║one two three "), std::string::npos) << pic;
    EXPECT_NE(pic.find("║four five six   │   ║\n║seven "), std::string::npos) << pic;
    EXPECT_EQ(d.clientH, roomAbove ? 5 : 6) << pic;
    ExpectNoOverlap(d);
  }
}

TEST(DialogLayout, ListsWidenOnAWideScreenWithTheirLastColumn) {
  // A list with tab stops and an OK button right of where its last column starts.
  Dialog d = Make(120, 48,
                  {{210, u"LISTBOX", u"", 0x00A11081, 0, 0, 120, 32},
                   {1, u"BorBtn", u"", 0x10001, 80, 32, 40, 16}});
  host::AddListItem(*d.Find(210), "a.zip\t1Kb\tA description of exactly forty letters..");
  host::LayoutDialog(d, 0, 0, true);  // full size: never widened
  EXPECT_EQ(d.clientW, 30);
  for (auto [w, clientW] : {std::pair{40, 38}, std::pair{132, 59}}) {
    host::LayoutDialog(d, w, 25, false);
    EXPECT_EQ(d.clientW, clientW) << w;
    // At 132 the line (16 + 40 cells), the border and the scroll bar fit.
    EXPECT_EQ(d.Find(210)->cell.w, clientW) << w;
    EXPECT_EQ(d.Find(1)->cell.x, 20 + clientW - 30) << w;  // moved with the last column
    ExpectNoOverlap(d);
  }
}

TEST(DialogLayout, AColumnHeadScrollsWithItsList) {
  Dialog d = Make(80, 40,
                  {{-1, u"STATIC", u"name    size    what", 0, 4, 0, 76, 8},
                   {210, u"LISTBOX", u"", 0x00A11081, 0, 8, 80, 32}});
  host::AddListItem(*d.Find(210), "a.zip\t1Kb\ta long description of the file");
  host::LayoutDialog(d, 0, 0, true);
  d.Find(210)->hscroll = 8;  // as Right does: a tab stop
  // The list is too narrow for its line: its columns fit their content ("size" and "1Kb"
  // both start at column 7, under the list's border at this scroll).
  EXPECT_EQ(Picture(d, 0, 0),
            "╔════════════════════╗\n"
            "║size  what          ║\n"
            "║┌──────────────────┐║\n"
            "║│Kb   a long desc…▲│║\n"
            "║│                 ▼│║\n"
            "║└──────────────────┘║\n"
            "╚════════════════════╝\n");
}

TEST(DialogLayout, EditBoxesShowTheirStartUntilTheCaretMoves) {
  Dialog d = Make(40, 8, {{321, u"EDIT", u"", 0x00810000, 0, 0, 40, 8}});
  host::Control& e = *d.Find(321);
  e.text = "PKZIP 2.04g compression";
  e.caret = e.text.size();  // as the host leaves it when it sets the text
  EXPECT_EQ(Picture(d, 0, 0), "╔══════════╗\n║PKZIP 2.0…║\n╚══════════╝\n");
  e.caretMoved = true;  // the caret at the end keeps a cell of its own
  EXPECT_EQ(Picture(d, 0, 0), "╔══════════╗\n║mpression_║\n╚══════════╝\n");
}

}  // namespace
