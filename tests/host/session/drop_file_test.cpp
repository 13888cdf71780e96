/*
 * Checks how the text of a door drop file is turned into a DropFile. Two builders give a good
 * DOOR32.SYS and a good DOOR.SYS as lists of lines; a test changes an entry, Join adds the line
 * ends, and Parse passes the text on under the name "DROP". The lists count from 0 but the
 * messages count from 1, so field n sits at index n - 1. Accepted files are compared field by
 * field, refused ones mainly by the line they name and a phrase of the message.
 */
#include "host/session/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::DropLayout;
using host::TextEncoding;

// A DOOR32.SYS, a field a line.
std::vector<std::string> Door32Lines() {
  // Returned by value, so a test can damage its own copy. All eleven lines are needed; fewer make
  // the file too short.
  return {
      "2",             // 1 comm type: telnet
      "5",             // 2 comm handle: descriptor 5
      "38400",         // 3 baud rate (not read)
      "Some BBS 1.0",  // 4 BBS id (not read)
      "7",             // 5 user record number
      "Ann Baker",     // 6 real name
      "ann",           // 7 alias
      "50",            // 8 security level
      "30",            // 9 minutes left
      "1",             // 10 emulation: ANSI
      "3",             // 11 node
  };
}

// A DOOR.SYS of the 52-line layout; the fields read are numbered.
std::vector<std::string> DoorSysLines() {
  // Lines that are not read hold "x", which is no number, so a parser that took a number from the
  // wrong line would refuse the file.
  std::vector<std::string> l(52, "x");
  l[0] = "COM0:";         // 1 port (local)
  l[3] = "4";             // 4 node
  l[9] = "Carol Fisher";  // 10 name
  l[14] = "95";           // 15 security level
  l[17] = "1800";         // 18 seconds left
  l[18] = "30";           // 19 minutes left
  l[19] = "GR";           // 20 graphics
  l[20] = "24";           // 21 page length
  l[25] = "31";           // 26 user record number
  l[35] = "carol";        // 36 alias
  return l;
}

// Puts the line end after the last line as well; a test that wants none there removes it itself.
std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// With no layout given, the parser has to tell it from the text.
platform::Result<host::DropFile> Parse(const std::string& text,
                                       std::optional<DropLayout> layout = std::nullopt,
                                       TextEncoding names = TextEncoding::kCp437) {
  return host::ParseDropFile(text, "DROP", layout, names);
}

TEST(DropFile, ReadsDoor32Fields) {
  const auto d = Parse(Join(Door32Lines()), DropLayout::kDoor32);
  ASSERT_TRUE(d) << d.reason();
  EXPECT_EQ(d->layout, DropLayout::kDoor32);
  EXPECT_EQ(d->comm, host::DropComm::kTelnet);
  EXPECT_EQ(d->handle, 5);
  EXPECT_EQ(d->userRecord, 7u);
  EXPECT_EQ(d->realName, "Ann Baker");
  EXPECT_EQ(d->alias, "ann");
  // The alias is shown where there is one, otherwise the real name.
  EXPECT_EQ(d->shownName(), "ann");
  EXPECT_EQ(d->securityLevel, 50u);
  // This layout gives minutes, and the field holds seconds: 30 * 60 = 1800.
  EXPECT_EQ(d->secondsLeft, 30u * 60);
  EXPECT_EQ(d->emulation, host::DropEmulation::kAnsi);
  EXPECT_EQ(d->node, 3);
  // A DOOR32.SYS has no line for the page length, so the field stays unset.
  EXPECT_FALSE(d->pageLength);
}

TEST(DropFile, ReadsDoorSysFieldsOfBothLayouts) {
  const auto d = Parse(Join(DoorSysLines(), "\n"));  // told by line 1, LF only
  ASSERT_TRUE(d) << d.reason();
  EXPECT_EQ(d->layout, DropLayout::kDoorSys);
  EXPECT_EQ(d->node, 4);
  EXPECT_EQ(d->realName, "Carol Fisher");
  EXPECT_EQ(d->alias, "carol");
  EXPECT_EQ(d->securityLevel, 95u);
  EXPECT_EQ(d->secondsLeft, 1800u);
  EXPECT_EQ(d->emulation, host::DropEmulation::kAnsi);
  EXPECT_EQ(d->pageLength, 24);
  EXPECT_EQ(d->userRecord, 31u);
  // Port COM0: means a local session, so there is no descriptor and the handle is -1.
  EXPECT_EQ(d->handle, -1);

  // The 31-line layout has no alias; lines beyond it (up to 51) are its own.
  for (std::size_t count : {31u, 40u}) {
    std::vector<std::string> l = DoorSysLines();
    l.resize(count);
    const auto s = Parse(Join(l), DropLayout::kDoorSys);
    ASSERT_TRUE(s) << count << ": " << s.reason();
    EXPECT_EQ(s->alias, "") << count;
    EXPECT_EQ(s->shownName(), "Carol Fisher") << count;
  }
}

