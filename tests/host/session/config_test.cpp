/*
 * Feeds small texts to the host configuration parser, the script parser and the configuration
 * loader, and compares either the parsed fields or the exact wording of the refusal. Most tests
 * work on strings alone, with /srv as the folder that relative paths are joined to. The folder
 * test writes real files to a temporary directory and goes through LoadHostConfig, because its
 * refusals depend on what exists on disk. Refusals are kept in tables of input and expected
 * message, so a change of wording in a parser must be matched here.
 */
#include "host/session/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tools/plughost/script.h"

namespace {

// Parsed as it stands by ReadsEverySection and again with other line ends by
// LinesEndWithLfCrLfOrCrAlone, so an edit here must suit both. It mixes forms the parser has to
// accept: relative and absolute folders, drive letters in either case, two key separators, and a
// user without a name.
const char kGood[] =
    "; the sample host\n"
    "[host]\n"
    "windir = etc\n"
    "[drives]\n"
    "c = bbs\n"
    "E = /mnt/cdrom\n"
    "[user ann]\n"
    "name = Ann Example\n"
    "number = 7\n"
    "node = 2\n"
    "keys = USER, sysop;VIP\n"
    "workdir = C:\\WORK\\ANN\\\n"
    "[user guest]\n"
    "number = 99\n"
    "workdir = work/guest\n"
    "[online]\n"
    "101 = 17 3 Bob Upton\n"
    "[enter on list]\n"
    "200/210 = 226\n";

TEST(HostConfig, ReadsEverySection) {
  // The third argument is the base for relative paths: "etc" becomes /srv/etc, while the absolute
  // /mnt/cdrom stays as written.
  auto r = host::ParseHostConfig(kGood, "host.ini", "/srv");
  ASSERT_TRUE(r) << r.reason();
  const auto& c = *r;
  EXPECT_EQ(c.winDir, "/srv/etc");
  ASSERT_EQ(c.drives.size(), 2u);
  // The text says "c"; letters are held in upper case.
  EXPECT_EQ(c.drives[0].letter, 'C');
  EXPECT_EQ(c.drives[0].path, "/srv/bbs");
  EXPECT_EQ(c.drives[1].path, "/mnt/cdrom");
  ASSERT_EQ(c.users.size(), 2u);
  const auto& ann = c.users[0];
  EXPECT_EQ(ann.name, "Ann Example");
  EXPECT_EQ(ann.number, 7u);
  EXPECT_EQ(ann.node, 2);
  // Keys are parted at commas and semicolons as well as blanks, and keep their case and order.
  EXPECT_EQ(ann.keys, (std::vector<std::string>{"USER", "sysop", "VIP"}));
  EXPECT_EQ(ann.workDirectory, "C:\\WORK\\ANN\\");
  EXPECT_EQ(ann.workDirectoryHostPath, "/srv/bbs/WORK/ANN");
  // The lookup ignores letter case: the section is [user guest]. That section gives no name, so
  // the section's own spelling serves as the name below.
  const auto* guest = c.FindUser("GUEST");
  ASSERT_NE(guest, nullptr);
  EXPECT_EQ(guest->name, "guest");
  EXPECT_EQ(guest->workDirectory, "/srv/work/guest");  // made absolute for the module
  ASSERT_EQ(c.online.size(), 1u);
  EXPECT_EQ(c.online[0].id, 101u);
  EXPECT_EQ(c.online[0].userNumber, 17u);
  EXPECT_EQ(c.online[0].node, 3);
  // The name is the rest of the line after the two numbers, blanks included.
  EXPECT_EQ(c.online[0].name, "Bob Upton");
  ASSERT_EQ(c.listEnter.size(), 1u);
  EXPECT_EQ(c.listEnter[0].dialog, 200);
  EXPECT_EQ(c.listEnter[0].list, 210);
  EXPECT_EQ(c.listEnter[0].button, 226);
  // The drive letter is matched in either case and the backslashes become slashes. An unmapped
  // drive, X below, gives an empty string, not a guessed path.
  EXPECT_EQ(c.HostPathOf("e:\\DISC1"), "/mnt/cdrom/DISC1");
  EXPECT_EQ(c.HostPathOf("X:\\A"), "");
}

TEST(HostConfig, DamageNamesTheLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  // One character more than the 32 a key may have.
  const std::string key33(33, 'K');
  // Must outlive rows, which keep only the pointer that c_str() returns.
  const std::string longKey = "[user a]\nworkdir = w\nkeys = " + key33 + "\n";
  // Lines count from 1. Something missing is reported at the line of its section, as with the
  // workdir of [user a]; something given twice is reported at the second place and names the
  // first. Dialog and list are compared as numbers, so 200/0210 repeats 200/210.
  const Row rows[] = {
      {"[user a]\nworkdir = w\nnumber = 12x\n", "h.ini:3: 'number' is not a number: 12x"},
      {"[user a]\nworkdir = w\nnode = 256\n", "h.ini:3: 'node' is larger than 255"},
      {"[user a]\nnumber = 1\n", "h.ini:1: [user a] needs a workdir"},
      {"[user a]\nworkdir = D:\\X\n", "h.ini:2: workdir is on a drive that [drives] does not map"},
      {"[user a]\nworkdir = w\ncolour = red\n", "h.ini:3: unknown key 'colour' in [user a]"},
      {"[hots]\n", "h.ini:1: unknown section [hots]"},
      // Dates show in the database's own zone, so the host sets no TZ.
      {"[host]\ntimezone = EST5\n[user a]\nworkdir = w\n",
       "h.ini:2: 'timezone' is no longer a setting: dates show as the database holds them, "
       "whatever the zone; remove this line"},
      {"[host]\n", "h.ini:1: no [user NAME] section"},
      {"workdir = w\n", "h.ini:1: entry before the first section"},
      {"[user a]\nworkdir = w\n[user a]\nworkdir = v\n",
       "h.ini:3: section [user a] given twice (first on line 1)"},
      {"[user a]\nworkdir = w\nworkdir = v\n",
       "h.ini:3: key 'workdir' given twice in [user a] (first on line 2)"},
      {"[user a]\nworkdir = w\n[drives]\nCD = x\n", "h.ini:4: a drive is one letter, not 'CD'"},
      {"[user a]\nworkdir = w\n[online]\n5 = 1\n", "h.ini:4: expected 'ID = USERNUMBER NODE NAME'"},
      {"[user a\n", "h.ini:1: section line without closing ']'"},
      {"[user a]\nworkdir = w\n[enter on list]\n210 = 226\n",
       "h.ini:4: expected 'DIALOG/LIST = BUTTON' (say 200/210 = 226)"},
      {"[user a]\nworkdir = w\n[enter on list]\n200/210 = Full Desc\n",
       "h.ini:4: 'button' is not a number: Full Desc"},
      {"[user a]\nworkdir = w\n[enter on list]\n200/210 = 226\n200/0210 = 1\n",
       "h.ini:5: list 200/0210 is given twice (line 4)"},
      {"[user a]\njust words\n", "h.ini:2: expected 'key = value' or '[section]'"},
      {longKey.c_str(),
       "h.ini:3: key 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK' is longer than 32 characters"},
  };
  for (const auto& row : rows) {
    auto r = host::ParseHostConfig(row.text, "h.ini", "/srv");
    EXPECT_FALSE(r) << row.text;
    EXPECT_EQ(r.reason(), row.error) << row.text;
  }
}

TEST(HostScript, ReadsEveryAction) {
  const char text[] =
      "# a session\n"
      "use guest\n"
      "type 110 ZIP tools\n"
      "type 110 \"  \\\"x\\\"\\t\"\n"
      "tick 117\n"
      "untick 113\n"
      "select 210 3\n"
      "select 210 none\n"
      "press ok\n"
      "press 223\n"
      "answer Yes\n"
      "arrive 5 17 2 Bob Upton\n"
      "leave 5\n";
  auto r = host::ParseScript(text, "s.txt");
  ASSERT_TRUE(r.actions) << r.error;
  using K = host::ScriptAction::Kind;
  const auto& a = *r.actions;
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a[0].kind, K::kUse);
  EXPECT_EQ(a[0].text, "guest");
  EXPECT_EQ(a[1].text, "ZIP tools");
  // Quotes keep the leading blanks, and the escapes inside are resolved. The unquoted text before
  // it simply runs to the end of its line.
  EXPECT_EQ(a[2].text, "  \"x\"\t");
  EXPECT_EQ(a[3].kind, K::kTick);
  EXPECT_EQ(a[4].kind, K::kUntick);
  EXPECT_EQ(a[5].index, 3);
  // "none" is stored as -1, which cannot clash with a real line since those count from 0.
  EXPECT_EQ(a[6].index, -1);
  // "ok" and, further down, "Yes" become 1 and 6, the numbers Windows gives to IDOK and IDYES. A
  // bare number such as 223 is taken as the control itself.
  EXPECT_EQ(a[7].control, 1);
  EXPECT_EQ(a[8].control, 223);
  EXPECT_EQ(a[9].answer, 6);
  EXPECT_EQ(a[10].user.name, "Bob Upton");
  EXPECT_EQ(a[10].user.node, 2);
  EXPECT_EQ(a[11].user.id, 5u);
  EXPECT_EQ(a[11].line, 13);
}

