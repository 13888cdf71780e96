// The block-by-block search over files written by the database writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>

#include "filedb/access.h"
#include "platform/files.h"
#include "support/db_fixture.h"

namespace {

using filedb_test::DbFixture;
using filedb_test::OpenDescriptors;

// Third access value beside 0 (denied) and 1 (granted): no level had a rule. Files with it are
// still listed, so it must not be read as a denial.
constexpr std::int16_t kUnset = filedb::kAccessUnset;

// Fields not taken here keep the defaults of FileEntry; a test for new uploads has to set
// isNewUpload on the returned entry itself.
hgd::FileEntry File(std::uint32_t id, std::uint32_t library, std::string name,
                    std::string shortDesc = "", std::string longDesc = "") {
  hgd::FileEntry f;
  f.fileId = id;
  f.libraryId = library;
  f.name = std::move(name);
  f.shortDesc = std::move(shortDesc);
  f.longDesc = std::move(longDesc);
  return f;
}

// Fixture that runs searches on obj_ and reads back the stored results. Results are appended to
// lfresult.tmp, and neither RunSearch nor SearchStep clears it, so a test that searches more than
// once deletes the file in between; otherwise the names of earlier runs would be found again.
class SearchStepTest : public DbFixture {
 public:
  // Libraries 5 (conference 1), 6 (conference 2, which is missing), 7 (on CD-ROM, conference
  // 1); system and conference without rules unless a test writes others.
  void SetUp() override {
    DbFixture::SetUp();
    hgd::Database db;
    db.conferences.push_back({1, "Main", {}});
    db.libraries.push_back({5, 1, 0, false, "Utilities", "C:\\UTIL", {}});
    db.libraries.push_back({6, 2, 0, false, "Orphan", "C:\\ORPHAN", {}});
    db.libraries.push_back({7, 1, 0, true, "CD", "E:\\", {}});
    WriteDatabase(db);  // file.hgd of no records
    LorvexFile& o = *obj_;
    platform::CopyText(o.criteria, "zip");
    o.optFileName = 1;
    // Library 7 is on CD-ROM, and with this option at 0 its files would be missing from the
    // results.
    o.optIncludeCdrom = 1;
    // With the defaults unset and no rules in the libraries or the conference, access hides
    // nothing, so a test sees the effect of its own settings.
    o.defaultAccessDownload = o.defaultAccessList = kUnset;
    o.defaultAccessListNew = o.defaultAccessDownloadNew = kUnset;
  }

  // file.hgd with the files, packed into blocks; the record offsets in order.
  std::vector<std::uint32_t> WriteFiles(const std::vector<hgd::FileEntry>& files) {
    hgd::DbImage image(filedb::kFileLayout);
    std::vector<std::uint32_t> offsets;
    for (const auto& f : files) offsets.push_back(*image.Add(hgd::EncodeFile(f)));
    // Closing the last block matters: a file that stops right after a record ends the search in
    // that block, while after a closed block the step goes on to the next number.
    Write(image.EndBlock());
    return offsets;
  }

