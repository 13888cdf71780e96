/*
 * Pins the byte layout of an encoded ResultRecord, from both the Encode and the Decode side. The
 * tests spell out offsets as literal numbers, so a field that moves or changes width fails here
 * even if Encode and Decode still agree with each other. Numbers are set one at a time and
 * compared against the whole buffer; texts get further cases for what surrounds their NUL, both in
 * a record to be encoded and in raw bytes to be decoded.
 */
#include "results/result_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Bytes = std::array<std::uint8_t, ResultRecord::kSize>;

// A byte that Encode skips stays 0xCC, a value no test expects, so it can't pass for a zero.
Bytes Encoded(const ResultRecord& rec) {
  Bytes out;
  out.fill(0xCC);  // every byte must be written
  rec.Encode(out);
  return out;
}

// Each numeric field set alone to a value whose bytes all differ: the encoding must hold
// exactly those bytes, little-endian, at the field's offset and nowhere else.
TEST(ResultRecordTest, EachFieldAtItsOffsetAndWidth) {
  struct Case {
    const char* field;
    std::size_t offset;
    // For a text this includes the NUL: 33 for name is 32 characters and their terminator.
    std::size_t width;
    std::function<void(ResultRecord&)> set;
    std::function<bool(const ResultRecord&)> decodedBack;
  };
  // Keep the entries in offset order, since the loop checks that each one starts where the
  // previous one ended.
  const Case cases[] = {
      {"isFree", 0, 1, [](ResultRecord& r) { r.isFree = 0x81; },
       [](const ResultRecord& r) { return r.isFree == 0x81; }},
      {"isNewUpload", 1, 1, [](ResultRecord& r) { r.isNewUpload = 0x81; },
       [](const ResultRecord& r) { return r.isNewUpload == 0x81; }},
      {"fileId", 2, 4, [](ResultRecord& r) { r.fileId = 0x84838281; },
       [](const ResultRecord& r) { return r.fileId == 0x84838281; }},
      {"libraryId", 6, 4, [](ResultRecord& r) { r.libraryId = 0x84838281; },
       [](const ResultRecord& r) { return r.libraryId == 0x84838281; }},
      {"conferenceId", 10, 4, [](ResultRecord& r) { r.conferenceId = 0x84838281; },
       [](const ResultRecord& r) { return r.conferenceId == 0x84838281; }},
      {"fileDate", 14, 4,
       [](ResultRecord& r) { r.fileDate = static_cast<std::int32_t>(0x84838281); },
       [](const ResultRecord& r) { return r.fileDate == static_cast<std::int32_t>(0x84838281); }},
      {"fileSize", 18, 4, [](ResultRecord& r) { r.fileSize = 0x84838281; },
       [](const ResultRecord& r) { return r.fileSize == 0x84838281; }},
      {"recordOffset", 22, 4, [](ResultRecord& r) { r.recordOffset = 0x84838281; },
       [](const ResultRecord& r) { return r.recordOffset == 0x84838281; }},
      {"accessDownload", 26, 2,
       [](ResultRecord& r) { r.accessDownload = static_cast<std::int16_t>(0x8281); },
       [](const ResultRecord& r) { return r.accessDownload == static_cast<std::int16_t>(0x8281); }},
      {"accessList", 28, 2,
       [](ResultRecord& r) { r.accessList = static_cast<std::int16_t>(0x8281); },
       [](const ResultRecord& r) { return r.accessList == static_cast<std::int16_t>(0x8281); }},
      {"accessDownloadNew", 30, 2,
       [](ResultRecord& r) { r.accessDownloadNew = static_cast<std::int16_t>(0x8281); },
       [](const ResultRecord& r) {
         // Without the cast, a signed 16-bit field with these bytes, -32127, would be compared
         // with 33409 and never match.
         return r.accessDownloadNew == static_cast<std::int16_t>(0x8281);
       }},
      {"accessListNew", 32, 2,
       [](ResultRecord& r) { r.accessListNew = static_cast<std::int16_t>(0x8281); },
       [](const ResultRecord& r) { return r.accessListNew == static_cast<std::int16_t>(0x8281); }},
      {"name", 34, 33, [](ResultRecord& r) { std::memset(r.name, 0x81, 32); },
       [](const ResultRecord& r) { return std::string(r.name) == std::string(32, '\x81'); }},
      {"shortDesc", 67, 61, [](ResultRecord& r) { std::memset(r.shortDesc, 0x81, 60); },
       [](const ResultRecord& r) { return std::string(r.shortDesc) == std::string(60, '\x81'); }},
      {"extraValue", 128, 4, [](ResultRecord& r) { r.extraValue = 0x84838281; },
       [](const ResultRecord& r) { return r.extraValue == 0x84838281; }},
  };
  // End of the fields seen so far: after fileId it is 2 + 4 = 6, where libraryId must start.
  std::size_t covered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.offset, covered) << "fields follow each other without gaps";
    covered = c.offset + c.width;
    // A new record for each case, as the fields not set must encode as zeros.
    ResultRecord rec;
    c.set(rec);
    const Bytes bytes = Encoded(rec);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint8_t expected = 0;
      if (i >= c.offset && i < c.offset + c.width) {
        // Position within the field: for fileId, byte 4 of the record has k = 2 and must be 0x83.
        const std::size_t k = i - c.offset;
        // Numbers: 0x81, 0x82, ... from the low byte; texts: 0x81 up to the NUL.
        if (c.width <= 4)
          expected = static_cast<std::uint8_t>(0x81 + k);
        else
          expected = k + 1 < c.width ? 0x81 : 0;
      }
      EXPECT_EQ(bytes[i], expected) << "byte " << i;
    }
    EXPECT_TRUE(c.decodedBack(ResultRecord::Decode(bytes)));
  }
  // The last field ends at 128 + 4 = 132, so a record with spare bytes at its end fails too.
  EXPECT_EQ(covered, ResultRecord::kSize);
}

