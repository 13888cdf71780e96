// One whole use of the plug-in, driven by a scripted user.
#include "reliability/use_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "filedb/records.h"
#include "lorvexfile/ids.h"
#include "plugin/module_instance.h"
#include "results/result_record.h"
#include "support/object_setup.h"

namespace reliability {
namespace {

// Only the address matters: Run passes it to SetModuleInstance so that an instance is set while
// the object lives.
int gInstanceMarker = 0;

using testutil::OpenDescriptors;

// Reads four bytes, lowest first: 31, 0, 0, 0 gives 31, and 0, 1, 0, 0 gives 256. The top byte is
// widened to unsigned before its shift, since shifting it as an int could reach the sign bit. The
// caller must make sure that four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

const std::vector<std::uint32_t>& UseDriver::InitialQueue() {
  static const std::vector<std::uint32_t> ids = {31, 32};
  return ids;
}

namespace {

// Files 31 and 32 are also the ids of InitialQueue, so keep the two in step. The scripts search
// for "game", which is in the name or short description of 31, 12, 13, 14, 16 and 32 in one case
// or another; changing those texts changes what the tests find.
const std::vector<std::vector<flow::FileEntry>>& Database() {
  static const std::vector<std::vector<flow::FileEntry>> blocks = {
      {{.fileId = 31, .name = "GAMEPACK.ZIP", .shortDesc = "Five games", .fileSize = 90000},
       {.fileId = 11, .name = "EDITOR.ZIP", .shortDesc = "A text editor", .fileSize = 2048},
       {.fileId = 12,
        .name = "CHESS.ZIP",
        .shortDesc = "The board GAME",
        .imageSize = "320x200",
        .longDesc = "Chess against the computer.\r\nTen levels.",
        .fileSize = 70000,
        .isFree = true}},
      {{.fileId = 13, .name = "SECRET.ZIP", .shortDesc = "sysop game", .libraryId = 2},
       {.fileId = 14,
        .name = "TETRIS.ZIP",
        .shortDesc = "Falling blocks game",
        .isNewUpload = true},
       {.fileId = 15, .name = "UTIL.ZIP", .shortDesc = "Disk tools"}},
      {{.fileId = 16, .name = "game.txt", .shortDesc = "Notes", .fileSize = 100},
       {.fileId = 32, .name = "MAZE.ZIP", .shortDesc = "A maze game", .fileSize = 5000}},
  };
  return blocks;
}

}  // namespace

UseDriver::UseDriver() {
  // The database is written once and then left alone, as a host's is between its updates:
  // two seconds on (the clocks run ahead) it is no longer racily clean, so what the plug-in
  // learns from it may be kept from one call to the next, and the runs exercise that too.
  bbs_.WriteDatabase(Database());
  clocks_.MoveOn(std::chrono::milliseconds(2100));
  Reset();
}

// Texts are cut to their first 248 characters, and a shorter one is kept whole. Being a set, it
// holds equal texts once.
std::set<std::string> UseDriver::LongDescriptions() {
  std::set<std::string> out;
  for (const auto& block : Database()) {
    for (const flow::FileEntry& f : block) out.insert(f.longDesc.substr(0, 248));
  }
  return out;
}

const std::vector<std::string>& UseDriver::HelpTexts() {
  static const std::vector<std::string> texts = {
      "How to search\r\nType three letters.\r\n\r\nThat is all.\r\n",
      "The results\r\nPick a line.\r\n"};
  return texts;
}

// Puts back the files a run may change, but not the database, which must keep its age. A null
// pointer means a start without earlier results, so a result file left by the run before is
// removed; the error code keeps a missing one from throwing.
void UseDriver::Reset(const Bytes* results) {
  bbs_.Write("prog/lffhelp1.txt", HelpTexts()[0]);
  bbs_.Write("prog/lffhelp2.txt", HelpTexts()[1]);
  bbs_.Write("work/lfqueue.tmp", flow::QueueFile(InitialQueue()));
  std::error_code ignored;
  std::filesystem::remove(bbs_.Path("work/lfresult.tmp"), ignored);
  if (results != nullptr) bbs_.Write("work/lfresult.tmp", *results);
}

// Alternates Process with a scripted answer. A result of 2 ends the use, 1 calls Process again at
// once, and otherwise the user answers through OnDialog. The limit counts Process calls, so a use
// that never ends still returns, without ended being set here.
Outcome UseDriver::Run(const Script& script, std::uint32_t handle, int stepLimit,
                       const AnswerHook& onAnswer) {
  Outcome out;
  const int descriptors = OpenDescriptors();
  FakeHost host;
  host.workDirectory = bbs_.Path("work");
  SetModuleInstance(&gInstanceMarker);
  // The beeps are counted from this capture. googletest allows one stderr capture at a time, so a
  // caller must not hold its own.
  testing::internal::CaptureStderr();

  // Runs after every Process and OnDialog, because the queue file can be deleted before the run is
  // over; ids seen once stay in everQueued.
  auto noteQueue = [&] {
    for (std::uint32_t id : QueueEntries(bbs_.Read("work/lfqueue.tmp"))) out.everQueued.insert(id);
  };
  noteQueue();

  {
    // The inner block destroys the object before the files and descriptors are looked at below, so
    // the outcome includes what its destructor does.
    auto object = std::make_unique<LorvexFile>(handle);
    std::map<std::uint16_t, std::size_t> visits;
    for (int step = 0; step < stepLimit; ++step) {
      host.Clear();
      const std::uint16_t result = object->Process();
      noteQueue();
      for (const fakehost::Call& call : host.calls()) {
        // Items go to the list opened last, so dialog 200 must have been created before its first
        // item: back() on an empty vector is undefined. The same holds for dialog 400 and list
        // 401.
        if (call.name == "HostAddListItem" && call.Number(1) == 210) {
          out.resultLists.back().push_back(call.Text(2));
        } else if (call.name == "HostAddListItem" && call.Number(1) == 401) {
          out.helpLists.back().push_back(call.Text(2));
        } else if (call.name == "HostCreateDialog" && call.Number(1) == 200) {
          out.resultLists.emplace_back();
        } else if (call.name == "HostCreateDialog" && call.Number(1) == 400) {
          out.helpLists.emplace_back();
        } else if (call.name == "HostSetItemText" && call.Number(1) == 227) {
          out.searchStatus.push_back(call.Text(2));
        } else if (call.name == "HostSetItemText" && call.Number(1) == 322) {
          out.descriptions.push_back(call.Text(2));
        }
      }
      if (result == 2) {
        out.ended = true;
        break;
      }
      if (result == 1) continue;

      // The user answers what is on the screen.
      const std::uint16_t state = object->state;
      const auto it = script.find(state);
      Answer answer;
      if (it != script.end() && !it->second.empty()) {
        // Each state counts its own visits, and the last answer repeats once the list is used up:
        // with seven answers, the eighth visit has n = 7 and takes index 6. A state with no
        // answers gets a default Answer.
        const std::size_t n = visits[state]++;
        answer = it->second[std::min(n, it->second.size() - 1)];
      }
      host.listSelections[control::kResultsList] = answer.select;
      if (state == state::kSearchDialog) {
        host.itemTexts[control::kCriteria] = answer.criteria;
        host.checkedItems = {{control::kSearchFileName, 1}, {control::kSearchShortDesc, 1}};
      }
      if (onAnswer) onAnswer(state, answer.id);
      host.Clear();
      object->OnDialog(answer.id);
      noteQueue();
      for (const fakehost::Call& call : host.calls()) {
        if (call.name == "HostPreviewFile")
          out.previews.push_back(static_cast<std::uint32_t>(call.Number(1)));
        if (call.name == "HostQueueDownload")
          out.downloads.push_back(static_cast<std::uint32_t>(call.Number(1)));
      }
    }
  }

  const std::string err = testing::internal::GetCapturedStderr();
  out.beeps = static_cast<int>(std::count(err.begin(), err.end(), '\a'));
  SetModuleInstance(nullptr);
  out.queueExists = bbs_.Exists("work/lfqueue.tmp");
  out.queue = bbs_.Read("work/lfqueue.tmp");
  out.resultsExist = bbs_.Exists("work/lfresult.tmp");
  out.results = bbs_.Read("work/lfresult.tmp");
  out.descriptorsLeft = OpenDescriptors() - descriptors;
  return out;
}

// The third visit to the search dialog repeats the last answer, so the search after kNewSearch is
// for "game" again.
const Script& NewSearchScript() {
  static const Script script = {
      {state::kStart,
       {Answer(control::kNo)}},  // no earlier results are expected; if asked, start afresh
      {state::kSearchDialog, {Answer(control::kHelp), Answer(control::kOk, -1, "game")}},
      {state::kResults,
       {Answer(control::kFullDesc, 1), Answer(control::kQueue, 0), Answer(control::kPreview, 2),
        Answer(control::kHelp, 2), Answer(control::kNewSearch), Answer(control::kQueue, 3),
        Answer(control::kOk)}},
      {state::kFullDescription, {Answer(control::kCancel), Answer(control::kOk)}},
      {state::kHelp, {Answer(control::kOk)}},
      {state::kMessage, {Answer(control::kOk)}},
      {state::kQueuePrompt, {Answer(control::kYes)}},
  };
  return script;
}

// Takes up earlier results, so pass them to Reset first. Unlike the script above, it answers No to
// the queue prompt.
const Script& ResumeScript() {
  static const Script script = {
      {state::kStart, {Answer(control::kYes)}},
      {state::kSearchDialog, {Answer(control::kCancel)}},
      {state::kResults,
       {Answer(control::kFullDesc, 0), Answer(control::kQueue, 2), Answer(control::kOk)}},
      {state::kFullDescription, {Answer(control::kOk)}},
      {state::kHelp, {Answer(control::kOk)}},
      {state::kMessage, {Answer(control::kOk)}},
      {state::kQueuePrompt, {Answer(control::kNo)}},
  };
  return script;
}

// An incomplete entry at the end is dropped: 10 bytes give two ids, and an empty file gives none.
std::vector<std::uint32_t> QueueEntries(const Bytes& queue) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; at + 4 <= queue.size(); at += 4) out.push_back(U32(queue.data() + at));
  return out;
}

// Cuts the file into whole records; a shorter remainder is left out, so compare the raw bytes
// where a torn file matters.
std::vector<Bytes> ResultRecords(const Bytes& results) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at + ResultRecord::kSize <= results.size(); at += ResultRecord::kSize) {
    out.emplace_back(results.begin() + static_cast<std::ptrdiff_t>(at),
                     results.begin() + static_cast<std::ptrdiff_t>(at + ResultRecord::kSize));
  }
  return out;
}

}  // namespace reliability
