// hgd build with library folders on disk: sizes and dates from the files, scans, missing
// files, names, and descriptions from the archives' FILE_ID.DIZ and DESC.SDI.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "support/archive_maker.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_archive.h"
#include "tools/hgd/hgd_source.h"
#include "util/host_stamp.h"

namespace {

// 1996-09-05 19:07 UTC: 14:07 on the clock of a zone five hours behind UTC.
constexpr std::time_t kWhen = 841950420;

// For its scope this thread reads files as their modes say, root included: the capabilities
// that let root read any file are taken out of its effective set, and put back at the end.
class FileModesHold {
 public:
  FileModesHold() {
    // Version 3 of the call fills two structs, and pid 0 in the header means the calling thread.
    // When capget fails, lowered_ stays false, so the destructor never writes the all-zero saved_
    // back as the thread's capabilities.
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Both capabilities have numbers below 32, so their bits lie in the first of the two structs.
    // Only the effective set loses them: they stay in the permitted set, and that is what lets the
    // destructor raise them again without any further privilege.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // A refused capset leaves the thread as it was, and lowered_ then tells the destructor there
    // is nothing to undo.
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FileModesHold() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  // A copy would carry the same saved sets and put them back at its own end, perhaps while the
  // first hold still needs them lowered.
  FileModesHold(const FileModesHold&) = delete;
  FileModesHold& operator=(const FileModesHold&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

// Gives each test a folder of its own that stands for drive C, with the library's files in its
// "files" subfolder. A test fills it through Put, runs Build on a manifest and on listings held in
// memory, and looks at the result with Named and Warned.
class HgdDiskSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are constructed before SetUp runs, so TZ is already EST5 when the C library
    // reads the zone here.
    tzset();
    std::filesystem::create_directories(dir_.path() / "files");
  }
  void TearDown() override { tzset(); }

  // Writes the file first and sets its times after, because the write itself would move the
  // modification time to now. Every file made here thus has the date kWhen, and tests can expect a
  // fixed stamp.
  void Put(const std::string& name, const std::string& bytes) {
    dir_.Write("files/" + name, bytes);
    const utimbuf times{kWhen, kWhen};
    utime(dir_.File("files/" + name).c_str(), &times);
  }
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Put(name, std::string(bytes.begin(), bytes.end()));
  }

  hgd::SourceResult Build(const std::string& libraries,
                          const std::map<std::string, std::string>& listings) {
    const std::string manifest =
        "[system]\n[drives]\nC = " + dir_.path().string() + "\n[conference 1]\n" + libraries;
    return hgd::ParseSource("bbs.ini", manifest,
                            [&](const std::string& path) -> std::optional<std::string> {
                              // Listings come from the map, never from the disk; a path the map
                              // lacks is reported as not there by nullopt.
                              const auto it = listings.find(path);
                              if (it == listings.end()) return std::nullopt;
                              return it->second;
                            });
  }

  // Compares names byte for byte, so a test that asks for "pkz204g.exe" also proves the lower
  // case. The pointer goes into r.db.files and holds only while that result lives unchanged; it is
  // null when no record has the name.
  static const hgd::FileEntry* Named(const hgd::SourceResult& r, const std::string& name) {
    const auto it = std::find_if(r.db.files.begin(), r.db.files.end(),
                                 [&](const hgd::FileEntry& f) { return f.name == name; });
    return it == r.db.files.end() ? nullptr : &*it;
  }

