#include "filedb/file_fields.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

filedb::FileFields EveryField() {
  filedb::FileFields f;
  f.fileId = 0x01020304;
  f.libraryId = 0x05060708;
  f.downloadCount = 0x090A;
  f.uploaderNumber = 0x11121314;
  f.lastDownloadDate = 0x21222324;
  f.fileDate = 0x31323334;
  f.uploadDate = 0x41424344;
  f.fileSize = 0x51525354;
  f.isNewUpload = true;
  f.isFree = true;
  f.extraValue = 0x61626364;
  f.name = "N";
  f.shortDesc = "S";
  f.imageSize = "I";
  f.longDesc = "L";
  return f;
}

filedb::RecordStrings Strings(std::span<const std::uint8_t> record) {
  return filedb::LocateStrings(record, FileRecordHeader::kSize, 4).value();
}

TEST(FileFieldsTest, EncodeLaysOutEveryField) {
  const auto r = EveryField().Encode();
  ASSERT_EQ(r.size(), 55u);  // 47 + four one-letter strings with their NULs
  EXPECT_EQ(U32At(r, 0), 0x01020304u);
  EXPECT_EQ(U32At(r, 4), 0x05060708u);
  EXPECT_EQ(r[8] | (r[9] << 8), 0x090A);
  EXPECT_EQ(U32At(r, 10), 0x11121314u);
  EXPECT_EQ(U32At(r, 14), 0x21222324u);
  for (std::size_t i = 18; i < 24; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(U32At(r, 24), 0x31323334u);
  EXPECT_EQ(U32At(r, 28), 0x41424344u);
  EXPECT_EQ(U32At(r, 32), 0x51525354u);
  EXPECT_EQ(r[36], 1);
  EXPECT_EQ(r[37], 1);
  EXPECT_EQ(U32At(r, 38), 0x61626364u);
  for (std::size_t i = 42; i < 47; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(std::string(r.begin() + 47, r.end()), std::string("N\0S\0I\0L\0", 8));
  // A new record's dates carry no date.
  const auto empty = filedb::FileFields{}.Encode();
  ASSERT_EQ(empty.size(), 52u);  // padded to the smallest length of file.hgd
  for (std::size_t at : {14, 24, 28}) EXPECT_EQ(U32At(empty, at), 0x80000000u) << at;
}

// What Encode writes, Decode reads back, field for field.
TEST(FileFieldsTest, DecodeReadsWhatEncodeWrites) {
  filedb::FileFields longer = EveryField();
  longer.fileDate = -5;
  longer.shortDesc = "short \xE9";
  longer.imageSize = "";
  longer.longDesc = std::string(300, 'L');
  for (const filedb::FileFields& f : {EveryField(), longer, filedb::FileFields{}}) {
    const std::vector<std::uint8_t> bytes = f.Encode();
    EXPECT_EQ(filedb::FileFields::Decode(bytes, Strings(bytes)), f);
  }
  // The flags are bytes: any value but 0 is set.
  std::vector<std::uint8_t> bytes = EveryField().Encode();
  bytes[36] = 0x80;
  bytes[37] = 0;
  const auto decoded = filedb::FileFields::Decode(bytes, Strings(bytes));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isNewUpload);
  EXPECT_FALSE(decoded->isFree);
}

// Bytes that are no located record give nothing, never a read outside them.
TEST(FileFieldsTest, NothingForBytesThatAreNoRecord) {
  const std::vector<std::uint8_t> bytes = EveryField().Encode();
  const filedb::RecordStrings strings = Strings(bytes);
  const std::span<const std::uint8_t> all(bytes);
  EXPECT_FALSE(filedb::FileFields::Decode(all.first(FileRecordHeader::kSize - 1), strings));
  // The strings of the whole record, over only its first part.
  EXPECT_FALSE(filedb::FileFields::Decode(all.first(FileRecordHeader::kSize + 5), strings));
  filedb::RecordStrings three = strings;
  three.count = 3;
  EXPECT_FALSE(filedb::FileFields::Decode(all, three));
  filedb::RecordStrings past = strings;
  past.offset[3] = static_cast<std::uint32_t>(bytes.size());
  past.length[3] = 1;
  EXPECT_FALSE(filedb::FileFields::Decode(all, past));
}

}  // namespace
