#include "tools/hgd/hgd_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/byte_reader.h"
#include "platform/whole_file.h"
#include "tests/support/temp_dir.h"
#include "tools/hgd/hgd_source.h"

namespace {

namespace fs = std::filesystem;

const std::string kManifest =
    "[system]\nname = Test\n[conference 1]\n"
    "[library 10]\nconference = 1\nlisting = a.bbs\n";

// Listings of the database before and after a rebuild: one file removed, one added at the
// top, one kept with the count the host made.
const std::string kBefore =
    "keep.zip 10 1996-09-05 kept\ngone.zip 20 1996-09-05 removed\nalso.zip 30 1996-09-05 kept\n";
const std::string kAfter =
    "new.zip 40 1996-09-06 added\nkeep.zip 10 1996-09-05 kept\nalso.zip 30 1996-09-05 kept\n";

// The build of a listing over what `dir` holds now, as hgd build makes it.
struct Built {
  hgd::SourceResult source;
  hgd::DatabaseImages images;
};

Built BuildOver(const std::string& listing, const std::optional<hgd::PreviousDatabase>& previous) {
  hgd::SourceOptions options;
  options.useDisk = false;
  options.previous = previous ? &*previous : nullptr;
  Built b;
  b.source = hgd::ParseSource(
      "bbs.ini", kManifest,
      [&](const std::string&) -> std::optional<std::string> { return listing; }, options);
  EXPECT_TRUE(b.source.errors.empty());
  b.images = hgd::BuildImages(b.source.db);
  return b;
}

// Builds `listing` into `dir` as hgd build does; the error text of the replacement.
std::string Rebuild(const std::string& dir, const std::string& listing,
                    const hgd::ReplaceOptions& options = {}, hgd::ReplaceReport* report = nullptr) {
  std::string error;
  hgd::DatabaseFolder folder = hgd::DatabaseFolder::Open(dir, true, &error);
  if (!error.empty()) return error;
  const std::optional<hgd::PreviousDatabase> previous = folder.ReadPrevious(&error, nullptr);
  if (!error.empty()) return error;
  const Built b = BuildOver(listing, previous);
  hgd::ReplaceReport own;
  return folder.Replace(hgd::MakeNewDatabase(b.images, b.source.ids, false),
                        report != nullptr ? *report : own, options);
}

// Every entry of a folder: name -> bytes (a link: "-> target").
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      out[name] = "-> " + fs::read_symlink(e.path()).string();
      continue;
    }
    out[name] =
        platform::ReadWholeFile(e.path().string(), std::size_t{1} << 26).bytes.value_or("?");
  }
  return out;
}

void Restore(const std::string& dir, const std::map<std::string, std::string>& files) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// The host's count of a download, as it makes it: under file.hgd.lock, in place, by id.
void HostCounts(const std::string& dir, std::uint32_t fileId) {
  const int lock = open((dir + "/file.hgd.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const std::string path = dir + "/file.hgd";
  const std::string bytes = *platform::ReadWholeFile(path, std::size_t{1} << 26).bytes;
  const auto files = hgd::PreviousFiles(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  for (const hgd::PreviousFile& f : files) {
    if (f.fileId != fileId) continue;
    std::uint8_t count[2];
    platform::StoreU16(count, 0, static_cast<std::uint16_t>(f.downloadCount + 1));
    ASSERT_EQ(pwrite(fd, count, 2, f.offset + 8), 2);
  }
  close(fd);
  close(lock);
}

std::map<std::string, std::uint16_t> Counts(const std::string& dir) {
  const std::string bytes = *platform::ReadWholeFile(dir + "/file.hgd", std::size_t{1} << 26).bytes;
  std::map<std::string, std::uint16_t> out;
  for (const hgd::PreviousFile& f : hgd::PreviousFiles(
           std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
    out[f.name] = f.downloadCount;
  }
  return out;
}

const std::set<std::string> kDatabase = {"file.hgd", "library.hgd", "conf.hgd", "system.hgd",
                                         "hgd.ids"};

// The database files of a snapshot (the lock file and leftovers left out).
std::map<std::string, std::string> DatabaseOf(const std::map<std::string, std::string>& all) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : all) {
    if (kDatabase.count(name) != 0) out[name] = bytes;
  }
  return out;
}

class HgdReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Rebuild(dir_, kBefore), "");
    HostCounts(dir_, 1);  // keep.zip: 1 download
  }
  testutil::TempDir temp_;
  const std::string dir_ = temp_.File("db");
};