  // Drives the search the way the state machine does; the SearchStep calls and results.
  std::vector<std::int32_t> RunSearch() {
    std::vector<std::int32_t> steps;
    // The cap is compared with this count, so it has to start from zero even though the result
    // file may still hold records.
    obj_->resultCount = 0;
    std::int32_t block = 0;
    // The guard turns a search that never reports its end into a wrong list of steps instead of a
    // test that hangs.
    for (int guard = 0; guard < 100; ++guard) {
      const std::int32_t next = obj_->SearchStep(block);
      steps.push_back(next);
      // A step that returns its own block number says the search is over. The number is stored
      // before this check, so two closed blocks give 1, 2, 2: the last call starts at block 2,
      // finds nothing there and returns 2 again.
      if (next == block || obj_->resultCount >= obj_->maxResults) break;
      block = next;
    }
    return steps;
  }
  std::vector<std::string> ResultNames() const {
    std::vector<std::string> names;
    for (const auto& r : Results()) names.emplace_back(r.name);
    return names;
  }
};

using Names = std::vector<std::string>;
using Steps = std::vector<std::int32_t>;

TEST_F(SearchStepTest, FindsMatchesInOrderBlockByBlock) {
  hgd::DbImage image(filedb::kFileLayout);
  const auto a = *image.Add(hgd::EncodeFile(File(1, 5, "alpha.zip")));
  image.Add(hgd::EncodeFile(File(2, 5, "beta.txt")));
  const auto b = *image.Add(hgd::EncodeFile(File(3, 5, "gamma.zip")));
  image.EndBlock();
  // The block was closed just before, so this record opens block 1 and is found by the second
  // step.
  const auto c = *image.Add(hgd::EncodeFile(File(4, 5, "delta.zip")));
  Write(image.EndBlock());

  EXPECT_EQ(RunSearch(), (Steps{1, 2, 2}));
  EXPECT_EQ(obj_->resultCount, 3);
  const auto results = Results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(ResultNames(), (Names{"alpha.zip", "gamma.zip", "delta.zip"}));
  EXPECT_EQ(results[0].recordOffset, a);
  EXPECT_EQ(results[1].recordOffset, b);
  EXPECT_EQ(results[2].recordOffset, c);
  // Worked out: delta.zip is in block 1 at position 2, so 4096 x 2 + 2 = 8194. The added one
  // stands for the first 4096 bytes of the file, which come before block 0.
  EXPECT_EQ(c, 8192u + 2);  // 4096 x (block + 1) + record position
  EXPECT_EQ(results[2].fileId, 4u);
  EXPECT_EQ(results[2].libraryId, 5u);
  // The file record names only its library; the conference comes from the record of library 5.
  EXPECT_EQ(results[2].conferenceId, 1u);
  EXPECT_EQ(results[2].accessList, kUnset);
  EXPECT_EQ(results[2].accessDownload, kUnset);
  EXPECT_EQ(obj_->fileName, nullptr);  // no reference into a released buffer
}

TEST_F(SearchStepTest, ResultCap) {
  hgd::DbImage image(filedb::kFileLayout);
  image.Add(hgd::EncodeFile(File(1, 5, "a.zip")));
  image.Add(hgd::EncodeFile(File(2, 5, "b.zip")));
  image.EndBlock();
  image.Add(hgd::EncodeFile(File(3, 5, "c.zip")));
  Write(image.EndBlock());

  struct Case {
    std::int32_t maxResults;
    Steps steps;
    Names names;
  };
  // Reaching the cap makes the step return its own block. With 3, block 0 stores two records and
  // returns 1, then block 1 stores the third and returns 1 again, giving 1, 1. With 100 the cap is
  // never met and the search runs to the end of the file.
  const Case cases[] = {
      {0, {0}, {}},  // no record is examined
      {-5, {0}, {}},
      {1, {0}, {"a.zip"}},           // cap in the middle of a block
      {2, {0}, {"a.zip", "b.zip"}},  // cap at the last record of a block
      {3, {1, 1}, {"a.zip", "b.zip", "c.zip"}},
      {100, {1, 2, 2}, {"a.zip", "b.zip", "c.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxResults);
    std::filesystem::remove(Path("lfresult.tmp"));
    obj_->maxResults = c.maxResults;
    EXPECT_EQ(RunSearch(), c.steps);
    EXPECT_EQ(ResultNames(), c.names);
  }
}

// Runs a single step per row. A result equal to the block asked for means the search is over; one
// more means it goes on, even if the block gave nothing or was damaged.
TEST_F(SearchStepTest, EmptyAndDamagedFiles) {
  struct Case {
    const char* name;
    std::function<void(hgd::DbImage&)> build;
    std::int32_t block;
    std::int32_t expected;
    Names names;
  };
  const auto rec = [](std::uint32_t id, const char* name) {
    return hgd::EncodeFile(File(id, 5, name));
  };
  const Case cases[] = {
      {"only the first block", [](hgd::DbImage&) {}, 0, 0, {}},
      {"junk first block",
       [&](hgd::DbImage& im) {
         // Block -1 is the leading 4096 bytes of the file. The search starts behind it, so this
         // well-formed record must not appear.
         im.At(-1, 2).Put(rec(1, "first.zip"));  // would match if it were read
         im.At(0, 2).Put(rec(2, "data.zip"));
         im.EndBlock();
       },
       0,
       1,
       {"data.zip"}},
      {"a negative block reads nothing",
       [&](hgd::DbImage& im) { im.At(-1, 2).Put(rec(1, "first.zip")); },
       -1,
       -1,
       {}},
      {"zero first length word in the middle",
       [&](hgd::DbImage& im) {
         // Block 0 holds a.zip, block 1 starts with a zero length and block 2 holds c.zip. The
         // step on block 1 finds nothing but returns 2, because an empty block is not the end of
         // the file.
         im.Put(rec(1, "a.zip"));
         im.EndBlock().LengthWord(0).EndBlock();
         im.Put(rec(2, "c.zip"));
       },
       1,
       2,
       {}},
      {"the block after an empty one",
       [&](hgd::DbImage& im) {
         im.Put(rec(1, "a.zip"));
         im.EndBlock().LengthWord(0).EndBlock();
         im.Put(rec(2, "c.zip"));
         im.EndBlock();
       },
       2,
       3,
       {"c.zip"}},
      {"junk length ends the block",
       [&](hgd::DbImage& im) {
         im.Put(rec(1, "a.zip"));
         // The record behind the refused length is intact, yet it is not looked for: after a bad
         // length there is no known place where the next record starts.
         im.LengthWord(4045).Raw(rec(2, "b.zip"));
       },
       0,
       1,
       {"a.zip"}},
      {"strings not ended end the block",
       [&](hgd::DbImage& im) {
         im.Put(rec(1, "a.zip"));
         auto broken = rec(2, "b.zip");
         hgd::UnterminateLastString(broken, filedb::kFileLayout);
         im.Put(broken);
         // An intact record behind the damaged one, to show that the damage ends the whole block
         // and does not just skip one record.
         im.Put(rec(3, "c.zip"));
       },
       0,
       1,
       {"a.zip"}},
      {"the file ends inside a record: the search ends",
       [&](hgd::DbImage& im) {
         im.Put(rec(1, "a.zip"));
         im.Put(rec(2, "b.zip"));
         // One byte short is enough to drop b.zip. Unlike damage inside a block, running out of
         // file returns the same block and so ends the search.
         im.Truncate(im.size() - 1);
       },
       0,
       0,
       {"a.zip"}},
      {"the file ends after a record: the search ends",
       [&](hgd::DbImage& im) { im.Put(rec(1, "a.zip")); },
       0,
       0,
       {"a.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("lfresult.tmp"));
    hgd::DbImage image(filedb::kFileLayout);
    c.build(image);
    Write(image);
    // SearchStep is called directly here, so the reset that RunSearch would do has to be done by
    // hand.
    obj_->resultCount = 0;
    EXPECT_EQ(obj_->SearchStep(c.block), c.expected);
    EXPECT_EQ(ResultNames(), c.names);
  }
  std::filesystem::remove(Path("file.hgd"));
  // With file.hgd gone the step returns its own block, which a caller takes as the normal end of
  // the search.
  EXPECT_EQ(obj_->SearchStep(3), 3);
}

// Only a plain file is a database: a device (which reads as endless zeros, empty blocks
// without end) or a FIFO in place of file.hgd ends the search at its first step, as no
// file.hgd does.
TEST_F(SearchStepTest, FileHgdThatIsNoPlainFileEndsTheSearchAtOnce) {
  const std::string path = Path("file.hgd");
  const std::pair<const char*, std::function<void()>> kinds[] = {
      {"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", [&] { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
      {"no file", [] {}},
  };
  for (const auto& [what, make] : kinds) {
    SCOPED_TRACE(what);
    std::filesystem::remove(path);
    make();
    EXPECT_EQ(RunSearch(), Steps{0});
    EXPECT_EQ(obj_->SearchStep(7), 7);
    EXPECT_EQ(obj_->resultCount, 0);
  }
}

TEST_F(SearchStepTest, BannedLibraries) {
  WriteFiles({File(1, 5, "a.zip"), File(2, 7, "b.zip")});
  struct Case {
    std::vector<std::int32_t> banned;  // the slots from the first; the rest stay empty
    Names names;
  };
  // The list ends at its first empty slot. In the last row 7 is banned, but the 5 behind the gap
  // is never reached, so a.zip stays.
  const Case cases[] = {
      {{}, {"a.zip", "b.zip"}},
      {{5}, {"b.zip"}},
      {{6, 7}, {"a.zip"}},
      {{kNoLibrary, 5, 7}, {"a.zip", "b.zip"}},  // an empty first slot bans nothing
      {{7, kNoLibrary, 5}, {"a.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.banned));
    std::filesystem::remove(Path("lfresult.tmp"));
    // Clears all slots first, since a shorter list would otherwise leave entries of the row before
    // behind it.
    for (auto& slot : obj_->bannedLibraries) slot = kNoLibrary;
    std::copy(c.banned.begin(), c.banned.end(), obj_->bannedLibraries);
    RunSearch();
    EXPECT_EQ(ResultNames(), c.names);
  }
  // All 100 slots filled: the last one still counts.
  for (auto& slot : obj_->bannedLibraries) slot = 1;
  // The other slots hold a library that is not asked for, not the empty mark, so the scan has to
  // run through to this last slot.
  obj_->bannedLibraries[99] = 5;
  obj_->fileHeader.libraryId = 5;
  EXPECT_EQ(obj_->IsBannedLibrary(), 1);
  obj_->fileHeader.libraryId = 6;
  EXPECT_EQ(obj_->IsBannedLibrary(), 0);
}

// A new upload is listed by accessListNew only, an ordinary file by accessList only; no rule
// at any level lists it.
TEST_F(SearchStepTest, VisibilityOfNewUploads) {
  auto plain = File(1, 5, "plain.zip");
  auto fresh = File(2, 5, "fresh.zip");
  fresh.isNewUpload = true;
  WriteFiles({plain, fresh});
  struct Case {
    std::int16_t list, listNew;
    Names names;
  };
  // The row 1, 0 lists plain.zip by the first value and hides fresh.zip by the second; the row
  // with unset and 0 shows that an unset value lists as a grant does.
  const Case cases[] = {
      {kUnset, kUnset, {"plain.zip", "fresh.zip"}},
      {1, 0, {"plain.zip"}},
      {0, 1, {"fresh.zip"}},
      {0, 0, {}},
      {kUnset, 0, {"plain.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.listNew);
    std::filesystem::remove(Path("lfresult.tmp"));
    obj_->defaultAccessList = c.list;
    obj_->defaultAccessListNew = c.listNew;
    RunSearch();
    EXPECT_EQ(ResultNames(), c.names);
  }
}

// The levels meet in the result: the system's defaults, then the library's rules, then the
// conference's.
TEST_F(SearchStepTest, AccessRulesOfAllLevels) {
  hgd::Database db;
  // The five rules stand in the order download, upload, list, listNew, downloadNew. So the system
  // asks for SYS on download and list, the conference for CONF on downloadNew, and the library for
  // LIB on list.
  db.system.access = {"SYS", "", "SYS", "", ""};
  db.conferences.push_back({1, "Main", {"", "", "", "", "CONF"}});
  db.libraries.push_back({5, 1, 0, false, "Utilities", "C:\\UTIL", {"", "", "LIB", "", ""}});
  db.files.push_back(File(1, 5, "a.zip"));
  WriteDatabase(db);
  SetKeys({"LIB"});
  // Puts the system's rules into the defaults the search starts from, which SetUp left unset;
  // without this call the denial of download would not show.
  obj_->LoadSystemDefaults();
  RunSearch();
  const auto results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].accessDownload, 0);      // the system denies, no one grants
  EXPECT_EQ(results[0].accessList, 1);          // the library grants over the system
  EXPECT_EQ(results[0].accessListNew, kUnset);  // no rule anywhere
  EXPECT_EQ(results[0].accessDownloadNew, 0);   // the conference denies

  // The defaults are not loaded again, and need not be: neither set of keys contains SYS, so the
  // system's answer is the same. What changes is the library's, which now denies the listing too.
  SetKeys({"NONE"});
  std::filesystem::remove(Path("lfresult.tmp"));
  RunSearch();
  EXPECT_TRUE(Results().empty());  // listed by no level, denied by two
}

TEST_F(SearchStepTest, LibrariesConferencesAndCdrom) {
  WriteFiles({File(1, 5, "a.zip"), File(2, 6, "orphan.zip"), File(3, 7, "cd.zip"),
              File(4, 8, "nolib.zip")});
  RunSearch();
  EXPECT_EQ(ResultNames(), (Names{"a.zip", "cd.zip"}));  // conference 2 and library 8 missing
  std::filesystem::remove(Path("lfresult.tmp"));
  obj_->optIncludeCdrom = 0;
  RunSearch();
  EXPECT_EQ(ResultNames(), (Names{"a.zip"}));
  std::filesystem::remove(Path("lfresult.tmp"));
  // The same object has just searched with this file present; once it is deleted, the libraries
  // found earlier must not be used any more, so no file has a library and nothing is listed.
  std::filesystem::remove(Path("library.hgd"));
  RunSearch();
  EXPECT_EQ(ResultNames(), Names{});
}

// The text test through the object: case, the 61-character limit, and the whole-name
// equality, which ignores case like the access keys do.
TEST_F(SearchStepTest, MatchesCriteria) {
  struct Case {
    const char* criteria;
    std::int16_t name, shortDesc, longDesc, caseSensitive;
    Names names;
  };
  // With case ignored, only the first 61 characters of a short description are compared. After 58
  // dashes ZIP ends exactly at 61 and is found; after 59 dashes the P is character 62, so just ZI
  // is left and the text does not match.
  const std::string at58 = std::string(58, '-') + "ZIP";
  const std::string at59 = std::string(59, '-') + "ZIP";
  WriteFiles({File(1, 5, "README.TXT", "Read me first", "Long ZIP text"),
              File(2, 5, "pkzip.exe", "Zip tool"), File(3, 5, "A.TXT", at58),
              File(4, 5, "B.TXT", at59), File(5, 5, "C.TXT", std::string(59, '-') + "zip")});
  // A name matches if it equals the criteria with case ignored, or contains it with the same case;
  // optCaseSensitive changes the tests of the descriptions alone. C.TXT, with zip at characters 60
  // to 62, is found only when case counts, as the whole text is then read.
  const Case cases[] = {
      {"readme.txt", 1, 0, 0, 0, {"README.TXT"}},  // whole name, case ignored
      {"readme.txt", 1, 0, 0, 1, {"README.TXT"}},  // case sensitivity plays no part
      {"readme", 1, 0, 0, 0, {}},                  // a substring respects case
      {"zip", 1, 0, 0, 0, {"pkzip.exe"}},
      {"zip", 0, 1, 0, 0, {"pkzip.exe", "A.TXT"}},  // 61 characters with case ignored
      {"zip", 0, 1, 0, 1, {"C.TXT"}},               // the whole text with case
      {"zip", 0, 0, 1, 0, {"README.TXT"}},
      {"zip", 0, 0, 1, 1, {}},
      {"read", 0, 1, 0, 0, {"README.TXT"}},
      {"zip", 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.criteria << c.name << c.shortDesc << c.longDesc << c.caseSensitive);
    std::filesystem::remove(Path("lfresult.tmp"));
    platform::CopyText(obj_->criteria, c.criteria);
    obj_->optFileName = c.name;
    obj_->optShortDesc = c.shortDesc;
    obj_->optLongDesc = c.longDesc;
    obj_->optCaseSensitive = c.caseSensitive;
    RunSearch();
    EXPECT_EQ(ResultNames(), c.names);
  }
  // A search text that fills its whole field without a NUL is read within the field.
  std::memset(obj_->criteria, 'z', sizeof obj_->criteria);
  obj_->fileName = "zz";
  // The last row switched every text test off. Without this line the 0 below would come from
  // having nothing to compare, not from the long search text.
  obj_->optFileName = 1;
  EXPECT_EQ(obj_->MatchesCriteria(), 0);
  obj_->fileName = nullptr;
}

// The callers' searches that the standard rules miss, through the object, by both rules:
// the results, in the order of the database, over two blocks (the second of which holds
// only some of the words, so that the block scan must look for them all).
TEST_F(SearchStepTest, SmartSearchBothWays) {
  const std::string past61 = std::string(62, '-') + " Zmodem";
  hgd::DbImage image(filedb::kFileLayout);
  image.Add(hgd::EncodeFile(File(1, 5, "FAXIT.ZIP", "Send faxes")));
  image.Add(hgd::EncodeFile(File(2, 5, "pkz204g.exe", "PKZIP 2.04g archiver")));
  image.Add(hgd::EncodeFile(File(3, 5, "dsz.zip", "Protocol driver", "Zmodem for DOS")));
  image.Add(hgd::EncodeFile(File(4, 5, "de.txt",
                                 "\xDC"
                                 "bersetzer")));
  image.EndBlock();
  image.Add(hgd::EncodeFile(File(5, 5, "zmodem.doc", "The Zmodem protocol described")));
  image.Add(hgd::EncodeFile(File(6, 5, "long.txt", past61)));
  Write(image.EndBlock());
  struct Case {
    const char* criteria;
    std::int16_t shortDesc, longDesc, caseSensitive;
    Names standard, smart;
  };
  const Case cases[] = {
      {"fax", 0, 0, 0, {}, {"FAXIT.ZIP"}},
      {"faxit.zip", 0, 0, 0, {"FAXIT.ZIP"}, {"FAXIT.ZIP"}},
      {"faxit.zip", 0, 0, 1, {"FAXIT.ZIP"}, {}},
      {"*.zip", 0, 0, 0, {}, {"FAXIT.ZIP", "dsz.zip"}},
      {"pk?204*", 0, 0, 0, {}, {"pkz204g.exe"}},
      {"zmodem protocol", 1, 1, 0, {"zmodem.doc"}, {"dsz.zip", "zmodem.doc"}},
      {"\"zmodem protocol\"", 1, 1, 0, {}, {"zmodem.doc"}},
      {"zmodem *.doc", 1, 0, 0, {}, {"zmodem.doc"}},
      {"\xFC"
       "bersetzer",
       1,
       0,
       0,
       {},
       {"de.txt"}},
      {"zmodem", 1, 0, 0, {"zmodem.doc"}, {"zmodem.doc", "long.txt"}},
      {"zmodem", 1, 0, 1, {"zmodem.doc"}, {"zmodem.doc"}},
      {"Zmodem", 1, 0, 1, {"zmodem.doc", "long.txt"}, {"zmodem.doc", "long.txt"}},
  };
  for (const Case& c : cases) {
    for (const bool smart : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.criteria << (smart ? " smart" : " standard"));
      std::filesystem::remove(Path("lfresult.tmp"));
      platform::CopyText(obj_->criteria, c.criteria);
      obj_->optShortDesc = c.shortDesc;
      obj_->optLongDesc = c.longDesc;
      obj_->optCaseSensitive = c.caseSensitive;
      obj_->smartSearch = smart;
      RunSearch();
      EXPECT_EQ(ResultNames(), smart ? c.smart : c.standard);
    }
  }
}

TEST_F(SearchStepTest, AppendResultFillsEveryField) {
  // The longest texts that fit: the fields are 33 and 61 bytes, one of them for the NUL.
  const std::string name32(32, 'N'), desc60(60, 'S');
  struct Case {
    std::string name, shortDesc, storedName, storedDesc;
  };
  const Case cases[] = {
      {name32, desc60, name32, desc60},
      {name32 + "XYZ", desc60 + "more", name32, desc60},  // longer ones cut to fit
      {"", "", "", ""},
      {"A.ZIP", "short", "A.ZIP", "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("lfresult.tmp"));
    // Starts at 4 while the result file does not exist, to show that the count is raised by one
    // and not derived from the file's size.
    obj_->resultCount = 4;
    LorvexFile& o = *obj_;
    o.currentResult = ResultRecord{};
    // The bytes differ within and between these values, so a swapped field or a wrong byte order
    // shows up in the checks below.
    o.currentResult.recordOffset = 0x01020304;
    o.currentResult.libraryId = 0x11121314;
    o.currentResult.conferenceId = 0x21222324;
    o.currentResult.accessDownload = 1;
    o.currentResult.accessList = kUnset;
    o.currentResult.accessDownloadNew = 0;
    o.currentResult.accessListNew = 1;
    o.fileHeader.isFree = 1;
    // Not 0 or 1, to check that the flag byte is stored as it is and not turned into 1.
    o.fileHeader.isNewUpload = 0x80;
    o.fileHeader.fileId = 0xA1A2A3A4;
    o.fileHeader.fileDate = 1049626927;
    o.fileHeader.fileSize = 0xB1B2B3B4;
    o.fileHeader.extraValue = 0xC1C2C3C4;
    o.fileHeader.uploadDate = 55;  // not carried
    o.fileName = c.name.c_str();
    o.fileShortDesc = c.shortDesc.c_str();
    EXPECT_EQ(o.AppendResult(), 1);
    EXPECT_EQ(o.resultCount, 5);
    // The pointers refer to strings of this case, so they are cleared before those go away.
    o.fileName = o.fileShortDesc = nullptr;

    const auto bytes = ReadFile("lfresult.tmp");
    ASSERT_EQ(bytes.size(), 132u);
    const auto r = Results()[0];
    EXPECT_EQ(r.isFree, 1);
    EXPECT_EQ(r.isNewUpload, 0x80);
    EXPECT_EQ(r.fileId, 0xA1A2A3A4u);
    EXPECT_EQ(r.libraryId, 0x11121314u);
    EXPECT_EQ(r.conferenceId, 0x21222324u);
    EXPECT_EQ(r.fileDate, 1049626927);
    EXPECT_EQ(r.fileSize, 0xB1B2B3B4u);
    EXPECT_EQ(r.recordOffset, 0x01020304u);
    EXPECT_EQ(r.accessDownload, 1);
    EXPECT_EQ(r.accessList, kUnset);
    EXPECT_EQ(r.accessDownloadNew, 0);
    EXPECT_EQ(r.accessListNew, 1);
    EXPECT_EQ(r.extraValue, 0xC1C2C3C4u);
    // The texts with their NUL, and zeros behind: name at 34..66, short description 67..127.
    const std::string name(bytes.begin() + 34, bytes.begin() + 67);
    const std::string desc(bytes.begin() + 67, bytes.begin() + 128);
    // Padding is compared as well: for A.ZIP five characters are followed by 28 zeros, so nothing
    // left over in memory may reach the file.
    EXPECT_EQ(name, c.storedName + std::string(33 - c.storedName.size(), '\0'));
    EXPECT_EQ(desc, c.storedDesc + std::string(61 - c.storedDesc.size(), '\0'));
  }
}

// A write cut short leaves a partial record that readers drop; the next record goes over
// it, so every later record stays at its place.
TEST_F(SearchStepTest, PartialWriteLeavesNoPartialRecordBehind) {
  // File faults that leave opens, reads and deletes alone and cap writes at `limit` bytes; -1
  // makes the write fail outright.
  struct ShortWrites : platform::FileFaults {
    std::int64_t limit = -2;  // no limit
    bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t size) override { return static_cast<std::int64_t>(size); }
    std::int64_t LimitWrite(std::size_t size) override {
      return limit == -2 ? static_cast<std::int64_t>(size) : limit;
    }
    bool FailDelete(std::string_view) override { return false; }
  } faults;
  platform::SetFileFaults(&faults);
  auto append = [&](const char* name) {
    obj_->fileName = name;
    obj_->fileShortDesc = "";
    return obj_->AppendResult();
  };
  EXPECT_EQ(append("one"), 1);
  EXPECT_FALSE(obj_->resultsCutShort);
  faults.limit = 50;
  EXPECT_EQ(append("cut"), 0);
  EXPECT_TRUE(obj_->resultsCutShort);
  // One whole record and 50 bytes of the next. Readers take whole records of 132, so the 182 bytes
  // still give one result.
  EXPECT_EQ(ReadFile("lfresult.tmp").size(), 132u + 50u);
  EXPECT_EQ(ResultNames(), (Names{"one"}));
  faults.limit = -1;  // a failed write: nothing changes
  EXPECT_EQ(append("failed"), 0);
  faults.limit = -2;
  // Must be written at 132, the end of the last whole record, and not at 182. It covers the 50
  // stray bytes, and the file ends at 2 x 132 = 264.
  EXPECT_EQ(append("two"), 1);
  platform::SetFileFaults(nullptr);
  obj_->fileName = obj_->fileShortDesc = nullptr;
  EXPECT_EQ(ReadFile("lfresult.tmp").size(), 264u);
  EXPECT_EQ(ResultNames(), (Names{"one", "two"}));
  EXPECT_EQ(obj_->resultCount, 2);  // only the records stored count
}

TEST_F(SearchStepTest, AppendResultWithoutAResultFolder) {
  platform::CopyText(obj_->resultPath, Path("missing/lfresult.tmp").c_str());
  obj_->fileName = "x";
  obj_->resultCount = 0;
  // The result file cannot be created without its folder. The append reports 0, leaves the count
  // alone and sets resultsCutShort, so the loss can be told from a search without matches.
  EXPECT_EQ(obj_->AppendResult(), 0);
  EXPECT_EQ(obj_->resultCount, 0);
  EXPECT_TRUE(obj_->resultsCutShort);
  obj_->fileName = nullptr;
}

// The first append that fails ends the step: no record after it is examined, and the
// records stored before it stay.
TEST_F(SearchStepTest, AFailedAppendStopsTheSearch) {
  WriteFiles({File(1, 5, "a.zip"), File(2, 5, "b.zip"), File(3, 5, "c.zip")});
  struct FailSecondWrite : platform::FileFaults {
    int writes = 0;
    bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t size) override { return static_cast<std::int64_t>(size); }
    std::int64_t LimitWrite(std::size_t size) override {
      // Fails just the second write, so a third one would succeed; a search that wrongly went on
      // would store c.zip and be noticed.
      return ++writes == 2 ? -1 : static_cast<std::int64_t>(size);
    }
    bool FailDelete(std::string_view) override { return false; }
  } faults;
  platform::SetFileFaults(&faults);
  obj_->SearchStep(0);
  platform::SetFileFaults(nullptr);
  EXPECT_TRUE(obj_->resultsCutShort);
  // One write for a.zip and the failed one for b.zip; a count of 3 would mean that the search had
  // gone on to c.zip.
  EXPECT_EQ(faults.writes, 2);
  EXPECT_EQ(obj_->resultCount, 1);
  EXPECT_EQ(ResultNames(), (Names{"a.zip"}));
}

TEST_F(SearchStepTest, EachStepClosesItsFiles) {
  WriteFiles({File(1, 5, "a.zip"), File(2, 5, "b.zip")});
  // Counted before the step, so that descriptors already open in the test process do not matter; a
  // step that kept a database or result file open would raise the number.
  const int fds = OpenDescriptors();
  EXPECT_EQ(obj_->SearchStep(0), 1);
  EXPECT_EQ(obj_->resultCount, 2);
  EXPECT_EQ(OpenDescriptors(), fds);
}

}  // namespace
