/*
 * Builds small record files in memory and checks the lookup of a record by id, then the text made
 * from stamps and from a file's first bytes. BlockFile packs what FileRecord makes, and the lookup
 * gets the raw bytes, whole or cut short.
 */
#include "tools/common/file_preview.h"

#include <gtest/gtest.h>

namespace {

// A block file: the unread first block, then records packed as length word + bytes.
struct BlockFile {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(8192, 0);
  std::size_t pos = 4096;
  // Low length byte first: a 66-byte record moves pos from 4096 to 4164. The buffer never grows,
  // so all records and their length words must fit in its last 4096 bytes.
  void Record(const std::vector<std::uint8_t>& r) {
    bytes[pos] = static_cast<std::uint8_t>(r.size());
    bytes[pos + 1] = static_cast<std::uint8_t>(r.size() >> 8);
    std::copy(r.begin(), r.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2));
    pos += 2 + r.size();
  }
};

std::vector<std::uint8_t> FileRecord(std::uint32_t id, std::uint32_t lib,
                                     const std::string& strings) {
  std::vector<std::uint8_t> r(47, 0);
  for (int i = 0; i < 4; ++i) {
    r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
    r[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(lib >> (8 * i));
  }
  r[32] = 0x10;  // size 4112 ... low byte
  r[33] = 0x10;
  r[37] = 1;  // free
  r.insert(r.end(), strings.begin(), strings.end());
  return r;
}

TEST(FilePreview, FindsTheRecordByIdAndSkipsDamage) {
  BlockFile f;
  // The explicit 19 keeps the embedded NULs, where a plain C string would end.
  f.Record(FileRecord(5, 10, std::string("a.zip\0first\0\0long\0", 19)));
  f.Record(FileRecord(6, 10, std::string("b.zip\0no terminator", 19)));  // damaged: passed over
  f.Record(FileRecord(6, 11, std::string("c.zip\0second\0\0\0", 16)));
  auto a = tools::FindFileRecord(f.bytes, 5);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "a.zip");
  EXPECT_EQ(a->shortDesc, "first");
  EXPECT_EQ(a->longDesc, "long");
  EXPECT_EQ(a->fileSize, 0x1010u);
  EXPECT_TRUE(a->isFree);
  auto c = tools::FindFileRecord(f.bytes, 6);
  ASSERT_TRUE(c);
  // The damaged record has id 6 too, so this name shows the scan went on to the third.
  EXPECT_EQ(c->name, "c.zip");
  EXPECT_EQ(c->libraryId, 11u);
  EXPECT_FALSE(tools::FindFileRecord(f.bytes, 7));
  // A file cut inside a record, or only its first block, yields nothing and reads nothing past.
  for (std::size_t n : {std::size_t{0}, std::size_t{4096}, std::size_t{4100}, std::size_t{4130}}) {
    // Record 5 fills 4098 to 4163: a cut at 4100 leaves 2 of its 66 bytes, 4130 leaves 32.
    std::vector<std::uint8_t> cut(f.bytes.begin(),
                                  f.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(tools::FindFileRecord(cut, 5)) << n;
  }
}

TEST(FilePreview, StampsAndFirstBytes) {
  // 728907 days of 1440 minutes leave 847, which is 14:07.
  EXPECT_EQ(tools::StampText(1049626927), "1996-09-05 14:07");
  EXPECT_EQ(tools::StampText(INT32_MIN), "no date");
  const std::string text = "line one\r\nline\ttwo\r\n";
  EXPECT_EQ(tools::FirstBytesLines(std::vector<std::uint8_t>(text.begin(), text.end())),
            (std::vector<std::string>{"line one", "line two"}));
  std::vector<std::uint8_t> binary = {'P', 'K', 3, 4, 0, 0xFF};
  EXPECT_EQ(
      tools::FirstBytesLines(binary),
      (std::vector<std::string>{"0000  50 4b 03 04 00 ff                                PK...."}));
}

}  // namespace
