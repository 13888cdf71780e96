#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::OpenMode;
using platform::SeekOrigin;

// Every case runs over both homes of files: this system's file system (a temporary folder)
// and the memory files of the tests and fuzz targets, so that the two cannot drift apart.
enum class Backend { kSystem, kMemory };

// A tree with names in mixed case; drive C: is its root.
class FilesTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (InMemory()) {
      memory_.emplace();
      root_ = memory_->NewFolder();
    } else {
      dir_.emplace("lorvexf-files");
      root_ = dir_->path();
    }
    MakeFolders("DATA");
    MakeFolders("lower");
    MakeFolders("Mixed/Sub");
    WriteAll(At("DATA/FILE.HGD"), "upper");
    WriteAll(At("lower/file.hgd"), "lower");
    WriteAll(At("Mixed/Sub/Name.Txt"), "mixed");
    setenv("LORVEXF_DRIVE_C", root_.c_str(), 1);
    unsetenv("LORVEXF_DRIVE_Q");
  }
  void TearDown() override {
    platform::SetFileFaults(nullptr);
    unsetenv("LORVEXF_DRIVE_C");
  }
  bool InMemory() const { return GetParam() == Backend::kMemory; }
  std::string At(const std::string& relative) const { return (root_ / relative).string(); }
  void MakeFolders(const std::string& relative) {
    if (InMemory())
      ASSERT_TRUE(memory_->MakeFolders(At(relative)));
    else
      fs::create_directories(root_ / relative);
  }
  void WriteAll(const std::string& path, const std::string& bytes) {
    if (InMemory())
      ASSERT_TRUE(memory_->Put(path, bytes));
    else
      std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string ReadAll(const std::string& path) {
    if (InMemory()) return memory_->Get(path).value_or("");
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& path) {
    return InMemory() ? memory_->Exists(path) : fs::exists(path);
  }

  std::optional<platform::MemoryFiles> memory_;
  std::optional<testutil::TempDir> dir_;
  fs::path root_;
};

INSTANTIATE_TEST_SUITE_P(Backends, FilesTest, ::testing::Values(Backend::kSystem, Backend::kMemory),
                         [](const auto& info) {
                           return info.param == Backend::kSystem ? "System" : "Memory";
                         });

TEST_P(FilesTest, MapsDosPaths) {
  const std::string r = root_.string();
  struct Case {
    std::string dosPath;
    std::string expected;
  } cases[] = {
      {"C:\\DATA\\FILE.HGD", r + "/DATA/FILE.HGD"},
      {"c:/data/file.hgd", r + "/DATA/FILE.HGD"},      // upper-case names found in lower case
      {"C:\\LOWER\\FILE.HGD", r + "/lower/file.hgd"},  // and the other way round
      {"C:\\mIXED\\sub\\NAME.TXT", r + "/Mixed/Sub/Name.Txt"},
      {"C:\\DATA\\new.Txt", r + "/DATA/new.Txt"},    // a new name as written
      {"C:\\NoDir\\New.Txt", r + "/NoDir/New.Txt"},  // below a missing folder as well
      {"C:\\DATA\\", r + "/DATA"},                   // trailing separators
      {"C:\\\\data//", r + "/DATA"},
      {"C:\\", r},
      {"C:", r},
      {"C:data\\file.hgd", r + "/DATA/FILE.HGD"},
      {r + "/data/file.hgd", r + "/DATA/FILE.HGD"},      // absolute path of this system
      {"C:\\..\\DATA\\FILE.HGD", r + "/DATA/FILE.HGD"},  // never above the drive's root
      {"C:\\DATA\\..\\..\\lower\\.\\FILE.HGD", r + "/lower/file.hgd"},
      {"C:\\NoDir\\..\\data", r + "/DATA"},
      {"C:\\.", r},
      {"/.." + r + "/data", r + "/DATA"},
      {"Q:\\DATA\\FILE.HGD", ""},  // no such drive
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::MapDosPath(c.dosPath.c_str()), c.expected) << c.dosPath;
  EXPECT_EQ(platform::MapDosPath(nullptr), "");

  // The same absolute path with DOS separators.
  std::string backslashed = r + "\\Data\\File.hgd";
  for (char& ch : backslashed) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(platform::MapDosPath(backslashed.c_str()), r + "/DATA/FILE.HGD");

  // A drive folder given with a trailing slash.
  setenv("LORVEXF_DRIVE_C", (r + "/").c_str(), 1);
  EXPECT_EQ(platform::MapDosPath("C:\\DATA"), r + "/DATA");
  setenv("LORVEXF_DRIVE_C", "", 1);
  EXPECT_EQ(platform::MapDosPath("C:\\DATA"), "");
}