  // Looks for a part of a warning, so a test can check the piece that matters to it without
  // spelling out the full text.
  static bool Warned(const hgd::SourceResult& r, const std::string& part) {
    return std::any_of(r.warnings.begin(), r.warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  }

  // EST5 names no summer time, so the clock is five hours behind UTC in September too: 19:07 UTC
  // becomes 14:07, the time the tests expect for kWhen.
  testutil::ScopedEnv zone_{"TZ", "EST5"};
  testutil::TempDir dir_{"hgd-disk"};
};

// No format, diz or missing key is set, so this shows the defaults: the listing is recognised as
// files.bbs, its own words win over the archive's, and a file that is not on disk keeps its
// record.
TEST_F(HgdDiskSourceTest, AFilesBbsListingTakesSizesDatesAndDescriptionsFromDisk) {
  Put("pkz204g.exe", std::string(5, 'p'));
  // The run of three blanks tells the two descriptions apart: the short one takes the first line
  // with blanks squeezed to one, the long one keeps them and loses only the empty lines at its
  // end.
  Put("tools.zip",
      support::MakeArchive({{"TOOLS.EXE", "MZ", kWhen},
                            {"FILE_ID.DIZ", "Tools of   the trade\r\nline 2\r\n\r\n", kWhen}}));
  Put("seven.7z", support::MakeArchive({{"DESC.SDI", "Seven up\n", kWhen}}, "7zip"));
  // DESC.SDI stands first in the archive, yet FILE_ID.DIZ must win: the choice goes by name and
  // not by the order of the members.
  Put("both.tgz", support::MakeArchive(
                      {{"DESC.SDI", "not this\n", kWhen}, {"FILE_ID.DIZ", "this one\n", kWhen}},
                      "ustar", "gzip"));
  std::string big;
  // Each line is 29 bytes plus the digits of its number, and the 200 numbers have 490 digits, so
  // the text is 6290 bytes and cannot fit a record of at most 4044.
  for (int i = 0; i < 200; ++i) big += "line " + std::to_string(i) + " of a long description\r\n";
  Put("big.zip", support::MakeArchive({{"FILE_ID.DIZ", big, kWhen}}));
  Put("named.zip", support::MakeArchive({{"FILE_ID.DIZ", "from the archive\n", kWhen}}));
  const auto r = Build("[library 1]\nconference = 1\npath = C:\\FILES\nlisting = l.bbs\n",
                       {{"l.bbs",
                         "PKZ204G.EXE PKZIP 2.04g\n"
                         "TOOLS.ZIP\n"
                         "SEVEN.7Z\n"
                         "both.tgz\n"
                         "BIG.ZIP\n"
                         "named.zip the listing's own words\n"
                         "MISSING.ZIP not on disk\n"}});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.libraries.size(), 1u);
  // The build also reports how it read the listing, which shows that the detection chose the
  // format and did not just happen to give the right fields.
  EXPECT_NE(r.libraries[0].how.find("as files.bbs"), std::string::npos) << r.libraries[0].how;
  ASSERT_EQ(r.db.files.size(), 7u);
  const hgd::FileEntry* pkz = Named(r, "pkz204g.exe");  // capitals stored in lower case
  ASSERT_TRUE(pkz);
  EXPECT_EQ(pkz->fileSize, 5u);
  EXPECT_EQ(pkz->fileDate, *HostStamp(1996, 9, 5, 14, 7));
  EXPECT_EQ(pkz->uploadDate, pkz->fileDate);
  EXPECT_EQ(pkz->shortDesc, "PKZIP 2.04g");
  const hgd::FileEntry* tools = Named(r, "tools.zip");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->shortDesc, "Tools of the trade");
  EXPECT_EQ(tools->longDesc, "Tools of   the trade\r\nline 2");
  ASSERT_TRUE(Named(r, "seven.7z"));
  EXPECT_EQ(Named(r, "seven.7z")->shortDesc, "Seven up");
  EXPECT_EQ(Named(r, "both.tgz")->shortDesc, "this one");
  const hgd::FileEntry* bigFile = Named(r, "big.zip");
  ASSERT_TRUE(bigFile);
  EXPECT_LE(hgd::EncodeFile(*bigFile).size(), 4044u);
  // The last 21 characters are the end of a full line, so the text is cut between lines and not
  // inside one, and the CR LF after the last line kept is gone.
  EXPECT_EQ(bigFile->longDesc.substr(bigFile->longDesc.size() - 21), "of a long description");
  EXPECT_TRUE(Warned(r, "is longer than a record holds"));
  EXPECT_EQ(Named(r, "named.zip")->shortDesc, "the listing's own words");  // diz = yes
  const hgd::FileEntry* missing = Named(r, "missing.zip");
  ASSERT_TRUE(missing);
  // With no file to measure and a listing that gives only words, size and date have no source:
  // they become 0 and kNoDate.
  EXPECT_EQ(missing->fileSize, 0u);
  EXPECT_EQ(missing->fileDate, kNoDate);
  EXPECT_TRUE(Warned(r, "l.bbs:7: file 'missing.zip' is not in"));
}

