// The fast search scan against the straightforward one: the same results in the same order,
// the same result file, the same steps and the same fields left in the object, on generated
// databases, on damaged fixtures, and when the database changes between two steps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filedb/access.h"
#include "filedb/search_lookups.h"
#include "support/bench_db.h"
#include "support/clocks_ahead.h"
#include "support/fake_host.h"
#include "support/reference_scan.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

// Designated initializers below name only the fields that matter to a case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using filedb::LookupMode;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Overwrites bytes of a file in place (same inode, same size).
void Patch(const std::string& path, std::size_t at, const Bytes& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string Describe(const LorvexFile& o) {
  const ResultRecord& r = o.currentResult;
  std::ostringstream out;
  out << "results " << o.resultCount << " file " << o.fileHeader.fileId << "/"
      << o.fileHeader.libraryId << " library " << o.libraryHeader.libraryId << "/"
      << o.libraryHeader.conferenceId << "/" << int(o.libraryHeader.isCdrom) << " conference "
      << o.conferenceHeader.conferenceId << " current " << r.recordOffset << " " << r.fileId << " "
      << r.accessDownload << " " << r.accessList << " " << r.accessListNew << " "
      << r.accessDownloadNew << " " << r.libraryId << " " << r.conferenceId << " strings "
      << (o.fileName == nullptr) << (o.fileLongDesc == nullptr);
  return out.str();
}

// What a whole search did: the block each step returned and the object after it, and the
// result file at the end.
struct Outcome {
  std::vector<std::string> steps;
  Bytes results;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << o.steps.size() << " steps, " << o.results.size() / ResultRecord::kSize << " results";
  for (std::size_t i = 0; i < o.steps.size() && i < 5; ++i) out << "\n  " << o.steps[i];
  return out;
}

enum class Scan { kReference, kKeep, kPerCall, kWalk };

// The calls the state machine makes: SearchStep(scanBlock) until a step returns its argument
// or the cap is reached.
Outcome RunSearch(const reference::Setup& setup, Scan scan) {
  FakeHost host;
  LorvexFile o(7);
  reference::Setup s = setup;
  s.resultName = "result-" + std::to_string(static_cast<int>(scan)) + ".tmp";
  fs::remove(s.dir + "/" + s.resultName);
  reference::Prepare(o, s);
  if (scan == Scan::kPerCall) o.lookups.mode = LookupMode::kPerCall;
  if (scan == Scan::kWalk) o.lookups.mode = LookupMode::kWalk;
  Outcome out;
  for (int guard = 0; guard < 1'000'000; ++guard) {
    const std::int32_t next = scan == Scan::kReference ? reference::SearchStep(o, o.scanBlock)
                                                       : o.SearchStep(o.scanBlock);
    out.steps.push_back(std::to_string(next) + ": " + Describe(o));
    if (next == o.scanBlock || o.resultCount >= o.maxResults) break;
    o.scanBlock = next;
  }
  out.results = ReadFile(s.dir + "/" + s.resultName);
  return out;
}

// Every fast variant gives the reference's outcome.
void ExpectSameAsReference(const reference::Setup& setup, const std::string& what) {
  const Outcome expected = RunSearch(setup, Scan::kReference);
  for (Scan scan : {Scan::kKeep, Scan::kPerCall, Scan::kWalk}) {
    EXPECT_EQ(RunSearch(setup, scan), expected) << what << ", scan " << static_cast<int>(scan);
  }
}

using testutil::TempDir;

// Searches that cover the areas, both cases, CD-ROM, banned libraries, caps and users.
std::vector<reference::Setup> Searches(const std::string& dir) {
  const auto& validated = benchdb::kValidatedKeys;
  const auto& newcomer = benchdb::kNewcomerKeys;
  const std::vector<std::string> sysop = {"SYSOP", "VALIDATED", "PAID"};
  const std::int32_t all = INT32_MAX;
  std::vector<reference::Setup> out = {
      {.criteria = "zip", .keys = newcomer, .maxResults = all},
      {.criteria = "zip", .includeCdrom = true, .keys = validated, .maxResults = all},
      {.criteria = "game", .shortDesc = true, .keys = validated, .maxResults = all},
      {.criteria = "the", .shortDesc = true, .longDesc = true, .keys = validated},
      {.criteria = "the",
       .fileName = false,
       .longDesc = true,
       .caseSensitive = true,
       .includeCdrom = true,
       .keys = sysop,
       .maxResults = all},
      {.criteria = "dos", .fileName = false, .shortDesc = true, .keys = sysop, .maxResults = 7},
      {.criteria = "DOS",
       .fileName = false,
       .shortDesc = true,
       .caseSensitive = true,
       .keys = sysop,
       .maxResults = all},
      {.criteria = benchdb::kNoMatchText, .shortDesc = true, .longDesc = true, .keys = validated},
      {.criteria = "ar", .shortDesc = true, .longDesc = true, .keys = {}, .maxResults = all},
      {.criteria = "e", .longDesc = true, .keys = sysop, .banned = {1, 2, 3, 5, 8, 13}},
      {.criteria = "zip", .keys = validated, .maxResults = 0},
      {.criteria = "zip", .keys = validated, .maxResults = -1},
  };
  for (auto& s : out) s.dir = dir;
  return out;
}

// The smart rules: words, phrases, wildcards, both cases, more words than the block scan
// looks for at once, and words of which one is in no record (the scan passes over every
// block although the others are common).
std::vector<reference::Setup> SmartSearches(const std::string& dir) {
  const auto& validated = benchdb::kValidatedKeys;
  const std::vector<std::string> sysop = {"SYSOP", "VALIDATED", "PAID"};
  const std::int32_t all = INT32_MAX;
  std::vector<reference::Setup> out = {
      {.criteria = "*.zip", .keys = validated, .maxResults = all},
      {.criteria = "game *.zip", .shortDesc = true, .keys = validated, .maxResults = all},
      {.criteria = "ZIP", .caseSensitive = true, .keys = sysop, .maxResults = all},
      {.criteria = "?????.*", .includeCdrom = true, .keys = sysop, .maxResults = all},
      {.criteria = "the \"of the\" a", .shortDesc = true, .longDesc = true, .keys = sysop},
      {.criteria = "the and of for a e",
       .fileName = false,
       .longDesc = true,
       .keys = sysop,
       .maxResults = all},
      {.criteria = "game nrt", .shortDesc = true, .longDesc = true, .keys = sysop},
      {.criteria = "*.txt The",
       .shortDesc = true,
       .longDesc = true,
       .caseSensitive = true,
       .keys = sysop,
       .maxResults = all},
      {.criteria = "*e*.zip", .fileName = false, .shortDesc = true, .keys = sysop},
      {.criteria = "*e*.zip",
       .fileName = true,
       .shortDesc = true,
       .keys = sysop,
       .maxResults = all},
  };
  for (auto& s : out) {
    s.dir = dir;
    s.smartSearch = true;
  }
  return out;
}

TEST(SearchEquivalenceTest, GeneratedDatabases) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    TempDir dir;
    benchdb::Model model;
    model.files = 1500;
    model.libraries = 50;
    model.conferences = 6;
    model.seed = seed;
    model.duplicateLibraries = 100;
    model.orphanFiles = 30;
    model.newcomerLibraries = 80;
    ASSERT_EQ(benchdb::Generate(model, dir.path()), "");
    int row = 0;
    std::vector<reference::Setup> searches = Searches(dir.path());
    for (const reference::Setup& smart : SmartSearches(dir.path())) searches.push_back(smart);
    for (const reference::Setup& setup : searches) {
      ExpectSameAsReference(setup, "seed " + std::to_string(seed) + " search " +
                                       std::to_string(row++) + " \"" + setup.criteria + "\"");
    }
  }
}

