// A minimal host for the benchmarks: the host services over one session, answering from set
// values and keeping no record of the calls beyond a few counts, so that it costs next to
// nothing beside the module. The module's code is linked in statically.
//
// The search driver runs whole uses through the entry points, the way a host does: PLUGTYPE,
// PLUGPROCESS and PLUGDIALOG until PLUGPROCESS returns 2, then PLUGDESTROY.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace benchhost {

// The steady clock in nanoseconds: the clock of every wall-clock time the benchmark takes.
inline std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the host answers and what it saw.
struct Session {
  // Answers.
  void* object = nullptr;
  std::string workDirectory;
  std::vector<std::string> keys;
  std::string criteria;  // the text of control::kCriteria of the search dialog
  bool checked[8] = {};  // the check boxes, by offset from control::kSearchFileName
  // Seen.
  std::uint32_t lastDialog = 0;  // template of the last HostCreateDialog
  bool messageBox = false;       // a message box is the last thing shown
  std::uint64_t listItems = 0;   // HostAddListItem calls since the last dialog
  std::uint64_t listHash = 0;    // over the texts of those calls (FNV-1a)
  std::uint64_t downloads = 0;
};

Session& Current();

// A BBS around a data folder: VINTREL.INI and ZOVUD.INI in `root` (found through
// LORVEXF_WINDIR, which this sets), prog/ and work/ under it, DATA = dataDir as a path on
// drive D (LORVEXF_DRIVE_D, also set here, names the folder above it). An error text, empty on
// success.
std::string SetUpBbs(const std::string& root, const std::string& dataDir,
                     const std::string& extraSettings = "");

struct SearchSpec {
  std::string text;
  bool fileName = true;
  bool shortDesc = false;
  bool longDesc = false;
  bool caseSensitive = false;
  bool includeCdrom = false;
  std::vector<std::string> keys;
  // The host cancels the search after this many steps (0: never), as a user who gives up.
  std::int64_t stopAfterSteps = 0;
  // Called after each step of the search (outside its timing) with its number from 0, which
  // is also the block of file.hgd it read.
  std::function<void(std::int64_t)> afterStep;
};

struct SearchRun {
  std::int64_t steps = 0;            // PLUGPROCESS calls of the search itself (state 3)
  std::int64_t searchNs = 0;         // their total time
  std::int64_t maxStepNs = 0;        // the longest of them
  std::int64_t maxStepCpuNs = 0;     // the most processor time one of them took
  std::vector<std::int64_t> stepNs;  // each of them, in order
  std::int64_t resultsStepNs = 0;    // the PLUGPROCESS call that showed the results dialog
  std::uint64_t listed = 0;          // lines of the results list
  std::uint64_t listHash = 0;
  bool completed = false;  // the use ended with PLUGPROCESS returning 2
};

// One whole use with a fresh search: any result file of an earlier use is removed first.
SearchRun RunSearch(const SearchSpec& spec);

// One whole use that resumes the kept results (the result file of an earlier search): the
// resume prompt is answered Yes and the results dialog is shown.
SearchRun RunResume(const std::vector<std::string>& keys);

}  // namespace benchhost
