/*
 * Checks the DOS code page mappings both ways, DosChar from byte to character and DosByte back.
 * The first test sweeps all 256 bytes of three pages for a lossless round trip, which wrong but
 * distinct characters could still pass; the second pins known characters and refusals to catch
 * those.
 */
#include "platform/code_pages.h"

#include <gtest/gtest.h>

namespace {

using platform::DosByte;
using platform::DosChar;
using platform::DosCodePage;

TEST(CodePagesTest, EveryByteHasOneCharacterAndBack) {
  for (DosCodePage page : {DosCodePage::k437, DosCodePage::k850, DosCodePage::k866}) {
    // An int, since a std::uint8_t would wrap from 0xFF to 0 and never end the loop.
    for (int b = 0; b < 0x100; ++b) {
      const char32_t c = DosChar(page, static_cast<std::uint8_t>(b));
      EXPECT_EQ(c < 0x80, b < 0x80) << static_cast<int>(page) << " byte " << b;
      // Two bytes sharing a character would fail here, as DosByte returns only one.
      EXPECT_EQ(DosByte(page, c), std::optional<std::uint8_t>(b))
          << static_cast<int>(page) << " byte " << b;
    }
  }
}

TEST(CodePagesTest, EachPageIsItsOwn) {
  struct Case {
    DosCodePage page;
    std::uint8_t byte;
    char32_t c;
  } cases[] = {
      {DosCodePage::k437, 0x8E, U'Ä'}, {DosCodePage::k437, 0xC4, U'─'},
      {DosCodePage::k437, 0xE1, U'ß'}, {DosCodePage::k437, 0xFE, U'■'},
      {DosCodePage::k850, 0x9B, U'ø'}, {DosCodePage::k850, 0xD5, U'ı'},
      {DosCodePage::k850, 0xE1, U'ß'}, {DosCodePage::k850, 0xB8, U'©'},
      {DosCodePage::k866, 0x80, U'А'}, {DosCodePage::k866, 0xE0, U'р'},
      {DosCodePage::k866, 0xF0, U'Ё'}, {DosCodePage::k866, 0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosChar(c.page, c.byte), c.c) << static_cast<int>(c.page) << " " << int{c.byte};
    EXPECT_EQ(DosByte(c.page, c.c), std::optional<std::uint8_t>(c.byte));
  }
  // Characters a page lacks.
  EXPECT_EQ(DosByte(DosCodePage::k437, U'€'), std::nullopt);
  // On 850 that byte is ı, so answering from 437's table would give 0xD5 here.
  EXPECT_EQ(DosByte(DosCodePage::k850, U'╒'), std::nullopt);  // 437's 0xD5
  EXPECT_EQ(DosByte(DosCodePage::k866, U'é'), std::nullopt);
}

}  // namespace
