// The rights checked again when DL Queue, Preview or Full Desc acts on a result: a result
// file's access values and file ids are not taken on trust.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lorvexfile/ids.h"
#include "lorvexfile/message_table.h"
#include "support/flow_fixture.h"

namespace flow {
namespace {

// Conference 1 with libraries 1 (open), 2 (SYSOP only: list and download), 3 (open, banned
// by the settings), 4 (new uploads downloadable with SYSOP only) and 5 (open, on CD-ROM).
constexpr std::uint32_t kOpen = 1;
constexpr std::uint32_t kSysopOnly = 2;
constexpr std::uint32_t kBanned = 3;
constexpr std::uint32_t kNewForSysop = 4;
constexpr std::uint32_t kCdrom = 5;

class RightsCheckTest : public FlowTest {
 protected:
  RightsCheckTest() { bbs.WriteSettings("BannedLibs=3\r\n"); }

  // file.hgd with the files in one block, the libraries above, a system.hgd without rules.
  std::vector<std::uint32_t> WriteDatabase(const std::vector<FileEntry>& files) {
    std::vector<Bytes> records;
    for (const FileEntry& f : files) records.push_back(FileRecordBytes(f));
    std::vector<std::uint32_t> offsets;
    bbs.Write("data/file.hgd", FileDatabase({records}, &offsets));
    hgd::Database db;
    db.conferences.push_back({.conferenceId = 1, .name = "Conference", .access = {}});
    auto library = [&](std::uint32_t id, hgd::Expressions access, bool cdrom = false) {
      db.libraries.push_back({.libraryId = id,
                              .conferenceId = 1,
                              .isCdrom = cdrom,
                              .name = "Library",
                              .path = "files",
                              .access = access});
    };
    library(kOpen, {});
    hgd::Expressions sysopOnly;
    sysopOnly.download = sysopOnly.list = sysopOnly.listNew = sysopOnly.downloadNew = "SYSOP";
    library(kSysopOnly, sysopOnly);
    library(kBanned, {});
    hgd::Expressions newForSysop;
    newForSysop.downloadNew = "SYSOP";
    library(kNewForSysop, newForSysop);
    library(kCdrom, {}, true);
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    EXPECT_TRUE(images.errors.empty());
    bbs.Write("data/library.hgd", images.library.bytes());
    bbs.Write("data/conf.hgd", images.conference.bytes());
    bbs.Write("data/system.hgd", images.system);
    return offsets;
  }

  void SetKeys(const std::vector<std::string>& keys) {
    host.userKeys = keys;
    host.userKeyCount = static_cast<std::int16_t>(keys.size());
  }

  // A button pressed in `from` (4 or 7) with result 0 selected.
  void Press(std::uint16_t from, std::uint16_t button) {
    std::filesystem::remove(bbs.Path(work_ + "/lfqueue.tmp"));
    StartIn(from);
    plugin->optIncludeCdrom = includeCdrom_ ? 1 : 0;  // as the search dialog left it
    host.listSelections[control::kResultsList] = 0;
    plugin->selectedIndex = 0;
    Answer(button);
  }

  // The action was refused with `message`: nothing queued or previewed, and after the
  // message the dialog the button was pressed in comes back, shown without a new check.
  void ExpectRefused(std::uint16_t from, std::int16_t message) {
    EXPECT_EQ(plugin->state, state::kMessage);
    EXPECT_EQ(plugin->messageIndex, message);
    EXPECT_EQ(plugin->messageFlags, message::kStyleStop);
    EXPECT_EQ(plugin->returnState, from);
    EXPECT_EQ(host.Count("HostPreviewFile"), 0u);
    EXPECT_FALSE(bbs.Exists(work_ + "/lfqueue.tmp"));
    const Strings box = Step(0);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].rfind("HostMessageBox(7, ", 0), 0u) << box[0];
    Answer(control::kOk);
    EXPECT_EQ(plugin->state, from);
    const Strings shown = Step(0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(),
              DialogCall(from == state::kResults ? dialog::kResults : dialog::kFullDescription));
    EXPECT_EQ(host.Count("HostMessageBox"), 0u);
    EXPECT_EQ(plugin->state, from);
  }

