/*
 * Exercises lookups in INI files that follow the rules of the Windows profile functions: single
 * values, defaults, and lists of keys or sections, asked for with a null name. The fixture points
 * LORVEXF_WINDIR at a folder of sample files, where bare file names are then found. Further tests
 * hand bytes or text straight to the parser, which lets them try damaged input without files.
 * Throughout, results are cut to the caller's size, and marker bytes around them reveal writes
 * that go too far.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// LORVEXF_SOURCE_DIR is a macro that the build must define as a string; the sample files are read
// from the source tree.
const std::string kIniDir = std::string(LORVEXF_SOURCE_DIR) + "/tests/platform/data/ini";

struct Lookup {
  const char* section;
  const char* key;
  const char* defaultValue;
  // The size told to the lookup, NUL included. It must stay below the 128 bytes of the buffer in
  // Check, or no marker bytes remain to be examined.
  std::size_t size;
  std::string expected;  // the text before the NUL
};

// Fills a buffer with 0xCC, looks up, and checks the result, its NUL and that nothing
// after the NUL was written.
void Check(const char* fileName, const Lookup& c, const std::string& label) {
  char buffer[128];
  std::memset(buffer, 0xCC, sizeof buffer);
  const std::size_t n =
      platform::GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer, c.size, fileName);
  EXPECT_EQ(n, c.expected.size()) << label;
  // The min keeps this comparison inside the buffer when a wrong, larger count comes back.
  EXPECT_EQ(std::string(buffer, std::min(n, sizeof buffer)), c.expected) << label;
  // With size 0 not even a NUL may be written, so the check starts at byte 0; otherwise it starts
  // behind the NUL.
  const std::size_t untouchedFrom = c.size == 0 ? 0 : n + 1;
  if (c.size != 0) {
    EXPECT_EQ(buffer[n], '\0') << label;
  }
  for (std::size_t i = untouchedFrom; i < sizeof buffer; ++i)
    ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << label << " byte " << i;
}

class ProfileTest : public ::testing::Test {
 protected:
  // A test that needs another folder sets the variable again itself; TearDown removes it either
  // way.
  void SetUp() override { setenv("LORVEXF_WINDIR", kIniDir.c_str(), 1); }
  void TearDown() override { unsetenv("LORVEXF_WINDIR"); }
};

// The same cases in files with CR LF, LF and CR line ends.
TEST_F(ProfileTest, LookupsInEveryLineEnd) {
  // Section and key match without regard to case or surrounding spaces. One pair of quotes is
  // removed from a value only if both ends carry the same kind, so the halves and the mixed pair
  // stay, as does a value that is a single quote character. Of two keys with the same name the
  // first wins.
  const Lookup cases[] = {
      {"Sect", "Key1", "DEF", 64, "value1"},
      {"sect", "Key1", "DEF", 64, "value1"},
      {"SECT", "key1", "DEF", 64, "value1"},
      {"Sect", "key3", "DEF", 64, "Upper"},
      {"Sect", "Key2", "DEF", 64, "value two"},
      {"Sect", "  Key1  ", "DEF", 64, "value1"},
      {" Sect ", "Key1", "DEF", 64, "value1"},
      {"Sect", "quoted", "DEF", 64, "  in quotes  "},
      {"Sect", "squoted", "DEF", 64, "single"},
      {"Sect", "spq", "DEF", 64, "padded"},
      {"Sect", "halfq", "DEF", 64, "\"left only"},
      {"Sect", "halfq2", "DEF", 64, "right only\""},
      {"Sect", "mixq", "DEF", 64, "\"mixed'"},
      {"Sect", "innerq", "DEF", 64, "a \"b\" c"},
      {"Sect", "dq", "DEF", 64, ""},
      {"Sect", "oneq", "DEF", 64, "\""},
      {"Sect", "empty", "DEF", 64, ""},  // present but empty: not the default
      {"Sect", "emptysp", "DEF", 64, ""},
      {"Sect", "nokey", "DEF", 64, "DEF"},
      {"NoSect", "Key1", "DEF", 64, "DEF"},
      {"Sect", ";comment", "DEF", 64, "DEF"},  // comment lines are no keys
      {"Sect", "comment", "DEF", 64, "DEF"},
      {"Sect", ";indented", "DEF", 64, "DEF"},
      {"Sect", "#hash", "DEF", 64, "3"},
      {"Sect", "//slash", "DEF", 64, "4"},
      {"Sect", "inline", "DEF", 64, "val ; comment"},  // no comments after a value
      {"Sect", "inline2", "DEF", 64, "val;comment"},
      {"Sect", "noequals", "DEF", 64, "DEF"},
      {"Sect", "noeq2", "DEF", 64, "DEF"},
      {"Sect", "dup", "DEF", 64, "first"},
      {"Sect", "Key1", "DEF", 64, "value1"},
      {"Sect", "tab", "DEF", 64, "t v"},
      {"Sect", "eq", "DEF", 64, "a=b=c"},
      {"Sect", "", "DEF", 64, "blankkey"},
      {"Sect", "sp in key", "DEF", 64, "yes"},
      {"Sect", "lastbeforeother", "DEF", 64, "x"},
      {"Other", "k", "DEF", 64, "other"},
  };
  // The spelling of these names varies on purpose: other tests reach the first file as crlf.ini,
  // so file names too must be found whatever their case.
  for (const char* file : {"CRLF.INI", "lf.ini", "Cr.Ini"}) {
    for (std::size_t i = 0; i < std::size(cases); ++i)
      Check(file, cases[i], std::string(file) + " row " + std::to_string(i));
  }
}

TEST_F(ProfileTest, DefaultValues) {
  // A default is treated differently from a value in a file: only trailing spaces go, while
  // leading spaces and a trailing tab stay. An enclosing pair of quotes is removed here as well,
  // and a null default counts as an empty one.
  const Lookup cases[] = {
      {"Sect", "nokey", "dflt   ", 64, "dflt"},  // trailing spaces dropped
      {"Sect", "nokey", "  dflt", 64, "  dflt"}, {"Sect", "nokey", "dflt\t", 64, "dflt\t"},
      {"Sect", "nokey", "\"dq\"", 64, "dq"},     {"Sect", "nokey", "   ", 64, ""},
      {"Sect", "nokey", nullptr, 64, ""},        {"Sect", "nokey", "", 64, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    Check("crlf.ini", cases[i], "row " + std::to_string(i));
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  // The result is the number of characters stored, not the length of the full value. "value1"
  // needs size 7 with its NUL; at size 6 the answer is "value" and 5.
  const Lookup cases[] = {
      {"Sect", "Key1", "DEF", 0, ""},  // nothing written
      {"Sect", "Key1", "DEF", 1, ""},
      {"Sect", "Key1", "DEF", 2, "v"},
      {"Sect", "Key1", "DEF", 5, "valu"},
      {"Sect", "Key1", "DEF", 6, "value"},   // one byte short
      {"Sect", "Key1", "DEF", 7, "value1"},  // exact fit
      {"Sect", "nokey", "defaultvalue", 1, ""},
      {"Sect", "nokey", "defaultvalue", 2, "d"},
      {"Sect", "nokey", "defaultvalue", 5, "defa"},
      {"Sect", "nokey", "dflt   ", 5, "dflt"},
      // The quote pair is removed first, then the text is cut.
      {"Sect", "quoted", "DEF", 5, "  in"},
      {"Sect", "quoted", "DEF", 11, "  in quote"},
      {"Sect", "quoted", "DEF", 13, "  in quotes "},
      {"Sect", "quoted", "DEF", 14, "  in quotes  "},
      {"Sect", "quoted", "DEF", 15, "  in quotes  "},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    Check("crlf.ini", cases[i], "row " + std::to_string(i));

  // The value is 'ab' with its quotes in the file. Size 3 is enough for all of it, since the
  // quotes are gone before the size matters.
  const Lookup quoted[] = {
      {"Sect", "sq", "DEF", 1, ""},
      {"Sect", "sq", "DEF", 2, "a"},
      {"Sect", "sq", "DEF", 3, "ab"},
      {"Sect", "sq", "DEF", 4, "ab"},
  };
  for (std::size_t i = 0; i < std::size(quoted); ++i)
    Check("extra.ini", quoted[i], "'ab' row " + std::to_string(i));

  // The stored value has 4000 characters: size 4100 returns it whole, while 1024 and 256 return
  // 1023 and 255. The eight extra bytes behind the stated size hold the marker that is checked
  // last.
  for (std::size_t size : {4100u, 1024u, 256u}) {
    std::vector<char> buffer(size + 8, '#');
    const std::size_t n =
        platform::GetPrivateProfileString("Long", "v", "", buffer.data(), size, "extra.ini");
    EXPECT_EQ(n, std::min<std::size_t>(4000, size - 1)) << size;
    EXPECT_EQ(std::strlen(buffer.data()), n);
    EXPECT_EQ(std::string(buffer.data(), 4), "abcd");
    EXPECT_EQ(buffer[size], '#');
  }
}

TEST_F(ProfileTest, SectionsAndOtherFiles) {
  // Pairs a file with a lookup, as these rows depend on how the file itself is laid out. A
  // repeated section is not merged: b and c of dupsec.ini give the default. The encoding follows
  // the byte order mark: bom.ini has its UTF-8 turned into single code page bytes, such as \xE9,
  // while nobomutf.ini has its bytes passed on unchanged.
  struct FileCase {
    const char* file;
    Lookup lookup;
  } cases[] = {
      {"noeol.ini", {"Sect", "Key1", "DEF", 64, "last no eol"}},
      {"dupsec.ini", {"Sect", "a", "DEF", 64, "1"}},
      {"dupsec.ini", {"Sect", "b", "DEF", 64, "DEF"}},  // only the first block counts
      {"dupsec.ini", {"Sect", "c", "DEF", 64, "DEF"}},
      {"dupsec.ini", {"Sect", "dup", "DEF", 64, "first"}},
      {"spacedsec.ini", {"Spaced", "k", "DEF", 64, "spaced"}},
      {"spacedsec.ini", {" Spaced ", "k", "DEF", 64, "spaced"}},
      {"spacedsec.ini", {"In ner", "k", "DEF", 64, "inner"}},
      {"spacedsec.ini", {"Tabbed", "k", "DEF", 64, "tabbed"}},
      {"spacedsec.ini", {"Indented", "k", "DEF", 64, "indented"}},
      {"spacedsec.ini", {"Junk", "k", "DEF", 64, "junk"}},
      {"spacedsec.ini", {"NoClose", "k", "DEF", 64, "DEF"}},
      {"spacedsec.ini", {"", "k", "DEF", 64, "emptyname"}},  // the [] section
      {"nosec.ini", {"", "k", "DEF", 64, "DEF"}},            // lines before any section
      {"nosec.ini", {"Sect", "k", "DEF", 64, "insect"}},
      {"extra.ini", {"Sect", "", "DEF", 64, "emptyname"}},
      {"extra.ini", {"Sect", ";comment", "DEF", 64, "DEF"}},
      {"extra.ini", {"Sect", "noeq", "DEF", 64, "DEF"}},
      {"extra.ini", {"Junk", "k2", "DEF", 64, "after noclose"}},
      {"extra.ini", {"NoClose", "k2", "DEF", 64, "DEF"}},
      {"extra.ini", {"\xC9t\xE9", "k", "DEF", 64, "accented"}},
      {"extra.ini", {"\xE9t\xE9", "k", "DEF", 64, "accented"}},  // code page case mapping
      {"extra.ini", {"\xC9T\xC9", "k", "DEF", 64, "accented"}},
      {"extra.ini", {"ETE", "k", "DEF", 64, "DEF"}},
      {"high.ini", {"Sect", "high", "DEF", 64, "\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xC9\xE9\xFF"}},
      {"bom.ini", {"Sect", "Key1", "DEF", 64, "bomvalue"}},
      {"bom.ini", {"Sect", "utf", "DEF", 64, "\xE9\x80"}},
      {"nobomutf.ini", {"Sect", "utf", "DEF", 64, "\xC3\xA9"}},
      {"utf16.ini", {"Sect", "Key1", "DEF", 64, "u16"}},
      {"empty.ini", {"Sect", "Key1", "DEF", 64, "DEF"}},
      {"missing.ini", {"Sect", "Key1", "DEF", 64, "DEF"}},
      {"", {"Sect", "Key1", "DEF", 64, "DEF"}},
      {"\\no\\such\\dir\\x.ini", {"Sect", "Key1", "DEF", 64, "DEF"}},
      {nullptr, {"Sect", "Key1", "DEF", 64, "DEF"}},  // WIN.INI, not there
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FileCase& c = cases[i];
    // A null file name cannot be made into a std::string, so the label replaces it.
    Check(c.file, c.lookup, std::string(c.file ? c.file : "(null)") + " row " + std::to_string(i));
  }
}

struct ListCase {
  const char* file;
  const char* section;  // null: the list of sections
  const char* defaultValue;
  std::size_t size;
  // Kept apart from result, because the count leaves out closing NULs. The list "k\0\0" is three
  // bytes written with a result of 2: the name and its own NUL, without the one that ends the
  // list.
  std::string expected;  // every byte written, NULs included
  std::size_t result;
};

TEST_F(ProfileTest, KeyAndSectionLists) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literals; a plain char pointer would end at the first.
  // A list that is cut ends in two NULs and returns size - 2: with size 10 the keys become
  // "Key1\0Key\0\0" and 8. Size 1 has room for a single NUL only. Repeated names are listed again,
  // whereas entries with an empty name are left out, although a lookup finds them. If there is
  // nothing to list, the default comes back as plain text with one NUL.
  const ListCase cases[] = {
      {"crlf.ini", "Other", "dflt", 64, "k\0\0"s, 2},
      {"crlf.ini", "Sect", "dflt", 400,
       "Key1\0Key2\0KEY3\0quoted\0squoted\0spq\0halfq\0halfq2\0mixq\0innerq\0dq\0oneq\0empty\0"
       "emptysp\0#hash\0//slash\0inline\0inline2\0dup\0DUP\0tab\0long\0eq\0sp in key\0Key1\0"
       "lastbeforeother\0\0"s,
       161},
      {"crlf.ini", "Sect", "dflt", 10, "Key1\0Key\0\0"s, 8},
      {"crlf.ini", "NoSect", "dflt", 64, "dflt\0"s, 4},
      {"crlf.ini", nullptr, "dflt", 64, "Sect\0Other\0\0"s, 11},
      {"crlf.ini", nullptr, "dflt", 6, "Sect\0\0"s, 4},
      {"dupsec.ini", nullptr, "", 64, "Sect\0Other\0Sect\0SECT\0\0"s, 21},
      {"dupsec.ini", "Sect", "", 64, "a\0dup\0\0"s, 6},
      {"spacedsec.ini", nullptr, "", 128, "Spaced\0In ner\0Tabbed\0Indented\0Junk\0\0"s, 35},
      {"extra.ini", "Sect2", "D", 8, "a\0b\0\0"s, 4},
      {"extra.ini", "Sect2", "D", 5, "a\0b\0\0"s, 4},  // exact fit
      {"extra.ini", "Sect2", "D", 4, "a\0\0\0"s, 2},   // cut: ends in two NULs
      {"extra.ini", "Sect2", "D", 3, "a\0\0"s, 1},
      {"extra.ini", "Sect2", "D", 2, "\0\0"s, 0},
      {"extra.ini", "Sect2", "D", 1, "\0"s, 0},
      {"extra.ini", "Junk", "D", 64, "k\0k2\0\0"s, 5},
      {"empty.ini", nullptr, "none", 64, "none\0"s, 4},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ListCase& c = cases[i];
    char buffer[512];
    std::memset(buffer, 0xCC, sizeof buffer);
    const std::size_t n = platform::GetPrivateProfileString(c.section, nullptr, c.defaultValue,
                                                            buffer, c.size, c.file);
    EXPECT_EQ(n, c.result) << "row " << i;
    // Compares by length, not as a C string, so that the NULs between and after the names are
    // checked too.
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << "row " << i;
    for (std::size_t j = c.expected.size(); j < sizeof buffer; ++j)
      ASSERT_EQ(static_cast<unsigned char>(buffer[j]), 0xCC) << "row " << i << " byte " << j;
  }
}

// Bare names are looked up in the profile folder, other names from the current directory.
TEST_F(ProfileTest, WhereProfileFilesAreFound) {
  const testutil::TempDir dir("lorvexf-profile");
  const fs::path& root = dir.path();
  fs::create_directories(root / "windows");
  fs::create_directories(root / "cwd" / "Sub");
  // The same file name exists in both folders with different contents, so the value read tells
  // which file was used. ONLYCWD.INI exists in one folder only and shows whether a bare name falls
  // back to the current directory.
  std::ofstream(root / "windows" / "VINTREL.INI") << "[Where]\r\nis=windows directory\r\n";
  std::ofstream(root / "cwd" / "VINTREL.INI") << "[Where]\r\nis=current directory\r\n";
  std::ofstream(root / "cwd" / "ONLYCWD.INI") << "[Where]\r\nis=current directory\r\n";
  std::ofstream(root / "cwd" / "Sub" / "rel.ini") << "[Where]\r\nis=cwd\\sub\r\n";
  const fs::path saved = fs::current_path();
  // The current directory belongs to the whole process, so it is put back at the end; the checks
  // in between are EXPECTs, which do not leave the test early.
  fs::current_path(root / "cwd");

  struct Case {
    const char* windir;  // null: unset
    const char* file;
    const char* expected;
  } cases[] = {
      {"windows", "VINTREL.INI", "windows directory"},
      {"windows", "vintrel.ini", "windows directory"},
      {"windows", ".\\VINTREL.INI", "current directory"},
      {"windows", "ONLYCWD.INI", "DEF"},
      {"windows", "sub\\REL.INI", "cwd\\sub"},
      {"windows/", "Vintrel.Ini", "windows directory"},
      {nullptr, "vintrel.ini", "current directory"},
      {"", "VINTREL.INI", "current directory"},
      {"nowhere", "VINTREL.INI", "DEF"},
  };
  for (const Case& c : cases) {
    const std::string windir = c.windir ? (root / c.windir).string() : "";
    // An empty name joined to root would yield the root folder itself, so the unset and the empty
    // case are set up separately here.
    if (c.windir == nullptr || *c.windir == '\0')
      c.windir ? setenv("LORVEXF_WINDIR", "", 1) : unsetenv("LORVEXF_WINDIR");
    else
      setenv("LORVEXF_WINDIR", windir.c_str(), 1);
    char buffer[64];
    platform::GetPrivateProfileString("Where", "is", "DEF", buffer, sizeof buffer, c.file);
    EXPECT_STREQ(buffer, c.expected) << (c.windir ? c.windir : "(unset)") << " " << c.file;
  }
  // A POSIX absolute path names the file itself.
  char buffer[64];
  // The folder was made as Sub and the file as rel.ini, so an absolute path is also matched
  // without regard to case.
  platform::GetPrivateProfileString("Where", "is", "DEF", buffer, sizeof buffer,
                                    (root / "cwd" / "sub" / "REL.INI").c_str());
  EXPECT_STREQ(buffer, "cwd\\sub");

  fs::current_path(saved);
}

// Profile files are outside input: whatever they hold, the result stays in the buffer.
TEST(ProfileBytesTest, DamagedAndOddFiles) {
  using namespace std::string_literals;
  // A value of one mebibyte followed by another key: the value must be cut to 63 characters, and
  // the reader must still find the key behind it.
  const std::string huge = "[S]\nk=" + std::string(1 << 20, 'x') + "\nafter=1";
  struct Case {
    std::string bytes;
    const char* section;
    const char* key;
    // The text without the NUL, at most 63 characters because the buffer has 64 bytes. A question
    // mark stands for input that could not be converted: in the UTF-16 row the units 0x20AC and
    // 0xD83D give \x80, the euro sign of the code page, and "?" for half a surrogate pair.
    std::string expected;
  } cases[] = {
      {huge, "S", "k", std::string(63, 'x')},
      {huge, "S", "after", "1"},
      {"[S]\nk=ab\0cd\nm=2"s, "S", "k", "ab"},  // a NUL ends the line
      {"[S]\nk=ab\0m=3"s, "S", "m", "3"},
      {"[S\0]\nk=1"s, "S", "k", "DEF"},
      {"k=1\nm=2"s, "", "k", "DEF"},  // no sections at all
      {"k=1\nm=2"s, "S", "k", "DEF"},
      {"[", "S", "k", "DEF"},
      {"[]", "", "k", "DEF"},
      {"]\n[\n=\n;\n'\n\"", "S", "k", "DEF"},
      {"[S]\n'", "S", "'", "DEF"},
      {"[S]\nk='", "S", "k", "'"},
      {"[S]\nk=\"\"\"", "S", "k", "\""},
      {"[S]\nk", "S", "k", "DEF"},
      {"[S]\nk=", "S", "k", ""},
      {"[S]]]\nk=1", "S]]", "k", "1"},  // the name runs to the last ']'
      {"\xEF\xBB\xBF", "S", "k", "DEF"},
      {"\xEF\xBB\xBF[S]\nk=\xC3\n", "S", "k", "?"},  // a cut UTF-8 sequence
      // Outside the code page, then a cut sequence, byte by byte.
      {"\xEF\xBB\xBF[S]\nk=\xF0\x9F\x98\x80\xE2\x82", "S", "k", "???"},
      {"\xEF\xBB\xBF[S]\nk=\xED\xA0\x80", "S", "k", "???"},                 // a surrogate
      {"\xFF\xFE[\0S\0]\0\n\0k\0=\0\xAC\x20\x3D\xD8"s, "S", "k", "\x80?"},  // euro, lone half
      {"\xFF\xFE[\0S\0]\0\n\0k\0=\0x"s, "S", "k", ""},                      // odd byte dropped
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    char buffer[64];
    std::memset(buffer, 0xCC, sizeof buffer);
    const std::size_t n =
        platform::ProfileStringFromBytes(c.bytes, c.section, c.key, "DEF", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), c.expected) << "row " << i;
    EXPECT_EQ(buffer[n], '\0') << "row " << i;
  }

  // Arbitrary bytes: every lookup and list stays inside the buffer and ends in a NUL.
  std::uint32_t state = 12345;
  // The generator starts from a fixed value, so a failing round number leads to the same bytes on
  // the next run.
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(state % 200);
    for (int j = 0; j < length; ++j) {
      state = state * 1103515245u + 12345u;
      // The characters that steer the parser, with the bytes of both byte order marks among them,
      // so that short random texts often hit its special cases. The array holds a NUL of its own;
      // the - 1 below drops only the terminator.
      const char alphabet[] = "[]=;'\"\r\n\t \0kS\xEF\xBB\xBF\xFF\xFE\xC3";
      bytes.push_back(alphabet[(state >> 16) % (sizeof alphabet - 1)]);
    }
    // Moves the generator on even after a round of length 0. Without this step, a state divisible
    // by 200 would repeat itself in all the rounds that follow.
    state = state * 1103515245u + 12345u;
    // The null key asks for the list of keys and the null section for the list of sections, so
    // lists are covered along with values. The cast gives both elements the same type, which the
    // braced list needs.
    for (const char* key : {"k", static_cast<const char*>(nullptr)}) {
      for (const char* section : {"S", "", static_cast<const char*>(nullptr)}) {
        char buffer[16];
        std::memset(buffer, 0xCC, sizeof buffer);
        // Between 1 and 12, so the 16-byte buffer keeps marker bytes behind the stated size and
        // buffer[size] exists.
        const std::size_t size = 1 + state % 12;
        const std::size_t n =
            platform::ProfileStringFromBytes(bytes, section, key, "D", buffer, size);
        // Has to come first and stop the test on failure, because n is the index of the next
        // check.
        ASSERT_LT(n, size) << "round " << round;
        ASSERT_EQ(buffer[n], '\0') << "round " << round;
        ASSERT_EQ(static_cast<unsigned char>(buffer[size]), 0xCC) << "round " << round;
      }
    }
  }
}

// Here a missing section or key is nullopt, which leaves it distinct from an empty value; there is
// no default. Trimming, quote removal and case rules are those of the file lookups: "1 " becomes 1
// and "x" is found as X.
TEST(ProfileBytesTest, FindValueOverText) {
  const std::string text = "[A]\r\nx = 1 \r\n[B]\r\nx=\"2\"\r\n";
  EXPECT_EQ(platform::FindProfileValue(text, "a", "X"), "1");
  EXPECT_EQ(platform::FindProfileValue(text, "B", "x"), "2");
  EXPECT_EQ(platform::FindProfileValue(text, "C", "x"), std::nullopt);
  EXPECT_EQ(platform::FindProfileValue(text, "A", "y"), std::nullopt);
}

}  // namespace
