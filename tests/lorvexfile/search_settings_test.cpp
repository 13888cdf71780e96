// Searches through the state machine that show what the settings and the database say,
// whatever the machine: banned library ids of all 32 bits, and dates in every time zone.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "lorvexfile/ids.h"
#include "support/flow_fixture.h"
#include "tools/hgd/hgd_writer.h"

namespace flow {
namespace {

class SearchSettingsTest : public FlowTest {
 protected:
  // file.hgd with one block of these files, and a library.hgd with every library they
  // name, all without access rules, in conference 1.
  void WriteFilesInLibraries(const std::vector<FileEntry>& files) {
    std::vector<Bytes> records;
    hgd::Database db;
    db.conferences.push_back({.conferenceId = 1, .name = "Conference", .access = {}});
    for (const FileEntry& f : files) {
      records.push_back(FileRecordBytes(f));
      db.libraries.push_back({.libraryId = f.libraryId,
                              .conferenceId = 1,
                              .name = f.name,
                              .path = "files",
                              .access = {}});
    }
    bbs.Write("data/file.hgd", FileDatabase({records}));
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    bbs.Write("data/library.hgd", images.library.bytes());
    bbs.Write("data/conf.hgd", images.conference.bytes());
    bbs.Write("data/system.hgd", images.system);
  }

  // A use from its start: a search for "zip" in the short descriptions, up to the results
  // dialog; the lines it lists.
  Strings SearchZip() {
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    plugin->state = 0;
    EXPECT_EQ(RunUntilWait(), 0);  // settings, then the search dialog
    host.itemTexts[control::kCriteria] = "zip";
    host.checkedItems = {{control::kSearchShortDesc, 1}};
    Answer(control::kOk);
    EXPECT_EQ(RunUntilWait(), 0);  // the search, then the results dialog
    EXPECT_EQ(plugin->state, state::kResults);
    return ListItems(control::kResultsList);
  }
};

TEST_F(SearchSettingsTest, BannedLibrariesAboveTheSignedRangeAreNotListed) {
  bbs.WriteSettings("BannedLibs=3000000000;4294967295\r\n");
  WriteFilesInLibraries(
      {{.fileId = 11, .name = "BANNED.ZIP", .shortDesc = "zip", .libraryId = 3000000000u},
       {.fileId = 12, .name = "TOP.ZIP", .shortDesc = "zip", .libraryId = 4294967295u},
       {.fileId = 13, .name = "SIGNED.ZIP", .shortDesc = "zip", .libraryId = 2147483647u},
       {.fileId = 14, .name = "NEXT.ZIP", .shortDesc = "zip", .libraryId = 3000000001u}});
  Strings names;
  for (const std::string& line : SearchZip()) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (Strings{"SIGNED.ZIP", "NEXT.ZIP"}));
}

// A file dated 1996-09-05 20:17 by the database: 01:17 the next day in UTC, but the list
// shows the database's own day on every machine.
TEST_F(SearchSettingsTest, DatesShowAsTheDatabaseWroteThemInEveryZone) {
  WriteFilesInLibraries(
      {{.fileId = 11, .name = "LATE.ZIP", .shortDesc = "late zip", .fileDate = kSep5th1996 + 370}});
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT", "JST-9",
                           static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(zone ? zone : "TZ unset");
    testutil::ScopedEnv tz("TZ", zone);
    tzset();
    EXPECT_EQ(SearchZip(), Strings{"LATE.ZIP    \t09/05/96\t        0Kb     \tn    late zip"});
  }
}

}  // namespace
}  // namespace flow
