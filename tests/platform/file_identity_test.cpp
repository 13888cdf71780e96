// Positioned reads, the identity of a file, and the open of a path that exists as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::FileIdentity;
using platform::OpenMode;

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test opens or stats it.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Makes one read of at most 64 bytes from the current position, enough for the short contents used
// here. A failed read gives an empty string, just as an empty file does.
std::string ReadAll(File& file) {
  std::string out(64, '\0');
  const std::int64_t n = file.Read(out.data(), out.size());
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Gives each test a fresh tree as drive C. Its link "deep" points to Mixed/Sub, so this system
// resolves deep/../DATA/FILE.HGD to the file in Mixed/DATA, while DOS means the one in the root's
// DATA. Their different contents show which was opened.
class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "DATA");
    fs::create_directories(root_ / "Mixed" / "Sub");
    fs::create_directories(root_ / "Mixed" / "DATA");
    WriteAll(root_ / "DATA" / "FILE.HGD", "upper");
    WriteAll(root_ / "Mixed" / "Sub" / "Name.Txt", "mixed");
    // Reached through the link's parent on this system, but not in DOS, where ".." only
    // drops the link from the path.
    WriteAll(root_ / "Mixed" / "DATA" / "FILE.HGD", "beside the link's target");
    fs::create_directory_symlink(root_ / "Mixed" / "Sub", root_ / "deep");
    setenv("LORVEXF_DRIVE_C", root_.c_str(), 1);
  }
  void TearDown() override {
    // The hook that a test installs is a local of its body and is gone by now, so the pointer must
    // be cleared before another file is used.
    platform::SetFileFaults(nullptr);
    unsetenv("LORVEXF_DRIVE_C");
  }
  std::string At(const std::string& relative) const { return (root_ / relative).string(); }

  testutil::TempDir dir_{"lorvexf-identity"};
  // Refers into dir_, which must stay declared before it because members are initialised in that
  // order.
  const fs::path& root_ = dir_.path();
};

// Whatever the path, Open opens the file that MapDosPath names, also when the path exists
// as written on this system but means another file in DOS.
TEST_F(FileIdentityTest, OpensTheFileTheMappedPathNames) {
  const char* paths[] = {
      "C:\\DATA\\FILE.HGD",
      "c:/data/file.hgd",
      "C:\\\\DATA\\\\FILE.HGD",
      "C:\\Mixed\\Sub\\Name.Txt",
      "C:\\mixed\\SUB\\name.txt",
      "C:\\deep\\Name.Txt",
      "C:\\deep\\..\\DATA\\FILE.HGD",
      "C:\\Mixed\\.\\Sub\\Name.Txt",
      "C:\\DATA\\FILE.HGD\\",
      "C:\\DATA\\MISSING.HGD",
      "C:\\DATA",
      "Q:\\DATA\\FILE.HGD",
  };
  // The Q: row needs a drive without a folder, whatever environment the tests were started in.
  unsetenv("LORVEXF_DRIVE_Q");
  for (const char* path : paths) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
      File file = File::Open(path, mode);
      const std::string mapped = platform::MapDosPath(path);
      struct stat st {};
      // The expected result is worked out from the mapped path, not listed: only a regular file
      // may open, so "C:\\DATA", a directory, must fail in both modes.
      const bool exists = !mapped.empty() && stat(mapped.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      ASSERT_EQ(file.IsOpen(), exists) << path;
      if (!exists) continue;
      FileIdentity opened;
      ASSERT_TRUE(file.Identity(&opened)) << path;
      EXPECT_EQ(opened.inode, static_cast<std::uint64_t>(st.st_ino)) << path;
    }
  }
  // The loop only shows that Open and MapDosPath agree, which they would also do if both followed
  // the link. The content settles which file it is.
  File viaLink = File::Open("C:\\deep\\..\\DATA\\FILE.HGD", OpenMode::kRead);
  EXPECT_EQ(ReadAll(viaLink), "upper");
}

