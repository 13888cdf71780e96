// Queueing a result for download, previewing it, and handing the queue to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "platform/files.h"
#include "results/queue_file.h"
#include "results/result_file.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using testutil::TempDir;
using Strings = std::vector<std::string>;

constexpr std::uint32_t kHandle = 7;
constexpr const char* kSentinelStatus = "queue line before";

struct Result {
  std::uint32_t fileId;
  std::uint8_t isNewUpload = 0;
  std::int16_t accessDownload = 1;
  std::int16_t accessDownloadNew = 1;
};

std::string ResultFile(const std::vector<Result>& results) {
  std::string bytes;
  for (const Result& r : results) {
    ResultRecord rec;
    rec.fileId = r.fileId;
    rec.isNewUpload = r.isNewUpload;
    rec.accessDownload = r.accessDownload;
    rec.accessDownloadNew = r.accessDownloadNew;
    rec.accessList = 1;
    std::strcpy(rec.name, "FILE.ZIP");
    std::array<std::uint8_t, ResultRecord::kSize> out;
    rec.Encode(out);
    bytes.append(out.begin(), out.end());
  }
  return bytes;
}

std::string QueueFile(const std::vector<std::uint32_t>& ids) {
  std::string bytes;
  for (std::uint32_t id : ids) {
    const auto entry = queue_file::EncodeEntry(id);
    bytes.append(entry.begin(), entry.end());
  }
  return bytes;
}

class FileActionsTest : public ::testing::Test {
 protected:
  FileActionsTest() {
    std::strcpy(file_.resultPath, dir_.File("lfresult.tmp").c_str());
    std::strcpy(file_.queuePath, dir_.File("lfqueue.tmp").c_str());
    std::strcpy(file_.queueStatus, kSentinelStatus);
    file_.state = state::kResults;  // the results dialog
    host_.Clear();                  // the object's creation
  }

  std::optional<std::string> Queue() const { return dir_.Read("lfqueue.tmp"); }

  // Nothing happened: no host call, no message, queue and its line as they were.
  void ExpectUntouched(const std::optional<std::string>& queueBefore) {
    EXPECT_TRUE(host_.calls().empty());
    EXPECT_EQ(file_.state, state::kResults);
    EXPECT_EQ(Queue(), queueBefore);
    EXPECT_STREQ(file_.queueStatus, kSentinelStatus);
  }

  TempDir dir_;
  FakeHost host_;
  LorvexFile file_{kHandle};
};