TEST_F(HgdDiskSourceTest, MissingSkipDizPreferAndAnHgdListingWithAFolder) {
  Put("a.zip", support::MakeArchive({{"FILE_ID.DIZ", "from the archive\n", kWhen}}));
  const auto r = Build(
      "[library 1]\nconference = 1\npath = C:\\FILES\nlisting = l.bbs\nmissing = skip\n"
      "diz = prefer\n"
      "[library 2]\nconference = 1\npath = C:\\FILES\nlisting = h.bbs\n"
      "[library 3]\nconference = 1\npath = D:\\NOWHERE\nlisting = h2.bbs\n",
      {{"l.bbs", "A.ZIP listed words\nGONE.ZIP not there\n"},
       {"h.bbs", "A.ZIP 999 2001-01-01 [N] listed\n @id=50\n"},
       {"h2.bbs", "B.ZIP 7 2001-01-01 kept\n"}});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  // Four lines are listed over three libraries, but gone.zip is left out under missing = skip, so
  // the records are library 1's a.zip, library 2's A.ZIP and library 3's B.ZIP, in that order.
  ASSERT_EQ(r.db.files.size(), 3u);
  EXPECT_EQ(r.db.files[0].name, "a.zip");
  // With diz = prefer the archive's text replaces "listed words", the reverse of what the default
  // does.
  EXPECT_EQ(r.db.files[0].shortDesc, "from the archive");
  EXPECT_TRUE(Warned(r, "l.bbs:2: file 'gone.zip' is not in"));
  EXPECT_TRUE(Warned(r, "left out (missing = skip)"));
  // An hgd listing keeps its names and its date; the size comes from the file.
  const hgd::FileEntry& h = r.db.files[1];
  EXPECT_EQ(h.name, "A.ZIP");
  // The listing says 999, and the archive's real size takes its place.
  EXPECT_EQ(h.fileSize, std::filesystem::file_size(dir_.File("files/a.zip")));
  EXPECT_EQ(h.fileDate, *HostStamp(2001, 1, 1, 0, 0));
  EXPECT_EQ(h.shortDesc, "listed");
  EXPECT_TRUE(h.isNewUpload);
  EXPECT_EQ(h.fileId, 50u);
  // A drive [drives] does not map: the listing's values, with a warning.
  EXPECT_EQ(r.db.files[2].fileSize, 7u);
  // D has no line in [drives], so its files cannot be looked up; size 7 is the listing's own
  // figure.
  EXPECT_TRUE(Warned(r, "is on a drive that [drives] does not map"));
}