TEST_P(FilesTest, RelativePathsStartAtTheCurrentDirectory) {
  if (InMemory()) GTEST_SKIP() << "a memory folder cannot be the current directory";
  const fs::path saved = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(platform::MapDosPath("data\\file.hgd"), "DATA/FILE.HGD");
  EXPECT_EQ(platform::MapDosPath("LOWER/FILE.HGD"), "lower/file.hgd");
  EXPECT_EQ(platform::MapDosPath(".\\Lower\\"), "lower");
  EXPECT_EQ(platform::MapDosPath("Data\\.."), ".");
  EXPECT_EQ(platform::MapDosPath("..\\x\\..\\y"), "../y");
  EXPECT_EQ(platform::MapDosPath("data\\..\\..\\.."), "../..");
  File file = File::Open("data\\FILE.hgd", OpenMode::kRead);
  fs::current_path(saved);
  EXPECT_TRUE(file.IsOpen());
}

TEST_P(FilesTest, OpenModes) {
  struct Case {
    OpenMode mode;
    const char* dosPath;
    bool opens;
    bool exists_after;
  } cases[] = {
      {OpenMode::kRead, "C:\\data\\file.hgd", true, true},
      {OpenMode::kRead, "C:\\data\\missing.hgd", false, false},
      {OpenMode::kReadWrite, "C:\\data\\file.hgd", true, true},
      {OpenMode::kReadWrite, "C:\\data\\missing.hgd", false, false},
      {OpenMode::kReadWriteCreate, "C:\\data\\made1.hgd", true, true},
      {OpenMode::kAppendCreate, "C:\\data\\made2.hgd", true, true},
      {OpenMode::kReadWriteCreate, "C:\\nodir\\made.hgd", false, false},
      {OpenMode::kRead, "C:\\data", false, true},  // a folder is no file
      {OpenMode::kReadWrite, "C:\\data\\", false, true},
      {OpenMode::kReadWriteCreate, "C:\\data\\", false, true},
      {OpenMode::kRead, "Q:\\x", false, false},
      {OpenMode::kReadWriteCreate, "", false, false},
  };
  for (const Case& c : cases) {
    File file = File::Open(c.dosPath, c.mode);
    EXPECT_EQ(file.IsOpen(), c.opens) << c.dosPath;
    const std::string mapped = platform::MapDosPath(c.dosPath);
    EXPECT_EQ(!mapped.empty() && Exists(mapped), c.exists_after) << c.dosPath;
  }
  EXPECT_EQ(ReadAll(At("DATA/FILE.HGD")), "upper");  // opening never truncates
}