hgd::FileEntry File(std::uint32_t id, std::uint32_t library, const std::string& name,
                    const std::string& shortDesc = "a file", const std::string& longDesc = "") {
  hgd::FileEntry f;
  f.fileId = id;
  f.libraryId = library;
  f.name = name;
  f.shortDesc = shortDesc;
  f.longDesc = longDesc;
  return f;
}

// The record of a file, its long description grown to make it `length` bytes long.
Bytes OfLength(hgd::FileEntry f, std::size_t length) {
  f.longDesc.clear();
  const std::size_t bare = hgd::EncodeFile(f).size();
  f.longDesc.assign(length > bare ? length - bare : 0, 'z');
  return hgd::EncodeFile(f);
}

// A database whose layouts put the walks' rules to work.
void WriteDamagedDatabase(const std::string& dir) {
  hgd::DbImage files(filedb::kFileLayout);
  files.Add(hgd::EncodeFile(File(1, 10, "first.zip", "Zip tool")));
  files.Add(hgd::EncodeFile(File(2, 11, "ZIP", "the whole name")));
  files.Add(hgd::EncodeFile(File(3, 12, "cdrom.zip")));
  files.Add(hgd::EncodeFile(File(4, 14, "orphan.zip")));
  files.Add(hgd::EncodeFile(File(5, 13, "noconf.zip")));
  files.EndBlock();
  files.LengthWord(0).EndBlock();  // an empty block
  // Block 2: a record of the least length, then one that brings the next to the largest
  // position, and there one of the largest length, which runs far past the block's end;
  // block 3 begins inside it.
  files.Put(OfLength(File(6, 10, "s.zip", "", ""), 52));  // the least length
  files.Put(OfLength(File(7, 10, "filler.zip", "zip"), 4044 - 2 - files.position()));
  ASSERT_EQ(files.position(), 4044u);
  files.Put(OfLength(File(8, 10, "bound.zip", "at the bound"), 4044));
  files.EndBlock();
  auto broken = hgd::EncodeFile(File(8, 10, "broken.zip", "no end", "zip"));
  hgd::UnterminateLastString(broken, filedb::kFileLayout);
  files.Add(hgd::EncodeFile(File(9, 10, "before.zip")));
  files.Put(broken);
  files.Add(hgd::EncodeFile(File(10, 10, "after.zip")));  // the block ended at the damage
  files.EndBlock();
  files.LengthWord(4045).EndBlock();  // one more than the largest length
  files.Add(hgd::EncodeFile(File(11, 10, "last.zip")));
  files.Add(hgd::EncodeFile(File(12, 10, "cut.zip", "cut short")));
  files.Truncate(files.size() - 3);  // the file ends inside the last record

  hgd::Database db;
  db.conferences.push_back({.conferenceId = 1, .name = "One", .access = {}});
  db.conferences.push_back({.conferenceId = 2, .name = "Two", .access = {.list = "SYSOP"}});
  db.libraries.push_back({.libraryId = 10, .conferenceId = 1, .name = "Open", .access = {}});
  db.libraries.push_back(
      {.libraryId = 11, .conferenceId = 2, .name = "Sysop", .access = {.list = "MEMBER"}});
  db.libraries.push_back({.libraryId = 12, .conferenceId = 1, .isCdrom = true, .name = "CD"});
  db.libraries.push_back({.libraryId = 13, .conferenceId = 9, .name = "No conference"});
  db.libraries.push_back({.libraryId = 12, .conferenceId = 1, .name = "CD again"});  // unseen
  const hgd::DatabaseImages images = hgd::BuildImages(db);
  ASSERT_TRUE(images.errors.empty());
  // library.hgd: a damaged block between two good ones; a library only after it.
  hgd::DbImage libraries = images.library;
  libraries.LengthWord(3).EndBlock();
  libraries.Add(hgd::EncodeLibrary({.libraryId = 14, .conferenceId = 1, .name = "Late"}));
  libraries.EndBlock();
  ASSERT_EQ(files.WriteTo(dir + "/file.hgd"), "");
  ASSERT_EQ(libraries.WriteTo(dir + "/library.hgd"), "");
  ASSERT_EQ(images.conference.WriteTo(dir + "/conf.hgd"), "");
  ASSERT_EQ(hgd::WriteBytes(dir + "/system.hgd", images.system), "");
}

