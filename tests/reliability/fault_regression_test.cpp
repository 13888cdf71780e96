// The faults that the enumeration of fault_injection_test found, each as a named case.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lorvexfile/ids.h"
#include "platform/files.h"
#include "plugin/module_instance.h"
#include "reliability/use_driver.h"

namespace reliability {
namespace {

// Fails the open, or the first read after the open, of the file whose name ends as given,
// or every delete of it; everything else passes.
class FileFault : public platform::FileFaults {
 public:
  enum Kind { kOpen, kRead, kHalfRead, kDelete };
  FileFault(std::string file, Kind kind) : file_(std::move(file)), kind_(kind) {}

  bool FailOpen(std::string_view path, platform::OpenMode) override {
    armed_ = path.ends_with(file_);
    return armed_ && kind_ == kOpen && Fire();
  }
  std::int64_t LimitRead(std::size_t size) override {
    const auto all = static_cast<std::int64_t>(size);
    if (!armed_ || (kind_ != kRead && kind_ != kHalfRead) || !Fire()) return all;
    return kind_ == kRead ? -1 : all / 2;
  }
  std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
  bool FailDelete(std::string_view path) override {
    return kind_ == kDelete && path.ends_with(file_);
  }

 private:
  bool Fire() {
    if (fired_) return false;
    fired_ = true;
    return true;
  }
  std::string file_;
  Kind kind_;
  bool armed_ = false;
  bool fired_ = false;
};

class FaultRegression : public ::testing::Test {
 protected:
  FaultRegression() {
    host.workDirectory = driver.bbs().Path("work");
    SetModuleInstance(&marker_);
    object = std::make_unique<LorvexFile>(7);
    object->Process();  // state 0: settings; no result file, so the search dialog follows
  }
  ~FaultRegression() override {
    platform::SetFileFaults(nullptr);
    SetModuleInstance(nullptr);
  }

  UseDriver driver;
  FakeHost host;
  std::unique_ptr<LorvexFile> object;

 private:
  int marker_ = 0;
};

// Yes to the download prompt used to delete the queue even when it could not be opened or
// read through, losing every file the host had not received. The queue now stays, and the
// prompt offers it again.
TEST_F(FaultRegression, QueueThatCannotBeReadIsKeptAndOfferedAgain) {
  for (FileFault::Kind kind : {FileFault::kOpen, FileFault::kRead, FileFault::kHalfRead}) {
    SCOPED_TRACE(kind);
    driver.Reset();
    object->state = state::kQueuePrompt;
    ASSERT_EQ(object->Process(), 0);  // the prompt
    FileFault fault("lfqueue.tmp", kind);
    platform::SetFileFaults(&fault);
    host.Clear();
    object->OnDialog(control::kYes);
    platform::SetFileFaults(nullptr);
    EXPECT_EQ(QueueEntries(driver.bbs().Read("work/lfqueue.tmp")), UseDriver::InitialQueue());

    ASSERT_EQ(object->Process(), 0) << "the prompt again";
    host.Clear();
    object->OnDialog(control::kYes);
    EXPECT_EQ(host.Strings(), (Strings{"HostQueueDownload(7, 31)", "HostQueueDownload(7, 32)"}));
    EXPECT_FALSE(driver.bbs().Exists("work/lfqueue.tmp"));
    EXPECT_EQ(object->Process(), 2);
  }
}

// New Lorvex, and No to the resume prompt, used to leave the previous matches in place when
// the result file could not be deleted, so the next search listed them as its own. The file
// is now emptied.
TEST_F(FaultRegression, ResultFileThatCannotBeDeletedIsEmptiedForTheNewSearch) {
  struct Case {
    const char* what;
    std::uint16_t state;
    std::uint16_t answer;
  } cases[] = {{"New Lorvex", 4, 220}, {"No to the resume prompt", 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.Reset();
    driver.bbs().Write("work/lfresult.tmp", Bytes(3 * 132, 0x41));
    object->state = c.state;
    FileFault fault("lfresult.tmp", FileFault::kDelete);
    platform::SetFileFaults(&fault);
    object->OnDialog(c.answer);
    platform::SetFileFaults(nullptr);
    EXPECT_EQ(object->state, state::kSearchDialog);
    EXPECT_TRUE(driver.bbs().Exists("work/lfresult.tmp"));
    EXPECT_EQ(driver.bbs().Read("work/lfresult.tmp").size(), 0u);
  }
}

// The library and conference lookups keep an index of a file that has not changed. A read
// of library.hgd or conf.hgd that failed, or ended early, used to be kept as the whole file,
// so every later search of the use lost the files of the libraries it had not reached. Such
// an index now serves only the call that read it: the search after New Lorvex finds all.
TEST_F(FaultRegression, FailedReadOfALookupFileIsNotKeptForLaterSearches) {
  driver.Reset();
  const Outcome clean = driver.Run(NewSearchScript());
  ASSERT_EQ(ResultRecords(clean.results).size(), 5u);
  for (const char* file : {"library.hgd", "conf.hgd"}) {
    SCOPED_TRACE(file);
    driver.Reset();
    FileFault fault(file, FileFault::kRead);
    platform::SetFileFaults(&fault);
    const Outcome run = driver.Run(NewSearchScript());
    platform::SetFileFaults(nullptr);
    EXPECT_EQ(run.results, clean.results);  // the search after New Lorvex
    EXPECT_EQ(run.resultLists.back(), clean.resultLists.back());
  }
}

}  // namespace
}  // namespace reliability