// A listing that gives a date keeps it, and its size gives way to the file's with a warning
// when they differ; a listing without a date (or "-") takes the file's.
TEST_F(HgdDiskSourceTest, ListedDatesStaySizesComeFromDisk) {
  Put("a.zip", std::string(12, 'a'));
  const std::int32_t onDisk = *HostStamp(1996, 9, 5, 14, 7);
  // All rows use the same file on the first line of the listing, so one text serves for each of
  // them: either it must appear or it must not.
  const std::string sizeWarning = "l.bbs:1: file 'a.zip' in " + dir_.File("files") +
                                  " is 12 bytes, the listing says 999; the size on disk is taken";
  // One row for each way a listing can give a date and a size. The pcboard row has a two-digit
  // year, 03-12-95, read as 12 March 1995; the dirlist row puts its description on a second line.
  // A row with size 12 agrees with the disk, and the files.bbs row has no size to disagree with,
  // so neither warns.
  struct Case {
    const char* format;
    const char* line;
    std::int32_t date;
    bool warned;
  } cases[] = {
      {"hgd", "a.zip 999 1995-03-12 10:00 listed", *HostStamp(1995, 3, 12, 10, 0), true},
      {"hgd", "a.zip 12 1995-03-12 listed", *HostStamp(1995, 3, 12, 0, 0), false},
      {"hgd", "a.zip 999 - no date", onDisk, true},
      {"pcboard", "A.ZIP 999 03-12-95 listed", *HostStamp(1995, 3, 12, 0, 0), true},
      {"dirlist", "a.zip  03/12/1995 10:00 AM  999 Bytes\n    listed",
       *HostStamp(1995, 3, 12, 10, 0), true},
      {"files.bbs", "A.ZIP listed", onDisk, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto r =
        Build(std::string("[library 1]\nconference = 1\npath = C:\\FILES\nlisting = l.bbs\n"
                          "format = ") +
                  c.format + "\n",
              {{"l.bbs", std::string(c.line) + "\n"}});
    ASSERT_TRUE(r.errors.empty()) << "row " << i << ": " << r.errors.front();
    ASSERT_EQ(r.db.files.size(), 1u) << "row " << i;
    const hgd::FileEntry& f = r.db.files[0];
    EXPECT_EQ(f.fileSize, 12u) << "row " << i;
    EXPECT_EQ(f.fileDate, c.date) << "row " << i << ": " << FormatHostStamp(f.fileDate);
    // No row gives an upload date of its own, so it follows the file date, whether that came from
    // the listing or from the disk.
    EXPECT_EQ(f.uploadDate, c.date) << "row " << i;
    // Compares with the expected flag instead of only asking for the warning, so a warning given
    // without a difference fails the row as well.
    EXPECT_EQ(Warned(r, sizeWarning), c.warned) << "row " << i;
  }
}

TEST_F(HgdDiskSourceTest, AScanMakesARecordOfEveryRegularFile) {
  Put("b.zip", support::MakeArchive({{"FILE_ID.DIZ", "Bee\n", kWhen}}));
  Put("A.TXT", "aaa");
  Put("MixedCase.Txt", "m");
  // These bytes are one Chinese character in UTF-8. The name has no form in the records' code
  // page, so the file gets a warning and no record.
  Put("\xE4\xB8\xAD.txt", "no code page 1252 form");
  // The name is UTF-8 on disk and becomes the single byte E4 in the record. The contents are no
  // archive in spite of the .zip, which costs the file its description but not its record.
  Put("\xC3\xA4rger.zip", "not an archive");
  // 40 letters and ".txt" make 44 characters, more than the 32 the results show. The file is
  // recorded under its full name all the same, although it is also empty.
  Put(std::string(40, 'n') + ".txt", "");
  std::filesystem::create_directories(dir_.path() / "files" / "subfolder");
  const auto r = Build("[library 7]\nconference = 1\npath = C:\\FILES\nscan = yes\n", {});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  std::vector<std::string> names;
  for (const auto& f : r.db.files) names.push_back(f.name);
  // The order is that of the bytes of the names on disk: A (41), M (4D), b (62), n (6E), then C3.
  // A.TXT therefore comes before b.zip and is turned to lower case only in its record, while
  // MixedCase.Txt, not all capitals, stays as it is.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "MixedCase.Txt", "b.zip",
                                             std::string(40, 'n') + ".txt", "\xE4rger.zip"}));
  EXPECT_EQ(r.db.files[0].fileSize, 3u);
  EXPECT_EQ(r.db.files[2].shortDesc, "Bee");
  EXPECT_TRUE(Warned(r, "has a name code page 1252 cannot hold"));
  EXPECT_TRUE(Warned(r, "is 44 characters long; the results show 32"));
  ASSERT_EQ(r.libraries.size(), 1u);
  // Six files were put in the folder; the count is of the records made, so the one with the name
  // that has no form is not in it.
  EXPECT_EQ(r.libraries[0].files, 5u);
}

