// A plug-in object driven through the fake host in a small BBS, for the flow tests of the
// state machine; result files built record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lorvexfile/lorvex_file.h"
#include "plugin/module_instance.h"
#include "results/result_record.h"
#include "support/bbs_fixture.h"
#include "support/fake_host.h"

namespace flow {

// One result record, its fields named.
struct Result {
  std::uint32_t fileId = 0;
  const char* name = "";
  const char* shortDesc = "";
  std::uint32_t fileSize = 0;
  std::int32_t fileDate = kSep5th1996;
  bool isFree = false;
  bool isNewUpload = false;
  std::uint32_t recordOffset = 0;
  std::int16_t accessDownload = 1;
  std::int16_t accessDownloadNew = 1;
};

inline Bytes ResultFile(const std::vector<Result>& results) {
  Bytes out;
  for (const Result& r : results) {
    ResultRecord rec;
    rec.fileId = r.fileId;
    std::snprintf(rec.name, sizeof rec.name, "%s", r.name);
    std::snprintf(rec.shortDesc, sizeof rec.shortDesc, "%s", r.shortDesc);
    rec.fileSize = r.fileSize;
    rec.fileDate = r.fileDate;
    rec.isFree = r.isFree ? 1 : 0;
    rec.isNewUpload = r.isNewUpload ? 1 : 0;
    rec.recordOffset = r.recordOffset;
    rec.accessList = 1;
    rec.accessListNew = 1;
    rec.accessDownload = r.accessDownload;
    rec.accessDownloadNew = r.accessDownloadNew;
    std::uint8_t bytes[ResultRecord::kSize];
    rec.Encode(bytes);
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
  }
  return out;
}

// A use of the plug-in: the BBS, the fake host and one object bound to kHandle.
class FlowTest : public ::testing::Test {
 protected:
  FlowTest() {
    host.workDirectory = bbs.Path("work");
    SetModuleInstance(&instanceMarker_);
    plugin = std::make_unique<LorvexFile>(kHandle);
    host.Clear();
  }
  ~FlowTest() override { SetModuleInstance(nullptr); }

  // The result file of `results` as a search leaves it: each result names its own record of
  // file.hgd, which holds its file (fileId, name, new-upload flag) in library 1 (TempBbs),
  // open to every user.
  void WriteFoundResults(std::vector<Result> results) {
    std::vector<FileEntry> entries;
    for (const Result& r : results)
      entries.push_back({.fileId = r.fileId, .name = r.name, .isNewUpload = r.isNewUpload});
    std::vector<std::uint32_t> offsets;
    bbs.WriteDatabase({entries}, &offsets);
    for (std::size_t i = 0; i < results.size(); ++i) results[i].recordOffset = offsets.at(i);
    bbs.Write("work/lfresult.tmp", ResultFile(results));
  }

  // Every call recorded so far, with the module instance written as "instance".
  Strings Calls() const {
    const std::string instance = fakehost::Arg::Pointer(&instanceMarker_).ToString();
    Strings out = host.Strings();
    for (std::string& s : out)
      for (std::size_t at; (at = s.find(instance)) != std::string::npos;)
        s.replace(at, instance.size(), "instance");
    return out;
  }
  // The texts of the HostAddListItem calls for a control.
  Strings ListItems(std::int16_t control) const {
    Strings out;
    for (const fakehost::Call& call : host.CallsNamed("HostAddListItem"))
      if (call.Number(1) == control) out.push_back(call.Text(2));
    return out;
  }
  // Process, checked to return `expected`, with the calls it made (the record is cleared first).
  Strings Step(std::uint16_t expected) {
    host.Clear();
    EXPECT_EQ(plugin->Process(), expected) << "in state " << plugin->state;
    return Calls();
  }
  // OnDialog, which must return 1 whatever the state and id.
  void Answer(std::uint16_t id) {
    host.Clear();
    EXPECT_EQ(plugin->OnDialog(id), 1) << "id " << id;
  }
  // Process until it stops returning 1 (at most `limit` steps); the result it stopped at.
  std::uint16_t RunUntilWait(int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      const std::uint16_t result = plugin->Process();
      if (result != 1) return result;
    }
    ADD_FAILURE() << "Process kept returning 1";
    return 1;
  }
  // The first step of a use, with settings loaded, leaving the object in `state`.
  void StartIn(std::uint16_t state) {
    plugin->state = 0;
    plugin->Process();  // state 0: settings; no result file, so the search dialog follows
    plugin->state = state;
    host.Clear();
  }

  TempBbs bbs;
  FakeHost host;
  std::unique_ptr<LorvexFile> plugin;

 private:
  int instanceMarker_ = 0;
};

inline std::string DialogCall(std::uint32_t dialog) {
  return "HostCreateDialog(7, " + std::to_string(dialog) + ", instance)";
}

}  // namespace flow