// One fault at each step of a rebuild in turn: the build fails and the folder holds the old
// database and nothing else, byte for byte; or the step was one whose failure only warns
// (the removal of the old files once the new ones are in place), and the new database is
// whole.
TEST_F(HgdReplaceTest, AFaultAtAnyStepLeavesTheOldDatabaseWhole) {
  const auto before = Snapshot(dir_);
  std::vector<std::pair<hgd::DiskStep, std::string>> steps;
  hgd::ReplaceOptions record;
  record.fault = [&](hgd::DiskStep step, const std::string& path) {
    steps.emplace_back(step, path);
    return 0;
  };
  ASSERT_EQ(Rebuild(dir_, kAfter, record), "");
  const auto after = Snapshot(dir_);
  EXPECT_EQ(Counts(dir_), (std::map<std::string, std::uint16_t>{
                              {"new.zip", 0}, {"keep.zip", 1}, {"also.zip", 0}}));
  std::set<hgd::DiskStep> kinds;
  for (const auto& s : steps) kinds.insert(s.first);
  for (hgd::DiskStep k :
       {hgd::DiskStep::kRemove, hgd::DiskStep::kCreate, hgd::DiskStep::kMode, hgd::DiskStep::kWrite,
        hgd::DiskStep::kFlush, hgd::DiskStep::kLockOpen, hgd::DiskStep::kLock, hgd::DiskStep::kRead,
        hgd::DiskStep::kLink, hgd::DiskStep::kRename, hgd::DiskStep::kFlushFolder}) {
    EXPECT_EQ(kinds.count(k), 1u) << hgd::DiskStepName(k) << " is not a step of the rebuild";
  }

  std::size_t failed = 0, warned = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(std::to_string(k) + ": " + hgd::DiskStepName(steps[k].first) + " " +
                 steps[k].second);
    Restore(dir_, before);
    std::size_t call = 0;
    hgd::ReplaceOptions faulty;
    faulty.fault = [&](hgd::DiskStep, const std::string&) { return call++ == k ? EIO : 0; };
    hgd::ReplaceReport report;
    const std::string error = Rebuild(dir_, kAfter, faulty, &report);
    if (!error.empty()) {
      ++failed;
      EXPECT_NE(error.find("nothing replaced"), std::string::npos) << error;
      EXPECT_EQ(Snapshot(dir_), before) << error;
    } else {
      ++warned;
      EXPECT_FALSE(report.warnings.empty());
      EXPECT_EQ(DatabaseOf(Snapshot(dir_)), DatabaseOf(after));
    }
    // The next build finds no trouble in what the failed one left.
    ASSERT_EQ(Rebuild(dir_, kAfter), "");
    EXPECT_EQ(Snapshot(dir_), after);
  }
  std::printf("%zu steps: %zu faults failed the build, %zu only warned\n", steps.size(), failed,
              warned);
  EXPECT_GT(failed, warned);
}

TEST_F(HgdReplaceTest, TheFilesGoInPlaceUnderTheHostsLockFileHgdLast) {
  std::vector<std::string> renamed;
  hgd::ReplaceOptions options;
  options.fault = [&](hgd::DiskStep step, const std::string& path) {
    if (step == hgd::DiskStep::kRename || step == hgd::DiskStep::kRead) {
      // Another open of the lock file, as the host's, cannot take it.
      const int fd = open((dir_ + "/file.hgd.lock").c_str(), O_RDWR);
      EXPECT_GE(fd, 0);
      EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
      close(fd);
      if (step == hgd::DiskStep::kRename) renamed.push_back(fs::path(path).filename().string());
    }
    return 0;
  };
  // The host counts a download after the build read the database: the count is read again.
  options.beforeLock = [&] { HostCounts(dir_, 1); };
  hgd::ReplaceReport report;
  ASSERT_EQ(Rebuild(dir_, kAfter, options, &report), "");
  EXPECT_EQ(renamed, (std::vector<std::string>{"hgd.ids", "system.hgd", "conf.hgd", "library.hgd",
                                               "file.hgd"}));
  EXPECT_EQ(report.countsSinceRead, 1u);
  EXPECT_EQ(Counts(dir_)["keep.zip"], 2);
  EXPECT_LT(report.locked.count(), 2'000'000);
  // The lock is free again, and nothing but the database and its lock file is left.
  const int fd = open((dir_ + "/file.hgd.lock").c_str(), O_RDWR);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  std::set<std::string> names;
  for (const auto& [name, bytes] : Snapshot(dir_)) names.insert(name);
  std::set<std::string> expected = kDatabase;
  expected.insert("file.hgd.lock");
  EXPECT_EQ(names, expected);
}

