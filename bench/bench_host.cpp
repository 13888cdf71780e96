// The benchmarks' host services and search driver.
#include "bench/bench_host.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "bench/lookup_mode.h"
#include "lorvexf/entry_points.h"
#include "lorvexf/host_services.h"
#include "lorvexfile/ids.h"
#include "platform/ansi.h"

namespace benchhost {
namespace {

constexpr std::uint32_t kHandle = 7;

// The check boxes are kept by their offset from the first one.
constexpr std::size_t Box(std::int16_t control) {
  return static_cast<std::size_t>(control - control::kSearchFileName);
}

// Every use is cut off after this many calls, so that a module that loops ends the run.
constexpr int kCallLimit = 10'000'000;

void Hash(std::uint64_t& h, const char* text) {
  if (h == 0) h = 1469598103934665603ull;
  for (const char* p = text; *p != '\0'; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  h ^= 0xFF;  // line separator
  h *= 1099511628211ull;
}

// The processor time of the calling thread: a step's own cost, without the time the
// scheduler gave to others while it ran.
std::int64_t ThreadCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

enum class Goal { kSearch, kResume };

// The answers of the session for one use: the search dialog's text and check boxes, the
// user's keys; a fresh search starts without the result file of an earlier one.
void PrepareSession(Session& s, const SearchSpec& spec, Goal goal) {
  s.keys = spec.keys;
  s.criteria = spec.text;
  std::memset(s.checked, 0, sizeof s.checked);
  s.checked[Box(control::kSearchFileName)] = spec.fileName;
  s.checked[Box(control::kSearchShortDesc)] = spec.shortDesc;
  s.checked[Box(control::kSearchLongDesc)] = spec.longDesc;
  s.checked[Box(control::kIncludeCdrom)] = spec.includeCdrom;
  s.checked[Box(control::kCaseSensitive)] = spec.caseSensitive;
  std::error_code ignored;
  if (goal == Goal::kSearch) {
    std::filesystem::remove(s.workDirectory + "/lfresult.tmp", ignored);
  }
  std::filesystem::remove(s.workDirectory + "/lfqueue.tmp", ignored);
}

// Where a use stands.
struct Progress {
  bool searching = false;  // OK was given in the search dialog and the results are not shown
  bool resultsShown = false;
  int searchDialogs = 0;  // search dialogs answered
};

// Books a PLUGPROCESS call that took `took` (wall clock) and `cpuTook` (the thread's
// processor time): the results dialog's step, or a step of the search, after which the
// floor reads run and the host may cancel the search.
void RecordCall(const Session& s, const SearchSpec& spec, std::int64_t took, std::int64_t cpuTook,
                Progress& progress, SearchRun& run) {
  if (s.lastDialog == dialog::kResults) {
    progress.searching = false;
    progress.resultsShown = true;
    run.resultsStepNs = took;
    run.listed = s.listItems;
    run.listHash = s.listHash;
  } else if (progress.searching) {
    ++run.steps;
    run.searchNs += took;
    run.maxStepNs = std::max(run.maxStepNs, took);
    run.maxStepCpuNs = std::max(run.maxStepCpuNs, cpuTook);
    run.stepNs.push_back(took);
    if (spec.afterStep) spec.afterStep(run.steps - 1);
    if (spec.stopAfterSteps > 0 && run.steps >= spec.stopAfterSteps) {
      PLUGDIALOG(kHandle, control::kCancel);  // in the search: the use goes to its end
      progress.searching = false;
    }
  }
}

// Answers what waits for the user after a PLUGPROCESS call that did not return 1.
void Answer(const Session& s, Goal goal, Progress& progress) {
  if (s.messageBox) {
    // The resume prompt, and the queue prompt at the end.
    PLUGDIALOG(kHandle,
               goal == Goal::kResume && !progress.resultsShown ? control::kYes : control::kNo);
  } else if (s.lastDialog == dialog::kSearch) {
    // Shown again after OK: the module refused the input; the use ends.
    if (goal == Goal::kResume || progress.resultsShown || ++progress.searchDialogs > 1) {
      PLUGDIALOG(kHandle, control::kCancel);
    } else {
      PLUGDIALOG(kHandle, control::kOk);
      progress.searching = true;
    }
  } else {
    PLUGDIALOG(kHandle, control::kOk);  // the results dialog, or anything else: done with it
  }
}

SearchRun RunUse(const SearchSpec& spec, Goal goal) {
  Session& s = Current();
  PrepareSession(s, spec, goal);
  SearchRun run;
  char typeBuffer[256] = {};
  PLUGTYPE(kHandle, typeBuffer);
  benchbridge::Apply(s.object);
  Progress progress;
  for (int call = 0; call < kCallLimit; ++call) {
    s.lastDialog = 0;
    s.messageBox = false;
    const std::int64_t cpuStart = ThreadCpuNow();  // read outside the wall-clock timing
    const std::int64_t start = Now();
    const std::uint16_t result = PLUGPROCESS(kHandle);
    const std::int64_t took = Now() - start;
    const std::int64_t cpuTook = ThreadCpuNow() - cpuStart;
    if (result == 2) {
      run.completed = true;
      break;
    }
    RecordCall(s, spec, took, cpuTook, progress, run);
    if (result != 1) Answer(s, goal, progress);  // something waits for an answer
  }
  PLUGDESTROY(kHandle);
  return run;
}

}  // namespace

Session& Current() {
  static Session session;
  return session;
}

std::string SetUpBbs(const std::string& root, const std::string& dataDir,
                     const std::string& extraSettings) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* dir : {"prog", "work"}) {
    fs::create_directories(fs::path(root) / dir, error);
    if (error) return root + ": " + error.message();
  }
  WriteText(fs::path(root) / "VINTREL.INI",
            "[Lorvex for File]\r\nProgDir=" + (fs::path(root) / "prog").string() + "\r\n" +
                extraSettings);
  // The data folder on a drive, as a BBS names it: every open maps the drive's folder.
  const fs::path data(dataDir);
  setenv("LORVEXF_DRIVE_D", data.parent_path().c_str(), 1);
  WriteText(fs::path(root) / "ZOVUD.INI",
            "[ZOVUD]\r\nDATA=D:\\" + data.filename().string() + "\r\n");
  setenv("LORVEXF_WINDIR", root.c_str(), 1);
  Current().workDirectory = (fs::path(root) / "work").string();
  return {};
}

