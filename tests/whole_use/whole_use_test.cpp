// One whole use of the plug-in through the real module, loaded with dlopen by this executable,
// which exports the fake host's services: every entry point call and every service call the
// module makes, in order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lorvexfile/ids.h"
#include "support/bbs_fixture.h"
#include "support/fake_host.h"

namespace flow {
namespace {

using ProcessFn = std::uint16_t(std::uint32_t);
using DialogFn = std::uint16_t(std::uint32_t, std::uint16_t);

// The test sees the module only as the host would: entry points by name, and the service calls
// that come back recorded as text. The recording holds pointers that differ from run to run, so
// the fixture learns the module's load address and swaps such values for fixed words before
// comparing.
class WholeUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the module's function references here, so a service this executable fails
    // to export stops the load instead of breaking some later step.
    module_ = dlopen(LORVEXF_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    Dl_info info{};
    // The load address of the module is the instance value it passes to HostCreateDialog; dladdr
    // finds it from the address of any symbol inside the module.
    ASSERT_NE(dladdr(dlsym(module_, "PLUGTYPE"), &info), 0);
    instance_ = fakehost::Arg::Pointer(info.dli_fbase).ToString();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle can still be
    // null here.
    if (module_ != nullptr) dlclose(module_);
  }

  // F is a plain function type, not a pointer type. A missing name gives null, so callers must
  // check the result before the call.
  template <typename F>
  F* Entry(const char* name) {
    return reinterpret_cast<F*>(dlsym(module_, name));
  }

  // The calls since the last look, with the module instance and the bound object named.
  Strings Take() {
    // Read anew at each look, because the object is bound only once PLUGTYPE has run.
    const std::string object = fakehost::Arg::Pointer(host.objects[kHandle]).ToString();
    Strings out = host.Strings();
    for (std::string& s : out) {
      // Replaces every occurrence, so "HostCreateDialog(7, 100, <address>)" becomes
      // "HostCreateDialog(7, 100, instance)". The loop ends because the new words don't contain
      // the address text; an empty `from` would be found forever, so instance_ must be set first.
      for (const auto& [from, to] : {std::pair{instance_, std::string("instance")},
                                     std::pair{object, std::string("object")}})
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
          s.replace(at, from.size(), to);
    }
    // Emptying the record makes the next look hold just the calls of one entry point.
    host.Clear();
    return out;
  }

