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

// Each rule of the smart search as a table run both ways: by the standard rules (exactly
// today's test) and by the smart ones. Areas: name, short, long, case sensitive.
TEST(TextMatchTest, SmartRulesBothWays) {
  using filedb::MatchRules;
  struct Case {
    const char* criteria;
    const char* name;
    std::string shortDesc;
    std::string longDesc;
    filedb::MatchAreas areas;
    bool standard;
    bool smart;
  };
  const filedb::MatchAreas name{true, false, false, false};
  const filedb::MatchAreas nameCase{true, false, false, true};
  const filedb::MatchAreas shortOnly{false, true, false, false};
  const filedb::MatchAreas shortCase{false, true, false, true};
  const filedb::MatchAreas longOnly{false, false, true, false};
  const filedb::MatchAreas nameShort{true, true, false, false};
  const filedb::MatchAreas all{true, true, true, false};
  const filedb::MatchAreas allCase{true, true, true, true};
  const std::string past61 = std::string(70, '.') + "Zmodem";
  const Case cases[] = {
      // Names ignore case by the code page's mapping, in part as well as whole.
      {"fax", "FAXIT.ZIP", "", "", name, false, true},
      {"faxit.zip", "FAXIT.ZIP", "", "", name, true, true},
      {"\xE4rger", "\xC4RGER.ZIP", "", "", name, false, true},
      {"fax", "faxit.zip", "", "", name, true, true},
      // The case-sensitive box compares exactly, the whole name too.
      {"fax", "FAXIT.ZIP", "", "", nameCase, false, false},
      {"FAX", "FAXIT.ZIP", "", "", nameCase, true, true},
      {"faxit.zip", "FAXIT.ZIP", "", "", nameCase, true, false},
      // Descriptions folded by the same mapping, over their whole length.
      {"\xFC"
       "bersetzer",
       "x",
       "\xDC"
       "bersetzer f\xFC"
       "r DOS",
       "", shortOnly, false, true},
      {"\xFC"
       "bersetzer",
       "x",
       "\xDC"
       "bersetzer f\xFC"
       "r DOS",
       "", shortCase, false, false},
      {"zmodem", "x", past61, "", shortOnly, false, true},
      {"zmodem", "x", past61, "", shortCase, false, false},
      {"Zmodem", "x", past61, "", shortCase, true, true},
      {"zmodem", "x", "", "ZMODEM", longOnly, true, true},
      // Several words: each somewhere in the chosen areas, in any order.
      {"zmodem protocol", "x", "Protocol driver for Zmodem", "", shortOnly, false, true},
      {"dsz zmodem", "dsz0920.zip", "Zmodem driver", "", nameShort, false, true},
      {"dsz zmodem", "dsz0920.zip", "Zmodem driver", "", name, false, false},
      {"zmodem kermit", "x", "Zmodem driver", "", all, false, false},
      {"zmodem  \tdriver ", "x", "", "the Zmodem driver", all, false, true},
      // A phrase in double quotes is one text; an open quote runs to the end.
      {"\"zmodem protocol\"", "x", "The Zmodem protocol described", "", shortOnly, false, true},
      {"\"zmodem protocol\"", "x", "Protocol driver for Zmodem", "", shortOnly, false, false},
      {"\"zmodem pro", "x", "The Zmodem protocol described", "", shortOnly, false, true},
      {"\"driver\"dsz", "dsz0920.zip", "Zmodem driver", "", nameShort, false, true},
      // Wildcards fit the whole name when the name is chosen.
      {"*.zip", "FAXIT.ZIP", "", "", name, false, true},
      {"pk?204*", "pkz204g.exe", "", "", name, false, true},
      {"pk?204*", "xpkz204g.exe", "", "", name, false, false},
      {"pk?204", "pkz204g.exe", "", "", name, false, false},
      {"*.*", "README", "", "", name, false, true},
      {"readme.*", "README", "", "", name, false, true},
      {"*.zip", "FAXIT.ZIP", "", "", nameCase, false, false},
      {"*.ZIP", "FAXIT.ZIP", "", "", nameCase, false, true},
      {"*.zip fax", "FAXIT.ZIP", "Send faxes", "", nameShort, false, true},
      // ... and only the name: a description that holds the pattern's text does not count.
      {"*.zip", "x.txt", "Get *.ZIP files", "", nameShort, true, false},
      // Without the name, a wildcard is a plain character of the descriptions.
      {"*.zip", "x.txt", "Get *.ZIP files", "", shortOnly, true, true},
      {"*.zip", "x.zip", "an archive.zip", "", shortOnly, false, false},
      // In a phrase * and ? are themselves.
      {"\"pk?204\"", "PK?204.ZIP", "", "", name, false, true},
      {"\"pk?204\"", "pkz204.zip", "", "", name, false, false},
      // A text of blanks asks for nothing; quotes alone likewise.
      {"   ", "a   b", "", "", name, true, false},
      {"\"\" \"", "x", "", "\"\" \"", allCase, true, false},
      // No area chosen finds nothing.
      {"zip", "zip", "zip", "zip", {false, false, false, false}, false, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++ << " \"" << c.criteria << "\"");
    for (const MatchRules rules : {MatchRules::kStandard, MatchRules::kSmart}) {
      const bool expected = rules == MatchRules::kStandard ? c.standard : c.smart;
      EXPECT_EQ(filedb::MatchesText(c.criteria, c.name, c.shortDesc.c_str(), c.longDesc.c_str(),
                                    c.areas, rules),
                expected)
          << (rules == MatchRules::kStandard ? "standard" : "smart");
    }
  }
}

// The wildcard fit at its edges; with fold, by the code page's mapping.
TEST(TextMatchTest, FitsPattern) {
  struct Case {
    const char* pattern;
    const char* name;
    bool fold;
    bool expected;
  };
  const Case cases[] = {
      {"*", "", false, true},
      {"*", "anything.at.all", false, true},
      {"?", "", false, false},
      {"?", "a", false, true},
      {"??", "a", false, false},
      {"a*b*c", "aXbYbZc", false, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"*ab", "aab", false, true},    // the star takes one character, not two
      {"**a**", "bab", false, true},  // runs of stars are one
      {"*.txt", "a.txt.zip", false, false},
      {"*.zip", ".zip", false, true},
      {"*.*", "readme", false, true},  // DOS: ".*" at the end takes a name without a dot
      {"*.*", ".", false, true},
      {"read?e.*", "readme", false, true},
      {"readme.*", "readme.", false, true},
      {"readme.*", "readmex", false, false},
      {"a.*", "a.b.c", false, true},
      {"*.", "readme", false, false},
      {"*.ZIP", "x.zip", false, false},
      {"*.ZIP", "x.zip", true, true},
      {"\xC4*", "\xE4rger", true, true},
      {"\xC4*", "\xE4rger", false, false},
      {"", "", false, true},
      {"", "a", false, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(filedb::FitsPattern(c.pattern, c.name, c.fold), c.expected)
        << c.pattern << " " << c.name;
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