TEST_F(FileIdentityTest, CreateModesMatchAnExistingNameFirst) {
  for (OpenMode mode : {OpenMode::kReadWriteCreate, OpenMode::kAppendCreate}) {
    File file = File::Open("C:\\data\\file.hgd", mode);
    // Neither mode may truncate the existing file, and the first read starts at its beginning, in
    // append mode too.
    EXPECT_EQ(ReadAll(file), "upper");
  }
  // A file opened by the name as written would have needed a second, lower-case directory beside
  // DATA.
  EXPECT_FALSE(fs::exists(root_ / "data"));
}

TEST_F(FileIdentityTest, ReadsAtAnOffsetAndKeepsThePosition) {
  WriteAll(root_ / "DATA" / "TEN", "0123456789");
  File file = File::Open("C:\\DATA\\TEN", OpenMode::kRead);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Seek(3, platform::SeekOrigin::kBegin), 3);
  struct Case {
    std::int64_t offset;
    std::size_t size;
    std::int64_t result;
    std::string bytes;
  } cases[] = {
      {0, 4, 4, "0123"}, {6, 4, 4, "6789"}, {8, 4, 2, "89"},  // up to the end
      {10, 4, 0, ""},    {99, 4, 0, ""},    {-1, 4, -1, ""},  // past the end; before the start
      {2, 0, 0, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string buffer(8, '#');
    EXPECT_EQ(file.ReadAt(c.offset, buffer.data(), c.size), c.result) << "row " << i;
    EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes) << "row " << i;
    // Bytes past the result must stay untouched: reading 4 at offset 8 of the ten gives "89" and
    // leaves six '#'.
    EXPECT_EQ(buffer.substr(c.bytes.size()), std::string(8 - c.bytes.size(), '#')) << "row " << i;
  }
  // The position set before the loop survives every ReadAt, including the one that fails.
  EXPECT_EQ(file.Seek(0, platform::SeekOrigin::kCurrent), 3);
  char one = 0;
  EXPECT_EQ(File().ReadAt(0, &one, 1), -1);
}

TEST_F(FileIdentityTest, ReadAtAsksTheFaultHook) {
  // Only LimitRead is varied: its result caps the bytes of a read, and -1 makes the read fail. The
  // other answers let each operation through.
  struct Faults : platform::FileFaults {
    bool FailOpen(std::string_view, OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t) override { return limit; }
    std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
    bool FailDelete(std::string_view) override { return false; }
    std::int64_t limit = 0;
  } faults;
  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kRead);
  platform::SetFileFaults(&faults);
  char buffer[8] = {};
  faults.limit = 2;
  // Four bytes at offset 1 would be "pper"; the limit of 2 cuts them to "pp".
  EXPECT_EQ(file.ReadAt(1, buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "pp");
  faults.limit = -1;
  EXPECT_EQ(file.ReadAt(1, buffer, 4), -1);
}

TEST_F(FileIdentityTest, StatFileGivesTheIdentityOfTheFileOpenWouldOpen) {
  for (const char* path : {"C:\\DATA\\FILE.HGD", "c:\\data\\file.hgd",
                           "C:\\deep\\..\\DATA\\FILE.HGD", "C:\\MIXED\\sub\\NAME.TXT"}) {
    FileIdentity stated;
    ASSERT_TRUE(platform::StatFile(path, &stated)) << path;
    File file = File::Open(path, OpenMode::kRead);
    FileIdentity opened;
    ASSERT_TRUE(file.Identity(&opened)) << path;
    // Compares whole identities, which works because opening a file for reading changes neither
    // its size nor its modification and change times.
    EXPECT_EQ(stated, opened) << path;
  }
  // A pipe exists under its name but is no regular file, so it must be refused like the directory.
  ASSERT_EQ(mkfifo(At("DATA/PIPE").c_str(), 0600), 0);
  FileIdentity none;
  for (const char* path : {"C:\\DATA\\MISSING", "C:\\DATA", "C:\\DATA\\PIPE", "", "Q:\\X"}) {
    EXPECT_FALSE(platform::StatFile(path, &none)) << path;
  }
  EXPECT_FALSE(platform::StatFile(nullptr, &none));
  EXPECT_FALSE(File().Identity(&none));
}

