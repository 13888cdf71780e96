// The call's menu, pure: the sysop's text in either code page, what keys do to the menu, and
// its screens at 80 x 25 and 132 x 43 compared with the pictures in tests/host/golden/
// (LORVEXF_UPDATE_GOLDEN=1 rewrites them).
#include "host/session/call_menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/session/online.h"
#include "util/host_stamp.h"

namespace host {
namespace {

// The cast goes through unsigned char because a plain char above 0x7F can be negative, and would
// then reach CharacterInput as a different code.
InputEvent Char(char c) { return CharacterInput(static_cast<unsigned char>(c)); }

// Gives a fresh, fully filled menu on each call, so a test can change its copy without touching
// another's. The page is not set here: a test picks it, or calls StartMenu to begin at the
// welcome. The golden pictures are drawn from these values, so changing one means rewriting the
// pictures that show it.
CallMenu Sample() {
  CallMenu m;
  m.bbsName = "Harbour Light BBS";
  m.userName = "Ann Baker";
  m.node = 1;
  // The bytes are code page 437 on purpose: B0 to B2 are the shade blocks and FA is a middle dot,
  // so the welcome's picture covers the conversion too.
  m.welcome = ReadSysopText(
      "Welcome aboard!\r\n\r\n  \xb0\xb1\xb2 This week \xb2\xb1\xb0\r\n"
      "  \xfa The CD-ROM shelf is open.\r\n");
  m.online = {{4, 99, 3, "Guest"}, {2, 12, 2, "Bob Upton"}};
  m.queued = {{"chess88.zip", 3606}, {"modemdoc.zip", 1441792}};
  m.sent = {{"zmxff.bin", 5000}};
  m.newSince = *HostStamp(2026, 12, 28, 14, 2);
  m.sinceLastCall = true;
  // All three dates lie after newSince, newest first. The last entry has a 27-character name and
  // no description, to try the layout with a wide column and an empty one.
  m.newFiles = NewFiles{
      .files = {{50, 20, *HostStamp(2027, 1, 2, 9, 15), 3606, "chess88.zip",
                 "Chess with a strong opponent and an opening book of its own"},
                {51, 10, *HostStamp(2026, 12, 30, 18, 40), 1441792, "modemdoc.zip",
                 "Modem manuals"},
                {52, 10, *HostStamp(2026, 12, 29, 8, 0), 910, "a_rather_long_name_2026.txt", ""}},
      .more = 0};
  return m;
}

std::string Golden(const std::string& name) {
  return std::string(LORVEXF_SOURCE_DIR) + "/tests/host/golden/" + name + ".txt";
}

TEST(CallMenu, SysopTextInEitherCodePage) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::u32string> lines;
  };
  // The tab row counts stops of eight columns: "a" fills column 0, seven blanks follow and "b"
  // lands in column 8. Its doubled CR before the LF adds no line, and the empty lines at the end
  // are dropped.
  const Row rows[] = {
      {"code page 437, CR LF", "\xc9\xcd\xbb caf\x82\r\n\xb0\xdb", {U"╔═╗ café", U"░█"}},
      {"UTF-8 with its mark, LF", "\xef\xbb\xbf╔═╗ café\n░█\n", {U"╔═╗ café", U"░█"}},
      {"tabs, trailing blanks and empty lines at the end", "a\tb   \r\r\n\n", {U"a       b"}},
      {"ANSI colours and a cursor move left out",
       "\x1b[1;33mHi\x1b[0m \x1b[2Jthere\x07",
       {U"Hi there"}},
      {"the DOS end of text ends it", "shown\x1a\r\nSAUCE00", {U"shown"}},
      {"a lone CR ends a line", "one\rtwo", {U"one", U"two"}},
  };
  for (const Row& row : rows) EXPECT_EQ(ReadSysopText(row.bytes), row.lines) << row.name;
  // Bounded: a huge file gives at most the lines and columns kept.
  std::string huge = std::string(100'000, 'x') + "\n";
  for (int i = 0; i < 1000; ++i) huge += "line\n";
  const std::vector<std::u32string> big = ReadSysopText(huge);
  // The input has 1,001 lines, the first of 100,000 characters. Both checks ask for exactly the
  // limit, so they hold only while the limits stay at or below those sizes.
  ASSERT_EQ(big.size(), kMaxSysopLines);
  EXPECT_EQ(big[0].size(), kMaxSysopColumns);
}

TEST(CallMenu, KeysChooseAndTheGoodbyeIsAskedOnce) {
  // One menu is carried through all the keys below, so each step starts from the page and
  // selection the step before left behind.
  CallMenu m = Sample();
  StartMenu(m);
  EXPECT_EQ(m.page, MenuPage::kWelcome);
  EXPECT_FALSE(MenuInput(m, Char('x'), 80, 25).refused);  // any key leaves the welcome
  EXPECT_EQ(m.page, MenuPage::kMenu);
  // One key each, either case; a key that is no choice is refused.
  EXPECT_TRUE(MenuInput(m, Char('s'), 80, 25).search);
  EXPECT_TRUE(MenuInput(m, Char('q'), 80, 25).refused);
  MenuInput(m, Char('W'), 80, 25);
  EXPECT_EQ(m.page, MenuPage::kOnline);
  // On a page Esc only goes back to the menu; it asks about the goodbye when pressed on the menu
  // itself, as the rows below show.
  MenuInput(m, KeyInput(Key::kEscape), 80, 25);
  EXPECT_EQ(m.page, MenuPage::kMenu);
  MenuInput(m, Char('n'), 80, 25);
  EXPECT_EQ(m.page, MenuPage::kNewFiles);
  MenuInput(m, Char(' '), 80, 25);
  MenuInput(m, Char('d'), 80, 25);
  EXPECT_EQ(m.page, MenuPage::kDownloads);
  MenuInput(m, Char(' '), 80, 25);
  // Arrows and Enter: Down twice from the downloads' line wraps to the search.
  MenuInput(m, KeyInput(Key::kDown), 80, 25);
  // The selection was left on the downloads' line by the letter D, not by an arrow, and leaving
  // that page with a space did not move it.
  MenuInput(m, KeyInput(Key::kDown), 80, 25);
  EXPECT_TRUE(MenuInput(m, KeyInput(Key::kEnter), 80, 25).search);
  // Goodbye asks; No stays; Esc and Ctrl-C ask too; Y, Enter (Yes is the default) and a
  // second Ctrl-C hang up.
  struct Row {
    const char* name;
    InputEvent ask, answer;
    bool hangUp;
  };
  // Character 3 is Ctrl-C. Esc has two meanings here: on the menu it opens the question, and as an
  // answer it means No.
  const Row rows[] = {
      {"G, then N", Char('g'), Char('n'), false},
      {"G, then Esc", Char('g'), KeyInput(Key::kEscape), false},
      {"G, then Y", Char('G'), Char('y'), true},
      {"G, then Enter", Char('g'), KeyInput(Key::kEnter), true},
      {"Esc, then Y", KeyInput(Key::kEscape), Char('Y'), true},
      {"Ctrl-C twice", CharacterInput(3), CharacterInput(3), true},
  };
  for (const Row& row : rows) {
    CallMenu c = Sample();
    StartMenu(c);
    // StartMenu opens the welcome, where the first key would merely leave it, so the row moves on
    // to the menu before asking.
    c.page = MenuPage::kMenu;
    EXPECT_FALSE(MenuInput(c, row.ask, 80, 25).hangUp) << row.name;
    ASSERT_TRUE(c.question) << row.name;
    EXPECT_EQ(MenuInput(c, row.answer, 80, 25).hangUp, row.hangUp) << row.name;
    // The question is closed by either answer. After a No that is what lets the next key act on
    // the menu again.
    EXPECT_FALSE(c.question) << row.name;
    EXPECT_EQ(c.page, MenuPage::kMenu) << row.name;
  }
}

TEST(CallMenu, WhoIsOnlineFollowsTheBroadcasts) {
  CallMenu m;
  m.page = MenuPage::kOnline;
  EXPECT_EQ(PageLines(m), std::vector<std::u32string>{U"Nobody else is online just now."});
  const OnlineUser bob{2, 12, 2, "Bob Upton"}, guest{4, 99, 13, "Gäst"};
  ASSERT_TRUE(ApplyBroadcast(m.online, OnlineList({bob})));
  ASSERT_TRUE(ApplyBroadcast(m.online, ArrivalBroadcast(guest)));
  // The repeat still returns true: the result says that the message was understood, not that the
  // list changed.
  ASSERT_TRUE(ApplyBroadcast(m.online, ArrivalBroadcast(guest)));  // once, however often told
  // The node is right-aligned under its four-letter heading, so 2 gets three blanks before it and
  // 13 gets two.
  EXPECT_EQ(PageLines(m),
            (std::vector<std::u32string>{U"Node  Name", U"   2  Bob Upton", U"  13  Gäst"}));
  ASSERT_TRUE(ApplyBroadcast(m.online, DepartureBroadcast(2)));
  ASSERT_EQ(m.online.size(), 1u);
  EXPECT_EQ(m.online[0].name, "Gäst");
  const std::vector<std::uint8_t> odd{9, 1, 2};
  // A message that cannot be read gives false and leaves the list as it was, with the guest still
  // in it.
  EXPECT_FALSE(ApplyBroadcast(m.online, odd));
  EXPECT_EQ(m.online.size(), 1u);
}

TEST(CallMenu, ScreensMatchTheirPictures) {
  // Only the variable's presence counts, so setting it to 0 or to nothing rewrites the pictures as
  // well.
  const bool update = std::getenv("LORVEXF_UPDATE_GOLDEN") != nullptr;
  struct Shot {
    const char* name;
    void (*set)(CallMenu&);
  };
  const Shot shots[] = {
      {"welcome", [](CallMenu& m) { StartMenu(m); }},
      {"menu", [](CallMenu& m) { m.selected = 3; }},
      {"online", [](CallMenu& m) { m.page = MenuPage::kOnline; }},
      {"downloads", [](CallMenu& m) { m.page = MenuPage::kDownloads; }},
      {"newfiles", [](CallMenu& m) { m.page = MenuPage::kNewFiles; }},
      {"goodbye", [](CallMenu& m) { MenuInput(m, Char('g'), 80, 25); }},
  };
  for (auto [w, h] : {std::pair{80, 25}, std::pair{132, 43}}) {
    for (const Shot& shot : shots) {
      // The online page at the smaller size gives "menu-online-80x25", kept as
      // menu-online-80x25.txt.
      const std::string name =
          std::string("menu-") + shot.name + "-" + std::to_string(w) + "x" + std::to_string(h);
      CallMenu m = Sample();
      shot.set(m);
      const std::string picture = DrawCallMenu(m, w, h).ToText();
      if (update) {
        // In this mode nothing is compared and the test passes whatever was drawn, so the
        // rewritten pictures have to be looked at by eye.
        std::ofstream(Golden(name), std::ios::binary) << picture;
        continue;
      }
      std::ifstream in(Golden(name), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      // A picture that does not exist reads as empty text, so a new shot fails here until its file
      // has been written.
      EXPECT_EQ(picture, s.str()) << name;
    }
  }
}

TEST(CallMenu, TheNewFilesSayFromWhenAndWhatIsLeftOut) {
  const std::int32_t since = *HostStamp(2026, 12, 4, 11, 34);
  const NewFile one{1, 10, *HostStamp(2026, 12, 20, 7, 5), 2048, "one.zip", "The first"};
  struct Row {
    const char* name;
    bool sinceLastCall;
    // No value means the list could not be read, which the page must tell apart from a list that
    // was read and is empty.
    std::optional<NewFiles> files;
    std::vector<std::u32string> lines;
  };
  // The heading counts the files left out too: 1 kept and 1,234 more make 1,235.
  const Row rows[] = {
      {"a first call, nothing new",
       false,
       NewFiles{},
       {U"No files uploaded in the last 30 days, since 2026-12-04 11:34."}},
      {"since the last call, more than were kept",
       true,
       NewFiles{.files = {one}, .more = 1234},
       {U"1235 files uploaded since your last call on 2026-12-04 11:34:",
        U"2026-12-20  one.zip  2 KB  The first", U"... and 1234 more."}},
      {"the database cannot be read",
       true,
       std::nullopt,
       {U"The list of files cannot be read just now."}},
  };
  for (const Row& row : rows) {
    CallMenu m;
    m.page = MenuPage::kNewFiles;
    m.newSince = since;
    m.sinceLastCall = row.sinceLastCall;
    m.newFiles = row.files;
    EXPECT_EQ(PageLines(m), row.lines) << row.name;
  }
  // The menu's line says which span the page covers.
  CallMenu m = Sample();
  // Only the wording changes with this flag. newSince keeps Sample's 28 December, and the menu
  // must print that stored date.
  m.sinceLastCall = false;
  m.page = MenuPage::kMenu;
  const std::string menu = DrawCallMenu(m, 80, 25).ToText();
  EXPECT_NE(menu.find("N  New files of the last 30 days"), std::string::npos) << menu;
  EXPECT_NE(menu.find("since 2026-12-28"), std::string::npos) << menu;
}

TEST(CallMenu, ALongPageScrollsAndANoteTakesTheStatusLine) {
  CallMenu m = Sample();
  // With Sample's two files this makes 62 lines of downloads, far more than 25 rows can show.
  for (int i = 0; i < 60; ++i) m.queued.push_back({"file" + std::to_string(i) + ".zip", 1000});
  m.page = MenuPage::kDownloads;
  // Cuts line y, counted from 0, out of the drawn text, so 24 is the bottom row of 25. y must be a
  // row that exists: past the last line end the search fails, and adding 1 to npos starts again at
  // the top.
  const auto row = [](const Grid& g, int y) {
    std::string all = g.ToText();
    std::size_t at = 0;
    for (int i = 0; i < y; ++i) at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) - at);
  };
  Grid g = DrawCallMenu(m, 80, 25);
  EXPECT_NE(row(g, 24).find("PgDn scroll"), std::string::npos) << row(g, 24);
  EXPECT_NE(g.ToText().find("▼"), std::string::npos);
  MenuInput(m, KeyInput(Key::kEnd), 80, 25);
  g = DrawCallMenu(m, 80, 25);
  // The sent files come after the queued ones, so this line shows only once End has scrolled down.
  // The 5,000 bytes are 4.9 KB, rounded up to 5.
  EXPECT_NE(g.ToText().find("Sent this call: 1 file, 5 KB"), std::string::npos) << g.ToText();
  EXPECT_NE(g.ToText().find("▲"), std::string::npos);
  EXPECT_EQ(m.page, MenuPage::kDownloads);  // scrolling stays on the page
  m.note = "You have been idle a while.";
  EXPECT_EQ(row(DrawCallMenu(m, 80, 25), 24), " You have been idle a while.");
  // The key that clears the note is not used up by it: the same key also leaves the page.
  MenuInput(m, Char('x'), 80, 25);
  EXPECT_TRUE(m.note.empty());
  EXPECT_EQ(m.page, MenuPage::kMenu);
}

}  // namespace
}  // namespace host
