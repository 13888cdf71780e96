#include "host/dialog/dialog_input.h"

#include <gtest/gtest.h>

#include <tuple>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_status.h"
#include "host/dialog/message_box.h"
#include "tools/plughost/script_actions.h"

namespace {

using host::Key;
using host::KeyEvent;

host::Dialog SearchLike() {
  host::DialogTemplate t;
  t.cx = 160;
  t.cy = 80;
  auto add = [&](std::int32_t id, std::u16string cls, std::uint32_t style, int y) {
    host::DialogItem i;
    i.id = id;
    i.windowClass.name = cls;
    i.style = 0x50000000 | style;
    i.x = 8;
    i.y = static_cast<std::int16_t>(y);
    i.cx = 100;
    i.cy = 10;
    t.items.push_back(i);
  };
  add(-1, u"STATIC", 0, 0);
  add(110, u"EDIT", 0x00810010, 10);  // border, tab stop, lower case
  add(113, u"BorCheck", 0x10003, 24);
  add(1, u"BorBtn", 0x10001, 40);  // default button
  add(2, u"BorBtn", 0x10000, 56);
  auto d = host::DialogFromTemplate(t, 100);
  host::LayoutDialog(d, 0, 0, true);
  return d;
}

KeyEvent Char(char c) { return {Key::kChar, static_cast<unsigned char>(c)}; }

TEST(DialogInput, TypingLowerCasesAndStopsAtTheLimit) {
  auto d = SearchLike();
  ASSERT_EQ(d.Focused()->id, 110);  // the label takes no focus
  d.Find(110)->limit = 4;
  for (char c : std::string("ZiP\xC4X!")) host::HandleKey(d, Char(c));
  EXPECT_EQ(d.Find(110)->text, "zip\xE4");  // A-umlaut lower-cased by the code page
  auto r = host::HandleKey(d, {Key::kBackspace, 0});
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(d.Find(110)->text, "zip");
  host::HandleKey(d, {Key::kHome, 0});
  host::HandleKey(d, {Key::kDelete, 0});
  EXPECT_EQ(d.Find(110)->text, "ip");
}

TEST(DialogInput, KeysMoveFocusTickAndPress) {
  struct Step {
    KeyEvent key;
    int focusAfter;
    std::optional<std::uint16_t> answer;
  };
  auto d = SearchLike();
  const Step steps[] = {
      {{Key::kTab, 0}, 113, std::nullopt},
      {Char(' '), 113, std::nullopt},  // ticks
      {{Key::kTab, 0}, 1, std::nullopt},
      {{Key::kTab, 0}, 2, std::nullopt},
      {{Key::kTab, 0}, 110, std::nullopt},  // wraps round
      {{Key::kBackTab, 0}, 2, std::nullopt},
      {Char(' '), 2, 2},         // presses the focused button
      {{Key::kEnter, 0}, 2, 2},  // Enter presses a focused button
      {{Key::kTab, 0}, 110, std::nullopt},
      {{Key::kEnter, 0}, 110, 1},   // elsewhere the default button; the focus stays
      {{Key::kEscape, 0}, 110, 2},  // Esc is Cancel
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    auto r = host::HandleKey(d, steps[i].key);
    EXPECT_EQ(d.Focused()->id, steps[i].focusAfter) << "step " << i;
    EXPECT_EQ(r.answer, steps[i].answer) << "step " << i;
  }
  EXPECT_TRUE(d.Find(113)->checked);
}

TEST(DialogInput, EscapeInMessageBoxes) {
  struct Row {
    std::uint16_t style;
    std::optional<std::uint16_t> answer;
  };
  // Yes/No/Cancel: Esc is No, which keeps what Cancel may undo.
  const Row rows[] = {{16, 1}, {64, 1}, {35, 7}, {33, 2}, {36, std::nullopt}};
  for (const auto& row : rows) {
    auto d = host::MessageBoxDialog("?", "", row.style, 60);
    EXPECT_EQ(host::HandleKey(d, {Key::kEscape, 0}).answer, row.answer) << "style " << row.style;
    auto fresh = host::MessageBoxDialog("?", "", row.style, 60);
    auto enter =
        host::HandleKey(fresh, {Key::kEnter, 0}).answer;  // the first button is the default
    EXPECT_EQ(enter, row.style == 35 || row.style == 36 ? std::optional<std::uint16_t>(6)
                                                        : std::optional<std::uint16_t>(1));
  }
}

TEST(DialogInput, ListKeysAndClicks) {
  host::DialogTemplate t;
  t.cx = 80;
  t.cy = 48;
  host::DialogItem list;
  list.id = 210;
  list.windowClass.isOrdinal = true;
  list.windowClass.ordinal = 0x83;
  list.style = 0x50A11081;
  list.cx = 80;
  list.cy = 40;  // 5 rows: 3 lines inside the border
  t.items.push_back(list);
  auto d = host::DialogFromTemplate(t, 200);
  host::LayoutDialog(d, 0, 0, true);
  auto& c = *d.Find(210);
  for (int i = 0; i < 10; ++i) host::AddListItem(c, "line " + std::to_string(i));
  host::HandleKey(d, {Key::kDown, 0});
  EXPECT_EQ(c.selection, 0);
  host::HandleKey(d, {Key::kEnd, 0});
  EXPECT_EQ(c.selection, 9);
  EXPECT_EQ(c.top, 7);  // scrolled to show it
  host::HandleKey(d, {Key::kHome, 0});
  EXPECT_EQ(c.top, 0);
  // Sideways a tab stop at a time, as far as the longest line needs (20 columns, 17 shown).
  host::AddListItem(c, "a line of twenty ch.");
  host::HandleKey(d, {Key::kRight, 0});
  EXPECT_EQ(c.hscroll, 3);
  host::HandleKey(d, {Key::kLeft, 0});
  EXPECT_EQ(c.hscroll, 0);
  // A click on the second line inside the border selects line 1 (frame and border: +1 each).
  host::MouseEvent click{host::MouseEvent::Kind::kPress, 1 + 1 + 3, 1 + 1 + 1};
  EXPECT_TRUE(host::HandleMouse(d, click).handled);
  EXPECT_EQ(c.selection, 1);
  host::HandleMouse(d, {host::MouseEvent::Kind::kWheelDown, 5, 3});
  EXPECT_EQ(c.top, 3);
}

// Enter on a list presses the button the host's setting names, never the default button
// (OK, which would leave); without a setting it does nothing, and the key hints say so.
TEST(DialogInput, EnterOnAListPressesOnlyTheButtonTheHostNames) {
  host::DialogTemplate t;
  t.cx = 200;
  t.cy = 80;
  host::DialogItem list;
  list.id = 210;
  list.windowClass.isOrdinal = true;
  list.windowClass.ordinal = 0x83;
  list.style = 0x50A11081;
  list.cx = 100;
  list.cy = 40;
  t.items.push_back(list);
  for (const auto& [id, style, text] :
       {std::tuple{226, 0x50010000u, u"Full Desc"}, std::tuple{1, 0x50010001u, u""}}) {
    host::DialogItem b;
    b.id = id;
    b.windowClass.name = u"BorBtn";
    b.style = style;
    b.title.name = text;
    b.y = 50;
    b.x = static_cast<std::int16_t>(id == 1 ? 150 : 100);
    b.cx = 37;
    b.cy = 25;
    t.items.push_back(b);
  }
  struct Row {
    const char* name;
    std::int32_t setting;
    std::optional<std::uint16_t> answer;
    const char* hint;  // the Enter hint at 80 columns, nullptr: none
  } rows[] = {{"no setting", 0, std::nullopt, nullptr},
              {"Full Desc", 226, 226, "Enter Full Desc"},
              {"a button the dialog lacks", 224, std::nullopt, nullptr}};
  for (const Row& row : rows) {
    auto d = host::DialogFromTemplate(t, 200);
    host::LayoutDialog(d, 0, 0, true);
    ASSERT_EQ(d.Focused()->id, 210);
    d.Find(210)->enterButton = row.setting;
    host::AddListItem(*d.Find(210), "chess88.zip");
    host::HandleKey(d, {Key::kDown, 0});
    const std::string hints = host::KeyHints(&d, false, 80);
    if (row.hint)
      EXPECT_NE(hints.find(row.hint), std::string::npos) << row.name << ": " << hints;
    else
      EXPECT_EQ(hints.find("Enter"), std::string::npos) << row.name << ": " << hints;
    const host::InputResult r = host::HandleKey(d, {Key::kEnter, 0});
    EXPECT_TRUE(r.handled) << row.name;
    EXPECT_EQ(r.answer, row.answer) << row.name;
    EXPECT_EQ(d.Focused()->id, 210) << row.name << ": the focus stays on the list";
  }
}

TEST(DialogInput, ScriptActionsReportMisuse) {
  auto d = SearchLike();
  EXPECT_EQ(host::TypeInto(d, 110, "ABC"), "");
  EXPECT_EQ(d.Find(110)->text, "abc");
  EXPECT_EQ(host::TypeInto(d, 113, "x"), "control 113 is not an edit box");
  EXPECT_EQ(host::TypeInto(d, 999, "x"), "dialog 100 has no control 999");
  EXPECT_EQ(host::SetChecked(d, 110, true), "control 110 is not a check box");
  EXPECT_EQ(host::SelectLine(d, 113, 0), "control 113 is not a list box");
  std::string error;
  EXPECT_EQ(host::PressButton(d, 2, error), std::optional<std::uint16_t>(2));
  EXPECT_FALSE(host::PressButton(d, 113, error));
  EXPECT_EQ(error, "control 113 is not a button");
}

}  // namespace