TEST_P(FilesTest, CreatesWithTheNameAsWrittenAndTheUmask) {
  const mode_t saved = umask(022);
  File file = File::Open("C:\\Data\\NewName.Dat", OpenMode::kReadWriteCreate);
  umask(saved);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(Exists(At("DATA/NewName.Dat")));
  if (InMemory()) return;  // memory files hold no permission bits
  struct stat st;
  ASSERT_EQ(stat(At("DATA/NewName.Dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_P(FilesTest, SeekReadWrite) {
  WriteAll(At("DATA/twenty.bin"), "01234567890123456789");
  File file = File::Open("C:\\DATA\\TWENTY.BIN", OpenMode::kReadWrite);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.SeekToEnd(), 20);
  EXPECT_EQ(file.Seek(0, SeekOrigin::kCurrent), 20);
  EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin), 0);
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "01234");
  EXPECT_EQ(file.Seek(-2, SeekOrigin::kCurrent), 3);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 17);  // up to the end
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(file.Seek(100, SeekOrigin::kEnd), 120);  // past the end is allowed
  EXPECT_EQ(file.Read(buffer, 5), 0);
  EXPECT_EQ(file.Seek(-1000, SeekOrigin::kBegin), -1);
  EXPECT_EQ(file.Seek(2, SeekOrigin::kBegin), 2);
  EXPECT_EQ(file.Write("AB\0\xFF", 4), 4);  // binary
  EXPECT_EQ(file.Write(buffer, 0), 0);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadAll(At("DATA/twenty.bin")), std::string("01AB\0\xFF", 6) + "67890123456789");

  // A closed file answers every call with -1; closing again does nothing.
  EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin), -1);
  EXPECT_EQ(file.SeekToEnd(), -1);
  EXPECT_EQ(file.Read(buffer, 1), -1);
  EXPECT_EQ(file.Write("x", 1), -1);
  file.Close();

  File empty;
  EXPECT_EQ(empty.Read(buffer, 1), -1);
}

TEST_P(FilesTest, TruncateCutsWithoutMovingThePosition) {
  WriteAll(At("DATA/ten.bin"), "0123456789");
  File file = File::Open("C:\\DATA\\TEN.BIN", OpenMode::kReadWrite);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Seek(8, SeekOrigin::kBegin), 8);
  EXPECT_TRUE(file.Truncate(4));
  EXPECT_EQ(file.Seek(0, SeekOrigin::kCurrent), 8);
  EXPECT_EQ(file.SeekToEnd(), 4);
  EXPECT_FALSE(file.Truncate(-1));
  file.Close();
  EXPECT_FALSE(file.Truncate(0));  // closed
  EXPECT_EQ(ReadAll(At("DATA/ten.bin")), "0123");

  File readOnly = File::Open("C:\\DATA\\TEN.BIN", OpenMode::kRead);
  EXPECT_FALSE(readOnly.Truncate(1));
  EXPECT_EQ(ReadAll(At("DATA/ten.bin")), "0123");
}

TEST_P(FilesTest, ReadOnlyFileRefusesWrites) {
  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kRead);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Write("x", 1), -1);
  EXPECT_EQ(ReadAll(At("DATA/FILE.HGD")), "upper");
}

TEST_P(FilesTest, AppendWritesGoToTheEnd) {
  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kAppendCreate);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin), 0);
  EXPECT_EQ(file.Write("+1", 2), 2);
  // Another writer extends the file; the next append still lands after it.
  File other = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kReadWrite);
  ASSERT_TRUE(other.IsOpen());
  EXPECT_EQ(other.SeekToEnd(), 7);
  EXPECT_EQ(other.Write("!", 1), 1);
  EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin), 0);
  EXPECT_EQ(file.Write("+2", 2), 2);
  char buffer[4] = {};
  EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin), 0);
  EXPECT_EQ(file.Read(buffer, 3), 3);  // reads from the position
  EXPECT_EQ(std::string(buffer, 3), "upp");
  EXPECT_EQ(ReadAll(At("DATA/FILE.HGD")), "upper+1!+2");
}

TEST_P(FilesTest, MovedFileKeepsItsHandle) {
  File a = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kRead);
  File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  File c;
  c = std::move(b);
  EXPECT_EQ(c.SeekToEnd(), 5);
}