TEST_F(FileIdentityTest, IdentityFollowsSizeFileAndTimes) {
  FileIdentity before;
  ASSERT_TRUE(platform::StatFile("C:\\DATA\\FILE.HGD", &before));
  EXPECT_EQ(before.size, 5);

  // A rewrite that keeps size and inode, its times set back: the change time still moves.
  FileIdentity now = before;
  // Opening with in and out but without trunc overwrites the five bytes in place, which keeps the
  // inode and the size.
  std::ofstream(At("DATA/FILE.HGD"), std::ios::binary | std::ios::in | std::ios::out) << "UPPER";
  const timespec times[2] = {{before.modifiedSeconds, before.modifiedNanoseconds},
                             {before.modifiedSeconds, before.modifiedNanoseconds}};
  usleep(20'000);  // past any tick of the file system's clock
  // Sets the access and modification times only. The system stamps the change time itself during
  // this call, so that is what must make the identities differ below.
  ASSERT_EQ(utimensat(AT_FDCWD, At("DATA/FILE.HGD").c_str(), times, 0), 0);
  ASSERT_TRUE(platform::StatFile("C:\\DATA\\FILE.HGD", &now));
  EXPECT_EQ(now.inode, before.inode);
  EXPECT_EQ(now.size, before.size);
  EXPECT_EQ(now.modifiedSeconds, before.modifiedSeconds);
  EXPECT_NE(now, before);

  // Replaced by another file of the same size.
  WriteAll(root_ / "DATA" / "NEW", "other");
  // Both files exist until the rename, so their inode numbers must differ; deleting and creating
  // anew could reuse the number.
  fs::rename(root_ / "DATA" / "NEW", root_ / "DATA" / "FILE.HGD");
  FileIdentity replaced;
  ASSERT_TRUE(platform::StatFile("C:\\DATA\\FILE.HGD", &replaced));
  EXPECT_NE(replaced.inode, before.inode);
}

// The limit is the read time less two seconds, 1000.5 - 2 = 998.5. An identity is racy as soon as
// either stamp lies after it; a stamp of exactly 998.5 is not.
TEST(RacilyClean, StampsWithinTwoSecondsOfTheReadAreNotTrusted) {
  // The read at 1000.5 s.
  struct Case {
    // Seconds, then nanoseconds.
    std::int64_t modified[2];
    std::int64_t changed[2];
    bool racy;
  } cases[] = {
      {{990, 0}, {990, 0}, false},
      {{998, 500'000'000}, {998, 500'000'000}, false},  // exactly two seconds before
      {{998, 500'000'001}, {990, 0}, true},             // a nanosecond later
      {{990, 0}, {998, 500'000'001}, true},             // the change time counts as well
      {{1000, 500'000'000}, {1000, 500'000'000}, true},
      {{1005, 0}, {1005, 0}, true},  // after the read: a clock that went back
      {{INT64_MAX, 0}, {0, 0}, true},
      {{INT64_MIN, 0}, {INT64_MIN, 0}, false},
  };
  // The rows with the extreme seconds need a comparison that cannot overflow: 1000 - INT64_MIN,
  // for one, does not fit in 64 bits.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FileIdentity id;
    id.modifiedSeconds = cases[i].modified[0];
    id.modifiedNanoseconds = cases[i].modified[1];
    id.changedSeconds = cases[i].changed[0];
    id.changedNanoseconds = cases[i].changed[1];
    EXPECT_EQ(platform::IsRacilyClean(id, 1000, 500'000'000), cases[i].racy) << "row " << i;
  }
}

}  // namespace
