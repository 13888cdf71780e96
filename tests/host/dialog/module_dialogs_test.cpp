// The module's own dialog templates, read from the compiled resource file as a host reads
// them, classified and drawn.
#include "support/module_dialogs.h"

#include <gtest/gtest.h>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/dialog_template.h"
#include "platform/resources.h"

namespace {

using host::ControlKind;

// A missing template gives an empty Dialog, so the caller's own checks on caption or controls
// report it. The checks here are EXPECT because ASSERT cannot be used in a function that returns a
// value; after a mismatch the template is still converted and the test goes on.
host::Dialog Load(const std::vector<platform::Resource>& res, std::uint16_t number) {
  const auto t = testutil::ModuleDialogTemplate(res, number);
  if (!t) return {};
  EXPECT_FALSE(t->extended);
  EXPECT_EQ(t->style, 0x90C800C0u) << number;
  EXPECT_EQ(t->windowClass.name, u"bordlg") << number;
  EXPECT_EQ(t->typeface, u"MS Sans Serif") << number;
  EXPECT_EQ(t->pointSize, 8) << number;
  return host::DialogFromTemplate(*t, number);
}

TEST(ModuleDialogs, EveryTemplateReadsAndFits) {
  auto res = testutil::ModuleResources();
  ASSERT_FALSE(res.empty());
  struct Row {
    std::uint16_t number;
    const char* caption;
    int w, h;
  };
  const Row rows[] = {
      {100, "Lorvex for File", 239, 180},       {200, "Lorvex for File: Search Results", 350, 222},
      {300, "Full File Information", 200, 200}, {400, "Lorvex for File: Help", 280, 159},
      {500, "Lorvex for File: Help", 280, 158}, {600, "Lorvex for File", 239, 133},
      {700, "Lorvex for File: Help", 280, 158}, {800, "Lorvex for File: Search Results", 350, 222}};
  for (const auto& row : rows) {
    host::Dialog d = Load(res, row.number);
    EXPECT_EQ(d.caption, row.caption) << row.number;
    EXPECT_EQ(d.duW, row.w) << row.number;
    EXPECT_EQ(d.duH, row.h) << row.number;
    // The same Dialog is laid out three times, so a layout must not depend on what the one before
    // left behind. The first round passes no screen size and sets the last argument; the other two
    // give real screens.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{80, 25}, std::pair{132, 50}}) {
      host::LayoutDialog(d, w, h, w == 0);
      for (const auto& c : d.controls) {
        // Right and bottom edges are exclusive: a control at x 10 with width 5 fits a client area
        // 15 wide.
        EXPECT_TRUE(c.cell.x >= 0 && c.cell.y >= 0 && c.cell.x + c.cell.w <= d.clientW &&
                    c.cell.y + c.cell.h <= d.clientH)
            << "dialog " << row.number << " control " << c.id << " at " << w << "x" << h;
      }
      // The first round has no screen to compare the frame with. On 80x25 the frame may end at row
      // 24 at most.
      if (w) {
        EXPECT_LE(d.frame.x + d.frame.w, w);
        EXPECT_LE(d.frame.y + d.frame.h, h - 1);  // the status line stays free
      }
      // With no screen size the grid becomes as large as the frame; otherwise it is at least the
      // screen. Drawing has no expectation of its own here and just has to run through for each
      // dialog and size.
      host::Grid g(std::max(w, d.frame.w), std::max(h, d.frame.h));
      host::RenderDialog(d, g, true);
    }
  }
}

TEST(ModuleDialogs, ControlsAreWhatTheHostNeeds) {
  auto res = testutil::ModuleResources();
  ASSERT_FALSE(res.empty());
  struct Row {
    std::uint16_t dialog;
    std::int32_t id;
    ControlKind kind;
    // Rows of other kinds leave this empty, and it is not compared for them.
    const char* face;  // push buttons: what they show
  };
  const Row rows[] = {
      {100, 110, ControlKind::kEdit, ""},
      {100, 113, ControlKind::kCheckBox, ""},
      {100, 116, ControlKind::kCheckBox, ""},
      {100, 118, ControlKind::kCheckBox, ""},
      {100, 1, ControlKind::kPushButton, "OK"},
      {100, 2, ControlKind::kPushButton, "Cancel"},
      {100, 998, ControlKind::kPushButton, "Help"},
      {100, 902, ControlKind::kPicture, ""},
      {200, 210, ControlKind::kListBox, ""},
      {200, 220, ControlKind::kPushButton, "New Lorvex"},
      {200, 223, ControlKind::kPushButton, "DL Queue"},
      {200, 224, ControlKind::kPushButton, "Preview"},
      {200, 226, ControlKind::kPushButton, "Full Desc"},
      {200, 227, ControlKind::kStatic, ""},
      {200, 228, ControlKind::kStatic, ""},
      {200, 904, ControlKind::kPicture, ""},
      {300, 320, ControlKind::kEdit, ""},
      {300, 322, ControlKind::kEdit, ""},
      {300, 1, ControlKind::kPushButton, "Ok"},
      {300, 2, ControlKind::kPushButton, "Preview"},
      {300, 1000, ControlKind::kPicture, ""},
      {400, 401, ControlKind::kListBox, ""},
      {400, 1, ControlKind::kPushButton, "OK"},
  };
  for (const auto& row : rows) {
    host::Dialog d = Load(res, row.dialog);
    const host::Control* c = d.Find(row.id);
    // ASSERT leaves the test on a missing control, so the lines below may dereference the pointer.
    ASSERT_NE(c, nullptr) << row.dialog << "/" << row.id;
    EXPECT_EQ(c->kind, row.kind) << row.dialog << "/" << row.id;
    if (row.kind == ControlKind::kPushButton) {
      EXPECT_EQ(c->Face(), row.face) << row.dialog << "/" << row.id;
    }
  }
  // The Find calls from here on are dereferenced without a null check. That holds because the loop
  // above has already asserted the same dialog and id pairs, so a flag check for a new control
  // needs a row in the table first.
  host::Dialog search = Load(res, 100);
  EXPECT_TRUE(search.Find(110)->lowercase);
  EXPECT_EQ(search.Focused()->id, 110);
  EXPECT_TRUE(search.Find(1)->isDefault);
  host::Dialog results = Load(res, 200);
  EXPECT_TRUE(results.Find(210)->useTabStops);
  EXPECT_TRUE(results.Find(210)->vscroll);
  EXPECT_FALSE(results.Find(210)->sorted);
  // The temporary Dialog lives until the end of the whole expression, which is long enough for the
  // pointer into it.
  EXPECT_TRUE(Load(res, 300).Find(322)->multiline);
  EXPECT_FALSE(Load(res, 400).Find(401)->useTabStops);
}

}  // namespace
