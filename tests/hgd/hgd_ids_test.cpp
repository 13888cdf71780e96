/*
 * Checks how a build gives ids to files and carries their download counts from one database to the
 * next. A first build is turned into images and read back as the previous database, which a second
 * build of changed listings then receives; the tests compare the ids and the report of that second
 * build. A file goes on under its old id when its library and name match or when @id names it, and
 * other files get ids above the highest one given. The last test covers the small text file that
 * keeps that highest id.
 */
#include "tools/hgd/hgd_ids.h"

#include <gtest/gtest.h>

#include <map>

#include "tools/hgd/hgd_source.h"

namespace {

// Two libraries; each listing in the hgd format.
const std::string kManifest =
    "[system]\n[conference 1]\n"
    "[library 10]\nconference = 1\nlisting = a.bbs\n"
    "[library 20]\nconference = 1\nlisting = b.bbs\n";

hgd::SourceResult Build(const std::string& a, const std::string& b,
                        const hgd::PreviousDatabase* previous = nullptr, bool resetCounts = false) {
  const std::map<std::string, std::string> listings = {{"a.bbs", a}, {"b.bbs", b}};
  hgd::SourceOptions options;
  options.useDisk = false;
  options.previous = previous;
  options.resetCounts = resetCounts;
  return hgd::ParseSource(
      "bbs.ini", kManifest,
      [&](const std::string& path) -> std::optional<std::string> { return listings.at(path); },
      options);
}

// The database a build of these listings writes, as the next build finds it.
hgd::PreviousDatabase Previous(const std::string& a, const std::string& b,
                               std::optional<std::string> ids = std::nullopt) {
  const hgd::SourceResult built = Build(a, b);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
  // in a function that returns one.
  EXPECT_TRUE(built.errors.empty()) << built.errors.front();
  const hgd::DatabaseImages images = hgd::BuildImages(built.db);
  std::string error;
  // `ids` is the text of an hgd.ids file, or nullopt when there is none.
  hgd::PreviousDatabase db = hgd::PreviousFrom(images.file.bytes(), ids, &error);
  EXPECT_EQ(error, "");
  return db;
}

// name -> id of every file of a build.
std::map<std::string, std::uint32_t> Ids(const hgd::SourceResult& r) {
  // The library is part of the key because one name may stand in two libraries, as in "10/a.zip"
  // and "20/a.zip".
  std::map<std::string, std::uint32_t> ids;
  for (const hgd::FileEntry& f : r.db.files)
    ids[std::to_string(f.libraryId) + "/" + f.name] = f.fileId;
  return ids;
}

// One listing line with size 10 and a fixed date, followed by attribute lines that each end in a
// line break. A file with one attribute thus takes two lines, which is why the file after it is at
// a.bbs:3 in the messages.
std::string Line(const char* name, const char* attributes = "") {
  return std::string(name) + " 10 1996-09-05 d\n" + attributes;
}

TEST(HgdIdsTest, ANewDatabaseCountsOnFromTheLastIdAndReservesEveryIdItNames) {
  // Without a database: the id after the last one given, the first 1, as before; an id a
  // listing names later is not given to a file before it.
  const auto r = Build(Line("A.ZIP") + Line("B.ZIP", " @id=100\n") + Line("C.ZIP") +
                           Line("D.ZIP", " @id=2\n") + Line("E.ZIP"),
                       Line("F.ZIP", " @id=102\n"));
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  // Counting follows the last id given and not the highest: C gets 101 after B's 100, but E gets 3
  // after D's 2.
  EXPECT_EQ(Ids(r), (std::map<std::string, std::uint32_t>{{"10/A.ZIP", 1},
                                                          {"10/B.ZIP", 100},
                                                          {"10/C.ZIP", 101},
                                                          {"10/D.ZIP", 2},
                                                          {"10/E.ZIP", 3},
                                                          {"20/F.ZIP", 102}}));
  EXPECT_FALSE(r.ids.replacing);
  EXPECT_EQ(r.ids.added, 6u);
  EXPECT_EQ(r.ids.highestGiven, 102u);
}

TEST(HgdIdsTest, FilesThatStayKeepTheirIdsAndNewOnesGoAboveTheMark) {
  const auto previous = Previous(Line("a.zip") + Line("b.zip") + Line("c.zip"), Line("x.zip"));
  ASSERT_EQ(previous.files.size(), 4u);  // ids 1 to 4
  // The four files of the earlier database are each kept, renamed or removed, so kept + renamed +
  // removed is 4 in every row. Likewise kept + added + renamed is the number of files in the new
  // listings. A row added here should satisfy both sums.
  struct Case {
    const char* what;
    std::string a, b;
    std::optional<std::string> ids;  // hgd.ids beside the database
    std::map<std::string, std::uint32_t> expected;
    std::size_t kept, added, removed, renamed;
  };
  // In the plain rows the mark is 4, so the first new file gets 5. With "highest = 40" it gets 41,
  // and in the last row 5 is reserved by an @id further down, so new.zip gets 6.
  const Case cases[] = {
      {"a file added at the top renumbers nothing",
       Line("new.zip") + Line("a.zip") + Line("b.zip") + Line("c.zip"),
       Line("x.zip"),
       {},
       {{"10/new.zip", 5}, {"10/a.zip", 1}, {"10/b.zip", 2}, {"10/c.zip", 3}, {"20/x.zip", 4}},
       4,
       1,
       0,
       0},
      {"names match without regard to case, as the plug-in compares them",
       Line("A.ZIP") + Line("B.Zip") + Line("c.zip"),
       Line("X.ZIP"),
       {},
       {{"10/A.ZIP", 1}, {"10/B.Zip", 2}, {"10/c.zip", 3}, {"20/X.ZIP", 4}},
       4,
       0,
       0,
       0},
      {"the same name in another library is another file",
       Line("a.zip") + Line("b.zip") + Line("c.zip"),
       Line("a.zip"),
       {},
       {{"10/a.zip", 1}, {"10/b.zip", 2}, {"10/c.zip", 3}, {"20/a.zip", 5}},
       3,
       1,
       1,
       0},
      {"a removed file's id is not given again (the highest in use is the mark)",
       Line("a.zip") + Line("b.zip") + Line("d.zip"),
       "",
       {},
       {{"10/a.zip", 1}, {"10/b.zip", 2}, {"10/d.zip", 5}},
       2,
       1,
       2,
       0},
      {"hgd.ids keeps the highest id ever given",
       Line("a.zip") + Line("d.zip"),
       Line("x.zip"),
       "highest = 40\n",
       {{"10/a.zip", 1}, {"10/d.zip", 41}, {"20/x.zip", 4}},
       2,
       1,
       2,
       0},
      {"a mark below an id in use counts as that id",
       Line("d.zip"),
       "",
       "highest = 2\n",
       {{"10/d.zip", 5}},
       0,
       1,
       4,
       0},
      {"a rename keeps its id through @id",
       Line("a.zip") + Line("bee.zip", " @id=2\n") + Line("c.zip"),
       Line("x.zip"),
       {},
       {{"10/a.zip", 1}, {"10/bee.zip", 2}, {"10/c.zip", 3}, {"20/x.zip", 4}},
       3,
       0,
       0,
       1},
      {"a move to another library keeps its id through @id",
       Line("a.zip") + Line("b.zip"),
       Line("c.zip", " @id=3\n"),
       {},
       {{"10/a.zip", 1}, {"10/b.zip", 2}, {"20/c.zip", 3}},
       2,
       0,
       1,
       1},
      {"a rename without @id is a new file",
       Line("a.zip") + Line("bee.zip") + Line("c.zip"),
       Line("x.zip"),
       {},
       {{"10/a.zip", 1}, {"10/bee.zip", 5}, {"10/c.zip", 3}, {"20/x.zip", 4}},
       3,
       1,
       1,
       0},
      {"a second file of a kept name is new",
       Line("a.zip") + Line("A.ZIP") + Line("b.zip") + Line("c.zip"),
       Line("x.zip"),
       {},
       {{"10/a.zip", 1}, {"10/A.ZIP", 5}, {"10/b.zip", 2}, {"10/c.zip", 3}, {"20/x.zip", 4}},
       4,
       1,
       0,
       0},
      {"@id wins over the name: the file keeps its counts under the new id",
       Line("a.zip", " @id=70\n") + Line("b.zip") + Line("c.zip"),
       Line("x.zip"),
       {},
       {{"10/a.zip", 70}, {"10/b.zip", 2}, {"10/c.zip", 3}, {"20/x.zip", 4}},
       4,
       0,
       0,
       0},
      {"a new id skips one an @id names later",
       Line("a.zip") + Line("new.zip") + Line("b.zip") + Line("c.zip"),
       Line("x.zip") + Line("y.zip", " @id=5\n"),
       {},
       {{"10/a.zip", 1},
        {"10/new.zip", 6},
        {"10/b.zip", 2},
        {"10/c.zip", 3},
        {"20/x.zip", 4},
        {"20/y.zip", 5}},
       4,
       2,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy for each row, since the mark set below must not reach the rows after it.
    hgd::PreviousDatabase db = previous;
    if (c.ids) db.highestGiven = hgd::ParseIdsFile(*c.ids).highest;
    const auto r = Build(c.a, c.b, &db);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(Ids(r), c.expected);
    EXPECT_TRUE(r.ids.replacing);
    EXPECT_EQ(r.ids.kept, c.kept);
    EXPECT_EQ(r.ids.added, c.added);
    EXPECT_EQ(r.ids.removed, c.removed);
    EXPECT_EQ(r.ids.renamed, c.renamed);
    EXPECT_EQ(r.ids.removals.size(), c.removed);
    EXPECT_EQ(r.ids.renames.size(), c.renamed);
  }
}

TEST(HgdIdsTest, TheReportNamesEachRenameRemovalAndNewId) {
  const auto previous = Previous(Line("a.zip") + Line("b.zip") + Line("c.zip"), "");
  const auto r = Build(Line("bee.zip", " @id=2\n") + Line("c.zip", " @id=9\n"), "", &previous);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_EQ(r.ids.renames, std::vector<std::string>{"file 2 'b.zip' of library 10 is now "
                                                    "'bee.zip' of library 10 (@id at a.bbs:1)"});
  EXPECT_EQ(r.ids.removals, std::vector<std::string>{"file 1 'a.zip' of library 10 (0 downloads)"});
  EXPECT_EQ(r.ids.newIds, std::vector<std::string>{
                              "file 3 'c.zip' of library 10 is now file 9 (@id at a.bbs:3)"});
  EXPECT_EQ(r.ids.highestGiven, 9u);
  // One entry for each file of the new build, giving the id it had before: c.zip is now 9 but goes
  // on from 3.
  ASSERT_EQ(r.ids.continues.size(), 2u);
  EXPECT_EQ(r.ids.continues[0], 2u);
  EXPECT_EQ(r.ids.continues[1], 3u);
}

TEST(HgdIdsTest, CountsStayWithTheFileUnlessResetCounts) {
  // The database's counts differ from the listing's: the host counted since.
  hgd::PreviousDatabase previous = Previous(Line("a.zip", " @downloads=1\n") + Line("b.zip"), "");
  // Changed after the build to stand for downloads the host has counted; the listing below still
  // says 1.
  previous.files[0].downloadCount = 9;
  previous.files[0].lastDownloadDate = 777;
  const std::string listing = Line("a.zip", " @downloads=1\n") +
                              Line("bee.zip", " @id=2\n @downloads=4\n") +
                              Line("new.zip", " @downloads=3\n @lastdownload=2000-01-01\n");

  const auto carried = Build(listing, "", &previous);
  ASSERT_TRUE(carried.errors.empty()) << carried.errors.front();
  ASSERT_EQ(carried.db.files.size(), 3u);
  EXPECT_EQ(carried.db.files[0].downloadCount, 9);
  EXPECT_EQ(carried.db.files[0].lastDownloadDate, 777);
  EXPECT_EQ(carried.db.files[1].downloadCount, 0);  // the rename takes the database's
  EXPECT_EQ(carried.db.files[2].downloadCount, 3);  // a new file takes the listing's
  EXPECT_EQ(carried.db.files[2].lastDownloadDate, *HostStamp(2000, 1, 1, 0, 0));
  // a.zip and bee.zip bring counts along, and both differ from the listing: 9 against 1 and 0
  // against 4. new.zip has no earlier record and is in neither figure.
  EXPECT_EQ(carried.ids.countsCarried, 2u);
  EXPECT_EQ(carried.ids.countsDiffer, 2u);

  const auto reset = Build(listing, "", &previous, true);
  ASSERT_TRUE(reset.errors.empty()) << reset.errors.front();
  EXPECT_EQ(reset.db.files[0].downloadCount, 1);
  // The listing gives a.zip no last download, so with the counts reset the 777 of the database
  // gives way to kNoDate.
  EXPECT_EQ(reset.db.files[0].lastDownloadDate, kNoDate);
  EXPECT_EQ(reset.db.files[1].downloadCount, 4);
  EXPECT_EQ(reset.ids.countsCarried, 0u);
  // The difference is still counted when the listing's values are taken, so the report can say how
  // many counts the reset changes.
  EXPECT_EQ(reset.ids.countsDiffer, 2u);
}

TEST(HgdIdsTest, IdErrorsNameTheFilesInvolved) {
  const auto previous = Previous(Line("a.zip") + Line("b.zip"), "");
  struct Case {
    std::string a;
    const hgd::PreviousDatabase* previous;
    std::string error;
  };
  hgd::PreviousDatabase full = previous;
  // With the mark at the largest 32-bit value no id is left above it. a.zip still keeps its own id
  // by name, so only new.zip fails, although most ids below the mark are free.
  full.highestGiven = UINT32_MAX;
  const Case cases[] = {
      {Line("a.zip") + Line("c.zip", " @id=1\n"), &previous,
       "a.bbs:2: @id=1 of 'c.zip' of library 10 is the id of 'a.zip' of library 10 (a.bbs:1), "
       "which is in the database under that id; give one of them another @id"},
      {Line("a.zip", " @id=7\n") + Line("b.zip", " @id=7\n"), &previous,
       "a.bbs:3: file id 7 is already used (by 'a.zip' at a.bbs:1)"},
      {Line("a.zip") + Line("new.zip"), &full,
       "a.bbs:2: no file id left after 4294967295; give @id"},
      {Line("a.zip", " @id=4294967295\n") + Line("b.zip"), nullptr,
       "a.bbs:3: no file id left after 4294967295; give @id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto r = Build(c.a, "", c.previous);
    // Exactly one error: the file that failed must not set off further ones.
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], c.error);
  }
}

TEST(HgdIdsTest, IdsFile) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> highest;
    const char* error;
  };
  // The key may be in capitals, blanks around it and the last line break may be missing, and
  // comments and CR LF are accepted. 4294967296 is one more than 32 bits hold. Any error leaves
  // `highest` empty, even when a valid line came first, as in the row where it is given twice.
  const Case cases[] = {
      {"highest = 12\n", 12, ""},
      {"; comment\r\n\r\n  HIGHEST=4294967295", UINT32_MAX, ""},
      {"", std::nullopt, "hgd.ids: no 'highest = N' line"},
      {"highest = 1\nhighest = 2\n", std::nullopt, "hgd.ids line 2: 'highest' is given twice"},
      {"highest = -1\n", std::nullopt,
       "hgd.ids line 1: 'highest' must be a file id from 0 to 4294967295"},
      {"highest = 4294967296\n", std::nullopt,
       "hgd.ids line 1: 'highest' must be a file id from 0 to 4294967295"},
      {"lowest = 1\n", std::nullopt, "hgd.ids line 1: expected 'highest = N'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const hgd::IdsFile f = hgd::ParseIdsFile(c.text);
    EXPECT_EQ(f.highest, c.highest);
    EXPECT_EQ(f.error, c.error);
  }
  // What FormatIdsFile writes must be readable by ParseIdsFile. The value is above 2147483647, so
  // it would not survive a signed 32-bit step on the way.
  EXPECT_EQ(hgd::ParseIdsFile(hgd::FormatIdsFile(4000000000u)).highest, 4000000000u);
}

}  // namespace