TEST(SearchEquivalenceTest, DamagedLayoutsAndMissingFiles) {
  TempDir dir;
  WriteDamagedDatabase(dir.path());
  std::vector<reference::Setup> setups = Searches(dir.path());
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{}, {"SYSOP", "MEMBER"}}) {
    reference::Setup s{.dir = dir.path(),
                       .criteria = "zip",
                       .shortDesc = true,
                       .longDesc = true,
                       .keys = keys,
                       .maxResults = INT32_MAX};
    setups.push_back(s);
    s.includeCdrom = true;
    setups.push_back(s);
  }
  const Outcome sample = RunSearch(setups.back(), Scan::kReference);
  // The fixture lists files before and after the damage, the one past its block's end too.
  std::vector<std::uint32_t> listed;
  for (std::size_t at = 0; at + ResultRecord::kSize <= sample.results.size();
       at += ResultRecord::kSize) {
    listed.push_back(ResultRecord::Decode(std::span<const std::uint8_t, ResultRecord::kSize>(
                                              sample.results.data() + at, ResultRecord::kSize))
                         .fileId);
  }
  EXPECT_EQ(listed, (std::vector<std::uint32_t>{1, 2, 3, 4, 6, 7, 8, 9, 11}));
  for (const char* missing : {"", "conf.hgd", "library.hgd", "file.hgd"}) {
    if (*missing != '\0') fs::remove(dir.File(missing));
    int row = 0;
    for (const reference::Setup& setup : setups) {
      ExpectSameAsReference(setup, std::string("without ") + missing + ", search " +
                                       std::to_string(row++) + " \"" + setup.criteria + "\"");
    }
  }
}

