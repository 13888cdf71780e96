#include "host/file_preview.h"

#include <gtest/gtest.h>

namespace {

// A block file: the unread first block, then records packed as length word + bytes.
struct BlockFile {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(8192, 0);
  std::size_t pos = 4096;
  // Goes on at the start of the next block (the rest of this one stays zero: its end).
  void NextBlock() {
    pos = (pos / 4096 + 1) * 4096;
    bytes.resize(pos + 4096, 0);
  }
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

TEST(FilePreview, FindsTheRecordByIdAsThePluginWalksTheBlocks) {
  BlockFile f;
  f.Record(FileRecord(5, 10, std::string("a.zip\0first\0\0long\0", 19)));
  // Damaged (a string without its NUL): the plug-in's walk ends the block here, so the
  // records after it in this block are never seen.
  f.Record(FileRecord(6, 10, std::string("b.zip\0no terminator", 19)));
  f.Record(FileRecord(6, 11, std::string("c.zip\0second\0\0\0", 16)));
  f.Record(FileRecord(8, 11, std::string("d.zip\0\0\0\0", 9)));
  f.NextBlock();
  f.Record(FileRecord(6, 12, std::string("e.zip\0next block\0\0\0", 19)));
  auto a = host::FindFileRecord(f.bytes, 5);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "a.zip");
  EXPECT_EQ(a->shortDesc, "first");
  EXPECT_EQ(a->longDesc, "long");
  EXPECT_EQ(a->fileSize, 0x1010u);
  EXPECT_TRUE(a->isFree);
  auto e = host::FindFileRecord(f.bytes, 6);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "e.zip");  // not c.zip, which lies after the damage
  EXPECT_EQ(e->libraryId, 12u);
  EXPECT_FALSE(host::FindFileRecord(f.bytes, 8));
  EXPECT_FALSE(host::FindFileRecord(f.bytes, 7));
  // A file cut inside a record, or only its first block, yields nothing and reads nothing past.
  for (std::size_t n : {std::size_t{0}, std::size_t{4096}, std::size_t{4100}, std::size_t{4130}}) {
    std::vector<std::uint8_t> cut(f.bytes.begin(),
                                  f.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(host::FindFileRecord(cut, 5)) << n;
  }
}

std::vector<std::uint8_t> LibraryRecord(std::uint32_t id, const std::string& strings) {
  std::vector<std::uint8_t> r(10, 0);
  r[0] = static_cast<std::uint8_t>(id);
  r[4] = 3;  // conference 3
  r[9] = 1;  // CD-ROM
  r.insert(r.end(), strings.begin(), strings.end());
  return r;
}

TEST(FilePreview, FindsALibraryRecordOnlyWithAllItsStrings) {
  BlockFile f;
  // Name and path only: the plug-in reads seven strings, so this record is damage.
  f.Record(LibraryRecord(4, std::string("Short\0c:\\short\0", 15)));
  f.NextBlock();
  f.Record(LibraryRecord(4, std::string("Games\0c:\\games\0\0\0\0\0\0", 20)));
  auto lib = host::FindLibraryRecord(f.bytes, 4);
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->name, "Games");
  EXPECT_EQ(lib->path, "c:\\games");
  EXPECT_EQ(lib->conferenceId, 3u);
  EXPECT_TRUE(lib->isCdrom);
  EXPECT_FALSE(host::FindLibraryRecord(f.bytes, 5));
}

TEST(FilePreview, StampsAndFirstBytes) {
  EXPECT_EQ(host::StampText(1049626927), "1996-09-05 14:07");
  EXPECT_EQ(host::StampText(INT32_MIN), "no date");
  EXPECT_EQ(host::StampText(-1), "no date");
  EXPECT_EQ(host::StampText(1439), "no date");  // day 0
  EXPECT_EQ(host::StampText(1440), "0001-01-01 00:00");
  EXPECT_EQ(host::StampText(INT32_MAX), "4084-01-23 02:07");
  const std::string text = "line one\r\nline\ttwo\r\n";
  EXPECT_EQ(host::FirstBytesLines(std::vector<std::uint8_t>(text.begin(), text.end())),
            (std::vector<std::string>{"line one", "line two"}));
  std::vector<std::uint8_t> binary = {'P', 'K', 3, 4, 0, 0xFF};
  EXPECT_EQ(
      host::FirstBytesLines(binary),
      (std::vector<std::string>{"0000  50 4b 03 04 00 ff                                PK...."}));
}

