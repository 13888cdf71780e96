// The screen a front draws through: the Esc rule of each screen, the status line's texts,
// and the preview window that scrolls.
#include "host/dialog/dialog_screen.h"

#include <gtest/gtest.h>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/message_box.h"

namespace {

using host::Key;

// A dialog with push buttons of the given ids and texts (empty: the standard face).
host::Dialog WithButtons(const std::vector<std::pair<std::int32_t, std::u16string>>& buttons) {
  host::DialogTemplate t;
  t.cx = 200;
  t.cy = 40;
  int x = 0;
  for (const auto& [id, text] : buttons) {
    host::DialogItem i;
    i.id = id;
    i.windowClass.name = u"BorBtn";
    i.title.name = text;
    i.style = 0x50010000;
    i.x = static_cast<std::int16_t>(x);
    i.y = 16;
    i.cx = 40;
    i.cy = 8;
    x += 48;
    t.items.push_back(i);
  }
  return host::DialogFromTemplate(t, 100);
}

TEST(Screen, EscDoesWhatEachScreenSays) {
  struct Row {
    const char* name;
    host::Dialog d;
    std::optional<std::uint16_t> answer;
    const char* hint;  // what the key hints say about Esc, in the 80-column form
  };
  Row rows[] = {
      {"search", WithButtons({{1, u""}, {2, u""}, {998, u""}}), 2, "Esc cancel"},
      {"results: no control 2", WithButtons({{220, u"New Lorvex"}, {998, u""}, {1, u""}}), 2,
       "Esc cancel"},
      {"full description: 2 is Preview", WithButtons({{1, u"Ok"}, {2, u"Preview"}}), 1, "Esc OK"},
      {"help: only OK", WithButtons({{1, u""}}), 1, "Esc OK"},
      {"Yes/No/Cancel box", host::MessageBoxDialog("?", "", 35, 60), 7, "Esc No"},
      {"OK/Cancel box", host::MessageBoxDialog("?", "", 33, 60), 2, "Esc cancel"},
      {"box with only OK", host::MessageBoxDialog("?", "", 16, 60), 1, "Esc OK"},
      {"Yes/No box", host::MessageBoxDialog("?", "", 36, 60), std::nullopt, nullptr},
  };
  for (auto& row : rows) {
    EXPECT_EQ(host::EscapeAnswer(row.d), row.answer) << row.name;
    const std::string hints = host::KeyHints(&row.d, false, 80);
    if (row.hint)
      EXPECT_NE(hints.find(row.hint), std::string::npos) << row.name << ": " << hints;
    else
      EXPECT_EQ(hints.find("Esc"), std::string::npos) << row.name << ": " << hints;
    host::Screen s;
    s.Show(row.d);
    s.Draw(80, 25);
    const host::Screen::Outcome o = s.Key({Key::kEscape, 0});
    EXPECT_EQ(o.answer, row.answer) << row.name;
    EXPECT_FALSE(o.refused) << row.name;
  }
}

TEST(Screen, KeyHintsAreShortenedToFitNeverCut) {
  host::Dialog d = WithButtons({{1, u""}, {2, u""}, {998, u""}});
  EXPECT_EQ(host::KeyHints(&d, false, 132),
            " Tab moves, Space ticks or presses, Enter is the default button, Esc cancels, F1 "
            "help, Ctrl-C quits");
  EXPECT_EQ(host::KeyHints(&d, false, 80),
            " Tab move  Space press  Enter default  Esc cancel  F1 help  ^C quit");
  EXPECT_EQ(host::KeyHints(&d, false, 40), " Tab Space Enter Esc F1 ^C");
  EXPECT_EQ(host::KeyHints(nullptr, true, 80),
            " arrows PgUp PgDn scroll  Esc Enter q close  ^C quit");
}

TEST(Screen, TheStatusLineSpeaksTheUsersWordsUntilTheNextKey) {
  host::Dialog d = WithButtons({{223, u"DL &Queue"}, {998, u""}, {1, u""}});
  host::Screen s;
  s.Show(d);
  s.Draw(80, 25);
  s.Key({Key::kTab, 0});  // from DL Queue to Help
  const host::Screen::Outcome o = s.Key({Key::kChar, ' '});
  EXPECT_EQ(o.answer, std::optional<std::uint16_t>(998));
  s.status().Event("The host played the sound filedone.wav.");
  EXPECT_EQ(s.status().Text(nullptr, false, 80),
            " You pressed Help.  The host played the sound filedone.wav.");
  // Too long for the width: the oldest events go first, then the rest is cut visibly.
  EXPECT_EQ(s.status().Text(nullptr, false, 50), " The host played the sound filedone.wav.");
  EXPECT_EQ(s.status().Text(nullptr, false, 20), " The host played th\x85");
  // The pressed button's own text, the mnemonic mark left out; a key brings the hints back.
  host::Dialog fresh = WithButtons({{223, u"DL &Queue"}, {998, u""}, {1, u""}});
  s.Show(fresh);
  s.Key({Key::kChar, ' '});  // the focus is on the first button
  EXPECT_EQ(s.status().Text(nullptr, false, 80), " You pressed DL Queue.");
  s.Show(d);
  s.Key({Key::kTab, 0});
  EXPECT_EQ(s.status().Text(&d, false, 80), host::KeyHints(&d, false, 80));
  // A refused key says why, in a sentence.
  host::Dialog search = WithButtons({{1, u""}});
  s.Show(search);
  const host::Screen::Outcome help = s.Key({Key::kHelp, 0});
  EXPECT_TRUE(help.refused);
  EXPECT_EQ(s.status().Text(&search, false, 80), " F1: this screen has no help.");
}

// A label, a list of 30 lines of which 5 show, and an OK button.
host::Dialog LabelAndList() {
  host::DialogTemplate t;
  t.cx = 160;
  t.cy = 80;
  const auto item = [&](std::int32_t id, std::u16string cls, std::u16string text,
                        std::uint32_t style, std::int16_t x, std::int16_t y, std::int16_t cx,
                        std::int16_t cy) {
    host::DialogItem i;
    i.id = id;
    i.windowClass.name = std::move(cls);
    i.title.name = std::move(text);
    i.style = 0x50000000 | style;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    t.items.push_back(i);
  };
  item(10, u"STATIC", u"Files:", 0, 8, 4, 40, 8);
  item(11, u"LISTBOX", u"", 0x00200000, 8, 16, 140, 56);  // a scroll bar
  item(1, u"BorBtn", u"", 0x00010000, 60, 70, 40, 8);
  host::Dialog d = host::DialogFromTemplate(t, 100);
  for (int i = 1; i <= 30; ++i) host::AddListItem(*d.Find(11), "line " + std::to_string(i));
  host::SetListSelection(*d.Find(11), 0);
  return d;
}

TEST(Screen, TheDialogIsLaidOutAgainOnlyWhenSomethingChanged) {
  host::Dialog d = LabelAndList();
  host::Screen s;
  s.Show(d);
  s.Draw(80, 25);
  host::Control& list = *d.Find(11);
  ASSERT_EQ(host::ListRows(list), 5);
  // The wheel scrolls the list past its selection; the next frames keep it so.
  const host::CellRect at = list.cell;
  s.Mouse({host::MouseEvent::Kind::kWheelDown, d.frame.x + 1 + at.x + 2, d.frame.y + 1 + at.y + 2});
  ASSERT_EQ(list.top, 3);
  ASSERT_EQ(list.selection, 0);
  const std::string scrolled = s.Draw(80, 25).ToText();
  EXPECT_EQ(list.top, 3);
  EXPECT_NE(scrolled.find("line 4 "), std::string::npos) << scrolled;
  EXPECT_EQ(scrolled.find("line 1 "), std::string::npos) << scrolled;
  EXPECT_EQ(s.Draw(80, 25).ToText(), scrolled);
  // What the layout reads changes: laid out again (the label grows over the free cells, the
  // list brings its selection back into view).
  host::Control& label = *d.Find(10);
  const int width = label.cell.w;
  label.text = "The files found in every library searched:";
  s.Draw(80, 25);
  EXPECT_GT(d.Find(10)->cell.w, width);
  EXPECT_EQ(list.top, 0);
  // A new size, and a dialog made anew in the same place, are laid out too.
  s.Mouse({host::MouseEvent::Kind::kWheelDown, d.frame.x + 1 + at.x + 2, d.frame.y + 1 + at.y + 2});
  ASSERT_EQ(list.top, 3);
  const host::CellRect frame = d.frame;
  s.Draw(60, 20);
  EXPECT_NE(d.frame, frame);
  EXPECT_EQ(list.top, 0);
  d = LabelAndList();
  ASSERT_EQ(d.Find(11)->cell, host::CellRect{});
  s.Draw(60, 20);
  EXPECT_EQ(d.Find(11)->cell.h, 7);
}

host::Preview Lines(int n) {
  host::Preview p;
  p.title = "Preview of file 1000";
  for (int i = 1; i <= n; ++i) p.lines.push_back("line " + std::to_string(i));
  return p;
}

TEST(Screen, APreviewLongerThanTheScreenScrollsAndCloses) {
  // 40 lines at 80 x 25: the window takes the 24 rows above the status line, 20 of them
  // lines, its OK button on the screen.
  host::Preview p = Lines(40);
  EXPECT_EQ(host::PreviewFrame(p, 80, 25).y + host::PreviewFrame(p, 80, 25).h, 24);
  EXPECT_EQ(host::PreviewRows(p, 80, 25), 20);
  struct Step {
    host::KeyEvent key;
    int top;
  };
  const Step steps[] = {{{Key::kDown, 0}, 1},      {{Key::kPageDown, 0}, 20},
                        {{Key::kPageDown, 0}, 20}, {{Key::kUp, 0}, 19},
                        {{Key::kHome, 0}, 0},      {{Key::kEnd, 0}, 20},
                        {{Key::kPageUp, 0}, 1},    {{Key::kChar, 'x'}, 1}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_NE(host::PreviewKey(p, steps[i].key, 80, 25), host::PreviewResult::kClosed) << i;
    EXPECT_EQ(p.top, steps[i].top) << "step " << i;
  }
  host::PreviewMouse(p, {host::MouseEvent::Kind::kWheelDown, 0, 0}, 80, 25);
  EXPECT_EQ(p.top, 4);
  for (host::KeyEvent close : {host::KeyEvent{Key::kEscape, 0}, host::KeyEvent{Key::kEnter, 0},
                               host::KeyEvent{Key::kChar, ' '}, host::KeyEvent{Key::kChar, 'q'}})
    EXPECT_EQ(host::PreviewKey(p, close, 80, 25), host::PreviewResult::kClosed);
}

TEST(Screen, ThePreviewWindowShowsWhereItIsAndClosesOnItsButton) {
  host::Dialog d = WithButtons({{224, u"Preview"}});
  host::Screen s;
  s.Show(d);
  s.Key({Key::kChar, ' '});  // the module is asked for a preview
  host::Preview p = Lines(12);
  p.lines[0] = "a line much longer than the window can show at this width of screen";
  s.ShowPreview(p);
  EXPECT_EQ(s.Draw(40, 12).ToText(),
            "╔════════ Preview of file 1000 ════════╗\n"
            "║ a line much longer than the window … ║\n"
            "║ line 2                               ║\n"
            "║ line 3                               ║\n"
            "║ line 4                               ║\n"
            "║ line 5                               ║\n"
            "║ line 6                               ║\n"
            "║ line 7                              ▼║\n"
            "║                                      ║\n"
            "║                [ OK ]                ║\n"
            "╚══════════════════════════ 1-7 of 12 ═╝\n"
            " You pressed Preview.\n");  // until the next key
  s.Key({Key::kEnd, 0});
  const std::string end = s.Draw(40, 12).ToText();
  EXPECT_NE(end.find("║ line 6                              ▲║"), std::string::npos) << end;
  EXPECT_NE(end.find("6-12 of 12"), std::string::npos) << end;
  EXPECT_NE(end.find("\n arrows Esc q ^C\n"), std::string::npos) << end;  // 40 columns
  EXPECT_TRUE(s.previewing());
  const host::CellRect f = host::PreviewFrame(p, 40, 12);
  EXPECT_TRUE(s.Mouse({host::MouseEvent::Kind::kPress, f.x + f.w / 2, f.y + f.h - 2}).closed);
  EXPECT_FALSE(s.previewing());
}

TEST(ScreenTest, InputsEndTheUseOrAreRefusedWithANote) {
  host::Dialog d = WithButtons({{1, u"OK"}, {2, u"Cancel"}});
  host::Screen screen;
  screen.Show(d);
  EXPECT_FALSE(host::ApplyInput(screen, host::CharacterInput(3)).has_value());  // Ctrl-C
  const auto o = host::ApplyInput(screen, host::CharacterInput(U'\u2554'));     // no place in 1252
  ASSERT_TRUE(o.has_value());
  EXPECT_TRUE(o->refused);
  EXPECT_FALSE(o->answer.has_value());
  EXPECT_NE(screen.status().Text(&d, false, 200).find("no place in code page 1252"),
            std::string::npos);
  const auto esc = host::ApplyInput(screen, host::CharacterInput(27));
  ASSERT_TRUE(esc.has_value());
  EXPECT_EQ(esc->answer, std::optional<std::uint16_t>(2));
}

}  // namespace