TEST(HostScript, BadLinesAreNamed) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"jump 3\n", "s:1: unknown action 'jump' (in: jump 3)"},
      {"\ntick\n", "s:2: 'tick' needs one control number (in: tick)"},
      {"select 210 first\n",
       "s:1: 'select' needs a line number (from 0) or 'none' (in: select 210 first)"},
      {"answer maybe\n",
       "s:1: 'answer' needs yes, no, ok, cancel, abort, retry or ignore (in: answer maybe)"},
      {"press go\n", "s:1: 'press' needs a control number, ok, cancel or help (in: press go)"},
      {"arrive 1 2 300 X\n",
       "s:1: 'arrive' needs ID USERNUMBER NODE NAME (node 0 to 255) (in: arrive 1 2 300 X)"},
      {"type 110 \"open\n",
       "s:1: bad quoted text (escapes are \\\" \\\\ \\t \\r \\n) (in: type 110 \"open)"},
  };
  for (const auto& row : rows) {
    auto r = host::ParseScript(row.text, "s");
    // A refused script gives no actions at all, only the error.
    EXPECT_FALSE(r.actions) << row.text;
    EXPECT_EQ(r.error, row.error);
  }
}

// The module's key store (its limits in the host services' contract): its slots, and its pool
// whose last byte stays NUL.
TEST(HostConfig, KeysAreHeldToTheModulesKeyStore) {
  // Builds a user whose third line holds count keys, each one letter repeated length times. The
  // extra text is appended as it is, so it must bring its own leading blank.
  auto keys = [](int count, std::size_t length, std::string extra) {
    std::string text = "[user ann]\nworkdir = w\nkeys =";
    // The letters start again after Z, so 31 keys include five repeats. The expected count of 31
    // therefore also shows that repeated keys are kept.
    for (int i = 0; i < count; ++i)
      text += " " + std::string(length, static_cast<char>('A' + i % 26));
    return text + extra + "\n";
  };
  struct Row {
    std::string text;
    std::size_t keys;  // accepted with this many keys; 0: refused with `error`
    const char* error;
  };
  // A key costs its length plus a NUL: 31 * 33 = 1023. Adding " X" costs 2 more, giving 1025, and
  // " USER MEMBER" costs 5 + 7, giving 1035. The last two rows use only about a hundred bytes, so
  // there the number of keys decides, not the pool.
  const Row rows[] = {
      // 31 keys of 32 characters fill the 1023 bytes exactly.
      {keys(31, 32, ""), 31, ""},
      // ... and two more no longer fit: the module would drop them.
      {keys(31, 32, " USER MEMBER"), 0,
       "h.ini:3: the keys of user 'ann' take 1035 bytes with their NULs; the module keeps only "
       "1023 and would drop the last ones"},
      {keys(31, 32, " X"), 0,
       "h.ini:3: the keys of user 'ann' take 1025 bytes with their NULs; the module keeps only "
       "1023 and would drop the last ones"},
      {keys(51, 1, ""), 51, ""},
      {keys(52, 1, ""), 0, "h.ini:3: user 'ann' has more than 51 keys; the module holds no more"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto r = host::ParseHostConfig(rows[i].text, "h.ini", "/srv");
    // 0 can stand for a refusal because no accepted row expects zero keys.
    if (rows[i].keys == 0) {
      EXPECT_FALSE(r) << "row " << i;
      EXPECT_EQ(r.reason(), rows[i].error) << "row " << i;
    } else {
      ASSERT_TRUE(r) << "row " << i << ": " << r.reason();
      EXPECT_EQ(r->users[0].keys.size(), rows[i].keys) << "row " << i;
    }
  }
}

TEST(HostConfig, LinesEndWithLfCrLfOrCrAlone) {
  const std::string lf = kGood;
  for (const char* end : {"\r\n", "\r"}) {
    std::string text;
    // Swaps each LF for the line end under test; with "\r" no LF is left in the text at all.
    for (char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    auto r = host::ParseHostConfig(text, "host.ini", "/srv");
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->users.size(), 2u);
    EXPECT_EQ(r->users[0].keys, (std::vector<std::string>{"USER", "sysop", "VIP"}));
    EXPECT_EQ(r->online.size(), 1u);
  }
  // Lines are counted the same way.
  auto r = host::ParseHostConfig("[user a]\r\rworkdir = w\rnode = 300\r", "h.ini", "/srv");
  EXPECT_EQ(r.reason(), "h.ini:4: 'node' is larger than 255");
}

TEST(HostConfig, TheFoldersItNamesMustBeThere) {
  testutil::TempDir dir;
  namespace fs = std::filesystem;
  // Only these two folders exist. C:\WORK maps to bbs/WORK, which does not, yet the first row is
  // accepted: a work folder need only be one that can be made.
  fs::create_directories(dir.path() / "etc");
  fs::create_directories(dir.path() / "bbs");
  dir.Write("passwd", "root:x:0:0\n");
  const std::string head = "[host]\nwindir = etc\n[drives]\nC = bbs\n";
  struct Row {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::string d = dir.path().string();
  const Row rows[] = {
      {head + "[user a]\nworkdir = C:\\WORK\n", ""},
      {head + "D = nosuch\n[user a]\nworkdir = C:\\WORK\n",
       "h.ini:5: the folder " + d +
           "/nosuch of drive D does not exist; make it or fix the path "
           "(the host creates no drive folder)"},
      {"[host]\nwindir = nowhere\n[user a]\nworkdir = w\n",
       "h.ini:1: windir " + d +
           "/nowhere is not a folder; name the folder that holds VINTREL.INI "
           "and ZOVUD.INI"},
      {head + "[user a]\nworkdir = " + d + "/passwd\n",
       "h.ini:6: workdir " + d +
           "/passwd of user 'a' is not a folder; name a folder or a path "
           "where one can be made"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    dir.Write("h.ini", rows[i].text);
    auto r = host::LoadHostConfig(d + "/h.ini");
    // An accepted file has an empty reason, so one comparison serves both outcomes. The rows begin
    // with "h.ini:" and get the folder put in front, since the loader reports the path it was
    // given.
    EXPECT_EQ(r.reason(), rows[i].error.empty() ? "" : d + "/" + rows[i].error) << "row " << i;
    EXPECT_EQ(r.ok(), rows[i].error.empty()) << "row " << i;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "nosuch"));  // never created

  // A folder, a FIFO or a device named as the configuration is refused without reading it.
  ASSERT_EQ(mkfifo((dir.path() / "fifo.ini").c_str(), 0600), 0);
  const std::pair<std::string, std::string> special[] = {
      {d + "/etc", d + "/etc: is a folder, not a file"},
      {d + "/fifo.ini", d + "/fifo.ini: is a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero: is a device, not a regular file"}};
  for (const auto& [path, error] : special) EXPECT_EQ(host::LoadHostConfig(path).reason(), error);
}

}  // namespace
