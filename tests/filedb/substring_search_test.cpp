// The substring searches of the text test against the plain definition, on texts that put
// matches, near misses and letters of both cases at every distance from a 16-byte boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filedb/scan/text_match.h"

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The definition: a copy of at most `limit` characters with A..Z lowered (or the text as it
// is), and a search for the needle in it.
bool Reference(const std::string& text, std::size_t limit, const std::string& needle, bool fold) {
  std::string copy = text.substr(0, std::min(limit, text.size()));
  if (fold) {
    for (char& c : copy) c = FoldAscii(c);
  }
  return copy.find(needle) != std::string::npos;
}

// Each text is held in a buffer of exactly its length and NUL, so that the sanitizer build
// sees any read past it.
bool Contains(const std::string& text, std::size_t limit, const std::string& needle, bool fold) {
  std::vector<char> exact(text.begin(), text.end());
  exact.push_back('\0');
  return fold ? filedb::ContainsFolded(exact.data(), limit, needle)
              : filedb::ContainsText(exact.data(), needle);
}

TEST(SubstringSearchTest, AgreesWithTheDefinition) {
  // Letters at both ends of A..Z and a..z, the characters just outside them, and letters of
  // the upper half that are never folded.
  const char alphabet[] = {'a', 'b', 'z', 'A', 'B', 'Z', '@', '[', '`', '{', ' ', '\xC9', '\xE9'};
  std::uint64_t state = 42;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  int checked = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(next() % 70, ' ');
    for (char& c : text) c = alphabet[next() % std::size(alphabet)];
    std::string needle(next() % 6, ' ');
    for (char& c : needle) c = alphabet[next() % 7];  // letters of either case, '@'
    // Now and then the needle is planted, lowered or not, at any position.
    if (!needle.empty() && text.size() >= needle.size() && next() % 2 == 0) {
      const std::size_t at = next() % (text.size() - needle.size() + 1);
      for (std::size_t k = 0; k < needle.size(); ++k) {
        text[at + k] = next() % 2 ? needle[k] : static_cast<char>(std::toupper(needle[k]));
      }
    }
    const std::size_t limit = next() % 3 == 0 ? 61 : (next() % 2 ? text.size() : next() % 80);
    const std::size_t noLimit = static_cast<std::size_t>(-1);
    ASSERT_EQ(Contains(text, noLimit, needle, false), Reference(text, noLimit, needle, false))
        << "text \"" << text << "\" needle \"" << needle << "\"";
    ASSERT_EQ(Contains(text, limit, needle, true), Reference(text, limit, needle, true))
        << "text \"" << text << "\" limit " << limit << " needle \"" << needle << "\"";
    ++checked;
  }
  EXPECT_EQ(checked, 20000);
}

TEST(SubstringSearchTest, MatchesAtEveryPlaceOfALongText) {
  // Three-byte texts whose letters are everywhere around them: every position is a
  // candidate for the first and the last letter.
  const std::string needle = "eee";
  for (std::size_t length = 3; length < 100; ++length) {
    for (std::size_t at = 0; at + needle.size() <= length; ++at) {
      std::string text(length, 'e');
      for (std::size_t k = 1; k < length; k += 2) text[k] = 'x';  // "exexex...": no "eee"
      std::string folded = text;
      for (std::size_t k = 0; k < needle.size(); ++k) {
        text[at + k] = 'e';
        folded[at + k] = 'E';
      }
      SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
      EXPECT_TRUE(Contains(text, length, needle, false));
      EXPECT_TRUE(Contains(folded, length, needle, true));
      EXPECT_FALSE(Contains(folded, length, needle, false));
      EXPECT_FALSE(Contains(folded, at + 1, needle, true));  // the limit cuts the match
    }
  }
}

}  // namespace
