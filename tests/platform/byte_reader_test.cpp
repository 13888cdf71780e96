/*
 * Checks the cursor of ByteReader over short byte vectors: a read or move that fits advances it,
 * and one that does not returns false and leaves it in place. Each test drives one reader through
 * a sequence of calls, so an expected position depends on all the calls before it.
 */
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

using platform::ByteReader;

TEST(ByteReaderTest, ReadsLittleEndianAndStaysPutWhenShort) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
  ByteReader r(bytes);
  std::uint8_t u8 = 0xCC;
  std::uint16_t u16 = 0xCCCC;
  std::uint32_t u32 = 0xCCCCCCCC;
  ASSERT_TRUE(r.ReadU8(u8));
  EXPECT_EQ(u8, 0x01);
  // The low byte comes first: 34 12 gives 0x1234. This read starts at offset 1 and the next at 3,
  // so neither needs alignment.
  ASSERT_TRUE(r.ReadU16(u16));
  EXPECT_EQ(u16, 0x1234);
  ASSERT_TRUE(r.ReadU32(u32));
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(r.Position(), 7u);
  EXPECT_EQ(r.Remaining(), 1u);
  // One byte left: a wider read fails, leaves its output and the cursor as they were.
  u16 = 0xCCCC;
  u32 = 0xCCCCCCCC;
  EXPECT_FALSE(r.ReadU16(u16));
  EXPECT_FALSE(r.ReadU32(u32));
  EXPECT_EQ(u16, 0xCCCC);
  EXPECT_EQ(u32, 0xCCCCCCCCu);
  EXPECT_EQ(r.Position(), 7u);
  ASSERT_TRUE(r.ReadU8(u8));
  EXPECT_EQ(u8, 0xAA);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.ReadU8(u8));
  EXPECT_EQ(u8, 0xAA);
}

TEST(ByteReaderTest, BytesSeekAndAlignment) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  ByteReader r(bytes);
  std::span<const std::uint8_t> got;
  ASSERT_TRUE(r.ReadBytes(3, got));
  // The span points into the vector itself, so it is valid only as long as those bytes are.
  EXPECT_EQ(got.data(), bytes.data());
  EXPECT_EQ(got.size(), 3u);
  EXPECT_FALSE(r.ReadBytes(4, got));  // three left
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(r.Position(), 3u);
  ASSERT_TRUE(r.AlignTo4());
  EXPECT_EQ(r.Position(), 4u);
  ASSERT_TRUE(r.AlignTo4());  // already aligned
  EXPECT_EQ(r.Position(), 4u);
  ASSERT_TRUE(r.Skip(1));
  EXPECT_FALSE(r.AlignTo4());  // 8 lies past the end
  EXPECT_EQ(r.Position(), 5u);
  EXPECT_FALSE(r.Seek(7));
  EXPECT_EQ(r.Position(), 5u);
  // The end is a valid position, one past the last byte; 7 was refused above.
  ASSERT_TRUE(r.Seek(6));
  EXPECT_TRUE(r.AtEnd());
  ASSERT_TRUE(r.ReadBytes(0, got));
  EXPECT_EQ(got.size(), 0u);
  ASSERT_TRUE(r.Seek(1));
  ASSERT_TRUE(r.ReadBytes(5, got));
  EXPECT_EQ(got.data(), bytes.data() + 1);
  EXPECT_FALSE(r.Skip(1));
}

}  // namespace
