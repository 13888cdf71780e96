// Result and queue files that cannot be written, through whole flows of the state machine: a
// search that cannot store its results does not run, one that stops storing says it was cut
// short, a file that cannot be queued says so, and the queue is handed over once.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lorvexfile/ids.h"
#include "lorvexfile/message_table.h"
#include "platform/files.h"
#include "support/flow_fixture.h"

namespace flow {
namespace {

std::string MessageBoxCall(int index, int style) {
  const MessageEntry& m = Message(index);
  return fakehost::Call{"HostMessageBox",
                        {fakehost::Arg::Number(kHandle), fakehost::Arg::Text(m.text),
                         fakehost::Arg::Text(m.caption), fakehost::Arg::Number(style)}}
      .ToString();
}

// Faults of one work file (the name its path ends with): opens for writing, deletes, writes
// after a number of whole ones; truncations fail for every file when asked to.
class WorkFileFaults : public platform::FileFaults {
 public:
  explicit WorkFileFaults(std::string file) : file_(std::move(file)) {
    platform::SetFileFaults(this);
  }
  ~WorkFileFaults() override { platform::SetFileFaults(nullptr); }

  bool failOpenForWriting = false;
  bool failDelete = false;
  bool failTruncate = false;
  int writesBeforeFailing = -1;  // -1: every write succeeds

  bool FailOpen(std::string_view path, platform::OpenMode mode) override {
    hit_ = path.ends_with(file_);
    return hit_ && failOpenForWriting && mode != platform::OpenMode::kRead;
  }
  std::int64_t LimitRead(std::size_t size) override { return static_cast<std::int64_t>(size); }
  std::int64_t LimitWrite(std::size_t size) override {
    if (!hit_ || writesBeforeFailing < 0) return static_cast<std::int64_t>(size);
    return writesBeforeFailing-- > 0 ? static_cast<std::int64_t>(size) : -1;
  }
  bool FailDelete(std::string_view path) override { return failDelete && path.ends_with(file_); }
  bool FailTruncate() override { return failTruncate; }

 private:
  std::string file_;
  bool hit_ = false;  // the last file opened is file_
};

const std::vector<Result> kOldResults = {{.fileId = 901, .name = "OLD1.ZIP", .shortDesc = "old"},
                                         {.fileId = 902, .name = "OLD2.ZIP", .shortDesc = "old"},
                                         {.fileId = 903, .name = "OLD3.ZIP", .shortDesc = "old"}};

class StorageFailureTest : public FlowTest {
 protected:
  StorageFailureTest() {
    bbs.WriteDatabase({{{.fileId = 11, .name = "ONE.ZIP", .shortDesc = "first zip"}},
                       {{.fileId = 12, .name = "TWO.ZIP", .shortDesc = "second zip"}},
                       {{.fileId = 13, .name = "THREE.ZIP", .shortDesc = "third zip"}}});
  }
  // The search dialog answered OK with a search for "zip" in the short descriptions.
  void SubmitSearch() {
    host.itemTexts[control::kCriteria] = "zip";
    host.checkedItems = {{control::kSearchShortDesc, 1}};
    Answer(control::kOk);
  }
};

// A result file that can be neither deleted nor emptied, a work folder that does not exist,
// and a result file that cannot be opened for writing: the search does not run; the user is
// told (message 16) and comes back to the search dialog. The old results are never listed.
TEST_F(StorageFailureTest, SearchThatCannotStoreItsResultsDoesNotRun) {
  struct Case {
    const char* what;
    std::uint16_t from;  // the state New Lorvex or No is answered in
    std::uint16_t answer;
    bool missingWorkFolder;
    bool failOpen, failDelete, failTruncate;
  } cases[] = {
      {"New Lorvex, cannot be deleted or emptied", state::kResults, control::kNewSearch, false,
       false, true, true},
      {"No to resuming, cannot be deleted or emptied", state::kStart, control::kNo, false, false,
       true, true},
      {"no work folder", state::kSearchDialog, 0, true, false, false, false},
      {"cannot be opened for writing", state::kSearchDialog, 0, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    if (c.missingWorkFolder) host.workDirectory = bbs.Path("gone");
    StartIn(c.from);
    host.workDirectory = bbs.Path("work");
    if (!c.missingWorkFolder) bbs.Write("work/lfresult.tmp", ResultFile(kOldResults));
    WorkFileFaults faults("lfresult.tmp");
    faults.failOpenForWriting = c.failOpen;
    faults.failDelete = c.failDelete;
    faults.failTruncate = c.failTruncate;
    if (c.answer != 0) Answer(c.answer);
    ASSERT_EQ(plugin->state, state::kSearchDialog);
    Step(0);
    SubmitSearch();
    EXPECT_EQ(plugin->state, state::kMessage);
    EXPECT_EQ(plugin->returnState, state::kSearchDialog);
    EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kResultsNotStored, message::kStyleStop)}));
    Answer(control::kOk);
    EXPECT_EQ(plugin->state, state::kSearchDialog);
    const Strings shown = Step(0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), DialogCall(dialog::kSearch));
    if (!c.missingWorkFolder) {
      EXPECT_EQ(bbs.Read("work/lfresult.tmp"), ResultFile(kOldResults)) << "left as it was";
    }
  }
}