// What the host would never serve is no record: a symbolic link (it follows none; one out of
// the folder would show its target's size and date), a file that cannot be read and a name
// with a control character, each with a warning; folders and FIFOs are passed over. A listing
// that names one of them leaves it out as well.
TEST_F(HgdDiskSourceTest, EntriesTheHostNeverServesAreSkippedWithAWarning) {
  Put("good.txt", "g");
  // This folder lies beside "files" and not under it, so a link to it leads out of the library.
  std::filesystem::create_directories(dir_.path() / "secret");
  dir_.Write("secret/shadow", std::string(1000, 's'));
  const std::string files = dir_.File("files");
  std::filesystem::create_symlink(dir_.File("secret/shadow"), files + "/out.txt");
  // A link that stays within the folder and points to a good file is refused just the same; only
  // the wording of its warning differs.
  std::filesystem::create_symlink("good.txt", files + "/alias.txt");
  std::filesystem::create_symlink("nowhere", files + "/dangling.txt");
  Put("locked.txt", "l");
  // Mode 0 is set after Put, which has to open the file to write it.
  ASSERT_EQ(chmod((files + "/locked.txt").c_str(), 0), 0);
  Put("esc\x1b[2Jape.txt", "e");
  Put("tab\tbed.txt", "t");
  ASSERT_EQ(mkfifo((files + "/pipe").c_str(), 0600), 0);

  // Declared outside the block so that the results outlive the hold: only the two builds run with
  // lowered capabilities, and the checks after them run with the thread's own.
  hgd::SourceResult scan, listed;
  {
    // Without this hold a test run as root would read locked.txt in spite of its mode 0, and the
    // record would be made.
    const FileModesHold modes;
    scan = Build("[library 7]\nconference = 1\npath = C:\\FILES\nscan = yes\n", {});
    listed = Build("[library 8]\nconference = 1\npath = C:\\FILES\nlisting = l.bbs\n",
                   {{"l.bbs", "OUT.TXT\nalias.txt\nLOCKED.TXT\ngood.txt\n"}});
  }
  ASSERT_TRUE(scan.errors.empty()) << scan.errors.front();
  ASSERT_EQ(scan.db.files.size(), 1u);
  EXPECT_EQ(scan.db.files[0].name, "good.txt");
  const std::string in = "' in " + files + " ";
  const std::string skipped[] = {
      "bbs.ini:8: 'out.txt" + in + "is a symbolic link (to " + dir_.File("secret/shadow") +
          ", outside the library's folder), which the host never follows; skipped",
      "'alias.txt" + in + "is a symbolic link (to good.txt), which the host never follows",
      "'dangling.txt" + in + "is a symbolic link (to nowhere, which is not there)",
      "'locked.txt" + in + "cannot be read (Permission denied); skipped",
      "'esc\\x1B[2Jape.txt" + in + "has a control character in its name; skipped",
      "'tab\\x09bed.txt" + in + "has a control character in its name; skipped",
  };
  for (const std::string& w : skipped) EXPECT_TRUE(Warned(scan, w)) << w;
  // Exactly these six warnings: good.txt and the FIFO must cause none.
  EXPECT_EQ(scan.warnings.size(), std::size(skipped)) << scan.warnings.back();

  ASSERT_TRUE(listed.errors.empty()) << listed.errors.front();
  ASSERT_EQ(listed.db.files.size(), 1u);
  EXPECT_EQ(listed.db.files[0].name, "good.txt");
  // For a listing the warning gives the line that names the file, not the line of the manifest,
  // and ends in "left out" instead of "skipped".
  EXPECT_TRUE(Warned(listed, "l.bbs:1: file 'out.txt' in " + files + " is a symbolic link (to " +
                                 dir_.File("secret/shadow") +
                                 ", outside the library's folder), which the host never "
                                 "follows; left out"));
  EXPECT_TRUE(Warned(listed, "l.bbs:2: file 'alias.txt' in " + files + " is a symbolic link"));
  EXPECT_TRUE(Warned(listed, "l.bbs:3: file 'locked.txt' in " + files + " cannot be read"));
}