TEST_F(FileActionsTest, DownloadRightDecidesByTheUploadKind) {
  struct Case {
    const char* what;
    Result result;
    std::int16_t message;  // 0: queued
  } cases[] = {
      {"new upload refused despite the other right", {11, 1, 1, 0}, 8},
      {"old file refused despite the other right", {11, 0, 0, 1}, 9},
      {"old file, no rule given", {11, 0, static_cast<std::int16_t>(0x8000), 0}, 0},
      {"new upload, no rule given", {11, 1, 0, static_cast<std::int16_t>(0x8000)}, 0},
      {"old file granted", {11, 0, 1, 0}, 0},
      {"new upload granted", {11, 1, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("lfqueue.tmp"));
    dir_.Write("lfresult.tmp", ResultFile({{5}, c.result}));
    std::strcpy(file_.queueStatus, kSentinelStatus);
    file_.state = state::kResults;
    const std::int16_t queued = file_.QueueResult(1);
    if (c.message == 0) {
      EXPECT_EQ(queued, 1);
      EXPECT_EQ(file_.state, state::kResults);
      EXPECT_EQ(Queue(), QueueFile({11}));
      EXPECT_STREQ(file_.queueStatus, "There is 1 file in the download queue.");
    } else {
      EXPECT_EQ(queued, 0);
      EXPECT_EQ(file_.state, state::kMessage);
      EXPECT_EQ(file_.returnState, state::kResults);
      EXPECT_EQ(file_.messageIndex, c.message);
      EXPECT_EQ(file_.messageFlags, 16);
      EXPECT_EQ(Queue(), std::nullopt);
      EXPECT_STREQ(file_.queueStatus, kSentinelStatus);
    }
    EXPECT_TRUE(host_.calls().empty());
  }
}

TEST_F(FileActionsTest, QueueGrowsInTheOrderOfQueueing) {
  dir_.Write("lfresult.tmp", ResultFile({{0x0A0B0C0D}, {2}, {3}}));
  EXPECT_EQ(file_.QueueResult(0), 1);
  EXPECT_STREQ(file_.queueStatus, "There is 1 file in the download queue.");
  EXPECT_EQ(file_.QueueResult(2), 1);
  EXPECT_STREQ(file_.queueStatus, "There are 2 files in the download queue.");
  EXPECT_EQ(Queue(), std::string("\x0D\x0C\x0B\x0A\x03\x00\x00\x00", 8));
  EXPECT_EQ(file_.state, state::kResults);
  EXPECT_TRUE(host_.calls().empty());
}

TEST_F(FileActionsTest, AFileQueuedAlreadyGivesMessage7) {
  dir_.Write("lfresult.tmp", ResultFile({{10}, {20}, {30}}));
  const std::string queue = QueueFile({10, 20, 30});
  for (std::int16_t n : {0, 1, 2}) {  // the first, a middle and the last entry
    SCOPED_TRACE(n);
    dir_.Write("lfqueue.tmp", queue);
    file_.state = state::kFullDescription;  // from the full description
    EXPECT_EQ(file_.QueueResult(n), 0);
    EXPECT_EQ(file_.state, state::kMessage);
    EXPECT_EQ(file_.returnState, state::kFullDescription);
    EXPECT_EQ(file_.messageIndex, 7);
    EXPECT_EQ(file_.messageFlags, 64);
    EXPECT_EQ(Queue(), queue);
    EXPECT_STREQ(file_.queueStatus, kSentinelStatus);
  }
  EXPECT_TRUE(host_.calls().empty());
}

// A record that cannot be read whole names no file: nothing is queued, previewed or shown.
TEST_F(FileActionsTest, RecordsThatCannotBeReadWhole) {
  struct Case {
    const char* what;
    std::optional<std::string> resultFile;
    std::int16_t n;
  } cases[] = {
      {"no result file", std::nullopt, 0},
      {"empty result file", "", 0},
      {"n at the count", ResultFile({{1}, {2}}), 2},
      {"n past the count", ResultFile({{1}, {2}}), 300},
      {"n below zero", ResultFile({{1}, {2}}), -1},
      {"the last record cut short", ResultFile({{1}, {2}}).substr(0, 263), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("lfresult.tmp"));
    if (c.resultFile) dir_.Write("lfresult.tmp", *c.resultFile);
    EXPECT_EQ(file_.QueueResult(c.n), 0);
    file_.PreviewResult(c.n);
    ExpectUntouched(std::nullopt);
    EXPECT_FALSE(ReadResultRecord(file_.resultPath, c.n).has_value());
  }
}

TEST_F(FileActionsTest, PreviewHandsTheHostTheRecordsFileId) {
  dir_.Write("lfresult.tmp", ResultFile({{101}, {102}, {0xFEDCBA98}}));
  file_.PreviewResult(2);  // the last line of the list
  file_.PreviewResult(0);
  EXPECT_EQ(host_.Strings(), (std::vector<std::string>{"HostPreviewFile(7, 4275878552)",
                                                       "HostPreviewFile(7, 101)"}));
  EXPECT_EQ(file_.state, state::kResults);
}

// A queue file with a partial entry at its end: only whole entries count, and the new entry
// goes behind the last whole one so the file is whole entries again.
TEST_F(FileActionsTest, APartialTailIsNoEntryAndIsOverwritten) {
  dir_.Write("lfresult.tmp", ResultFile({{0x11}, {0x22}, {0x33}}));
  struct Case {
    std::string queue;
    std::int16_t n;
    std::string after;
    const char* status;
  } cases[] = {
      {QueueFile({0x11, 0x22}) + "\x33", 2, QueueFile({0x11, 0x22, 0x33}),
       "There are 3 files in the download queue."},
      {std::string("\x11\x00\x00", 3), 0, QueueFile({0x11}),
       "There is 1 file in the download queue."},
  };
  for (const Case& c : cases) {
    dir_.Write("lfqueue.tmp", c.queue);
    EXPECT_EQ(file_.QueueResult(c.n), 1);
    EXPECT_EQ(Queue(), c.after);
    EXPECT_STREQ(file_.queueStatus, c.status);
  }
}

// Faults of the file services for the queue file only.
class QueueFaults : public platform::FileFaults {
 public:
  explicit QueueFaults(std::string queuePath) : queuePath_(std::move(queuePath)) {}
  bool failOpen = false;
  std::int64_t writeLimit = -2;  // -2: no limit; -1: the write fails; n: at most n bytes
  std::int64_t readLimit = -2;   // the same for reads
  bool FailOpen(std::string_view path, platform::OpenMode) override {
    queueOpened_ = path == queuePath_;
    return failOpen && queueOpened_;
  }
  std::int64_t LimitRead(std::size_t size) override {
    return readLimit == -2 || !queueOpened_ ? static_cast<std::int64_t>(size) : readLimit;
  }
  std::int64_t LimitWrite(std::size_t size) override {
    return writeLimit == -2 ? static_cast<std::int64_t>(size) : writeLimit;
  }
  bool FailDelete(std::string_view) override { return false; }

 private:
  std::string queuePath_;
  bool queueOpened_ = false;  // the last file opened is the queue
};

// A queue file that cannot be opened, read or written leaves the queue and its line as
// they were, with no partial entry left behind, and the user learns that the file was not
// queued (message 18, then back to the results).
TEST_F(FileActionsTest, FailedQueueWritesChangeNothingAndSaySo) {
  dir_.Write("lfresult.tmp", ResultFile({{0x11}, {0x22}, {0x33}}));
  struct Case {
    const char* what;
    std::optional<std::string> queue;
    bool failOpen;
    std::int64_t writeLimit;
    std::int64_t readLimit = -2;
  } cases[] = {
      {"open fails", QueueFile({0x11}), true, -2},
      {"write fails", QueueFile({0x11}), false, -1},
      {"write is partial", QueueFile({0x11}), false, 3},
      {"partial write into a partial tail", QueueFile({0x11}) + "\x01\x02", false, 3},
      {"write fails on a new queue", std::nullopt, false, -1},
      {"partial write on a new queue", std::nullopt, false, 2},
      {"the queue cannot be read through", QueueFile({0x11, 0x22}), false, -2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("lfqueue.tmp"));
    if (c.queue) dir_.Write("lfqueue.tmp", *c.queue);
    QueueFaults faults(file_.queuePath);
    faults.failOpen = c.failOpen;
    faults.writeLimit = c.writeLimit;
    faults.readLimit = c.readLimit;
    platform::SetFileFaults(&faults);
    file_.state = state::kResults;
    const std::int16_t queued = file_.QueueResult(2);
    platform::SetFileFaults(nullptr);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(file_.state, state::kMessage);
    EXPECT_EQ(file_.messageIndex, message::kNotQueued);
    EXPECT_EQ(file_.messageFlags, message::kStyleStop);
    EXPECT_EQ(file_.returnState, state::kResults);
    file_.state = state::kResults;
    // The whole entries as they were; a queue of none is no queue file.
    std::optional<std::string> whole;
    if (c.queue && c.queue->size() >= 4) whole = c.queue->substr(0, c.queue->size() / 4 * 4);
    ExpectUntouched(whole);
  }
}

// A queue that cannot be removed after the hand-over is emptied; one that can be neither
// removed nor emptied is handed over once: the user is told (message 19) and the use ends
// after the message (state 14), never back to the prompt. A hand-over that stopped at a failed
// read keeps the queue and, on the next Yes, hands over only the entries not handed yet.
TEST_F(FileActionsTest, StartQueuedDownloadsHandsEachEntryOverOnce) {
  struct Faults : platform::FileFaults {
    std::string queuePath;
    bool failDelete = false, failTruncate = false;
    int failReadAt = -1;  // the read of this number fails
    int reads = 0;
    bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t size) override {
      return reads++ == failReadAt ? -1 : static_cast<std::int64_t>(size);
    }
    std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
    bool FailDelete(std::string_view path) override { return failDelete && path == queuePath; }
    bool FailTruncate() override { return failTruncate; }
  } faults;
  faults.queuePath = file_.queuePath;
  platform::SetFileFaults(&faults);

  // Cannot be deleted: emptied, which is no queue.
  dir_.Write("lfqueue.tmp", QueueFile({30, 10}));
  faults.failDelete = true;
  file_.state = state::kQueuePrompt;
  file_.StartQueuedDownloads();
  EXPECT_EQ(host_.Strings(), (Strings{"HostQueueDownload(7, 30)", "HostQueueDownload(7, 10)"}));
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(file_.state, state::kQueuePrompt);

  // Neither deleted nor emptied: message 19, then the end of the use.
  host_.Clear();
  dir_.Write("lfqueue.tmp", QueueFile({30, 10}));
  faults.failTruncate = true;
  file_.StartQueuedDownloads();
  EXPECT_EQ(host_.Strings(), (Strings{"HostQueueDownload(7, 30)", "HostQueueDownload(7, 10)"}));
  EXPECT_EQ(Queue(), QueueFile({30, 10}));
  EXPECT_EQ(file_.state, state::kMessage);
  EXPECT_EQ(file_.messageIndex, message::kQueueNotRemoved);
  EXPECT_EQ(file_.messageFlags, message::kStyleStop);
  EXPECT_EQ(file_.returnState, state::kFinished);
  // Should the prompt come again all the same, nothing is handed over twice.
  host_.Clear();
  file_.state = state::kQueuePrompt;
  file_.StartQueuedDownloads();
  EXPECT_TRUE(host_.Strings().empty());
  platform::SetFileFaults(nullptr);

  // A read that fails after the first chunk of 1024 entries: those are handed over once.
  LorvexFile fresh(kHandle);
  std::strcpy(fresh.queuePath, file_.queuePath);
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 1; id <= 1500; ++id) ids.push_back(id);
  dir_.Write("lfqueue.tmp", QueueFile(ids));
  Faults readFault;
  readFault.failReadAt = 1;
  platform::SetFileFaults(&readFault);
  host_.Clear();
  fresh.StartQueuedDownloads();
  platform::SetFileFaults(nullptr);
  EXPECT_EQ(host_.calls().size(), 1024u);
  EXPECT_EQ(Queue(), QueueFile(ids));
  fresh.StartQueuedDownloads();
  ASSERT_EQ(host_.calls().size(), 1500u);
  Strings expected;
  for (std::uint32_t id : ids)
    expected.push_back("HostQueueDownload(7, " + std::to_string(id) + ")");
  EXPECT_EQ(host_.Strings(), expected);
  EXPECT_EQ(Queue(), std::nullopt);
}