// A ZIP archive as far as the listing reads it: some member data, the central directory with
// one entry per member, and the end record.
std::vector<std::uint8_t> Zip(const std::vector<std::string>& names, std::size_t lead = 10) {
  std::vector<std::uint8_t> b(lead, 0xAA);  // stands for the members' local headers and data
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  const std::uint32_t dirOffset = static_cast<std::uint32_t>(b.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    u32(0x02014b50);
    u16(20), u16(20), u16(0), u16(8);
    u16(12 << 11 | 30 << 5);                                    // time 12:30
    u16((1995 - 1980) << 9 | 3 << 5 | 14);                      // date 1995-03-14
    u32(0), u32(50), u32(static_cast<std::uint32_t>(100 + i));  // crc, packed, size
    u16(static_cast<std::uint16_t>(names[i].size())), u16(0), u16(0);
    u16(0), u16(0), u32(0), u32(0);
    b.insert(b.end(), names[i].begin(), names[i].end());
  }
  const std::uint32_t dirSize = static_cast<std::uint32_t>(b.size()) - dirOffset;
  u32(0x06054b50), u16(0), u16(0);
  u16(static_cast<std::uint16_t>(names.size())), u16(static_cast<std::uint16_t>(names.size()));
  u32(dirSize), u32(dirOffset), u16(0);
  return b;
}

TEST(FilePreview, ZipMembersFromTheCentralDirectory) {
  auto listing = host::ZipListing(Zip({"FIND2.DOC", "FILE_ID.DIZ"}), 0);
  ASSERT_TRUE(listing);
  EXPECT_EQ(*listing, (std::vector<std::string>{"FIND2.DOC      100 bytes  1995-03-14 12:30",
                                                "FILE_ID.DIZ    101 bytes  1995-03-14 12:30"}));
  // Only the end of a large file was read: the directory is found from where the tail starts.
  auto whole = Zip({"A.TXT"}, 5000);
  std::vector<std::uint8_t> tail(whole.begin() + 4000, whole.end());
  ASSERT_TRUE(host::ZipListing(tail, 4000));
  EXPECT_FALSE(host::ZipListing(tail, 5500));  // the directory would lie before the tail

  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("M" + std::to_string(i));
  auto long_listing = host::ZipListing(Zip(many), 0);
  ASSERT_TRUE(long_listing);
  ASSERT_EQ(long_listing->size(), 21u);
  EXPECT_EQ(long_listing->back(), "... and 5 more");
}

TEST(FilePreview, DamagedZipsGiveNoListing) {
  const auto good = Zip({"FIND2.DOC"});
  const std::size_t end = good.size() - 22;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"no end record", std::vector<std::uint8_t>(good.begin(), good.begin() + end)});
  auto count = good;
  count[end + 10] = 2;  // two entries announced, one present
  cases.push_back({"entry count", count});
  auto size = good;
  size[end + 12] = 0xFF;  // directory longer than the file
  cases.push_back({"directory size", size});
  auto name = good;
  name[10 + 28] = 0x40;  // name running past the directory
  cases.push_back({"name length", name});
  auto sig = good;
  sig[10] = 0;  // entry without its signature
  cases.push_back({"entry signature", sig});
  cases.push_back({"text file", std::vector<std::uint8_t>(40, 'x')});
  for (const auto& c : cases) EXPECT_FALSE(host::ZipListing(c.bytes, 0)) << c.what;
  // Every cut of a good archive loses its end record, and nothing is read past the cut.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(host::ZipListing(std::span<const std::uint8_t>(good.data(), n), 0))
        << "cut at " << n;
}

}  // namespace
