/*
 * Pins down how an access expression is split into tokens, matched against a user's keys and
 * merged with the rules of other levels. The tests follow that order: tokens first, then the
 * evaluation that depends on them, then text comparison and the merge of two access values. Most
 * are tables of inputs and expected results.
 */
#include "filedb/access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using filedb::kAccessDenied;
using filedb::kAccessGranted;
using filedb::kAccessUnset;

// Collects the tokens as owned strings. The callback returns false to ask for the next token, so
// the walk runs to the end of the expression.
std::vector<std::string> Tokens(const char* expression) {
  std::vector<std::string> out;
  filedb::ForEachToken(expression, [&](std::string_view t) {
    out.emplace_back(t);
    return false;
  });
  return out;
}

TEST(AccessTest, Tokens) {
  struct Case {
    std::string expression;
    std::vector<std::string> tokens;
  };
  // The limit of 255 counts separators too: after 250 spaces only five characters of ABCDEFGH
  // remain, giving ABCDE, and after 255 spaces nothing does. The literal with the multiplication
  // sign is written in two pieces because a following b would be taken as another hex digit of the
  // escape.
  const Case cases[] = {
      {"", {}},
      {" ,;-\t", {}},
      {"SYSOP,VIP", {"SYSOP", "VIP"}},
      {",,A;;B  ", {"A", "B"}},
      {"FILE-AREA", {"FILE", "AREA"}},
      {"FILE_AREA _x_", {"FILE_AREA", "_x_"}},
      {"a\xD7"
       "b",
       {"a", "b"}},                                     // multiplication sign separates
      {"\xC4rger \xB2x", {"\xC4rger", "\xB2x"}},        // code page 1252 letters and digits
      {std::string(250, ' ') + "ABCDEFGH", {"ABCDE"}},  // only the first 255 characters
      {std::string(255, ' ') + "A", {}},
      {std::string(255, 'K') + "L", {std::string(255, 'K')}},
  };
  int row = 0;
  for (const Case& c : cases) {
    // The trace shows the row number, counted from 0, when a case fails.
    SCOPED_TRACE(row++);
    EXPECT_EQ(Tokens(c.expression.c_str()), c.tokens);
  }
}

TEST(AccessTest, TokensStopWhenAsked) {
  int seen = 0;
  // Returning true at B ends the walk and becomes the result of ForEachToken. C is never visited,
  // hence the count of 2.
  EXPECT_TRUE(filedb::ForEachToken("A B C", [&](std::string_view t) {
    ++seen;
    return t == "B";
  }));
  EXPECT_EQ(seen, 2);
}

TEST(AccessTest, EvaluateAccessExpression) {
  struct Case {
    std::string expression;
    std::vector<const char*> keys;
    std::int16_t expected;
  };
  // An empty expression is no rule and gives unset, while one holding only separators is a rule
  // that no key can meet and gives denied. A key is compared whole with each token, so FILE-AREA
  // as a key fails against the tokens FILE and AREA. Empty and null keys match nothing but do not
  // stop later keys from matching.
  const Case cases[] = {
      {"", {"A"}, kAccessUnset},
      {"", {}, kAccessUnset},
      {" ,;- ", {"A"}, kAccessDenied},  // only separators
      {"SYSOP,VIP", {"VIP"}, kAccessGranted},
      {"SYSOP,VIP", {"GUEST"}, kAccessDenied},
      {"FILE-AREA", {"FILE-AREA"}, kAccessDenied},  // a key with a hyphen never matches
      {"FILE-AREA", {"AREA"}, kAccessGranted},
      {"FILE-AREA", {"FILE"}, kAccessGranted},
      {"FILE_AREA", {"FILE"}, kAccessDenied},  // the underscore joins
      {"FILE_AREA", {"FILE_AREA"}, kAccessGranted},
      {std::string(250, ' ') + "ABCDEFGH", {"ABCDE"}, kAccessGranted},
      {std::string(250, ' ') + "ABCDEFGH", {"ABCDEFGH"}, kAccessDenied},
      {std::string(255, ',') + "A", {"A"}, kAccessDenied},
      {"A", {}, kAccessDenied},  // no keys
      {"A", {""}, kAccessDenied},
      {"A B", {"", "B"}, kAccessGranted},
      {"A", {nullptr, "A"}, kAccessGranted},
      // Case is ignored, by the code page 1252 mapping, and only that.
      {"sysop", {"SYSOP"}, kAccessGranted},
      {"\xC4rger", {"\xE4RGER"}, kAccessGranted},
      {"stra\xDF"
       "e",
       {"STRASSE"},
       kAccessDenied},
      {"A", {"A "}, kAccessDenied},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(filedb::EvaluateAccessExpression(c.expression.c_str(), c.keys), c.expected);
  }
  // A null expression counts as an empty one: no rule.
  EXPECT_EQ(filedb::EvaluateAccessExpression(nullptr, {}), kAccessUnset);
}

// The sharp s does not equal ss: characters are compared one for one, without expansion.
TEST(AccessTest, TextEqualsIgnoresCaseOnly) {
  EXPECT_TRUE(filedb::TextEquals("README.TXT", "readme.txt"));
  EXPECT_TRUE(filedb::TextEquals("", ""));
  EXPECT_FALSE(filedb::TextEquals("README.TXT", "readme.tx"));
  EXPECT_FALSE(filedb::TextEquals("\xDF", "ss"));
}

TEST(AccessTest, MergeRule) {
  struct Case {
    std::int16_t value, v, expected;
  };
  // Granted stays granted whatever follows, denied gives way only to granted, and unset takes the
  // other value.
  const Case cases[] = {
      {kAccessGranted, kAccessDenied, kAccessGranted},
      {kAccessGranted, kAccessUnset, kAccessGranted},
      {kAccessGranted, kAccessGranted, kAccessGranted},
      {kAccessDenied, kAccessGranted, kAccessGranted},
      {kAccessDenied, kAccessDenied, kAccessDenied},
      {kAccessDenied, kAccessUnset, kAccessDenied},
      {kAccessUnset, kAccessDenied, kAccessDenied},
      {kAccessUnset, kAccessGranted, kAccessGranted},
      {kAccessUnset, kAccessUnset, kAccessUnset},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filedb::MergeAccess(c.value, c.v), c.expected) << c.value << " with " << c.v;
  }

  // Over three levels: 1 when any grants, else 0 when any denies, else no rule.
  const std::int16_t values[] = {kAccessDenied, kAccessGranted, kAccessUnset};
  // Runs through all 27 combinations of three values at three levels.
  for (auto system : values) {
    for (auto library : values) {
      for (auto conference : values) {
        // Merged two at a time, from system to conference: denied, unset, granted stays denied
        // after the library and ends as granted.
        const std::int16_t merged =
            filedb::MergeAccess(filedb::MergeAccess(system, library), conference);
        const auto any = [&](std::int16_t x) {
          return system == x || library == x || conference == x;
        };
        // The grant is tested first, so it outweighs a denial at another level.
        const std::int16_t expected = any(kAccessGranted)  ? kAccessGranted
                                      : any(kAccessDenied) ? kAccessDenied
                                                           : kAccessUnset;
        EXPECT_EQ(merged, expected) << system << " " << library << " " << conference;
      }
    }
  }
}

}  // namespace