  TempBbs bbs;
  FakeHost host;
  void* module_ = nullptr;
  std::string instance_;
};

TEST_F(WholeUseTest, SearchResultsFullDescriptionQueueAndDownload) {
  // Only DOOM.ZIP is expected to match "game" in the short descriptions: CHESS.ZIP has the word
  // too but lies in library 2, and NOTES.TXT lacks it. The records are spread over two blocks,
  // which is why the steps below scan block 0 and block 1 before the end of the file.
  bbs.WriteDatabase(
      {{{.fileId = 21,
         .name = "DOOM.ZIP",
         .shortDesc = "A game",
         .imageSize = "3",
         .longDesc = "Shareware episode",
         .downloadCount = 4,
         .fileSize = 2400000}},
       {{.fileId = 22, .name = "CHESS.ZIP", .shortDesc = "A board game", .libraryId = 2},
        {.fileId = 23, .name = "NOTES.TXT", .shortDesc = "Release notes"}}});
  host.workDirectory = bbs.Path("work") + "\\";
  host.userKeys = {"USER"};
  host.userKeyCount = 1;

  auto plugType = Entry<std::uint16_t(std::uint32_t, char*)>("PLUGTYPE");
  auto plugProcess = Entry<ProcessFn>("PLUGPROCESS");
  auto plugDialog = Entry<DialogFn>("PLUGDIALOG");
  auto plugDestroy = Entry<void(std::uint32_t)>("PLUGDESTROY");
  ASSERT_TRUE(plugType && plugProcess && plugDialog && plugDestroy);

  char buffer[32] = {};
  EXPECT_EQ(plugType(kHandle, buffer), 1);
  EXPECT_STREQ(buffer, "Vintrelsoft");
  EXPECT_EQ(Take(), (Strings{R"(HostSetPluginName(7, "Lorvex for File"))",
                             "HostSetPluginObject(7, object)"}));

  // Each step's list opens with this call: the module gets its object back from the host on every
  // entry, so its state must survive there between calls.
  const std::string bound = "HostGetPluginObject(7)";
  // In the table, a PLUGPROCESS step that shows a dialog or message box expects 0 and is followed
  // by an answer through PLUGDIALOG. The other steps expect 1, and the last one expects 2.
  struct Step {
    const char* what;
    std::uint16_t dialogAnswer;  // 0: a PLUGPROCESS call
    std::uint16_t result;
    Strings calls;
  };
  // The list line gives the size in whole kilobytes, rounded down: 2400000 / 1024 is 2343.75,
  // shown as 2343Kb. The full description shows the bytes themselves.
  const Strings resultsDialog = {
      bound,
      "HostCreateDialog(7, 200, instance)",
      R"(HostAddListItem(7, 210, "DOOM.ZIP    \t09/05/96\t        2343Kb     \tn    A game"))",
  };
  // Just the queue line and the selected row vary between showings. The first showing selects -1,
  // no row; the later ones select row 0, which was picked before the dialog was left.
  auto results = [&](const char* queueLine, int selection) {
    Strings calls = resultsDialog;
    calls.push_back(R"(HostSetItemText(7, 227, "Search netted 1 match."))");
    calls.push_back(std::string("HostSetItemText(7, 228, \"") + queueLine + "\")");
    calls.push_back("HostSetListSelection(7, 210, " + std::to_string(selection) + ")");
    calls.push_back("HostShowDialog(7)");
    return calls;
  };
  // The steps form one continuous session, so their order matters: each entry point call picks up
  // where the one before it left the module. Repeated calls, such as the two for the work
  // directory, are part of the expectation as well.
  const std::vector<Step> steps = {
      {"settings; no earlier results",
       0,
       1,
       {bound, "HostGetUserKey(7, 0)", "HostGetUserKey(7, 1)", "HostGetUserKeyCount(7)",
        "HostGetWorkDirectory(7, 128)", "HostGetWorkDirectory(7, 128)"}},
      {"search dialog",
       0,
       0,
       {bound, "HostCreateDialog(7, 100, instance)", R"(HostSetItemText(7, 110, ""))",
        "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 117)", "HostCheckItem(7, 113)",
        "HostCheckItem(7, 116)", "HostShowDialog(7)"}},
      {"OK on the search dialog",
       1,
       1,
       {bound, "HostGetItemText(7, 110, 64)", "HostIsItemChecked(7, 117)",
        "HostIsItemChecked(7, 113)", "HostIsItemChecked(7, 114)", "HostIsItemChecked(7, 115)",
        "HostIsItemChecked(7, 116)", "HostIsItemChecked(7, 118)"}},
      {"block 0", 0, 1, {bound}},
      {"block 1", 0, 1, {bound}},
      {"end of file.hgd", 0, 1, {bound, R"(HostPlaySound(7, "filedone.wav"))"}},
      {"results dialog", 0, 0, results("Download queue is empty.", -1)},
      {"Full Desc", 226, 1, {bound, "HostGetListSelection(7, 210)"}},
      {"full description",
       0,
       0,
       {bound, "HostCreateDialog(7, 300, instance)", R"(HostSetItemText(7, 323, ""))",
        R"(HostSetItemText(7, 320, "DOOM.ZIP"))", R"(HostSetItemText(7, 321, "A game"))",
        R"(HostSetItemText(7, 322, "Shareware episode"))",
        R"(HostSetItemText(7, 325, "Image Size:\r3"))",
        R"(HostSetItemText(7, 324, "File Date: 09/05/96  14:07"))",
        R"(HostSetItemText(7, 326, "2400000"))", R"(HostSetItemText(7, 327, "09/05/96\r4\ryes"))",
        "HostShowDialog(7)"}},
      {"Preview", 2, 1, {bound, "HostPreviewFile(7, 21)"}},
      {"Ok", 1, 1, {bound}},
      {"results dialog, selection kept", 0, 0, results("Download queue is empty.", 0)},
      {"DL Queue", 223, 1, {bound, "HostGetListSelection(7, 210)"}},
      {"results dialog, one queued", 0, 0, results("There is 1 file in the download queue.", 0)},
      {"OK on the results", 1, 1, {bound, "HostGetListSelection(7, 210)"}},
      {"queue prompt",
       0,
       0,
       {bound,
        "HostMessageBox(7, \"You have files waiting in a download queue.\\rStart the download "
        "now?\", "
        "\"Search Queue Found\", 35)"}},
      {"Yes", 6, 1, {bound, "HostQueueDownload(7, 21)"}},
      {"the end", 0, 2, {bound}},
  };

  // These answers must be in place before the loop. The module reads the criteria and the boxes at
  // OK on the search dialog, and the list selection at each results button.
  host.itemTexts[control::kCriteria] = "game";
  host.checkedItems = {{control::kSearchShortDesc, 1}, {control::kNotifySound, 1}};
  host.listSelections[control::kResultsList] =
      0;  // the user picks the first line before each results button
  for (const Step& step : steps) {
    // The expectations don't stop the loop, so one wrong step can make later ones fail too; the
    // trace names the step, and the first failure is the one to look at.
    SCOPED_TRACE(step.what);
    const std::uint16_t result =
        step.dialogAnswer == 0 ? plugProcess(kHandle) : plugDialog(kHandle, step.dialogAnswer);
    EXPECT_EQ(result, step.result);
    EXPECT_EQ(Take(), step.calls);
  }

  plugDestroy(kHandle);
  // Destroying makes one service call, fetching the object, and nothing else.
  EXPECT_EQ(Take(), Strings{bound});
  // The results stay for the next use; the queue was handed over and is gone.
  EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), 132u);
  EXPECT_FALSE(bbs.Exists("work/lfqueue.tmp"));
}

}  // namespace
}  // namespace flow