TEST_P(FilesTest, DeleteRemovesOnlyTheNamedFile) {
  EXPECT_TRUE(platform::DeleteFile("c:\\lower\\FILE.HGD"));
  EXPECT_FALSE(Exists(At("lower/file.hgd")));
  EXPECT_TRUE(Exists(At("DATA/FILE.HGD")));
  EXPECT_FALSE(platform::DeleteFile("c:\\lower\\FILE.HGD"));  // already gone
  EXPECT_FALSE(platform::DeleteFile("C:\\DATA"));             // a folder stays
  EXPECT_TRUE(Exists(At("DATA")));
  EXPECT_FALSE(platform::DeleteFile(""));
  EXPECT_FALSE(platform::DeleteFile(nullptr));
  EXPECT_FALSE(platform::DeleteFile("Q:\\DATA\\FILE.HGD"));
  EXPECT_TRUE(Exists(At("DATA/FILE.HGD")));
}

// Records the calls and answers from set values.
class ScriptedFaults : public platform::FileFaults {
 public:
  bool FailOpen(std::string_view dosPath, OpenMode) override {
    calls.push_back("open " + std::string(dosPath));
    return failOpen;
  }
  std::int64_t LimitRead(std::size_t size) override {
    calls.push_back("read " + std::to_string(size));
    return readLimit;
  }
  std::int64_t LimitWrite(std::size_t size) override {
    calls.push_back("write " + std::to_string(size));
    return writeLimit;
  }
  bool FailDelete(std::string_view dosPath) override {
    calls.push_back("delete " + std::string(dosPath));
    return failDelete;
  }

  bool FailTruncate() override {
    calls.push_back("truncate");
    return failTruncate;
  }

  bool failOpen = false;
  bool failDelete = false;
  bool failTruncate = false;
  std::int64_t readLimit = 1 << 30;
  std::int64_t writeLimit = 1 << 30;
  std::vector<std::string> calls;
};

TEST_P(FilesTest, EveryOperationAsksTheFaultHook) {
  ScriptedFaults faults;
  platform::SetFileFaults(&faults);

  faults.failOpen = true;
  EXPECT_FALSE(File::Open("C:\\DATA\\FILE.HGD", OpenMode::kRead).IsOpen());
  EXPECT_FALSE(File::Open("C:\\DATA\\NEW.HGD", OpenMode::kReadWriteCreate).IsOpen());
  EXPECT_FALSE(Exists(At("DATA/NEW.HGD")));  // a failed open creates nothing
  faults.failOpen = false;

  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kReadWrite);
  ASSERT_TRUE(file.IsOpen());
  char buffer[8] = {};
  faults.readLimit = 2;  // a short read
  EXPECT_EQ(file.Read(buffer, 5), 2);
  EXPECT_EQ(std::string(buffer, 2), "up");
  faults.readLimit = -1;  // a failed read
  EXPECT_EQ(file.Read(buffer, 5), -1);
  faults.readLimit = 100;  // no limit below the size
  EXPECT_EQ(file.Read(buffer, 5), 3);

  EXPECT_EQ(file.Seek(0, SeekOrigin::kEnd), 5);
  faults.writeLimit = 3;  // a partial write
  EXPECT_EQ(file.Write("abcdef", 6), 3);
  faults.writeLimit = -1;  // a failed write
  EXPECT_EQ(file.Write("xyz", 3), -1);
  faults.failTruncate = true;
  EXPECT_FALSE(file.Truncate(1));
  file.Close();
  EXPECT_EQ(ReadAll(At("DATA/FILE.HGD")), "upperabc");

  faults.failDelete = true;
  EXPECT_FALSE(platform::DeleteFile("C:\\DATA\\FILE.HGD"));
  EXPECT_TRUE(Exists(At("DATA/FILE.HGD")));
  faults.failDelete = false;
  EXPECT_TRUE(platform::DeleteFile("C:\\DATA\\FILE.HGD"));

  const std::vector<std::string> expected = {"open C:\\DATA\\FILE.HGD",
                                             "open C:\\DATA\\NEW.HGD",
                                             "open C:\\DATA\\FILE.HGD",
                                             "read 5",
                                             "read 5",
                                             "read 5",
                                             "write 6",
                                             "write 3",
                                             "truncate",
                                             "delete C:\\DATA\\FILE.HGD",
                                             "delete C:\\DATA\\FILE.HGD"};
  EXPECT_EQ(faults.calls, expected);

  platform::SetFileFaults(nullptr);
  EXPECT_FALSE(platform::DeleteFile("C:\\DATA\\FILE.HGD"));
  EXPECT_EQ(faults.calls.size(), expected.size());  // removed hooks are not asked
}