SearchRun RunSearch(const SearchSpec& spec) { return RunUse(spec, Goal::kSearch); }

SearchRun RunResume(const std::vector<std::string>& keys) {
  SearchSpec spec;
  spec.keys = keys;
  return RunUse(spec, Goal::kResume);
}

}  // namespace benchhost

// --- The host services. ---

using benchhost::Current;

extern "C" {

void HostSetPluginName(uint32_t, const char*) {}
void HostSetPluginObject(uint32_t, void* object) { Current().object = object; }
void* HostGetPluginObject(uint32_t) { return Current().object; }
void HostReleasePlugin(uint32_t) { Current().object = nullptr; }

void HostCreateDialog(uint32_t, uint32_t dialogTemplate, void*) {
  auto& s = Current();
  s.lastDialog = dialogTemplate;
  s.listItems = 0;
  s.listHash = 0;
}
void HostSetItemText(uint32_t, int16_t, const char*) {}
void HostCheckItem(uint32_t, int16_t) {}
void HostLimitItemText(uint32_t, int16_t, uint16_t) {}
void HostAddListItem(uint32_t, int16_t, const char* text) {
  auto& s = Current();
  ++s.listItems;
  benchhost::Hash(s.listHash, text != nullptr ? text : "");
}
void HostSetListSelection(uint32_t, int16_t, int16_t) {}
void HostShowDialog(uint32_t) {}

void HostGetItemText(uint32_t, int16_t control, char* buffer, uint16_t size) {
  platform::CopyText(buffer, size, control == control::kCriteria ? Current().criteria.c_str() : "");
}
uint16_t HostIsItemChecked(uint32_t, int16_t control) {
  return control >= control::kSearchFileName && control <= control::kSearchFileName + 7 &&
                 Current().checked[benchhost::Box(control)]
             ? 1
             : 0;
}
int16_t HostGetListSelection(uint32_t, int16_t) { return -1; }

void HostMessageBox(uint32_t, const char*, const char*, uint16_t) { Current().messageBox = true; }
void HostPlaySound(uint32_t, const char*) {}
void HostGetWorkDirectory(uint32_t, char* buffer, uint16_t size) {
  platform::CopyText(buffer, size, Current().workDirectory.c_str());
}

// The module fetches a key into a buffer of its own that holds any key of a real host.
int16_t HostGetUserKey(uint32_t, char* buffer, int16_t index) {
  const auto& keys = Current().keys;
  if (index < 0 || static_cast<std::size_t>(index) >= keys.size()) return 0;
  std::strcpy(buffer, keys[static_cast<std::size_t>(index)].c_str());
  return 1;
}
int16_t HostGetUserKeyCount(uint32_t) { return static_cast<int16_t>(Current().keys.size()); }
uint32_t HostGetUserNumber(uint32_t) { return 1; }
uint16_t HostGetNodeNumber(uint32_t) { return 1; }
void HostQueueDownload(uint32_t, uint32_t) { ++Current().downloads; }
void HostPreviewFile(uint32_t, uint32_t) {}

}  // extern "C"