  // Each button of both dialogs on result 0 of the result file as it stands: the queue
  // refused with queueMessage (0: queued), preview and full description allowed when
  // `mayList`.
  void ExpectButtons(std::uint32_t fileId, std::int16_t queueMessage, bool mayList) {
    for (const std::uint16_t from : {state::kResults, state::kFullDescription}) {
      SCOPED_TRACE(from == state::kResults ? "from the results" : "from the full description");
      Press(from, from == state::kResults ? control::kQueue : control::kYes);
      if (queueMessage != 0) {
        ExpectRefused(from, queueMessage);
      } else {
        EXPECT_EQ(plugin->state, from);
        EXPECT_EQ(bbs.Read(work_ + "/lfqueue.tmp"), QueueFile({fileId}));
      }
      Press(from, from == state::kResults ? control::kPreview : control::kCancel);
      if (!mayList) {
        ExpectRefused(from, message::kNoPermission);
      } else {
        EXPECT_EQ(plugin->state, from);
        EXPECT_EQ(Calls().back(), "HostPreviewFile(7, " + std::to_string(fileId) + ")");
      }
    }
    Press(state::kResults, control::kFullDesc);
    if (!mayList) {
      ExpectRefused(state::kResults, message::kNoPermission);
    } else {
      EXPECT_EQ(plugin->state, state::kFullDescription);
    }
  }

  bool includeCdrom_ = true;
  std::string work_ = "work";  // the user's work folder under the BBS
};

