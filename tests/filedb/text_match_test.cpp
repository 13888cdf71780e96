#include "filedb/scan/text_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextMatchTest, Matching) {
  struct Case {
    const char* criteria;
    const char* name;
    std::string shortDesc;
    std::string longDesc;
    filedb::MatchAreas areas;  // name, short, long, case sensitive
    bool expected;
  };
  const std::string longShort = std::string(58, '.') + "zip" + "tail";  // "zip" at 58..60
  const std::string pastLimit = std::string(59, '.') + "zip";           // "zip" at 59..61
  const Case cases[] = {
      // Name: a substring, character for character, or the whole name ignoring case.
      {"zip", "pkzip.exe", "", "", {true, false, false, false}, true},
      {"zip", "PKZIP.EXE", "", "", {true, false, false, false}, false},
      {"zip", "PKZIP.EXE", "", "", {true, false, false, true}, false},
      {"pkzip.exe", "PKZIP.EXE", "", "", {true, false, false, false}, true},
      {"pkzip.exe", "PKZIP.EXE", "", "", {true, false, false, true}, true},
      {"pkzip.ex", "PKZIP.EXE", "", "", {true, false, false, false}, false},
      // The whole-name equality folds by the code page, as for access keys: not A..Z only.
      {"\xE4rger.txt", "\xC4RGER.TXT", "", "", {true, false, false, false}, true},
      {"zip", "pkzip.exe", "", "", {false, true, true, false}, false},  // area not chosen
      // Short description: with case ignored, A..Z of the text lowered, within 61 characters.
      {"zip", "x", "Fast ZIP tool", "", {false, true, false, false}, true},
      {"zip", "x", "Fast ZIP tool", "", {false, true, false, true}, false},
      {"zip", "x", "Fast zip tool", "", {false, true, false, true}, true},
      {"ZIP", "x", "Fast ZIP tool", "", {false, true, false, false}, false},  // criteria as is
      {"zip", "x", longShort, "", {false, true, false, false}, true},
      {"zip", "x", pastLimit, "", {false, true, false, false}, false},
      {"zip", "x", pastLimit, "", {false, true, false, true}, true},
      {"\xE9t\xE9", "x", "\xC9T\xC9", "", {false, true, false, false}, false},  // A..Z only
      // Long description: the whole text.
      {"zip", "x", "", std::string(3000, '.') + "ZIP", {false, false, true, false}, true},
      {"zip", "x", "", std::string(3000, '.') + "ZIP", {false, false, true, true}, false},
      {"zip", "x", "none", "ZIP", {false, true, true, false}, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(
        filedb::MatchesText(c.criteria, c.name, c.shortDesc.c_str(), c.longDesc.c_str(), c.areas),
        c.expected);
  }
}

TEST(TextMatchTest, FoldedSearchLimits) {
  EXPECT_TRUE(filedb::ContainsFolded("ABC", 3, "abc"));
  EXPECT_FALSE(filedb::ContainsFolded("ABC", 2, "abc"));
  EXPECT_FALSE(filedb::ContainsFolded("AB", 61, "abc"));
  EXPECT_TRUE(filedb::ContainsFolded("", 61, ""));
  EXPECT_FALSE(filedb::ContainsFolded(nullptr, 61, "a"));
  EXPECT_TRUE(filedb::ContainsText("xabc", "abc"));
  EXPECT_FALSE(filedb::ContainsText(nullptr, "a"));
}

}  // namespace