TEST(ResultRecordTest, TextsEndWithTheirNulAndZerosBehindIt) {
  ResultRecord rec;
  std::strcpy(rec.name, "AB");
  rec.name[4] = 'Z';  // behind the NUL: not written
  // 60 characters are the longest text that fits: they fill bytes 67 to 126 and leave 127 for the
  // NUL.
  std::strcpy(rec.shortDesc, std::string(60, 'd').c_str());
  const Bytes bytes = Encoded(rec);
  EXPECT_EQ(bytes[34], 'A');
  EXPECT_EQ(bytes[35], 'B');
  for (std::size_t i = 36; i < 67; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[126], 'd');
  EXPECT_EQ(bytes[127], 0);
}

TEST(ResultRecordTest, EncodeKeepsAnUnterminatedTextWithinItsField) {
  ResultRecord rec;
  // Overwrites the terminator as well, so Encode has to stop after 32 characters and write the NUL
  // itself.
  std::memset(rec.name, 'n', sizeof rec.name);
  std::memset(rec.shortDesc, 's', sizeof rec.shortDesc);
  // The number right behind shortDesc: its low byte, 0x04 at 128, would be lost if the text ran
  // over.
  rec.extraValue = 0x01020304;
  const Bytes bytes = Encoded(rec);
  EXPECT_EQ(bytes[65], 'n');
  EXPECT_EQ(bytes[66], 0);
  EXPECT_EQ(bytes[126], 's');
  EXPECT_EQ(bytes[127], 0);
  EXPECT_EQ(bytes[128], 0x04);
}

// A damaged record: texts without a NUL, bytes behind a NUL. Decoding reads each text
// within its own field and never runs into the next one.
TEST(ResultRecordTest, DecodeReadsTextsWithinTheirFields) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string name;
    std::string shortDesc;
  };
  const Case cases[] = {
      {"no NUL in either text",
       [](Bytes& b) {
         std::memset(b.data() + 34, 'n', 33);
         std::memset(b.data() + 67, 's', 61);
       },
       std::string(32, 'n'), std::string(60, 's')},
      {"garbage behind the NUL",
       [](Bytes& b) {
         // The length is given because the literal holds a NUL in its middle; "xyz" lands behind
         // it.
         std::memcpy(b.data() + 34, "ab\0xyz", 6);
         std::memcpy(b.data() + 67, "cd\0uvw", 6);
       },
       "ab", "cd"},
      {"empty texts", [](Bytes& b) { b[35] = 'q'; }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts all zero, so the empty-text case has its NUL at byte 34 and only a stray 'q' after
    // it.
    Bytes bytes{};
    c.damage(bytes);
    const ResultRecord rec = ResultRecord::Decode(bytes);
    // strnlen keeps the read inside the array, so a missing NUL shows up as a failed comparison.
    EXPECT_EQ(std::string(rec.name, strnlen(rec.name, sizeof rec.name)), c.name);
    EXPECT_EQ(rec.name[32], '\0');
    EXPECT_EQ(std::string(rec.shortDesc, strnlen(rec.shortDesc, sizeof rec.shortDesc)),
              c.shortDesc);
    EXPECT_EQ(rec.shortDesc[60], '\0');
    // Bytes behind the NUL are not carried into the record.
    for (std::size_t i = std::strlen(rec.name); i < sizeof rec.name; ++i) EXPECT_EQ(rec.name[i], 0);
  }
}

}  // namespace
