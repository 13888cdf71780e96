#include "filedb/file_fields.h"

#include <gtest/gtest.h>

namespace {

filedb::FileFields EveryField() {
  filedb::FileFields f;
  f.fileId = 0x01020304;
  f.libraryId = 0x05060708;
  f.downloadCount = 0x090A;
  f.uploaderNumber = 0x11121314;
  f.lastDownloadDate = 0x21222324;
  f.fileDate = -0x31323334;
  f.uploadDate = 0x41424344;
  f.fileSize = 0xF1525354;
  f.isNewUpload = true;
  f.isFree = true;
  f.extraValue = 0x61626364;
  f.name = "NAME.ZIP";
  f.shortDesc = "short \xE9";
  f.imageSize = "";
  f.longDesc = std::string(300, 'L');
  return f;
}

filedb::RecordStrings Strings(std::span<const std::uint8_t> record) {
  return filedb::LocateStrings(record, FileRecordHeader::kSize, 4).value();
}

// What Encode writes, Decode reads back, field for field (the byte layout itself is
// HgdWriterTest.FileRecordLayout's).
TEST(FileFieldsTest, DecodeReadsWhatEncodeWrites) {
  for (const filedb::FileFields& f : {EveryField(), filedb::FileFields{}}) {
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