TEST(DropFile, TakesLineEndsExtraLinesAndNoFinalEnd) {
  std::vector<std::string> l = Door32Lines();
  l.push_back("a line of the BBS's own");
  std::string text = Join(l, "\n");
  // The last line here is the extra twelfth one, so the test covers both an unknown line after the
  // layout and a missing final line end.
  text.pop_back();  // no line end after the last
  const auto d = Parse(text, DropLayout::kDoor32);
  ASSERT_TRUE(d) << d.reason();
  EXPECT_EQ(d->node, 3);
  // Blanks around a number are the BBS's padding.
  l = Door32Lines();
  l[7] = " 50 ";
  ASSERT_TRUE(Parse(Join(l), DropLayout::kDoor32));
}

TEST(DropFile, StandardInputAndSerialComm) {
  std::vector<std::string> l = Door32Lines();
  // Comm type 0 is a local session, and -1 stands for having no descriptor. Any other negative
  // handle is refused, as the damage table shows with -2.
  l[0] = "0", l[1] = "-1";
  const auto local = Parse(Join(l), DropLayout::kDoor32);
  ASSERT_TRUE(local) << local.reason();
  EXPECT_EQ(local->comm, host::DropComm::kLocal);
  EXPECT_EQ(local->handle, -1);
  l[0] = "1", l[1] = "4";  // the door refuses a serial line; the file itself is read
  const auto serial = Parse(Join(l), DropLayout::kDoor32);
  ASSERT_TRUE(serial) << serial.reason();
  EXPECT_EQ(serial->comm, host::DropComm::kSerial);
}

TEST(DropFile, NamesInTheEncodingSet) {
  std::vector<std::string> l = Door32Lines();
  // A hex escape in C++ takes in every hex digit that follows it. These work because "r" and "l"
  // are none; a letter from a to f right after the escape would be swallowed.
  l[5] = "J\x81rgen M\x94ller";  // code page 437: ü, ö
  // With the alias empty, shownName() falls back on the real name, whose conversion is what is
  // tested.
  l[6] = "";
  const auto d437 = Parse(Join(l), DropLayout::kDoor32, TextEncoding::kCp437);
  ASSERT_TRUE(d437) << d437.reason();
  EXPECT_EQ(d437->shownName(), "J\xc3\xbcrgen M\xc3\xb6ller");
  // The same ü is byte 0x81 in code page 437 and 0xFC in 1252. Both must come out as the UTF-8
  // pair C3 BC, while input already in UTF-8 stays as it is.
  l[5] = "J\xfcrgen";  // code page 1252: ü
  const auto d1252 = Parse(Join(l), DropLayout::kDoor32, TextEncoding::kCp1252);
  ASSERT_TRUE(d1252) << d1252.reason();
  EXPECT_EQ(d1252->realName, "J\xc3\xbcrgen");
  l[5] = "J\xc3\xbcrgen";
  const auto d8 = Parse(Join(l), DropLayout::kDoor32, TextEncoding::kUtf8);
  ASSERT_TRUE(d8) << d8.reason();
  EXPECT_EQ(d8->realName, "J\xc3\xbcrgen");
}

TEST(DropFile, LayoutOfName) {
  // Names match in any letter case. An unknown name gives no layout, not a default one.
  EXPECT_EQ(host::LayoutOfName("DOOR32.SYS"), DropLayout::kDoor32);
  EXPECT_EQ(host::LayoutOfName("door32.sys"), DropLayout::kDoor32);
  EXPECT_EQ(host::LayoutOfName("Door.Sys"), DropLayout::kDoorSys);
  EXPECT_FALSE(host::LayoutOfName("DORINFO1.DEF"));
}

