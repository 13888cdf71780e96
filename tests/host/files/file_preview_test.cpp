#include "host/files/file_preview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/files/archive_listing.h"
#include "support/archive_maker.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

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

std::vector<std::uint8_t> Archive(const std::vector<std::string>& names,
                                  const std::string& format = "zip",
                                  const std::string& filter = "") {
  std::vector<support::ArchiveMember> members;
  for (std::size_t i = 0; i < names.size(); ++i)
    members.push_back(
        {names[i], std::string(100 + i, 'x'), support::LocalTime(1995, 3, 14, 12, 30)});
  return support::MakeArchive(members, format, filter);
}

TEST(FilePreview, ArchiveMembersInEveryFormatRead) {
  const std::vector<std::string> expected = {"FIND2.DOC      100 bytes  1995-03-14 12:30",
                                             "FILE_ID.DIZ    101 bytes  1995-03-14 12:30"};
  struct Case {
    const char* format;
    const char* filter;
  };
  for (const Case& c : {Case{"zip", ""}, Case{"7zip", ""}, Case{"ustar", ""}, Case{"ustar", "gzip"},
                        Case{"ustar", "bzip2"}, Case{"ustar", "xz"}}) {
    SCOPED_TRACE(std::string(c.format) + " " + c.filter);
    const auto listing =
        host::ArchiveListing(Archive({"FIND2.DOC", "FILE_ID.DIZ"}, c.format, c.filter)).lines;
    ASSERT_TRUE(listing);
    EXPECT_EQ(*listing, expected);
  }
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("M" + std::to_string(i));
  const auto longListing = host::ArchiveListing(Archive(many)).lines;
  ASSERT_TRUE(longListing);
  ASSERT_EQ(longListing->size(), 21u);
  EXPECT_EQ(longListing->front().substr(0, 15), "M0             ");
  EXPECT_EQ(longListing->back(), "... and 5 more");
}

// Bytes that do not compress.
std::string Noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

TEST(FilePreview, ReadsOnlyWhatTheArchiveAsksFor) {
  // A large archive is read at the offsets the reader asks for, never past its end.
  std::vector<support::ArchiveMember> members = {
      {"BIG.BIN", Noise(3 << 20), support::LocalTime(2001, 1, 2, 3, 4)},
      {"README", "hello", support::LocalTime(2001, 1, 2, 3, 4)}};
  const auto bytes = support::MakeArchive(members, "zip");
  std::size_t read = 0;
  bool outside = false;
  const host::ReadAtFunction readAt = [&](std::int64_t offset, void* buffer, std::size_t size) {
    if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) outside = true;
    if (outside) return std::int64_t{-1};
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    read += n;
    return static_cast<std::int64_t>(n);
  };
  const auto listing = host::ArchiveListing(static_cast<std::int64_t>(bytes.size()), readAt).lines;
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->size(), 2u);
  EXPECT_FALSE(outside);
  EXPECT_LT(read, bytes.size() / 2);  // the zip directory, not the members' bytes
}

TEST(FilePreview, DamagedArchivesAndOtherFilesGiveNoListing) {
  const auto good = Archive({"FIND2.DOC"});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}});
  cases.push_back({"text file", std::vector<std::uint8_t>(40, 'x')});
  cases.push_back({"a text file of 4 KiB", std::vector<std::uint8_t>(4096, 'a')});
  auto sig = good;
  sig[0] = 'Q';  // the first local header without its signature
  cases.push_back({"zip without its signature", sig});
  for (const auto& c : cases) EXPECT_FALSE(host::ArchiveListing(c.bytes).lines) << c.what;
  // A cut archive lists no more members than it has, and one cut inside its first header
  // lists none (the sanitizers watch that nothing is read past a cut).
  for (std::size_t n = 0; n < good.size(); ++n) {
    const auto cut = host::ArchiveListing(std::span<const std::uint8_t>(good.data(), n)).lines;
    if (n < 30) {
      EXPECT_FALSE(cut) << "cut at " << n;
    }
    if (cut) {
      EXPECT_LE(cut->size(), 1u) << "cut at " << n;
    }
  }
}

// The listing keeps its budget of bytes unpacked: an archive that unpacks to no more lists,
// one that unpacks to more is too large to list, and the reading stops soon after the budget
// (within a few pieces of input; the time is left out of these tests by an hour's budget).
TEST(FilePreview, AnArchiveThatUnpacksPastTheBudgetIsTooLargeToList) {
  using std::chrono::hours;
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  const auto small = support::MakeBzip2Bomb(3, 1 << 20, "Zeros\r\n");  // 3 MiB and the rest
  const auto listed = host::ArchiveListing(small, {.bytes = 4 * kMiB, .time = hours(1)});
  ASSERT_TRUE(listed.lines);
  EXPECT_EQ(listed.lines->size(), 4u);
  EXPECT_EQ(listed.lines->back().substr(0, 22), "FILE_ID.DIZ    7 bytes");
  EXPECT_GT(listed.unpacked, 3 * kMiB);
  EXPECT_EQ(listed.tooLarge, "");
  const auto cut = host::ArchiveListing(small, {.bytes = 2 * kMiB, .time = hours(1)});
  EXPECT_FALSE(cut.lines);
  EXPECT_EQ(cut.tooLarge, "it unpacks to more than 2097152 bytes");

  // The archive of 20 members of 1 GiB of zeros in 42 KB, with the budget every preview has.
  const auto bomb = support::MakeBzip2Bomb(20, std::uint64_t{1} << 30, "Zeros\r\n");
  const platform::ArchiveBudget budget{.time = hours(1)};
  const auto big = host::ArchiveListing(bomb, budget);
  EXPECT_FALSE(big.lines);
  EXPECT_EQ(big.tooLarge, "it unpacks to more than 1073741824 bytes");
  EXPECT_GT(big.unpacked, budget.bytes);
  EXPECT_LT(big.unpacked, budget.bytes + 512 * kMiB);
}

// The whole preview of such an archive says so in place of its members.
TEST(FilePreview, ThePreviewSaysAnArchiveIsTooLargeToList) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir.path() / "etc");
  std::filesystem::create_directories(dir.path() / "bbs" / "zavez" / "data");
  std::filesystem::create_directories(dir.path() / "bbs" / "files");
  const auto bomb = support::MakeBzip2Bomb(20, std::uint64_t{1} << 30, "Zeros\r\n");
  dir.Write("bbs/files/bomb.tbz", std::string(bomb.begin(), bomb.end()));
  hgd::Database db;
  db.conferences.push_back({1, "Main", {}});
  db.libraries.push_back({2, 1, 0, false, "Files", "C:\\FILES", {}});
  hgd::FileEntry file;
  file.fileId = 9;
  file.libraryId = 2;
  file.name = "BOMB.TBZ";
  file.fileSize = static_cast<std::uint32_t>(bomb.size());
  db.files.push_back(file);
  ASSERT_EQ(hgd::WriteDatabase(hgd::BuildImages(db), dir.File("bbs/zavez/data")), "");
  const auto config = host::ParseHostConfig(
      "[host]\nwindir = etc\n[drives]\nc = bbs\n[user ann]\nworkdir = C:\\WORK\n", "h.ini",
      dir.path().string());
  ASSERT_TRUE(config) << config.reason();
  const std::vector<std::string> preview = host::HostFiles::From(*config).Preview(9);
  ASSERT_FALSE(preview.empty());
  // Past the bytes or, on a machine loaded enough, the time.
  EXPECT_EQ(preview.back().substr(0, 48), "Archive C:\\FILES\\BOMB.TBZ is too large to list (");
}

}  // namespace
