/*
 * Pins the byte layout that the hgd writer produces, from single records up to whole database
 * images. The Encode functions turn an entry into bytes, DbImage packs such records into 4096-byte
 * blocks behind length words, and BuildImages runs a whole Database through both and collects
 * errors. The expected offsets are spelled out as numbers, so a change of layout shows up here.
 */
#include "tools/hgd/hgd_writer.h"

#include <gtest/gtest.h>

#include "filedb/block_walk.h"

namespace {

// Reads a little-endian word. The top byte is cast first because a plain byte promotes to int,
// where shifting 0x80 or more by 24 would overflow. The caller must leave four bytes from at.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Short records are padded to the smallest length of their file (a file record's layout is
// FileFieldsTest's).
TEST(HgdWriterTest, ShortRecordsArePadded) {
  EXPECT_EQ(hgd::EncodeFile({}).size(), 52u);
  // Ten fixed bytes and seven lone NULs make 17, so two bytes of padding are added.
  EXPECT_EQ(hgd::EncodeLibrary({}).size(), 19u);
  EXPECT_EQ(hgd::EncodeConference({}).size(), 12u);
}

TEST(HgdWriterTest, LibraryConferenceAndSystemLayouts) {
  hgd::LibraryEntry l;
  l.libraryId = 7;
  l.conferenceId = 9;
  l.flags = 0x55;
  l.isCdrom = true;
  l.name = "n";
  l.path = "p";
  l.access = {"d", "u", "l", "ln", "dn"};
  const auto lr = hgd::EncodeLibrary(l);
  EXPECT_EQ(U32At(lr, 0), 7u);
  EXPECT_EQ(U32At(lr, 4), 9u);
  EXPECT_EQ(lr[8], 0x55);
  EXPECT_EQ(lr[9], 1);
  // The length is given because the text holds NULs; without it the string would end after "n".
  EXPECT_EQ(std::string(lr.begin() + 10, lr.end()), std::string("n\0p\0d\0u\0l\0ln\0dn\0", 16));

  hgd::ConferenceEntry c;
  c.conferenceId = 3;
  c.name = "n";
  c.access = {"d", "u", "l", "ln", "dn"};
  const auto cr = hgd::EncodeConference(c);
  EXPECT_EQ(U32At(cr, 0), 3u);
  EXPECT_EQ(std::string(cr.begin() + 4, cr.end()), std::string("n\0d\0u\0l\0ln\0dn\0", 14));

  hgd::SystemEntry s;
  s.name = std::string(100, 'B');
  s.access = {"D", "U", std::string(300, 'L'), "LN", "DN"};
  const auto sr = hgd::EncodeSystem(s);
  ASSERT_EQ(sr.size(), 4237u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sr.data())), std::string(79, 'B'));
  auto at = [&](std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(sr.data() + offset));
  };
  // The access fields lie 256 bytes apart, and the last one ends the record: 3981 + 256 = 4237.
  EXPECT_EQ(at(2957), "D");
  EXPECT_EQ(at(3213), "U");
  EXPECT_EQ(at(3469), std::string(255, 'L'));  // cut to fit with its NUL
  EXPECT_EQ(at(3725), "LN");
  EXPECT_EQ(at(3981), "DN");
}

// Records go into the current block while they fit wholly within it and within the
// position bound; otherwise they start the next block.
TEST(HgdWriterTest, AddPacksRecordsIntoBlocks) {
  hgd::DbImage image(filedb::kFileLayout);
  std::vector<std::uint32_t> offsets;
  for (int i = 0; i < 5; ++i) offsets.push_back(*image.Add(std::vector<std::uint8_t>(1000, 0)));
  // Each record takes 1002 bytes with its length word. The fourth ends at 8104, too near 8192 for
  // another, so the fifth starts the next block, behind that block's first length word.
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{4098, 5100, 6102, 7104, 8194}));
  EXPECT_EQ(image.block(), 1);
  // The position already counts the next length word: 2 + 1000 + 2.
  EXPECT_EQ(image.position(), 1004u);

  // The last record that fits ends at the block's last byte.
  hgd::DbImage tight(filedb::kConferenceLayout);
  tight.Add(std::vector<std::uint8_t>(4080, 0));
  // 4080 bytes from position 2 end at 4082; a length word brings the data to 4084, and 12 more
  // bytes reach 4096 exactly.
  EXPECT_EQ(tight.Add(std::vector<std::uint8_t>(12, 0)), 4096u + 4084);
  EXPECT_EQ(tight.size(), 8192u);
  EXPECT_EQ(tight.Add(std::vector<std::uint8_t>(12, 0)), 8192u + 2);

  // A record that would leave one byte, where the next length word would straddle the block
  // end, starts the next block instead.
  hgd::DbImage gap(filedb::kConferenceLayout);
  gap.Add(std::vector<std::uint8_t>(4079, 0));
  // Here the data would run from 4083 to 4095.
  EXPECT_EQ(gap.Add(std::vector<std::uint8_t>(12, 0)), 8192u + 2);
  EXPECT_EQ(gap.Add(std::vector<std::uint8_t>(13, 0)), 8192u + 16);

  // One byte below the smallest file record (52) and one above the largest (4044) are refused, and
  // neither changes the image.
  EXPECT_EQ(image.Add(std::vector<std::uint8_t>(51, 0)), std::nullopt);
  EXPECT_EQ(image.Add(std::vector<std::uint8_t>(4045, 0)), std::nullopt);
  image.EndBlock();
  EXPECT_EQ(image.size() % 4096, 0u);
  EXPECT_EQ(image.size(), 3u * 4096);
}

TEST(HgdWriterTest, RawPiecesForBrokenFiles) {
  hgd::DbImage image(filedb::kLibraryLayout);
  image.FillFirstBlock(0xAB);
  EXPECT_EQ(image.bytes()[0], 0xAB);
  EXPECT_EQ(image.bytes()[4095], 0xAB);
  // The length word is written as given, even though only three bytes follow it.
  EXPECT_EQ(image.At(2, 100).Put(0x1234, std::vector<std::uint8_t>{1, 2, 3}), 3u * 4096 + 100);
  EXPECT_EQ(image.size(), 3u * 4096 + 103);
  EXPECT_EQ(image.bytes()[3 * 4096 + 98], 0x34);
  EXPECT_EQ(image.bytes()[3 * 4096 + 99], 0x12);
  // Cuts between the two bytes of the length word.
  image.Truncate(3 * 4096 + 99);
  EXPECT_EQ(image.size(), 3u * 4096 + 99);

  auto record = hgd::EncodeLibrary({});
  hgd::UnterminateLastString(record, filedb::kLibraryLayout);
  EXPECT_EQ(record.size(), 19u);
  // The size is unchanged but the seventh string has lost its NUL, so only six can be located.
  EXPECT_FALSE(filedb::LocateStrings(record, 10, 7).has_value());
  EXPECT_TRUE(filedb::LocateStrings(record, 10, 6).has_value());
}

TEST(HgdWriterTest, BuildImagesNamesRecordsThatDoNotFit) {
  hgd::Database db;
  hgd::FileEntry big;
  big.name = "BIG.ZIP";
  big.longDesc = std::string(4000, 'x');
  db.files.push_back(big);
  const auto images = hgd::BuildImages(db);
  ASSERT_EQ(images.errors.size(), 1u);
  EXPECT_EQ(images.errors[0],
            "file BIG.ZIP: record of 4058 bytes, more than file.hgd allows (4044)");
}

}  // namespace