// An archive is read for its description within the budget of bytes unpacked: past it the
// build warns and goes on, the file recorded without a description from it.
TEST_F(HgdDiskSourceTest, AnArchiveThatUnpacksPastTheBudgetGivesNoDescription) {
  using std::chrono::hours;
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  // Three members of 1 MiB of zeros come before the description, so a reader has to unpack about 3
  // MiB to reach it: less than the first budget of 4 MiB and more than the second of 2 MiB.
  Put("small.tbz", support::MakeBzip2Bomb(3, 1 << 20, "Three megabytes of zeros\r\n", kWhen));
  const std::string small = dir_.File("files/small.tbz");
  // An hour is far more than this takes, so the bytes alone decide and the result does not depend
  // on how fast the machine is.
  const auto within = hgd::ArchiveDescriptionFile(small, {.bytes = 4 * kMiB, .time = hours(1)});
  EXPECT_EQ(within.bytes, "Three megabytes of zeros\r\n");
  EXPECT_EQ(within.tooLarge, "");
  const auto past = hgd::ArchiveDescriptionFile(small, {.bytes = 2 * kMiB, .time = hours(1)});
  // Past the budget there is no text at all, and tooLarge gives the reason, with 2 MiB written as
  // 2097152 bytes.
  EXPECT_FALSE(past.bytes);
  EXPECT_EQ(past.tooLarge, "it unpacks to more than 2097152 bytes");
  EXPECT_GT(past.unpacked, 2 * kMiB);

  // 20 members of 1 GiB before FILE_ID.DIZ, with the budget of every build.
  Put("bomb.tbz",
      support::MakeBzip2Bomb(20, std::uint64_t{1} << 30, "Twenty gigabytes of zeros\r\n", kWhen));
  // A second archive after the large one shows that giving up on one file does not end the reading
  // of the others.
  Put("after.zip", support::MakeArchive({{"FILE_ID.DIZ", "The next file\n", kWhen}}));
  const auto r = Build("[library 1]\nconference = 1\npath = C:\\FILES\nlisting = l.bbs\n",
                       {{"l.bbs", "BOMB.TBZ\nAFTER.ZIP\n"}});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.db.files.size(), 2u);
  EXPECT_EQ(r.db.files[0].name, "bomb.tbz");
  EXPECT_EQ(r.db.files[0].shortDesc, "");
  // The size recorded is that of the packed file on disk, which does not depend on whether it
  // could be unpacked.
  EXPECT_EQ(r.db.files[0].fileSize, std::filesystem::file_size(dir_.File("files/bomb.tbz")));
  EXPECT_EQ(r.db.files[1].shortDesc, "The next file");
  // Past the bytes or, on a machine loaded enough, the time.
  EXPECT_TRUE(Warned(r,
                     "l.bbs:1: the archive 'bomb.tbz' is too large to read for its "
                     "description ("))
      << r.warnings.front();
}

TEST_F(HgdDiskSourceTest, ErrorsOfTheNewKeys) {
  struct Case {
    std::string keys;
    std::string error;
  };
  const Case cases[] = {
      {"scan = yes\npath = D:\\X\n", "bbs.ini:7: scan = yes needs the library's path"},
      {"format = csv\nlisting = l.bbs\n", "bbs.ini:7: 'format' must be auto, hgd"},
      {"codepage = koi8\nlisting = l.bbs\n", "bbs.ini:7: 'codepage' must be utf-8"},
      {"names = upper\nlisting = l.bbs\n", "bbs.ini:7: 'names' must be lower or keep"},
      {"missing = maybe\nlisting = l.bbs\n", "bbs.ini:7: 'missing' must be keep or skip"},
      {"diz = often\nlisting = l.bbs\n", "bbs.ini:7: 'diz' must be yes, no or prefer"},
  };
  for (const Case& c : cases) {
    const auto r = Build("[library 1]\nconference = 1\n" + c.keys, {{"l.bbs", ""}});
    ASSERT_FALSE(r.errors.empty()) << c.keys;
    // Only the beginning is compared, since the messages go on with more detail.
    EXPECT_EQ(r.errors[0].substr(0, c.error.size()), c.error) << r.errors[0];
  }
  const auto twice = hgd::ParseSource("bbs.ini", "[system]\n[drives]\nc = /a\nC = /b\nCD = /c\n",
                                      [](const std::string&) { return std::nullopt; });
  ASSERT_EQ(twice.errors.size(), 2u);
  EXPECT_EQ(twice.errors[0], "bbs.ini:4: drive c is given twice");
  EXPECT_EQ(twice.errors[1], "bbs.ini:5: a drive is one letter, not 'cd'");
}

