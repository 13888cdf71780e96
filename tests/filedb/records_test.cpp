/*
 * Pins the on-disk format of the record headers, the limits of the three database layouts, and the
 * way strings are located after a record's fixed part. The header tests decode a byte pattern in
 * which no value repeats, then encode into a prefilled buffer, so a shifted field or a stray write
 * shows at its byte. The layout test holds the constants to literal numbers. The last test runs
 * the string locator over a table of small records, including ones that end too early.
 */
#include "filedb/records.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Byte i holds 0x80 + i, so values stay distinct up to N = 128, and each has its top bit set,
// which would expose a wrong sign extension.
template <std::size_t N>
std::array<std::uint8_t, N> Counting() {
  std::array<std::uint8_t, N> a;
  for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<std::uint8_t>(0x80 + i);
  return a;
}

// Bytes 0x80, 0x81, ... at every offset: each field must decode from exactly its bytes.
TEST(RecordsTest, FileHeaderFieldsAtTheirOffsets) {
  const auto bytes = Counting<FileRecordHeader::kSize>();
  const FileRecordHeader h = FileRecordHeader::Decode(bytes);
  // Fields are little-endian: bytes 0 to 3 are 80 81 82 83 and read as 0x83828180.
  EXPECT_EQ(h.fileId, 0x83828180u);
  EXPECT_EQ(h.libraryId, 0x87868584u);
  EXPECT_EQ(h.downloadCount, 0x8988u);
  // The value jumps from 0x89 to 0x98 because bytes 10 to 23 lie between the two fields; the date
  // starts at byte 24.
  EXPECT_EQ(h.fileDate, static_cast<std::int32_t>(0x9B9A9998u));
  EXPECT_EQ(h.uploadDate, static_cast<std::int32_t>(0x9F9E9D9Cu));
  EXPECT_EQ(h.fileSize, 0xA3A2A1A0u);
  EXPECT_EQ(h.isNewUpload, 0xA4);
  EXPECT_EQ(h.isFree, 0xA5);
  EXPECT_EQ(h.extraValue, 0xA9A8A7A6u);

  // Encoding writes the same bytes back and leaves the host's bytes (10..23, 42..46) alone.
  std::array<std::uint8_t, FileRecordHeader::kSize> out;
  // 0xCC lies outside the counting pattern, so a byte Encode skipped can't pass for one it wrote.
  out.fill(0xCC);
  h.Encode(out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool hostByte = (i >= 10 && i < 24) || i >= 42;
    EXPECT_EQ(out[i], hostByte ? 0xCC : bytes[i]) << "byte " << i;
  }
}

TEST(RecordsTest, LibraryAndConferenceHeaders) {
  const auto lib = Counting<LibraryRecordHeader::kSize>();
  const LibraryRecordHeader l = LibraryRecordHeader::Decode(lib);
  EXPECT_EQ(l.libraryId, 0x83828180u);
  EXPECT_EQ(l.conferenceId, 0x87868584u);
  EXPECT_EQ(l.isCdrom, 0x89);
  std::array<std::uint8_t, LibraryRecordHeader::kSize> out;
  out.fill(0xCC);
  l.Encode(out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Byte 8 belongs to no decoded field, and Encode must leave it as it found it.
    EXPECT_EQ(out[i], i == 8 ? 0xCC : lib[i]) << "byte " << i;
  }

  const auto conf = Counting<ConferenceRecordHeader::kSize>();
  const ConferenceRecordHeader c = ConferenceRecordHeader::Decode(conf);
  EXPECT_EQ(c.conferenceId, 0x83828180u);
  std::array<std::uint8_t, ConferenceRecordHeader::kSize> cout{};
  c.Encode(cout);
  // The pattern has no zero byte, so comparing whole arrays proves that Encode wrote every byte of
  // this header.
  EXPECT_EQ(cout, conf);
}

TEST(RecordsTest, LayoutsAndSystemFields) {
  struct Row {
    filedb::DbLayout layout;
    std::uint16_t minLength, maxLength;
    std::uint32_t maxPosition;
    std::size_t fixed, strings;
  };
  // In each row the least and largest length add up to 4096, as in 52 + 4044, and the largest
  // position equals the largest length.
  const Row rows[] = {{filedb::kFileLayout, 52, 4044, 4044, 47, 4},
                      {filedb::kLibraryLayout, 19, 4077, 4077, 10, 7},
                      {filedb::kConferenceLayout, 12, 4084, 4084, 4, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layout.fileName);
    EXPECT_EQ(r.layout.minLength, r.minLength);
    EXPECT_EQ(r.layout.maxLength, r.maxLength);
    EXPECT_EQ(r.layout.maxPosition, r.maxPosition);
    EXPECT_EQ(r.layout.fixedSize, r.fixed);
    EXPECT_EQ(r.layout.stringCount, r.strings);
  }
  using filedb::Expression;
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kDownload), 2957);
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kUpload), 3213);
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kList), 3469);
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kListNew), 3725);
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kDownloadNew), 3981);
  // The fields are 256 bytes apart, and the last ends exactly at the file's end: 3981 + 256 =
  // 4237.
  EXPECT_EQ(filedb::SystemFieldOffset(Expression::kDownloadNew) + 256, filedb::kSystemFileSize);
  // Library strings 3, 5, 6, 7 and conference strings 2, 4, 5, 6 (counted from 1).
  EXPECT_EQ(filedb::LibraryString(Expression::kDownload), 2u);
  // Results count from 0, so the fifth string is 4.
  EXPECT_EQ(filedb::LibraryString(Expression::kList), 4u);
  EXPECT_EQ(filedb::LibraryString(Expression::kDownloadNew), 6u);
  EXPECT_EQ(filedb::ConferenceString(Expression::kDownload), 1u);
  EXPECT_EQ(filedb::ConferenceString(Expression::kList), 3u);
  EXPECT_EQ(filedb::ConferenceString(Expression::kDownloadNew), 5u);
}

// Copies by the string's length, so embedded NULs survive.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(RecordsTest, LocateStringsStaysWithinTheRecord) {
  struct Case {
    std::string record;
    std::size_t first, count;
    bool found;
    std::vector<std::string> strings;
  };
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literals. In the first row the strings start at offsets
  // 2, 5, 7 and 8, with lengths 2, 1, 0 and 1.
  const Case cases[] = {
      {"HDab\0c\0\0d\0"s, 2, 4, true, {"ab", "c", "", "d"}},
      {"HDab\0c\0\0d\0xyz"s, 2, 4, true, {"ab", "c", "", "d"}},  // bytes after: not read
      {"HDab\0c\0\0d"s, 2, 4, false, {}},                        // last string runs out
      {"HD\0\0\0\0"s, 2, 4, true, {"", "", "", ""}},
      {"HD\0\0\0"s, 2, 4, false, {}},
      {"HD"s, 2, 1, false, {}},  // no byte after the fixed part
      {"HD"s, 3, 1, false, {}},  // fixed part longer than the record
      {"HD"s, 2, 0, true, {}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    const auto bytes = Bytes(c.record);
    const auto found = filedb::LocateStrings(bytes, c.first, c.count);
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) continue;
    ASSERT_EQ(found->count, c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      // Offsets count from the start of the record, not from the end of its fixed part.
      EXPECT_EQ(c.record.substr(found->offset[i], found->length[i]), c.strings[i]);
    }
  }
}

}  // namespace