// Two objects searching the same database step by step, one with the reference scan, one
// with the fast scan; the database may change between steps.
class Lockstep {
 public:
  explicit Lockstep(const reference::Setup& setup) {
    reference::Setup a = setup;
    a.resultName = "reference.tmp";
    reference::Setup b = setup;
    b.resultName = "fast.tmp";
    fs::remove(setup.dir + "/" + a.resultName);
    fs::remove(setup.dir + "/" + b.resultName);
    reference::Prepare(reference_, a);
    reference::Prepare(fast_, b);
    dir_ = setup.dir;
  }
  // One step of each; their outcomes must agree. The count of results after the step.
  std::int32_t Step() {
    const std::int32_t expected = reference::SearchStep(reference_, reference_.scanBlock);
    const std::int32_t got = fast_.SearchStep(fast_.scanBlock);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Describe(fast_), Describe(reference_));
    EXPECT_EQ(ReadFile(dir_ + "/fast.tmp"), ReadFile(dir_ + "/reference.tmp"));
    reference_.scanBlock = expected;
    fast_.scanBlock = got;
    return fast_.resultCount;
  }
  LorvexFile& fast() { return fast_; }
  // Changes both objects alike between steps.
  template <typename Change>
  void Both(Change change) {
    change(reference_);
    change(fast_);
  }

 private:
  FakeHost host_;
  LorvexFile reference_{7};
  LorvexFile fast_{8};
  std::string dir_;
};

