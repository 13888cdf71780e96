// The database readers of the plug-in object over files written by the database writer.
#include <gtest/gtest.h>

#include "filedb/access.h"
#include "support/db_fixture.h"

namespace {

using filedb_test::DbFixture;
using filedb_test::OpenDescriptors;

// The third outcome beside 0 and 1: an empty expression gives this value, meaning no rule was set,
// so a rule found elsewhere can still decide.
constexpr std::int16_t kUnset = filedb::kAccessUnset;

// The parameters follow the order of the expected vectors, download, list, listNew, downloadNew,
// while the returned aggregate has upload second. Keep the reordering in the return, or an
// expression lands in another field without a compile error.
hgd::Expressions Access(std::string download, std::string list, std::string listNew,
                        std::string downloadNew, std::string upload = "") {
  return {download, upload, list, listNew, downloadNew};
}

// The conference id doubles as a marker in the tests: records that share a library id get
// different conferences, so libraryHeader.conferenceId tells which of them was taken.
hgd::LibraryEntry Library(std::uint32_t id, std::uint32_t conference, bool cdrom = false,
                          hgd::Expressions access = {}) {
  hgd::LibraryEntry l;
  l.libraryId = id;
  l.conferenceId = conference;
  l.isCdrom = cdrom;
  l.name = "Library " + std::to_string(id);
  l.path = "C:\\FILES\\L" + std::to_string(id);
  l.access = access;
  return l;
}

hgd::ConferenceEntry Conference(std::uint32_t id, hgd::Expressions access = {}) {
  hgd::ConferenceEntry c;
  c.conferenceId = id;
  c.name = "Conference " + std::to_string(id);
  c.access = access;
  return c;
}

// The write helpers replace a whole database file, while obj_ keeps its state from one call to the
// next. A test that calls a reader more than once therefore resets the inputs and results it
// checks.
class DatabaseTest : public DbFixture {
 public:
  void WriteSystem(const hgd::Expressions& access) {
    hgd::SystemEntry s;
    s.name = "Test BBS";
    s.access = access;
    WriteBytes("system.hgd", hgd::EncodeSystem(s));
  }
  void WriteLibraries(const std::vector<hgd::LibraryEntry>& libs) {
    hgd::DbImage image(filedb::kLibraryLayout);
    // A fatal assertion leaves only this helper, not the test that called it. A record that does
    // not fit is reported here, and the caller then goes on without the file having been written.
    for (const auto& l : libs) ASSERT_TRUE(image.Add(hgd::EncodeLibrary(l)));
    Write(image.EndBlock());
  }
  void WriteConferences(const std::vector<hgd::ConferenceEntry>& confs) {
    hgd::DbImage image(filedb::kConferenceLayout);
    for (const auto& c : confs) ASSERT_TRUE(image.Add(hgd::EncodeConference(c)));
    Write(image.EndBlock());
  }
  // The four values of currentResult in the order download, list, listNew, downloadNew.
  std::vector<std::int16_t> Values() const {
    const ResultRecord& r = obj_->currentResult;
    return {r.accessDownload, r.accessList, r.accessListNew, r.accessDownloadNew};
  }
  // The readers merge into the values already in currentResult, so the starting value is part of
  // the test: kUnset lets the rule decide, 1 shows what a denying rule leaves alone.
  void Seed(std::int16_t v) {
    ResultRecord& r = obj_->currentResult;
    r.accessDownload = r.accessList = r.accessListNew = r.accessDownloadNew = v;
  }
};

// Each expression of system.hgd feeds its own default; the field at 3213 feeds none.
TEST_F(DatabaseTest, SystemDefaultsFromTheirFields) {
  struct Case {
    const char* key;
    std::vector<std::int16_t> expected;  // download, list, listNew, downloadNew
  };
  // The keys must match whole names: L opens the list but not LN, and D does not open DN. The U
  // row holds only the upload key, so all four defaults are 0, denied by rules that exist rather
  // than unset.
  const Case cases[] = {
      {"D", {1, 0, 0, 0}},  {"L", {0, 1, 0, 0}}, {"LN", {0, 0, 1, 0}},
      {"DN", {0, 0, 0, 1}}, {"U", {0, 0, 0, 0}},
  };
  WriteSystem(Access("D", "L", "LN", "DN", "U"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetKeys({c.key});
    obj_->LoadSystemDefaults();
    EXPECT_EQ(
        (std::vector<std::int16_t>{obj_->defaultAccessDownload, obj_->defaultAccessList,
                                   obj_->defaultAccessListNew, obj_->defaultAccessDownloadNew}),
        c.expected);
  }
  // The key L now sits in the listNew expression only. The empty download and list expressions
  // must give kUnset, not 0, and DN gives 0 because that key is not held.
  WriteSystem(Access("", "", "L", "DN"));
  SetKeys({"L"});
  obj_->LoadSystemDefaults();
  EXPECT_EQ(obj_->defaultAccessDownload, kUnset);
  EXPECT_EQ(obj_->defaultAccessList, kUnset);
  EXPECT_EQ(obj_->defaultAccessListNew, 1);
  EXPECT_EQ(obj_->defaultAccessDownloadNew, 0);
}

// A field that cannot be read whole keeps 0; one without a NUL counts its first 255
// characters and nothing beyond its 256 bytes.
TEST_F(DatabaseTest, SystemDefaultsOfAMissingOrShortFile) {
  hgd::SystemEntry s;
  s.access = Access("K", "K", "K", "K");
  auto full = hgd::EncodeSystem(s);
  SetKeys({"K"});
  struct Case {
    const char* name;
    std::size_t size;  // 0: no file
    std::vector<std::int16_t> expected;
  };
  // Five fields of 256 bytes run from 2957 to the end at 4237: download, upload at 3213, list at
  // 3469, listNew at 3725, downloadNew at 3981. A size of 4236 thus cuts only the last one, and
  // 3600 falls inside list, leaving download as the only whole field that feeds a default.
  const Case cases[] = {
      {"whole", 4237, {1, 1, 1, 1}},
      {"one byte short", 4236, {1, 1, 1, 0}},
      {"ends inside the list field", 3600, {1, 0, 0, 0}},
      {"ends before the download field", 2957, {0, 0, 0, 0}},
      {"empty", 1, {0, 0, 0, 0}},
      {"missing", 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the previous case must go first, or the case without a file would read it.
    std::filesystem::remove(Path("system.hgd"));
    if (c.size != 0) WriteBytes("system.hgd", {full.begin(), full.begin() + c.size});
    // 77 is a value no case expects, so a default that the load leaves untouched shows up as a
    // failure instead of passing as 0.
    obj_->defaultAccessDownload = obj_->defaultAccessList = 77;
    obj_->defaultAccessListNew = obj_->defaultAccessDownloadNew = 77;
    obj_->LoadSystemDefaults();
    EXPECT_EQ(
        (std::vector<std::int16_t>{obj_->defaultAccessDownload, obj_->defaultAccessList,
                                   obj_->defaultAccessListNew, obj_->defaultAccessDownloadNew}),
        c.expected);
  }

  std::vector<std::uint8_t> noNul(4237, 'A');  // every field 256 letters, no NUL
  WriteBytes("system.hgd", noNul);
  // The key has 255 letters while the field holds 256. It matches only if the last byte is left
  // out, and checking the last field as well covers the one that ends with the file.
  SetKeys({std::string(255, 'A').c_str()});
  obj_->LoadSystemDefaults();
  EXPECT_EQ(obj_->defaultAccessDownload, 1);
  EXPECT_EQ(obj_->defaultAccessDownloadNew, 1);
}

// userKeyCount counts the slots from the first; above 51 only the 51 slots, negative none.
TEST_F(DatabaseTest, EvaluateAccessUsesTheCountedKeys) {
  SetKeys({"A", "B", "sysop"});
  struct Case {
    std::int16_t count;
    const char* expression;
    std::int16_t expected;
  };
  // Key names match without regard to case, and one held name of a list is enough, as in x,b with
  // key B. A dash ends a name, so A- opens for key A, while an underscore belongs to it, so a_b
  // matches neither A nor B. An empty expression gives kUnset even with no keys counted.
  const Case cases[] = {
      {3, "B", 1},     {2, "B", 1},       {1, "B", 0},     {0, "A", 0},         {-1, "A", 0},
      {3, "", kUnset}, {0, "", kUnset},   {3, "SYSOP", 1}, {3, "x,b", 1},       {3, "A-", 1},
      {3, "a_b", 0},   {200, "sysop", 1}, {200, "Z", 0},   {INT16_MIN, "A", 0},
  };
  for (const Case& c : cases) {
    obj_->userKeyCount = c.count;
    EXPECT_EQ(obj_->EvaluateAccess(c.expression), c.expected) << c.count << " " << c.expression;
  }
  // A key in slot 50 (the last) counts under a count above 51, and nothing past it is read.
  SetKeys({});
  obj_->userKeys[50] = "LAST";
  obj_->userKeyCount = 60;
  // Slots count from 0, so 50 is the 51st. A scan that stopped one slot early would give 0 here.
  EXPECT_EQ(obj_->EvaluateAccess("last"), 1);
}

TEST_F(DatabaseTest, FindLibraryMergesItsFourExpressions) {
  // The wanted library comes second, behind one without rules, so the search has to pass a record
  // that does not match.
  WriteLibraries({Library(3, 1), Library(5, 1, false, Access("D", "L", "LN", "DN", "U"))});
  struct Case {
    const char* key;
    std::vector<std::int16_t> expected;  // from all four at no rule
  };
  const Case cases[] = {
      {"D", {1, 0, 0, 0}},  {"L", {0, 1, 0, 0}}, {"LN", {0, 0, 1, 0}},
      {"DN", {0, 0, 0, 1}}, {"U", {0, 0, 0, 0}},
  };
  // FindLibrary takes no argument: the id it looks for is the one in fileHeader, and its results
  // go to currentResult and libraryHeader.
  obj_->fileHeader.libraryId = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetKeys({c.key});
    Seed(kUnset);
    // Cleared each time so that the 5 checked below must come from this call and not from the case
    // before.
    obj_->currentResult.libraryId = 0;
    EXPECT_EQ(obj_->FindLibrary(), 1);
    EXPECT_EQ(Values(), c.expected);
    EXPECT_EQ(obj_->currentResult.libraryId, 5u);
    EXPECT_EQ(obj_->libraryHeader.libraryId, 5u);
    for (const char* s : obj_->libraryStrings) EXPECT_EQ(s, nullptr);  // buffer released
  }
  // The merge rule against the seeded values: 1 stays, 0 stays without a rule.
  WriteLibraries({Library(5, 1, false, Access("X", "", "L", ""))});
  SetKeys({"L"});
  Seed(1);
  obj_->currentResult.accessListNew = 0;
  obj_->currentResult.accessDownloadNew = 0;
  EXPECT_EQ(obj_->FindLibrary(), 1);
  EXPECT_EQ(Values(), (std::vector<std::int16_t>{1, 1, 1, 0}));
}

// Only the first record with an id counts, also for the CD-ROM rule.
TEST_F(DatabaseTest, FindLibraryDuplicateIdsAndTheCdromRule) {
  struct Case {
    bool firstOnCdrom, secondOnCdrom;
    std::int16_t includeCdrom;
    std::uint16_t expected;
  };
  // The first row is the telling one: the first record is on CD-ROM and excluded, and the second,
  // which would be allowed, must not be taken in its place.
  const Case cases[] = {
      {true, false, 0, 0},  {true, false, 1, 1}, {false, true, 0, 1},
      {false, false, 0, 1}, {true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstOnCdrom << c.secondOnCdrom << c.includeCdrom);
    WriteLibraries({Library(9, 2), Library(5, 1, c.firstOnCdrom, Access("", "FIRST", "", "")),
                    Library(5, 3, c.secondOnCdrom, Access("", "SECOND", "", ""))});
    // Only the second record's rule would grant this key, so a list value of 1 would show that the
    // wrong record was merged.
    SetKeys({"SECOND"});
    Seed(kUnset);
    obj_->optIncludeCdrom = c.includeCdrom;
    obj_->fileHeader.libraryId = 5;
    EXPECT_EQ(obj_->FindLibrary(), c.expected);
    if (c.expected == 1) {
      EXPECT_EQ(obj_->currentResult.accessList, 0);  // the first's rule, which denies
      EXPECT_EQ(obj_->libraryHeader.conferenceId, 1u);
    }
  }
}

TEST_F(DatabaseTest, FindLibraryNotFound) {
  obj_->fileHeader.libraryId = 5;
  EXPECT_EQ(obj_->FindLibrary(), 0);  // no library.hgd

  WriteLibraries({Library(4, 1), Library(6, 1)});
  Seed(kUnset);
  EXPECT_EQ(obj_->FindLibrary(), 0);
  // A search that finds nothing leaves the access values as they were seeded and does not store
  // the wanted id.
  EXPECT_EQ(Values(), (std::vector<std::int16_t>{kUnset, kUnset, kUnset, kUnset}));
  EXPECT_EQ(obj_->currentResult.libraryId, 0u);
}

// The walk finds records in later blocks past empty, junk-ended and damaged blocks, and
// never looks at the first block.
TEST_F(DatabaseTest, FindLibraryWalksEveryBlock) {
  // The decoys all have library id 5 but conferences 99 down to 96, and the record that must be
  // found has 7. The last check therefore also names the decoy that was wrongly taken.
  hgd::DbImage image(filedb::kLibraryLayout);
  image.FillFirstBlock(0);
  image.At(-1, 2).Put(hgd::EncodeLibrary(Library(5, 99)));  // in the first block: never read
  image.At(0, 2).Put(hgd::EncodeLibrary(Library(4, 1)));
  // A length of 18 ends block 0, so the record after it is not reached although its bytes are
  // intact. Block 1 then ends at once at its zero length word.
  image.LengthWord(18).Raw(hgd::EncodeLibrary(Library(5, 98)));  // length below 19
  image.EndBlock().LengthWord(0).EndBlock();
  auto broken = hgd::EncodeLibrary(Library(5, 97));
  hgd::UnterminateLastString(broken, filedb::kLibraryLayout);
  // The id at the front of this record is still 5, but a record whose strings do not end is not
  // examined, and it ends block 2. The sound record behind it is skipped too, and the walk goes on
  // with block 3.
  image.Put(broken);
  image.Put(hgd::EncodeLibrary(Library(5, 96)));  // after damage in the same block
  image.EndBlock();
  image.Put(hgd::EncodeLibrary(Library(5, 7)));
  Write(image.EndBlock());

  obj_->fileHeader.libraryId = 5;
  EXPECT_EQ(obj_->FindLibrary(), 1);
  EXPECT_EQ(obj_->libraryHeader.conferenceId, 7u);
}

TEST_F(DatabaseTest, FindConference) {
  WriteConferences({Conference(1, Access("", "", "", "")),
                    Conference(2, Access("D", "L", "LN", "DN", "U")),
                    Conference(2, Access("", "SECOND", "", ""))});
  SetKeys({"L", "SECOND"});
  struct Case {
    std::uint32_t conference;
    std::uint16_t expected;
    std::vector<std::int16_t> values;
  };
  // Conference 1 and the missing conference 3 leave the same four values; only the return value
  // and the stored id tell a conference without rules from one that was not found.
  const Case cases[] = {
      {2, 1, {0, 1, 0, 0}},
      {1, 1, {kUnset, kUnset, kUnset, kUnset}},
      {3, 0, {kUnset, kUnset, kUnset, kUnset}},  // a missing conference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conference);
    // The wanted id comes from libraryHeader, which a successful FindLibrary fills, so outside
    // this test the library has to be found first.
    obj_->libraryHeader.conferenceId = c.conference;
    obj_->currentResult.conferenceId = 0;
    Seed(kUnset);
    EXPECT_EQ(obj_->FindConference(), c.expected);
    EXPECT_EQ(Values(), c.values);
    EXPECT_EQ(obj_->currentResult.conferenceId, c.expected ? c.conference : 0u);
    for (const char* s : obj_->conferenceStrings) EXPECT_EQ(s, nullptr);
  }
  // Conference 2 was found above, so a 0 now shows that the file is opened on each call and
  // nothing is remembered.
  std::filesystem::remove(Path("conf.hgd"));
  obj_->libraryHeader.conferenceId = 2;
  EXPECT_EQ(obj_->FindConference(), 0);
}

// LoadResultFile works in two steps: it takes the nth record of lfresult.tmp, counted from 0, then
// follows that record's offset into file.hgd and compares the file ids. The tests break one step
// at a time, starting from a pair of files that agree.
class LoadResultFileTest : public DatabaseTest {
 public:
  // file.hgd with two records; the result file holds one result for each.
  void SetUp() override {
    DatabaseTest::SetUp();
    hgd::FileEntry a;
    a.fileId = 100;
    a.libraryId = 5;
    a.downloadCount = 42;
    a.fileDate = 1049626927;
    a.fileSize = 12345;
    a.isNewUpload = true;
    a.name = "PKZ204G.EXE";
    a.shortDesc = "PKZIP";
    a.imageSize = "640x480";
    a.longDesc = "Compression tools";
    hgd::DbImage image(filedb::kFileLayout);
    // The offset is that of the record's first data byte; its two-byte length word lies just
    // before it.
    offsetA_ = *image.Add(hgd::EncodeFile(a));
    // The same entry is used again, so the two records differ only in id and name, and those are
    // what tells them apart.
    a.fileId = 101;
    a.name = "SECOND.ZIP";
    offsetB_ = *image.Add(hgd::EncodeFile(a));
    Write(image.EndBlock());
    fileSize_ = image.size();
    WriteResults({Result(100, offsetA_), Result(101, offsetB_)});
  }
  static ResultRecord Result(std::uint32_t fileId, std::uint32_t offset) {
    ResultRecord r;
    r.fileId = fileId;
    r.recordOffset = offset;
    // This differs from both names in file.hgd, so a test can see whether a name came from the
    // result or from the file record.
    platform::CopyText(r.name, "stored");
    return r;
  }
  void WriteResults(const std::vector<ResultRecord>& records, std::size_t cut = 0) {
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records) {
      std::array<std::uint8_t, ResultRecord::kSize> b;
      r.Encode(b);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // Cutting the end shortens only the last result; those before it stay whole and loadable.
    bytes.resize(bytes.size() - cut);
    WriteBytes("lfresult.tmp", bytes);
  }
  // The string pointers point into fileRecord, so they have to be nulled whenever that buffer is
  // emptied.
  void ExpectCleared() {
    EXPECT_EQ(obj_->fileName, nullptr);
    EXPECT_EQ(obj_->fileShortDesc, nullptr);
    EXPECT_EQ(obj_->fileImageSize, nullptr);
    EXPECT_EQ(obj_->fileLongDesc, nullptr);
    EXPECT_TRUE(obj_->fileRecord.empty());
  }
  std::uint32_t offsetA_ = 0, offsetB_ = 0;
  std::size_t fileSize_ = 0;
};

TEST_F(LoadResultFileTest, ReadsTheRecordBehindAResult) {
  ASSERT_EQ(obj_->LoadResultFile(1), 1);
  EXPECT_EQ(obj_->currentResult.fileId, 101u);
  EXPECT_STREQ(obj_->currentResult.name, "stored");
  EXPECT_EQ(obj_->fileHeader.fileId, 101u);
  EXPECT_EQ(obj_->fileHeader.downloadCount, 42);
  EXPECT_EQ(obj_->fileHeader.fileDate, 1049626927);
  EXPECT_EQ(obj_->fileHeader.isNewUpload, 1);
  EXPECT_STREQ(obj_->fileName, "SECOND.ZIP");
  EXPECT_STREQ(obj_->fileShortDesc, "PKZIP");
  EXPECT_STREQ(obj_->fileImageSize, "640x480");
  EXPECT_STREQ(obj_->fileLongDesc, "Compression tools");
  // The name is not a copy: it points at byte 47 of the loaded record, so it holds only until
  // fileRecord is loaded again or cleared.
  EXPECT_EQ(obj_->fileName, reinterpret_cast<const char*>(obj_->fileRecord.data()) + 47);
  ASSERT_EQ(obj_->LoadResultFile(0), 1);
  EXPECT_STREQ(obj_->fileName, "PKZ204G.EXE");
}

// Every failure returns 0 and leaves no strings of an earlier success behind.
TEST_F(LoadResultFileTest, FailuresKeepNoStaleStrings) {
  struct Case {
    const char* name;
    std::function<void(LoadResultFileTest&)> prepare;
    std::int16_t n;
  };
  // The length word is read two bytes before the offset. Offsets 0 and 1 would put it at -2 and
  // -1, before the file; fileSize_ puts it in the last two bytes, where no valid record follows;
  // fileSize_ + 1 leaves only one byte of it. The result with id 555 points at a sound record
  // whose id is 100, so the ids disagree and the load is refused.
  const Case cases[] = {
      {"no result file", [](auto& t) { std::filesystem::remove(t.Path("lfresult.tmp")); }, 0},
      {"record past the end", [](auto&) {}, 2},
      {"negative n", [](auto&) {}, -1},
      {"record cut short",
       [](auto& t) {
         t.WriteResults({Result(100, t.offsetA_), Result(101, t.offsetB_)}, 1);
       },
       1},
      {"offset 0", [](auto& t) { t.WriteResults({Result(100, 0)}); }, 0},
      {"offset 1", [](auto& t) { t.WriteResults({Result(100, 1)}); }, 0},
      {"offset past the end of file.hgd",
       [](auto& t) { t.WriteResults({Result(100, static_cast<std::uint32_t>(t.fileSize_))}); }, 0},
      {"offset at the last byte",
       [](auto& t) { t.WriteResults({Result(100, static_cast<std::uint32_t>(t.fileSize_ + 1))}); },
       0},
      {"offset far past the end", [](auto& t) { t.WriteResults({Result(100, 0xFFFFFFFF)}); }, 0},
      {"another file now", [](auto& t) { t.WriteResults({Result(555, t.offsetA_)}); }, 0},
      {"offset not at a length word",
       [](auto& t) { t.WriteResults({Result(100, t.offsetA_ + 3)}); }, 0},
      {"no file.hgd", [](auto& t) { std::filesystem::remove(t.Path("file.hgd")); }, 0},
      {"strings not ended",
       [](auto& t) {
         hgd::FileEntry f;
         f.fileId = 100;
         f.name = "BROKEN";
         auto rec = hgd::EncodeFile(f);
         hgd::UnterminateLastString(rec, filedb::kFileLayout);
         hgd::DbImage image(filedb::kFileLayout);
         // The result carries the broken record's own id and offset, so the unended string is the
         // only thing left to refuse it.
         t.WriteResults({Result(100, image.Put(rec))});
         t.Write(image.EndBlock());
       },
       0},
      {"file ends inside the record",
       [](auto& t) {
         auto bytes = t.ReadFile("file.hgd");
         // This keeps the length word and the first 20 bytes of the record, fewer than its length
         // word promises.
         bytes.resize(t.offsetA_ + 20);
         t.WriteBytes("file.hgd", bytes);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and will run TearDown once more at the end, so this
    // order keeps the calls paired.
    TearDown();  // a fresh folder and object for each case
    SetUp();
    // A successful load first, so that there are strings and a record for the failing one to
    // clear.
    ASSERT_EQ(obj_->LoadResultFile(0), 1);
    ASSERT_NE(obj_->fileName, nullptr);
    c.prepare(*this);
    // Counted after the files were changed, so that only a descriptor left open by the failing
    // load can make a difference.
    const int fds = OpenDescriptors();
    EXPECT_EQ(obj_->LoadResultFile(c.n), 0);
    EXPECT_EQ(OpenDescriptors(), fds);
    ExpectCleared();
  }
}

// The record position is not tested when a result is read back: a record past the bound
// that the search would never reach still loads.
TEST_F(LoadResultFileTest, RecordPositionIsNotTested) {
  hgd::FileEntry f;
  f.fileId = 7;
  f.name = "FAR.ZIP";
  hgd::DbImage image(filedb::kFileLayout);
  // The length word takes bytes 4088 and 4089 of the block and the record starts at 4090, so it
  // runs on into the next block.
  const std::uint32_t offset = image.At(0, 4090).Put(hgd::EncodeFile(f));
  Write(image.EndBlock());
  WriteResults({Result(7, offset)});
  EXPECT_EQ(obj_->LoadResultFile(0), 1);
  EXPECT_STREQ(obj_->fileName, "FAR.ZIP");
}

TEST_F(DatabaseTest, EveryReaderClosesItsFiles) {
  WriteSystem(Access("A", "", "", ""));
  WriteLibraries({Library(5, 1)});
  WriteConferences({Conference(1)});
  obj_->fileHeader.libraryId = 5;
  obj_->libraryHeader.conferenceId = 1;
  // Counted once the files are written, so the comparison at the end covers the readers alone.
  const int fds = OpenDescriptors();
  obj_->LoadSystemDefaults();
  EXPECT_EQ(obj_->FindLibrary(), 1);
  EXPECT_EQ(obj_->FindConference(), 1);
  // No library has this id, so the search runs to the end of the file, and that way out must close
  // it too.
  obj_->fileHeader.libraryId = 6;
  EXPECT_EQ(obj_->FindLibrary(), 0);
  EXPECT_EQ(OpenDescriptors(), fds);
}

}  // namespace