// Hand-written results: every access value 1, whatever the file's library says.
TEST_F(RightsCheckTest, HandWrittenAccessValuesAreCheckedAgain) {
  struct Case {
    const char* what;
    std::uint32_t library;
    bool isNewUpload;
    std::vector<std::string> keys;
    bool includeCdrom;
    std::int16_t queueMessage;  // 0: queued
    bool mayList;
  } cases[] = {
      {"open library", kOpen, false, {}, true, 0, true},
      {"SYSOP-only file, without SYSOP", kSysopOnly, false, {}, true, message::kNoDownload, false},
      {"SYSOP-only new upload, without SYSOP",
       kSysopOnly,
       true,
       {"A"},
       true,
       message::kNoNewDownload,
       false},
      {"SYSOP-only file, with SYSOP", kSysopOnly, false, {"SYSOP"}, true, 0, true},
      {"banned library's file", kBanned, false, {"SYSOP"}, true, message::kNoDownload, false},
      {"new upload only SYSOP downloads",
       kNewForSysop,
       true,
       {},
       true,
       message::kNoNewDownload,
       true},
      {"old file of that library", kNewForSysop, false, {}, true, 0, true},
      {"CD-ROM library left out", kCdrom, false, {}, false, message::kNoDownload, false},
      {"CD-ROM library searched", kCdrom, false, {}, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint32_t> offsets = WriteDatabase(
        {{.fileId = 90, .name = "OTHER.ZIP", .libraryId = kOpen},
         {.fileId = 91, .name = "FILE.ZIP", .libraryId = c.library, .isNewUpload = c.isNewUpload}});
    bbs.Write("work/lfresult.tmp", ResultFile({{.fileId = 91,
                                                .name = "FILE.ZIP",
                                                .isNewUpload = c.isNewUpload,
                                                .recordOffset = offsets.at(1)}}));
    SetKeys(c.keys);
    includeCdrom_ = c.includeCdrom;
    ExpectButtons(91, c.queueMessage, c.mayList);
  }
}

// Results found by a search of a user holding SYSOP, used by a user without it: kept in the
// same work folder and resumed after the key was taken away, or copied into another user's
// work folder.
TEST_F(RightsCheckTest, ResultsFoundWithMoreKeysAreCheckedWithTheKeysHeldNow) {
  WriteDatabase(
      {{.fileId = 91, .name = "PLANS.ZIP", .shortDesc = "secret plans", .libraryId = kSysopOnly}});
  SetKeys({"SYSOP"});
  plugin->state = state::kStart;
  EXPECT_EQ(RunUntilWait(), 0);  // the search dialog
  host.itemTexts[control::kCriteria] = "secret";
  host.checkedItems = {{control::kSearchShortDesc, 1}};
  Answer(control::kOk);
  host.Clear();
  EXPECT_EQ(RunUntilWait(), 0);
  ASSERT_EQ(ListItems(control::kResultsList).size(), 1u);  // found with SYSOP
  const Bytes found = bbs.Read("work/lfresult.tmp");

  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* workFolder;
    bool allowed;
  } cases[] = {
      {"resumed, SYSOP still held", {"SYSOP"}, "work", true},
      {"resumed after SYSOP was taken away", {"USER"}, "work", false},
      {"copied to a user without SYSOP", {}, "work2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    work_ = c.workFolder;
    std::filesystem::create_directories(bbs.Path(work_));
    bbs.Write(work_ + "/lfresult.tmp", found);
    host.workDirectory = bbs.Path(work_);
    SetKeys(c.keys);
    plugin = std::make_unique<LorvexFile>(kHandle);  // the next use
    EXPECT_EQ(RunUntilWait(), 0);                    // the resume prompt
    Answer(control::kYes);
    EXPECT_EQ(plugin->state, state::kResults);
    EXPECT_EQ(Step(0).front(), DialogCall(dialog::kResults));
    EXPECT_EQ(ListItems(control::kResultsList).size(), 1u);
    std::filesystem::remove(bbs.Path(work_ + "/lfqueue.tmp"));
    host.listSelections[control::kResultsList] = 0;
    Answer(control::kQueue);
    if (c.allowed) {
      EXPECT_EQ(plugin->state, state::kResults);
      EXPECT_EQ(bbs.Read(work_ + "/lfqueue.tmp"), QueueFile({91}));
    } else {
      ExpectRefused(state::kResults, message::kNoDownload);
    }
    ExpectButtons(91, c.allowed ? 0 : message::kNoDownload, c.allowed);
  }
}

// A result whose record now holds another file, or names no record at all.
TEST_F(RightsCheckTest, AResultWhoseFileIsNoLongerThere) {
  struct Case {
    const char* what;
    bool removeFileDb;
    std::uint32_t offsetShift;  // added to the record's offset
  } cases[] = {
      {"the record holds another file", false, 0},
      {"the offset is past the end of file.hgd", false, 1 << 20},
      {"file.hgd is gone", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint32_t> offsets =
        WriteDatabase({{.fileId = 90, .name = "FIRST.ZIP"}, {.fileId = 92, .name = "NEW.ZIP"}});
    if (c.removeFileDb) std::filesystem::remove(bbs.Path("data/file.hgd"));
    bbs.Write(
        "work/lfresult.tmp",
        ResultFile(
            {{.fileId = 91, .name = "OLD.ZIP", .recordOffset = offsets.at(1) + c.offsetShift}}));
    // Full Desc shows the dialog with the text that the record cannot be read.
    Press(state::kResults, control::kFullDesc);
    EXPECT_EQ(plugin->state, state::kFullDescription);
    EXPECT_EQ(Step(0),
              (Strings{DialogCall(dialog::kFullDescription),
                       fakehost::Call{"HostSetItemText",
                                      {fakehost::Arg::Number(7), fakehost::Arg::Number(322),
                                       fakehost::Arg::Text(Message(2).text)}}
                           .ToString(),
                       "HostShowDialog(7)"}));
    // DL Queue and Preview say that the file is no longer available.
    for (const std::uint16_t from : {state::kResults, state::kFullDescription}) {
      SCOPED_TRACE(from);
      Press(from, from == state::kResults ? control::kQueue : control::kYes);
      ExpectRefused(from, message::kFileGone);
      Press(from, from == state::kResults ? control::kPreview : control::kCancel);
      ExpectRefused(from, message::kFileGone);
    }
  }
}

}  // namespace
}  // namespace flow