// Four blocks of files in library 2, which lists them to GUEST; library 3 is open.
class ChangeBetweenStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFiles(4);
    ASSERT_EQ(hgd::WriteBytes(LibraryPath(), Libraries("GUEST", false)), "");
    hgd::Database db;
    db.conferences.push_back({.conferenceId = 1, .name = "One", .access = {}});
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    ASSERT_EQ(images.conference.WriteTo(dir_.File("conf.hgd")), "");
    ASSERT_EQ(hgd::WriteBytes(dir_.File("system.hgd"), images.system), "");
  }
  // Blocks of three files each in library 2.
  void WriteFiles(std::uint32_t blocks) {
    hgd::DbImage files(filedb::kFileLayout);
    for (std::uint32_t block = 0; block < blocks; ++block) {
      for (std::uint32_t i = 0; i < 3; ++i) {
        files.Add(hgd::EncodeFile(File(block * 10 + i, 2, "file" + std::to_string(i) + ".zip")));
      }
      files.EndBlock();
    }
    ASSERT_EQ(files.WriteTo(dir_.File("file.hgd")), "");
  }
  static Bytes Libraries(const std::string& listRule, bool cdrom) {
    hgd::Database db;
    db.libraries.push_back({.libraryId = 3, .conferenceId = 1, .name = "Open"});
    db.libraries.push_back({.libraryId = 2,
                            .conferenceId = 1,
                            .isCdrom = cdrom,
                            .name = "Guests",
                            .access = {.list = listRule}});
    return hgd::BuildImages(db).library.bytes();
  }
  // Writes conf.hgd anew, conference 1 listing to `listRule`.
  void WriteConferences(const std::string& listRule) {
    hgd::Database db;
    db.conferences.push_back({.conferenceId = 1, .name = "One", .access = {.list = listRule}});
    ASSERT_EQ(hgd::BuildImages(db).conference.WriteTo(dir_.File("conf.hgd")), "");
  }
  // Rewrites library.hgd in place: the same file, and the same size when the rule's length
  // stays.
  void RewriteLibraries(const std::string& listRule, bool cdrom) {
    const Bytes bytes = Libraries(listRule, cdrom);
    std::fstream out(LibraryPath(), std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::string LibraryPath() const { return dir_.File("library.hgd"); }
  reference::Setup Guest() const {
    return {.dir = dir_.path(), .criteria = "zip", .keys = {"GUEST"}, .maxResults = 1000};
  }
  // The clocks run on until the files' modification and change times lie more than two
  // seconds back: an index read from them from now on is kept between steps.
  void LetTwoSecondsPass() { clocks_.MoveOn(std::chrono::milliseconds(2100)); }

  ClocksAhead clocks_;
  TempDir dir_;
};

TEST_F(ChangeBetweenStepsTest, ARevokedListRightTakesEffectAtTheNextStep) {
  LetTwoSecondsPass();
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  EXPECT_EQ(run.Step(), 6);
  EXPECT_EQ(run.fast().lookups.libraryReads(), 1u);  // kept from the first step
  RewriteLibraries("SYSOP", false);                  // same size, same second
  EXPECT_EQ(run.Step(), 6);                          // nothing more listed
  EXPECT_EQ(run.fast().lookups.libraryReads(), 2u);
}

TEST_F(ChangeBetweenStepsTest, ALibraryMovedToCdRomTakesEffectAtTheNextStep) {
  LetTwoSecondsPass();
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  // Only the CD-ROM byte of library 2 changes, written in place.
  const Bytes before = Libraries("GUEST", false);
  const Bytes after = Libraries("GUEST", true);
  ASSERT_EQ(before.size(), after.size());
  std::size_t at = 0;
  while (at < before.size() && before[at] == after[at]) ++at;
  ASSERT_LT(at, before.size());
  Patch(LibraryPath(), at, {after[at]});
  EXPECT_EQ(run.Step(), 3);  // on CD-ROM, left out
  EXPECT_EQ(run.fast().lookups.libraryReads(), 2u);
}

TEST_F(ChangeBetweenStepsTest, ARewriteThatPutsBackTheOldTimesIsSeen) {
  LetTwoSecondsPass();
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  struct stat before {};
  ASSERT_EQ(stat(LibraryPath().c_str(), &before), 0);
  RewriteLibraries("SYSOP", false);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, LibraryPath().c_str(), times, 0), 0);
  EXPECT_EQ(run.Step(), 3);
}

