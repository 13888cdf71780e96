#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TextCodecTest, StrictConversionNamesTheFirstBadCharacter) {
  EXPECT_EQ(platform::TryCp1252FromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x94 \xC5\xB8"),
            "Caf\xE9 \x80 \x97 \x9F");
  std::size_t badAt = 99;
  EXPECT_EQ(platform::TryCp1252FromUtf8("ab\xE4\xB8\xAD", &badAt), std::nullopt);  // CJK
  EXPECT_EQ(badAt, 2u);
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xC0\xAF"), std::nullopt);      // overlong
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xED\xA0\x80"), std::nullopt);  // surrogate
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xC3"), std::nullopt);          // cut short
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xC2\x80"), std::nullopt);      // U+0080: no byte
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xC2\x81"), "\x81");
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(platform::TryCp1252FromUtf8(platform::Utf8FromCp1252(byte)), byte) << b;
  }
  badAt = 99;
  EXPECT_EQ(platform::TryCp1252FromUtf8("\xC3\xA9\xC3\xA9\x80x", &badAt), std::nullopt);
  EXPECT_EQ(badAt, 4u);  // a byte offset, past the two-byte characters before it
}

TEST(TextCodecTest, LenientConversionWritesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC\xC2\x81", "Caf\xE9 \x80\x81"},
      {"?", "?"},
      {"ab\xE4\xB8\xAD"
       "c",
       "ab?c"},                   // no place in the code page
      {"\xF0\x9F\x98\x80", "?"},  // past the first plane: one character, one mark
      {"\xC3", "?"},              // cut short
      {"\xE2\x82", "??"},         // one mark per byte that is not UTF-8
      {"\xC0\xAF", "??"},         // overlong
      {"\xED\xA0\x80", "???"},    // surrogate
      {"a\0b"s, "a?b"},           // NUL would end the text for the module
      {"", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(platform::Cp1252FromUtf8(cases[i].utf8), cases[i].cp1252) << "row " << i;
}

TEST(TextCodecTest, ToUtf8) {
  EXPECT_EQ(platform::Utf8FromCp1252("Caf\xE9 \x80\x81\x9F"),
            "Caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\xC5\xB8");
  EXPECT_EQ(platform::EncodeUtf8(U"a\u00e9\u20ac\U0001F600"),
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  const char32_t surrogate[] = {0xD800, 0};
  EXPECT_EQ(platform::EncodeUtf8(surrogate), "\xEF\xBF\xBD");
}

}  // namespace

TEST(TextCodecTest, LogTextEscapesWhatCouldForgeALineAndCutsLongText) {
  EXPECT_EQ(platform::LogText("vt100"), "vt100");
  EXPECT_EQ(platform::LogText(std::string_view("a\r\nb\x1b[2J\\\x00\xff", 11)),
            "a\\x0d\\x0ab\\x1b[2J\\\\\\x00\\xff");
  EXPECT_EQ(platform::LogText(std::string(100, 'x'), 8), "xxxxxxxx...");
  EXPECT_EQ(platform::LogText(std::string(8, 'x'), 8), "xxxxxxxx");
}