// One damage each: the line the refusal names and a word of what it expected.
TEST(DropFile, RefusesDamageNamingTheLine) {
  // A refusedAt of 0 marks a file that must be accepted; expected is then not looked at.
  struct Case {
    DropLayout layout;
    std::size_t line;  // 1-based; past the end: the file is cut there
    std::string value;
    TextEncoding names;
    int refusedAt;
    const char* expected;
  };
  const auto k32 = DropLayout::kDoor32, kSys = DropLayout::kDoorSys;
  const auto k437 = TextEncoding::kCp437;
  // Many values lie just past a limit: 4294967296 is 2^32, one more than 32 bits hold, and 104
  // bytes is one more than a name may have. 6000001 seconds is one more than 100000 minutes,
  // matching the 100001 minutes of the other layout. In "\xc3(" the first byte opens a two-byte
  // UTF-8 sequence that "(" cannot complete.
  const std::vector<Case> cases = {
      {k32, 1, "3", k437, 1, "comm type"},
      {k32, 1, "", k437, 1, "comm type"},
      {k32, 2, "-2", k437, 2, "comm handle"},
      {k32, 2, "five", k437, 2, "comm handle"},
      {k32, 5, "-7", k437, 5, "record number"},
      {k32, 5, "4294967296", k437, 5, "record number"},
      {k32, 6, std::string("Ann\x1b[2J"), k437, 6, "control character"},
      {k32, 6, std::string(104, 'a'), k437, 6, "at most 103 bytes"},
      {k32, 8, "65536", k437, 8, "security level"},
      {k32, 9, "1e3", k437, 9, "minutes left"},
      {k32, 9, "100001", k437, 9, "minutes left"},
      {k32, 10, "5", k437, 10, "emulation"},
      {k32, 11, "256", k437, 11, "node number"},
      {k32, 6, "\xc3(", TextEncoding::kUtf8, 6, "UTF-8"},
      {k32, 10, "", k437, 10, "emulation"},
      {k32, 12, "", k437, 0, ""},  // an 11-line file is whole
      {k32, 9, "", k437, 9, "minutes left"},
      {kSys, 4, "node", k437, 4, "node number"},
      {kSys, 10, "", k437, 10, "name"},
      {kSys, 15, "-1", k437, 15, "security level"},
      {kSys, 18, "6000001", k437, 18, "seconds left"},
      {kSys, 19, "x", k437, 19, "minutes left"},
      {kSys, 20, "RIP", k437, 20, "GR, NG or 7E"},
      {kSys, 21, "256", k437, 21, "page length"},
      {kSys, 26, "", k437, 26, "record number"},
      {kSys, 36, std::string("carol\x7f"), k437, 36, "control character"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::vector<std::string> l = c.layout == k32 ? Door32Lines() : DoorSysLines();
    if (c.line <= l.size())
      l[c.line - 1] = c.value;
    else
      l.resize(c.line - 1);
    const auto d = Parse(Join(l), c.layout, c.names);
    if (c.refusedAt == 0) {
      EXPECT_TRUE(d) << "case " << i << ": " << d.reason();
      continue;
    }
    ASSERT_FALSE(d) << "case " << i;
    EXPECT_EQ(d.reason().rfind("DROP:" + std::to_string(c.refusedAt) + ": ", 0), 0u)
        << "case " << i << ": " << d.reason();
    EXPECT_NE(d.reason().find(c.expected), std::string::npos) << "case " << i << ": " << d.reason();
  }
}

TEST(DropFile, RefusesShortFilesSayingHowLongTheLayoutIs) {
  std::vector<std::string> l = Door32Lines();
  l.resize(8);
  const auto d = Parse(Join(l), DropLayout::kDoor32);
  ASSERT_FALSE(d);
  EXPECT_EQ(
      d.reason(),
      "DROP:9: the file ends before the minutes left (a DOOR32.SYS has 11 lines, this one 8)");
  std::vector<std::string> s = DoorSysLines();
  // One line short of the smaller DOOR.SYS layout. No layout is passed, so the text alone must be
  // recognised, and the message asks for 31 lines, not 52.
  s.resize(30);
  const auto e = Parse(Join(s));
  ASSERT_FALSE(e);
  EXPECT_NE(e.reason().find("a DOOR.SYS has 31 lines, this one 30"), std::string::npos)
      << e.reason();
  const auto empty = Parse("", DropLayout::kDoor32);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.reason().rfind("DROP:1: the file ends before the comm type", 0), 0u);
  // Both names empty: nobody to name.
  l = Door32Lines();
  // A name of blanks counts as empty. One empty name is allowed as long as the other can be shown.
  l[5] = l[6] = " ";
  EXPECT_FALSE(Parse(Join(l), DropLayout::kDoor32));
  // One byte over the size limit is enough for a refusal.
  EXPECT_FALSE(Parse(std::string(host::kMaxDropFileBytes + 1, '1'), DropLayout::kDoor32));
}

}  // namespace