// library.hgd replaced by another file renamed over it, of the same size and given the old
// file's times: the next step sees the new rules.
TEST_F(ChangeBetweenStepsTest, AFileReplacedByARenameIsSeen) {
  LetTwoSecondsPass();
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  EXPECT_EQ(run.Step(), 6);
  struct stat before {};
  ASSERT_EQ(stat(LibraryPath().c_str(), &before), 0);
  const std::string next = dir_.File("library.new");
  const Bytes revoked = Libraries("SYSOP", false);
  ASSERT_EQ(static_cast<off_t>(revoked.size()), before.st_size);
  ASSERT_EQ(hgd::WriteBytes(next, revoked), "");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, next.c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(next.c_str(), LibraryPath().c_str()), 0);
  EXPECT_EQ(run.Step(), 6);  // nothing more listed
  EXPECT_EQ(run.fast().lookups.libraryReads(), 2u);
}

// Files written just now: within one tick of the file system's clock a same-size rewrite
// could keep every field of a file's identity, so an index read from them serves only its
// own step.
TEST_F(ChangeBetweenStepsTest, ASameSizeRewriteInTheSameSecondTakesEffect) {
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  RewriteLibraries("SYSOP", false);
  EXPECT_EQ(run.Step(), 3);
  RewriteLibraries("GUEST", false);
  EXPECT_EQ(run.Step(), 6);
  RewriteLibraries("SYSOP, MEMBER", false);  // another size
  EXPECT_EQ(run.Step(), 6);
  EXPECT_EQ(run.fast().lookups.libraryReads(), 4u);
  EXPECT_EQ(run.fast().lookups.conferenceReads(), 4u);
}

// What a library's lookups gave is kept between steps while nothing they depend on changes:
// a change of the CD-ROM option, the keys or the default access values takes effect at the
// next step, though library.hgd is read only once.
TEST_F(ChangeBetweenStepsTest, WhatTheLookupsDependOnTakesEffectAtTheNextStep) {
  WriteFiles(6);
  // On CD-ROM, by a byte other than 1: the object's library header keeps the byte.
  const Bytes plain = Libraries("GUEST", false);
  Bytes cdrom = Libraries("GUEST", true);
  ASSERT_EQ(plain.size(), cdrom.size());
  std::size_t at = 0;
  while (at < plain.size() && plain[at] == cdrom[at]) ++at;
  ASSERT_LT(at, cdrom.size());
  cdrom[at] = 0x80;
  ASSERT_EQ(hgd::WriteBytes(LibraryPath(), cdrom), "");
  LetTwoSecondsPass();
  reference::Setup setup = Guest();
  setup.includeCdrom = true;
  Lockstep run(setup);
  EXPECT_EQ(run.Step(), 3);
  run.Both([](LorvexFile& o) { o.optIncludeCdrom = 0; });
  EXPECT_EQ(run.Step(), 3);  // left out
  run.Both([](LorvexFile& o) { o.optIncludeCdrom = 1; });
  EXPECT_EQ(run.Step(), 6);
  run.Both([](LorvexFile& o) { std::memcpy(o.userKeyPool, "OTHER", 5); });  // the one key
  EXPECT_EQ(run.Step(), 6);  // the library's rule no longer grants
  run.Both([](LorvexFile& o) { o.defaultAccessList = filedb::kAccessGranted; });
  EXPECT_EQ(run.Step(), 9);  // granted before the library's rule is merged
  EXPECT_EQ(run.fast().lookups.libraryReads(), 1u);
  EXPECT_EQ(run.fast().lookups.conferenceReads(), 1u);
}

TEST_F(ChangeBetweenStepsTest, ARevokedConferenceRightTakesEffectAtTheNextStep) {
  // The library has no list rule: the conference's decides.
  ASSERT_EQ(hgd::WriteBytes(LibraryPath(), Libraries("", false)), "");
  WriteConferences("GUEST");
  LetTwoSecondsPass();
  Lockstep run(Guest());
  EXPECT_EQ(run.Step(), 3);
  EXPECT_EQ(run.Step(), 6);
  WriteConferences("SYSOP");
  EXPECT_EQ(run.Step(), 6);
  EXPECT_EQ(run.fast().lookups.libraryReads(), 1u);
  EXPECT_EQ(run.fast().lookups.conferenceReads(), 2u);
}

}  // namespace
