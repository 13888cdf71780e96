/*
 * Checks the mapping between code page 1252 bytes and Unicode in both directions, first for chosen
 * bytes, then for all 256, then for whole texts. The lookup of a byte reports a character without
 * one as nullopt, while the conversions to the code page put '?' in its place.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::Cp1252ToUnicode;
using platform::FindCp1252Byte;

TEST(Cp1252Test, HighBlockAndUndefinedBytes) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x97, 0x2014},
      {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unit) << int{c.byte};
    EXPECT_EQ(FindCp1252Byte(c.unit), c.byte) << int{c.byte};
  }
}

TEST(Cp1252Test, EveryByteComesBackAndNothingElseMaps) {
  int mapped = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(FindCp1252Byte(Cp1252ToUnicode(byte)), byte) << b;
  }
  // Together with the round trip above, a count of 256 leaves no character outside the code page
  // with a byte. The counter is wider than 16 bits, as a char16_t would wrap and never reach
  // 0x10000.
  for (char32_t c = 0; c < 0x10000; ++c) mapped += FindCp1252Byte(c) ? 1 : 0;
  EXPECT_EQ(mapped, 256);
  EXPECT_EQ(FindCp1252Byte(0x0080), std::nullopt);   // the euro sign's byte holds U+20AC
  EXPECT_EQ(FindCp1252Byte(0x4E2D), std::nullopt);   // CJK
  EXPECT_EQ(FindCp1252Byte(0x1F600), std::nullopt);  // past the first plane
}

TEST(Cp1252Test, TextsAndTheReplacementCharacter) {
  EXPECT_EQ(platform::UnicodeToCp1252(u'?'), '?');
  EXPECT_EQ(platform::UnicodeToCp1252(0x4E2D), '?');
  EXPECT_EQ(platform::UnicodeToCp1252(0x20AC), 0x80);
  EXPECT_EQ(platform::Cp1252ToUtf16("Caf\xE9 \x80\x81"), u"Caf\u00e9 \u20ac\u0081");
  // The CJK character and the lone surrogate each become one '?'.
  EXPECT_EQ(platform::Utf16ToCp1252(u"Caf\u00e9 \u20ac\u4e2d\xD800"), "Caf\xE9 \x80??");
}

}  // namespace
