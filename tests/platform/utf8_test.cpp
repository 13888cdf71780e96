/*
 * Holds the UTF-8 reader, the whole-text check and the encoder to the same rules. Two tables give
 * ReadUtf8Char the edges of each encoded length and the malformed forms beside them, and the
 * malformed ones are also set inside a good text for IsUtf8. The last test sends the code points
 * through AppendUtf8 and back through ReadUtf8Char, so a change to one side that the other does
 * not follow fails.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using platform::ReadUtf8Char;

TEST(Utf8Test, ReadsOneWellFormedCharacter) {
  struct Case {
    std::string_view text;
    char32_t codePoint;
    std::size_t length;
  };
  // The rows sit where the length changes: U+007F takes one byte and U+0080 two, U+07FF two and
  // U+0800 three, U+FFFF three and U+10000 four. A trailing x shows that the length covers the
  // first character alone.
  const Case cases[] = {
      {std::string_view("\0x", 2), 0x0000, 1},
      {"A", 0x0041, 1},
      {"\x7F", 0x007F, 1},
      {"\xC2\x80", 0x0080, 2},
      {"\xC3\xA9x", 0x00E9, 2},
      {"\xDF\xBF", 0x07FF, 2},
      {"\xE0\xA0\x80", 0x0800, 3},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto c = ReadUtf8Char(cases[i].text);
    ASSERT_TRUE(c) << "row " << i;
    EXPECT_EQ(c->codePoint, cases[i].codePoint) << "row " << i;
    EXPECT_EQ(c->length, cases[i].length) << "row " << i;
  }
}

TEST(Utf8Test, RejectsWhatIsNotUtf8) {
  const std::string_view cases[] = {
      "",                  // nothing to read
      "\x80",              // a continuation byte first
      "\xBF",              //
      "\xC3",              // cut short
      "\xE2\x82",          //
      "\xF0\x9F\x98",      //
      "\xC3x",             // not followed by a continuation byte
      "\xE2\x82x",         //
      "\xC0\xAF",          // overlong
      "\xC1\xBF",          //
      "\xE0\x9F\xBF",      //
      "\xF0\x8F\xBF\xBF",  //
      "\xED\xA0\x80",      // surrogates
      "\xED\xBF\xBF",      //
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",  //
      "\xF8\x88\x80\x80",  // no such lead byte
      "\xFE",              //
      "\xFF",              //
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(ReadUtf8Char(cases[i])) << "row " << i;
    // Anywhere in a text, the whole text is not UTF-8.
    if (!cases[i].empty()) {
      // The empty row is left out because the text around it would still be good.
      EXPECT_FALSE(platform::IsUtf8("caf\xC3\xA9 " + std::string(cases[i]) + " ok")) << "row " << i;
    }
  }
  EXPECT_TRUE(platform::IsUtf8(""));
  // The length is given because the text holds a NUL, where a plain literal would be cut.
  EXPECT_TRUE(platform::IsUtf8(std::string_view("caf\xC3\xA9 \xF0\x9F\x98\x80 \0 ok", 15)));
}

TEST(Utf8Test, AppendsEveryCodePointAndReadsItBack) {
  struct Case {
    char32_t codePoint;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate has no UTF-8 form
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},  // past the last code point
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The x already there must survive: the encoder appends and does not overwrite.
    std::string out = "x";
    platform::AppendUtf8(out, cases[i].codePoint);
    EXPECT_EQ(out, "x" + std::string(cases[i].utf8)) << "row " << i;
  }
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are written as U+FFFD, so they could not read back as themselves.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string out;
    platform::AppendUtf8(out, c);
    const auto back = ReadUtf8Char(out);
    ASSERT_TRUE(back) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(back->codePoint, c);
    ASSERT_EQ(back->length, out.size());
  }
}

}  // namespace