TEST_P(FilesTest, OpenDoesNotWaitOnAFifoAndRefusesADevice) {
  if (InMemory()) GTEST_SKIP() << "no FIFO or device can be made in memory";
  ASSERT_EQ(mkfifo(At("DATA/pipe").c_str(), 0600), 0);
  EXPECT_FALSE(File::Open("C:\\DATA\\PIPE", OpenMode::kRead).IsOpen());
  EXPECT_FALSE(File::Open("C:\\DATA\\PIPE", OpenMode::kReadWriteCreate).IsOpen());
  ASSERT_EQ(symlink("/dev/zero", At("DATA/zero").c_str()), 0);
  EXPECT_FALSE(File::Open("C:\\DATA\\ZERO", OpenMode::kRead).IsOpen());
  EXPECT_FALSE(File::Open("/dev/zero", OpenMode::kRead).IsOpen());
}

// A work file that is a link to another file is no file, in every mode: neither read as the
// module's own nor written through; a folder on the way may be a link.
TEST_P(FilesTest, OpenRefusesANameThatIsALink) {
  if (InMemory()) GTEST_SKIP() << "no link can be made in memory";
  const std::string elsewhere = At("DATA/elsewhere.bin");
  {
    File made = File::Open("C:\\DATA\\ELSEWHERE.BIN", OpenMode::kReadWriteCreate);
    ASSERT_TRUE(made.IsOpen());
    ASSERT_EQ(made.Write("keep", 4), 4);
  }
  ASSERT_EQ(symlink(elsewhere.c_str(), At("DATA/queue.tmp").c_str()), 0);
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kReadWriteCreate,
                        OpenMode::kAppendCreate}) {
    File f = File::Open("C:\\DATA\\QUEUE.TMP", mode);
    EXPECT_FALSE(f.IsOpen()) << static_cast<int>(mode);
    if (f.IsOpen()) (void)f.Write("x", 1);
  }
  platform::FileIdentity id;
  ASSERT_TRUE(platform::StatFile("C:\\DATA\\ELSEWHERE.BIN", &id));
  EXPECT_EQ(id.size, 4);  // nothing appended through the link
  ASSERT_EQ(symlink(At("DATA").c_str(), At("LINKED").c_str()), 0);
  EXPECT_TRUE(File::Open("C:\\LINKED\\ELSEWHERE.BIN", OpenMode::kRead).IsOpen());
}

// A file's identity tells its states apart: the open file and its path agree, a write
// changes the size, a file made anew after a delete is another file; a folder has none.
TEST_P(FilesTest, IdentityFollowsTheFile) {
  platform::FileIdentity byPath, byHandle;
  ASSERT_TRUE(platform::StatFile("C:\\data\\file.hgd", &byPath));
  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kReadWrite);
  ASSERT_TRUE(file.Identity(&byHandle));
  EXPECT_EQ(byHandle, byPath);
  EXPECT_EQ(byPath.size, 5);
  EXPECT_EQ(file.Write("12345678", 8), 8);
  ASSERT_TRUE(file.Identity(&byHandle));
  EXPECT_EQ(byHandle.size, 8);
  file.Close();
  ASSERT_TRUE(platform::DeleteFile("C:\\DATA\\FILE.HGD"));
  EXPECT_FALSE(platform::StatFile("C:\\DATA\\FILE.HGD", &byPath));
  File made = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kReadWriteCreate);
  ASSERT_TRUE(made.Identity(&byHandle));
  EXPECT_EQ(byHandle.size, 0);
  platform::FileIdentity kept = byHandle;
  File other = File::Open("C:\\lower\\file.hgd", OpenMode::kRead);
  ASSERT_TRUE(other.Identity(&byHandle));
  EXPECT_NE(std::pair(byHandle.device, byHandle.inode), std::pair(kept.device, kept.inode));
  EXPECT_FALSE(platform::StatFile("C:\\DATA", &byPath));
  EXPECT_FALSE(platform::StatFile("C:\\DATA\\missing", &byPath));
}

