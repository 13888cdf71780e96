/*
 * Checks how a dialog template turns into a box-drawn text picture. One shared template is
 * converted to a dialog, laid out in character cells, and then either drawn and compared as text
 * or measured through its frame and control rectangles. Layout writes its results into the dialog,
 * so it has to run before anything reads the frame or the cells.
 */
#include "host/dialog/dialog_render.h"

#include <gtest/gtest.h>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_layout.h"

namespace {

using host::ControlKind;
using host::Dialog;

// A small template built in code: a titled frame, a label, an edit box that lower-cases, a
// check box, a list with tab stops and a scroll bar, and the OK / Cancel pictures.
host::DialogTemplate SmallTemplate() {
  host::DialogTemplate t;
  t.caption = u"Find";
  t.cx = 120;  // 30 cells
  t.cy = 88;   // 11 rows
  auto add = [&](std::int32_t id, std::u16string cls, std::u16string text, std::uint32_t style,
                 int x, int y, int cx, int cy) {
    host::DialogItem i;
    i.id = id;
    i.windowClass.name = cls;
    i.title.name = text;
    i.style = 0x50000000 | style;
    i.x = static_cast<std::int16_t>(x);
    i.y = static_cast<std::int16_t>(y);
    i.cx = static_cast<std::int16_t>(cx);
    i.cy = static_cast<std::int16_t>(cy);
    t.items.push_back(i);
  };
  // Positions are in template units, 4 to a column and 8 to a row: x 84, y 24 puts the Cancel
  // button at column 21, row 3 inside the border. Both items with id -1 are never looked up by id.
  add(-1, u"BorShade", u"Look", 0x8001, 0, 0, 80, 56);
  add(-1, u"STATIC", u"text:", 0x0, 4, 8, 20, 8);
  add(110, u"EDIT", u"", 0x00810010, 28, 8, 48, 8);
  add(113, u"BorCheck", u"names", 0x10003, 8, 24, 60, 8);
  add(210, u"LISTBOX", u"", 0x00A11081, 0, 56, 120, 32);
  // The title is empty, so the [ OK ] in the expected picture comes from the control, not from
  // template text.
  add(1, u"BorBtn", u"", 0x10001, 84, 8, 36, 8);
  add(2, u"BorBtn", u"", 0x10000, 84, 24, 36, 8);
  return t;
}

// The grid takes its size from the frame, which holds the right width and height only after the
// layout call.
std::string Render(Dialog& d) {
  host::LayoutDialog(d, 0, 0, true);
  host::Grid g(d.frame.w, d.frame.h);
  host::RenderDialog(d, g, true);
  return g.ToText();
}

TEST(DialogRender, TemplateAtFullSize) {
  Dialog d = host::DialogFromTemplate(SmallTemplate(), 100);
  ASSERT_EQ(d.Find(110)->kind, ControlKind::kEdit);
  d.Find(110)->text = "zip";
  d.Find(113)->checked = true;
  host::AddListItem(*d.Find(210), "a.zip\t1Kb");
  host::AddListItem(*d.Find(210), "b.zip\t22Kb");
  // The index counts from zero, so this selects b.zip. The text picture does not mark the
  // selection, hence the separate checks after it.
  host::SetListSelection(*d.Find(210), 1);
  EXPECT_EQ(Render(d),
            "╔════════════ Find ════════════╗\n"
            "║┌ Look ────────────┐          ║\n"
            "║│text: zip_________│  [ OK ]  ║\n"
            "║│                  │          ║\n"
            "║│ [x] names        │ [Cancel] ║\n"
            "║│                  │          ║\n"
            "║│                  │          ║\n"
            "║└──────────────────┘          ║\n"
            "║┌────────────────────────────┐║\n"
            "║│a.zip   1Kb                ▲│║\n"
            "║│b.zip   22Kb               ▼│║\n"
            "║└────────────────────────────┘║\n"
            "╚══════════════════════════════╝\n");
  // The first control that takes focus has it; the list shows its selection.
  EXPECT_EQ(host::DescribeState(d), "focus: 110; list 210: 2 lines, line 1 selected");
  EXPECT_EQ(d.Find(210)->selection, 1);
}

TEST(DialogRender, SqueezedToAScreenAndCentred) {
  Dialog d = host::DialogFromTemplate(SmallTemplate(), 100);
  host::LayoutDialog(d, 26, 12, false);
  // 24 columns and 9 rows inside the border, the last screen row kept for the status line.
  EXPECT_EQ(d.clientW, 24);
  EXPECT_EQ(d.clientH, 9);
  EXPECT_EQ(d.frame, (host::CellRect{0, 0, 26, 11}));
  host::LayoutDialog(d, 60, 30, false);
  // The same dialog returns to its natural 30 by 11 cells plus the border, so the squeeze did not
  // stick. Centring gives x = (60 - 32) / 2 = 14 and y = (29 - 13) / 2 = 8, with the status row
  // left out.
  EXPECT_EQ(d.frame, (host::CellRect{14, 8, 32, 13}));
  for (const auto& c : d.controls) {
    EXPECT_GE(c.cell.x, 0);
    EXPECT_LE(c.cell.x + c.cell.w, d.clientW);
    EXPECT_LE(c.cell.y + c.cell.h, d.clientH);
  }
}

TEST(DialogRender, HugeTemplateIsBounded) {
  host::DialogTemplate t = SmallTemplate();
  t.cx = 32767;
  t.cy = 32767;
  Dialog d = host::DialogFromTemplate(t, 1);
  host::LayoutDialog(d, 0, 0, true);
  // The limits apply to the inside; the border adds one cell on each side.
  EXPECT_EQ(d.frame,
            (host::CellRect{0, 0, host::kMaxNaturalWidth + 2, host::kMaxNaturalHeight + 2}));
}

}  // namespace
