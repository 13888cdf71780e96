// One whole use of the plug-in in a small BBS, driven through the fake host by a scripted
// user, with everything the user and the host could observe recorded. The fault-injection
// and load tests run it again and again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lorvexfile/lorvex_file.h"
#include "support/bbs_fixture.h"
#include "support/clocks_ahead.h"
#include "support/fake_host.h"

namespace reliability {

using flow::Bytes;
using flow::Strings;

// What the user does: the answer to each dialog or box, by the state the plug-in waits in
// and the how-many-th time it waits there. The last answer of a state repeats.
struct Answer {
  Answer(std::uint16_t id = 1, std::int16_t select = -1, std::string criteria = {})
      : id(id), select(select), criteria(std::move(criteria)) {}
  std::uint16_t id;
  std::int16_t select;   // the results list's selection when the answer is given
  std::string criteria;  // typed into the search text (search dialog only)
};
using Script = std::map<std::uint16_t, std::vector<Answer>>;

// Everything a use showed the user and handed the host, and what it left in the files.
struct Outcome {
  bool ended = false;                // Process returned 2 within the step bound
  std::vector<Strings> resultLists;  // the lines of each results dialog
  Strings searchStatus;              // control 227 of each results dialog
  Strings descriptions;              // control 322 of each full description
  std::vector<Strings> helpLists;    // the lines of each help dialog
  std::vector<std::uint32_t> previews;
  std::vector<std::uint32_t> downloads;
  std::set<std::uint32_t> everQueued;  // every whole entry the queue file ever held
  bool queueExists = false;
  Bytes queue;  // the queue file at the end
  bool resultsExist = false;
  Bytes results;  // the result file at the end
  int beeps = 0;
  int descriptorsLeft = 0;  // files the use left open
};

// The BBS every use runs in: a database of three blocks whose files match "game" in their
// names or descriptions (one library lists its files only to SYSOP, whom this user is not),
// both help files, and a queue of two files left by an earlier use.
class UseDriver {
 public:
  UseDriver();

  flow::TempBbs& bbs() { return bbs_; }
  // Writes the files a use may change afresh (the database stays as written once); the
  // result file only when `results` is given.
  void Reset(const Bytes* results = nullptr);
  // Runs one use of a new object bound to `handle` with the script; `stepLimit` bounds the
  // Process calls. `onAnswer`, when given, learns of each answer just before it is given.
  using AnswerHook = std::function<void(std::uint16_t state, std::uint16_t answer)>;
  Outcome Run(const Script& script, std::uint32_t handle = 7, int stepLimit = 400,
              const AnswerHook& onAnswer = {});

  // The long descriptions of the database's files as the full description shows them, and
  // the texts of the two help files.
  static std::set<std::string> LongDescriptions();
  static const std::vector<std::string>& HelpTexts();

  // The ids of the queue left by the earlier use.
  static const std::vector<std::uint32_t>& InitialQueue();

 private:
  ClocksAhead clocks_;  // moved on past the database's writing (see the constructor)
  flow::TempBbs bbs_;
};

// A new search with help, full description, preview, queueing, a second search after New
// Lorvex, and the queue handed to the host at the end.
const Script& NewSearchScript();
// A use that resumes the previous results, looks at one, queues one and keeps the queue.
const Script& ResumeScript();

// The whole entries of a queue file.
std::vector<std::uint32_t> QueueEntries(const Bytes& queue);
// The whole records of a result file, as their bytes.
std::vector<Bytes> ResultRecords(const Bytes& results);

}  // namespace reliability