// A deleted file stays readable through a handle opened before; a new file of that name is
// another.
TEST_P(FilesTest, DeletedFileStaysReadableThroughItsHandle) {
  File file = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kRead);
  ASSERT_TRUE(platform::DeleteFile("C:\\DATA\\FILE.HGD"));
  File made = File::Open("C:\\DATA\\FILE.HGD", OpenMode::kReadWriteCreate);
  EXPECT_EQ(made.Write("new", 3), 3);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "upper");
  EXPECT_EQ(ReadAll(At("DATA/FILE.HGD")), "new");
}

// Seeking past the end and writing there fills the gap with zeros; truncation extends so too.
TEST_P(FilesTest, WritesPastTheEndFillWithZeros) {
  File file = File::Open("C:\\DATA\\GAP.BIN", OpenMode::kReadWriteCreate);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Seek(3, SeekOrigin::kBegin), 3);
  EXPECT_EQ(file.Write("x", 1), 1);
  EXPECT_TRUE(file.Truncate(6));
  EXPECT_EQ(file.Seek(0, SeekOrigin::kCurrent), 4);
  file.Close();
  EXPECT_EQ(ReadAll(At("DATA/GAP.BIN")), std::string("\0\0\0x\0\0", 6));
}

// The memory files' own services for the fuzz targets. Put makes a new file (an inode of its
// own) whether or not it reuses the old file's buffer, and a handle open on the old file
// keeps reading the old bytes; Read copies what Get gives; the count of paths asked about
// that are not theirs moves only for paths of this system.
TEST(MemoryFilesTest, PutReadAndTheCountOfForeignPaths) {
  platform::MemoryFiles memory;
  const std::string path = memory.NewFolder() + "/file.bin";
  ASSERT_TRUE(memory.Put(path, "first"));
  platform::FileIdentity first, second, third;
  File held = File::OpenHostPath(path.c_str(), OpenMode::kRead);
  ASSERT_TRUE(held.Identity(&first));

  ASSERT_TRUE(memory.Put(path, "second"));  // the old file is held
  char buffer[8] = {};
  EXPECT_EQ(held.ReadAt(0, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "first");
  ASSERT_TRUE(memory.StatFile(path, &second));
  held.Close();
  ASSERT_TRUE(memory.Put(path, "3rd"));  // no handle holds it
  ASSERT_TRUE(memory.StatFile(path, &third));
  EXPECT_NE(second.inode, first.inode);
  EXPECT_NE(third.inode, second.inode);
  EXPECT_EQ(third.size, 3);
  EXPECT_EQ(memory.OpenHandles(), 0u);

  std::vector<std::uint8_t> bytes = {9, 9, 9, 9, 9};
  EXPECT_TRUE(memory.Read(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "3rd");
  EXPECT_FALSE(memory.Read(path + ".missing", &bytes));
  EXPECT_TRUE(bytes.empty());

  const std::uint64_t asked = memory.ForeignPathsAsked();
  EXPECT_TRUE(File::OpenHostPath(path.c_str(), OpenMode::kRead).IsOpen());
  EXPECT_EQ(memory.ForeignPathsAsked(), asked);
  testutil::TempDir dir("lorvexf-memory");
  const std::string real = (dir.path() / "real.bin").string();
  std::ofstream(real, std::ios::binary) << "real";
  EXPECT_TRUE(File::OpenHostPath(real.c_str(), OpenMode::kRead).IsOpen());
  EXPECT_GT(memory.ForeignPathsAsked(), asked);
}

}  // namespace