TEST_F(HgdReplaceTest, ALockTheHostKeepsStopsTheBuildWithNothingReplaced) {
  const auto before = Snapshot(dir_);
  const int held = open((dir_ + "/file.hgd.lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  hgd::ReplaceOptions options;
  options.lockWait = std::chrono::milliseconds(50);
  const std::string error = Rebuild(dir_, kAfter, options);
  close(held);
  EXPECT_EQ(error,
            dir_ + "/file.hgd.lock: another program held the lock for 0 s; nothing replaced");
  EXPECT_EQ(Snapshot(dir_), before);
}

TEST_F(HgdReplaceTest, ALockFileTheBuildMayNotWriteIsLockedReadOnly) {
  hgd::ReplaceOptions options;
  int opens = 0;
  options.fault = [&](hgd::DiskStep step, const std::string&) {
    return step == hgd::DiskStep::kLockOpen && opens++ == 0 ? EACCES : 0;
  };
  ASSERT_EQ(Rebuild(dir_, kAfter, options), "");
  EXPECT_EQ(opens, 2);  // read and write refused, then read only
  EXPECT_EQ(Counts(dir_).count("new.zip"), 1u);
  if (geteuid() != 0) {  // root may write any file: only the refusal above shows it then
    ASSERT_EQ(chmod((dir_ + "/file.hgd.lock").c_str(), 0444), 0);
    EXPECT_EQ(Rebuild(dir_, kBefore), "");
  }
}

TEST_F(HgdReplaceTest, NewFilesTakeTheModeOwnerAndGroupOfTheOnesTheyReplace) {
  const bool root = geteuid() == 0;
  for (const std::string& name : kDatabase) {
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    if (root) {
      ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    }
  }
  fs::remove(dir_ + "/file.hgd.lock");
  hgd::ReplaceReport report;
  ASSERT_EQ(Rebuild(dir_, kAfter, {}, &report), "");
  EXPECT_TRUE(report.warnings.empty());
  std::set<std::string> checked = kDatabase;
  checked.insert("file.hgd.lock");  // made again, like file.hgd
  for (const std::string& name : checked) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
    if (root) {
      EXPECT_EQ(st.st_uid, 4321u) << name;
      EXPECT_EQ(st.st_gid, 8765u) << name;
    }
  }
  if (!root) GTEST_SKIP() << "the owner and group are checked only as root";
}

TEST_F(HgdReplaceTest, ADatabaseFileThatIsALinkIsRefused) {
  for (const char* name : {"file.hgd", "library.hgd"}) {
    SCOPED_TRACE(name);
    const std::string real = temp_.File(std::string("elsewhere-") + name);
    fs::rename(dir_ + "/" + name, real);
    fs::create_symlink(real, dir_ + "/" + name);
    const auto before = Snapshot(dir_);
    const std::string error = Rebuild(dir_, kAfter);
    EXPECT_EQ(error.substr(0, error.find(';')), dir_ + "/" + name + ": is a symbolic link");
    EXPECT_NE(error.find("nothing written"), std::string::npos);
    EXPECT_EQ(Snapshot(dir_), before);
    fs::remove(dir_ + "/" + name);
    fs::rename(real, dir_ + "/" + name);
  }
}

TEST_F(HgdReplaceTest, TwoBuildsNeverReplaceOneDatabaseAtOnce) {
  std::string error;
  hgd::DatabaseFolder first = hgd::DatabaseFolder::Open(dir_, true, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Rebuild(dir_, kAfter), dir_ + ": another hgd build is replacing this database");
  // A look at it (--dry-run) takes no lock.
  hgd::DatabaseFolder look = hgd::DatabaseFolder::Open(dir_, false, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(look.ReadPrevious(&error, nullptr).has_value());
}

TEST(HgdReplaceFolderTest, AMissingFolderIsMadeAndADamagedIdsFileWarns) {
  testutil::TempDir temp;
  const std::string dir = temp.File("a/b");
  ASSERT_EQ(Rebuild(dir, kBefore), "");
  EXPECT_EQ(DatabaseOf(Snapshot(dir)).size(), 5u);
  EXPECT_EQ(hgd::ParseIdsFile(*temp.Read("a/b/hgd.ids")).highest, 3u);

  temp.Write("a/b/hgd.ids", "highest = lots\n");
  std::string error;
  hgd::DatabaseFolder folder = hgd::DatabaseFolder::Open(dir, true, &error);
  std::vector<std::string> warnings;
  const auto previous = folder.ReadPrevious(&error, &warnings);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->highestGiven, std::nullopt);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "hgd.ids line 1: 'highest' must be a file id from 0 to 4294967295; new "
                          "ids go above the highest id in use, 3"});
}

}  // namespace
