/*
 * Feeds short texts to the host's two parsers, ParseHostConfig for the settings file and
 * ParseScript for a session script. Both hand back either a parsed value or an error that starts
 * with the given file name and a line number. For each parser one test reads a good text field by
 * field, and another goes through a table of damaged texts and compares the whole error message,
 * so a change of wording has to be made here too.
 */
#include "host/config.h"

#include <gtest/gtest.h>

#include "tools/plughost/script.h"

namespace {

// Mixes the accepted spellings on purpose: drive letters in both cases, relative and absolute
// paths, keys parted by commas or semicolons, and a user without a name.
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
    "101 = 17 3 Bob Upton\n";

TEST(HostConfig, ReadsEverySection) {
  // The last argument is the directory that relative paths are resolved against: "etc" becomes
  // /srv/etc, while /mnt/cdrom stays as it is.
  auto r = host::ParseHostConfig(kGood, "host.ini", "/srv");
  // Has to be an ASSERT, as the next line dereferences the result.
  ASSERT_TRUE(r.config) << r.error;
  const auto& c = *r.config;
  EXPECT_EQ(c.winDir, "/srv/etc");
  ASSERT_EQ(c.drives.size(), 2u);
  EXPECT_EQ(c.drives[0].letter, 'C');
  EXPECT_EQ(c.drives[0].path, "/srv/bbs");
  EXPECT_EQ(c.drives[1].path, "/mnt/cdrom");
  ASSERT_EQ(c.users.size(), 2u);
  const auto& ann = c.users[0];
  EXPECT_EQ(ann.name, "Ann Example");
  EXPECT_EQ(ann.number, 7u);
  EXPECT_EQ(ann.node, 2);
  EXPECT_EQ(ann.keys, (std::vector<std::string>{"USER", "sysop", "VIP"}));
  EXPECT_EQ(ann.workDirectory, "C:\\WORK\\ANN\\");
  EXPECT_EQ(ann.workDirectoryHostPath, "/srv/bbs/WORK/ANN");
  // Users are found whatever the case of the name.
  const auto* guest = c.FindUser("GUEST");
  ASSERT_NE(guest, nullptr);
  // Without a name entry the user is called what the section says.
  EXPECT_EQ(guest->name, "guest");
  EXPECT_EQ(guest->workDirectory, "/srv/work/guest");  // made absolute for the module
  ASSERT_EQ(c.online.size(), 1u);
  // The key is the id; the value holds the user number, the node and then the name, which may
  // contain spaces.
  EXPECT_EQ(c.online[0].id, 101u);
  EXPECT_EQ(c.online[0].userNumber, 17u);
  EXPECT_EQ(c.online[0].node, 3);
  EXPECT_EQ(c.online[0].name, "Bob Upton");
  EXPECT_EQ(c.HostPathOf("e:\\DISC1"), "/mnt/cdrom/DISC1");
  // A drive that is not mapped gives an empty path, not an error.
  EXPECT_EQ(c.HostPathOf("X:\\A"), "");
}

TEST(HostConfig, DamageNamesTheLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const std::string key33(33, 'K');
  // The rows keep a pointer into this string, so it must outlive them. Its key is one character
  // over the limit of 32.
  const std::string longKey = "[user a]\nworkdir = w\nkeys = " + key33 + "\n";
  // Each text has one mistake. A fault of a whole section is reported at the section's own line,
  // as with the missing workdir, and a duplicate also names the line of the first.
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
      {"[user a]\njust words\n", "h.ini:2: expected 'key = value' or '[section]'"},
      {longKey.c_str(),
       "h.ini:3: key 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK' is longer than 32 characters"},
  };
  for (const auto& row : rows) {
    // The base directory plays no part in the messages.
    auto r = host::ParseHostConfig(row.text, "h.ini", "/srv");
    EXPECT_FALSE(r.config) << row.text;
    EXPECT_EQ(r.error, row.error) << row.text;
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
  // Thirteen lines give twelve actions, as the comment line yields none.
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a[0].kind, K::kUse);
  EXPECT_EQ(a[0].text, "guest");
  EXPECT_EQ(a[1].text, "ZIP tools");
  // Quotes keep the leading spaces, and the escapes inside them are resolved. Unquoted text simply
  // runs to the end of the line.
  EXPECT_EQ(a[2].text, "  \"x\"\t");
  EXPECT_EQ(a[3].kind, K::kTick);
  EXPECT_EQ(a[4].kind, K::kUntick);
  EXPECT_EQ(a[5].index, 3);
  // "none" is stored as -1, since 0 is the first line of a list.
  EXPECT_EQ(a[6].index, -1);
  // The words stand for the Windows dialog ids: ok is 1 (IDOK) and yes is 6 (IDYES).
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
    EXPECT_FALSE(r.actions) << row.text;
    EXPECT_EQ(r.error, row.error);
  }
}

}  // namespace
