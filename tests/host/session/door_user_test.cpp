// The [door] section and the user a drop file makes of it.
#include "host/session/door_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The default text for Config(). Level 25 is a guest level although it lies inside 20-89, and the
// work root ends in a backslash; tests below rely on both.
const char kConfig[] =
    "[drives]\n"
    "C = bbs\n"
    "[user ann]\n"
    "workdir = C:\\WORK\\ANN\n"
    "[door]\n"
    "work root = C:\\WORK\\DOOR\\\n"
    "guest levels = 0-19, 25\n"
    "0-19 = GUEST\n"
    "20-89 = USER MEMBER\n"
    "90-65535 = USER MEMBER VIP SYSOP\n"
    "downloads = no\n"
    "binary clean = yes\n"
    "encoding = UTF-8\n"
    "drop file names = cp1252\n"
    "idle = 120\n"
    "log = door.log\n";

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// text that fails to parse is recorded as a failure and gives an empty configuration, which has no
// door.
host::HostConfig Config(const std::string& text = kConfig) {
  auto r = host::ParseHostConfig(text, "h.ini", "/srv");
  EXPECT_TRUE(r) << r.reason();
  return r ? *r : host::HostConfig{};
}

TEST(DoorSettings, ReadsTheSection) {
  const host::HostConfig c = Config();
  // The door is optional and is dereferenced on the next line, so the test has to stop here if it
  // is absent.
  ASSERT_TRUE(c.door);
  const host::DoorSettings& d = *c.door;
  ASSERT_EQ(d.levels.size(), 3u);
  EXPECT_EQ(d.levels[1].first, 20u);
  EXPECT_EQ(d.levels[1].last, 89u);
  EXPECT_EQ(d.levels[1].keys, (std::vector<std::string>{"USER", "MEMBER"}));
  EXPECT_EQ(d.levels[2].last, 65535u);
  // The single level 25 is stored as a range whose two ends are equal.
  EXPECT_EQ(d.guestLevels,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 19}, {25, 25}}));
  EXPECT_EQ(d.workRoot, "C:\\WORK\\DOOR\\");
  // C: maps to /srv/bbs. As with a user's work folder, the closing backslash is dropped from the
  // host's path only.
  EXPECT_EQ(d.workRootHostPath, "/srv/bbs/WORK/DOOR");
  EXPECT_FALSE(d.downloads);
  EXPECT_TRUE(d.binaryClean);
  EXPECT_EQ(d.output, host::TextEncoding::kUtf8);
  EXPECT_EQ(d.names, host::TextEncoding::kCp1252);
  EXPECT_EQ(d.idleSeconds, 120u);
  EXPECT_EQ(d.logFile, "/srv/door.log");
  // Without the section there is no door; its defaults otherwise.
  EXPECT_FALSE(Config("[user a]\nworkdir = w\n").door);
  // About the least a [door] section can hold: a work root and one level line, here for the single
  // level 0.
  const host::HostConfig plain = Config("[user a]\nworkdir = w\n[door]\nwork root = d\n0 = X\n");
  ASSERT_TRUE(plain.door);
  EXPECT_TRUE(plain.door->downloads);
  EXPECT_FALSE(plain.door->binaryClean);
  // Without an encoding line the output stays unset, whereas the encoding of the names falls back
  // to code page 437.
  EXPECT_FALSE(plain.door->output);
  EXPECT_EQ(plain.door->names, host::TextEncoding::kCp437);
  EXPECT_EQ(plain.door->workRoot, "/srv/d");
}

TEST(DoorSettings, MistakesNameTheLine) {
  const std::string head = "[user a]\nworkdir = w\n[door]\nwork root = d\n";
  const std::pair<std::string, std::string> rows[] = {
      {head + "0-19 = A\n10-29 = B\n",
       "h.ini:6: the security levels 10-29 overlap those of line 5"},
      {head + "20-10 = A\n",
       "h.ini:5: the security levels 20-10 are not FIRST-LAST, FIRST <= LAST"},
      {head + "0-65536 = A\n", "h.ini:5: 'security level' is larger than 65535"},
      {head + "0-9 = A\nguest levels = low\n",
       "h.ini:6: 'guest levels' is FIRST-LAST, ... (say 0-19), not low"},
      {head + "0-9 = A\nencoding = latin1\n", "h.ini:6: 'encoding' is auto, cp437 or utf-8"},
      {head + "0-9 = A\ndrop file names = ebcdic\n",
       "h.ini:6: 'drop file names' is cp437, cp1252 or utf-8"},
      {head + "0-9 = A\ndownloads = maybe\n", "h.ini:6: 'downloads' must be yes or no"},
      {head + "0-9 = A\nlevels = 1\n",
       "h.ini:6: unknown key 'levels' in [door] (security levels are FIRST-LAST = KEYS, say 20-89 "
       "= USER)"},
      {head,
       "h.ini:3: [door] maps no security levels to keys (FIRST-LAST = KEYS, say 20-89 = USER)"},
      {"[user a]\nworkdir = w\n[door]\n0-9 = A\n", "h.ini:3: [door] needs a 'work root'"},
      {"[user a]\nworkdir = w\n[door]\nwork root = Q:\\DOOR\n0-9 = A\n",
       "h.ini:4: 'work root' is on a drive that [drives] does not map"},
  };
  for (const auto& [text, error] : rows) {
    auto r = host::ParseHostConfig(text, "h.ini", "/srv");
    EXPECT_FALSE(r) << text;
    EXPECT_EQ(r.reason(), error) << text;
  }
}