// A result file that cannot be deleted but can be emptied, or one left behind, is emptied
// when the search starts; a missing one stays missing until the first match.
TEST_F(StorageFailureTest, SearchStartsWithAnEmptyResultFile) {
  for (bool leftBehind : {true, false}) {
    SCOPED_TRACE(leftBehind ? "left behind" : "missing");
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    StartIn(state::kSearchDialog);
    if (leftBehind) bbs.Write("work/lfresult.tmp", ResultFile(kOldResults));
    Step(0);
    host.itemTexts[control::kCriteria] = "nothing here";
    host.checkedItems = {{control::kSearchShortDesc, 1}};
    Answer(control::kOk);
    ASSERT_EQ(plugin->state, state::kSearching);
    EXPECT_EQ(bbs.Exists("work/lfresult.tmp"), leftBehind);
    if (leftBehind) {
      EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), 0u);
    }
  }
}

// A disk that fills during the search: the search stops at the first match it cannot store,
// and the status line says that the results were cut short. The next search counts as usual.
TEST_F(StorageFailureTest, SearchCutShortSaysSo) {
  struct Case {
    int writes;  // whole appends before the failure
    const char* status;
    std::size_t lines;
  } cases[] = {{1, "Search cut short: 1 match stored.", 1},
               {0, "Search cut short: 0 matches stored.", 0},
               {2, "Search cut short: 2 matches stored.", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    StartIn(state::kSearchDialog);
    Step(0);
    SubmitSearch();
    {
      WorkFileFaults faults("lfresult.tmp");
      faults.writesBeforeFailing = c.writes;
      EXPECT_EQ(RunUntilWait(), 0);  // the results dialog
    }
    EXPECT_EQ(plugin->state, state::kResults);
    // Block c.writes failed to store its match: no block after it was searched.
    EXPECT_EQ(plugin->scanBlock, c.writes);
    EXPECT_STREQ(plugin->searchStatus, c.status);
    EXPECT_EQ(ListItems(control::kResultsList).size(), c.lines);

    Answer(control::kNewSearch);
    Step(0);
    SubmitSearch();
    EXPECT_EQ(RunUntilWait(), 0);
    EXPECT_STREQ(plugin->searchStatus, "Search netted 3 matches.");
  }
}

// DL Queue on a full disk: message 18, back to the results, the queue and its line as they
// were.
TEST_F(StorageFailureTest, FileThatCannotBeQueuedSaysSo) {
  WriteFoundResults(kOldResults);  // the rights check on DL Queue finds each file
  bbs.Write("work/lfqueue.tmp", QueueFile({31}));
  StartIn(state::kResults);
  plugin->UpdateStatusLines();
  const std::string queueLine = plugin->queueStatus;
  host.listSelections[control::kResultsList] = 1;
  {
    WorkFileFaults faults("lfqueue.tmp");
    faults.writesBeforeFailing = 0;
    Answer(control::kQueue);
  }
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kNotQueued, message::kStyleStop)}));
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kResults);
  EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), QueueFile({31}));
  EXPECT_EQ(plugin->queueStatus, queueLine);
}

// A queue that can be neither deleted nor emptied: Yes hands every file over once, the user
// is told (message 19), and the use ends; the prompt never comes back.
TEST_F(StorageFailureTest, QueueIsHandedOverOnce) {
  bbs.Write("work/lfqueue.tmp", QueueFile({31, 32, 33}));
  StartIn(state::kQueuePrompt);
  WorkFileFaults faults("lfqueue.tmp");
  faults.failDelete = true;
  faults.failTruncate = true;
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kQueuePrompt, message::kStyleYesNoCancel)}));
  Answer(control::kYes);
  EXPECT_EQ(Calls(), (Strings{"HostQueueDownload(7, 31)", "HostQueueDownload(7, 32)",
                              "HostQueueDownload(7, 33)"}));
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kQueueNotRemoved, message::kStyleStop)}));
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kFinished);
  EXPECT_EQ(Step(2), Strings{});
  EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), QueueFile({31, 32, 33}));  // the host's part now
}

}  // namespace
}  // namespace flow