TEST_F(HgdDiskSourceTest, CodePagesOfTheSystemAndOfALibrary) {
  // A pcboard listing in code page 437 (0x8E is Ä, 0xC4 a box line), one in 866 (Cyrillic).
  const std::string cp437 = "\xC4\xC4 Files \xC4\xC4\n\x8ERGER.ZIP 10 02-01-93 \x84rger\n";
  const auto r =
      hgd::ParseSource("bbs.ini",
                       "[system]\ncodepage = cp437\n[conference 1]\n"
                       "[library 1]\nconference = 1\nlisting = a.bbs\n"
                       "[library 2]\nconference = 1\nlisting = b.bbs\ncodepage = cp866\n"
                       "[library 3]\nconference = 1\nlisting = c.bbs\ncodepage = utf-8\n",
                       [&](const std::string& path) -> std::optional<std::string> {
                         // Library 1 has no codepage key and takes cp437 from [system]; library 2
                         // overrides it with cp866.
                         if (path == "a.bbs") return cp437;
                         if (path == "b.bbs") return std::string("F.ZIP 1 02-01-93 \x8F\xE0\n");
                         return cp437;
                       });
  ASSERT_EQ(r.errors.size(), 2u);  // library 3 reads the DOS text as UTF-8
  EXPECT_EQ(r.errors[0].substr(0, 46), "c.bbs:1: character at column 1 is not UTF-8 or");
  EXPECT_NE(r.errors[0].find("codepage = cp437"), std::string::npos);
  ASSERT_GE(r.db.files.size(), 2u);
  // Three steps lie behind this byte: 8E is Ä in code page 437, C4 in code page 1252, and E4 once
  // the name is put in lower case.
  EXPECT_EQ(r.db.files[0].name, "\xE4rger.zip");  // all capitals: lower case
  EXPECT_EQ(r.db.files[0].shortDesc, "\xE4rger");
  // Both letters are Cyrillic in code page 866 and have no place in code page 1252, so each
  // becomes one question mark.
  EXPECT_EQ(r.db.files[1].shortDesc, "??");
  EXPECT_TRUE(Warned(r, "a.bbs:1: 4 characters that code page 1252 lacks became '?'"));
  EXPECT_TRUE(Warned(r, "b.bbs:1: 2 characters that code page 1252 lacks became '?'"));
}

TEST_F(HgdDiskSourceTest, LzhArchivesMadeByLha) {
  if (std::system("command -v lha >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "lha is not installed: no lzh archive can be made for this test";
  }
  // Written beside "files" and not in it, so that the scan finds the archive alone and makes one
  // record.
  dir_.Write("FILE_ID.DIZ", "Made by lha\r\n");
  // The cd lets lha store the bare name FILE_ID.DIZ in the archive, without the path of the
  // temporary folder.
  const std::string command =
      "cd " + dir_.path().string() + " && lha aq files/old.lzh FILE_ID.DIZ >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto r = Build("[library 1]\nconference = 1\npath = C:\\FILES\nscan = yes\n", {});
  ASSERT_EQ(r.db.files.size(), 1u);
  EXPECT_EQ(r.db.files[0].shortDesc, "Made by lha");
}

}  // namespace