TEST_F(FileActionsTest, StartQueuedDownloadsHandsEveryEntryInFileOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> queue;
    std::vector<std::string> calls;
  } cases[] = {
      {"three entries",
       QueueFile({30, 10, 0xFFFFFFFF}),
       {"HostQueueDownload(7, 30)", "HostQueueDownload(7, 10)",
        "HostQueueDownload(7, 4294967295)"}},
      {"no queue file", std::nullopt, {}},
      {"an empty queue file", "", {}},
      {"a partial tail is no entry", QueueFile({5}) + "\x06\x00", {"HostQueueDownload(7, 5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.Clear();
    if (c.queue) dir_.Write("lfqueue.tmp", *c.queue);
    file_.StartQueuedDownloads();
    EXPECT_EQ(host_.Strings(), c.calls);
    EXPECT_EQ(Queue(), std::nullopt);
  }
}

}  // namespace

// The result file's one reader: every whole record in file order, a cut tail dropped, and
// no list at all for a file that cannot be opened (the results dialog beeps then); the
// file's length as its readers count from it.
TEST(ResultFileTest, ReadsWholeRecordsInOrderAndCountsTheLength) {
  TempDir dir;
  const std::string path = dir.File("lfresult.tmp");
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    std::vector<std::uint32_t> ids;  // of the records read
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"empty", "", {}},
      {"three records", ResultFile({{10}, {20}, {30}}), {10, 20, 30}},
      {"a cut tail",
       ResultFile({{10}, {20}, {30}}).substr(0, 3 * ResultRecord::kSize - 1),
       {10, 20}},
      {"a tail of one byte", ResultFile({{10}}) + "x", {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (c.bytes) dir.Write("lfresult.tmp", *c.bytes);
    ResultFileReader reader(path.c_str());
    EXPECT_EQ(FileLength(path.c_str()),
              c.bytes ? static_cast<std::int64_t>(c.bytes->size()) : std::int64_t{-1});
    ASSERT_EQ(reader.IsOpen(), c.bytes.has_value());
    std::vector<std::uint32_t> ids;
    while (const auto r = reader.Next()) ids.push_back(r->fileId);
    EXPECT_EQ(ids, c.ids);
    if (!c.bytes) continue;
    EXPECT_EQ(WholeResultRecords(FileLength(path.c_str())), static_cast<int>(c.ids.size()));
  }
}