// Sets just the fields these tests vary or compare; the rest keep the defaults of DropFile. Both
// names are filled in, so the tests can tell which one the user gets.
host::DropFile Drop(std::uint32_t level, std::uint32_t record, std::uint16_t node) {
  host::DropFile d;
  d.securityLevel = level;
  d.userRecord = record;
  d.node = node;
  d.realName = "Ann Baker";
  d.alias = "ann";
  return d;
}

TEST(DoorUser, LevelsGiveKeysAndFolders) {
  const host::HostConfig c = Config();
  struct Row {
    std::uint32_t level, record;
    std::uint16_t node;
    std::vector<std::string> keys;
    bool guest;
    const char* workDirectory;
    const char* hostPath;
  };
  // The level picks the keys, while the guest levels separately decide the folder. Guests get one
  // per node (node 2 gives GUEST\N2), users one per record number (record 7 gives \7). Levels 19
  // and 20, and 89 and 90, are the edges between neighbouring ranges. Record 4000000000 is beyond
  // a signed 32-bit number, so it must be written as unsigned.
  const Row rows[] = {
      {0, 1, 2, {"GUEST"}, true, "C:\\WORK\\DOOR\\GUEST\\N2", "/srv/bbs/WORK/DOOR/GUEST/N2"},
      {19, 1, 5, {"GUEST"}, true, "C:\\WORK\\DOOR\\GUEST\\N5", "/srv/bbs/WORK/DOOR/GUEST/N5"},
      {20, 7, 2, {"USER", "MEMBER"}, false, "C:\\WORK\\DOOR\\7", "/srv/bbs/WORK/DOOR/7"},
      // A guest level inside a range of users' keys: the keys of the range, a guest's folder.
      {25,
       7,
       3,
       {"USER", "MEMBER"},
       true,
       "C:\\WORK\\DOOR\\GUEST\\N3",
       "/srv/bbs/WORK/DOOR/GUEST/N3"},
      {89,
       4000000000u,
       1,
       {"USER", "MEMBER"},
       false,
       "C:\\WORK\\DOOR\\4000000000",
       "/srv/bbs/WORK/DOOR/4000000000"},
      {90,
       1,
       1,
       {"USER", "MEMBER", "VIP", "SYSOP"},
       false,
       "C:\\WORK\\DOOR\\1",
       "/srv/bbs/WORK/DOOR/1"},
  };
  for (const Row& row : rows) {
    const auto u = host::DoorUser(*c.door, c, Drop(row.level, row.record, row.node));
    ASSERT_TRUE(u) << row.level << ": " << u.reason();
    EXPECT_EQ(u->keys, row.keys) << row.level;
    EXPECT_EQ(u->guest, row.guest) << row.level;
    EXPECT_EQ(u->number, row.record) << row.level;
    EXPECT_EQ(u->node, row.node) << row.level;
    // The alias goes before the real name, "Ann Baker".
    EXPECT_EQ(u->name, "ann") << row.level;
    EXPECT_EQ(u->workDirectory, row.workDirectory) << row.level;
    EXPECT_EQ(u->workDirectoryHostPath, row.hostPath) << row.level;
  }
  // A root that is a path of this system joins with its own separator.
  const host::HostConfig plain =
      Config("[user a]\nworkdir = w\n[door]\nwork root = /d/\n0-9 = A\n");
  // The root already ends in a slash, and the join must not double it: /d/ and record 12 give
  // /d/12. With no drive letter, the module's path and the host's path are the same.
  const auto u = host::DoorUser(*plain.door, plain, Drop(3, 12, 1));
  ASSERT_TRUE(u) << u.reason();
  EXPECT_EQ(u->workDirectory, "/d/12");
  EXPECT_EQ(u->workDirectoryHostPath, "/d/12");
}

TEST(DoorUser, LevelInNoRangeIsRefused) {
  const host::HostConfig c =
      Config("[user a]\nworkdir = w\n[door]\nwork root = d\n0-9 = A\n20 = B\n");
  // 15 falls in the gap between 0-9 and 20. It is refused, not given the keys of a neighbouring
  // range.
  const auto u = host::DoorUser(*c.door, c, Drop(15, 1, 1));
  ASSERT_FALSE(u);
  EXPECT_EQ(u.reason(),
            "security level 15 is in no range of the [door] section; add one (FIRST-LAST = KEYS)");
  // A single number is a range of one level, so 20 itself is accepted.
  EXPECT_TRUE(host::DoorUser(*c.door, c, Drop(20, 1, 1)));
}

}  // namespace
