// Fault injection through the platform's file services. A whole use runs once cleanly while
// every file access is counted (opens, reads, writes, deletes); then it runs again once per
// access and per kind of fault at that access: an open that fails, a read that fails, reads
// nothing, or stops short, a write that fails or writes part, a delete that fails. Under
// every fault the use must end, close every file, show only what the failure handling
// allows, and damage nothing stored before: the queue never loses an entry it had unless
// the host received it, nor is an entry handed over twice, and the result file never holds a
// record that no search wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lorvexfile/message_table.h"
#include "platform/files.h"
#include "reliability/use_driver.h"

namespace reliability {
namespace {

enum class Access { kOpen, kRead, kWrite, kDelete };

enum class Fault {
  kNone,
  kOpenFails,
  kReadFails,
  kReadNothing,  // as at the end of the file
  kReadOneByte,
  kReadHalf,
  kWriteFails,
  kWriteHalf,
  kWriteAllButOne,
  kDeleteFails,
};

const char* Name(Fault f) {
  switch (f) {
    case Fault::kNone:
      return "none";
    case Fault::kOpenFails:
      return "open fails";
    case Fault::kReadFails:
      return "read fails";
    case Fault::kReadNothing:
      return "read gets nothing";
    case Fault::kReadOneByte:
      return "read gets 1 byte";
    case Fault::kReadHalf:
      return "read gets half";
    case Fault::kWriteFails:
      return "write fails";
    case Fault::kWriteHalf:
      return "write writes half";
    case Fault::kWriteAllButOne:
      return "write writes all but 1 byte";
    case Fault::kDeleteFails:
      return "delete fails";
  }
  return "?";
}

std::vector<Fault> FaultsFor(Access a) {
  switch (a) {
    case Access::kOpen:
      return {Fault::kOpenFails};
    case Access::kRead:
      return {Fault::kReadFails, Fault::kReadNothing, Fault::kReadOneByte, Fault::kReadHalf};
    case Access::kWrite:
      return {Fault::kWriteFails, Fault::kWriteHalf, Fault::kWriteAllButOne};
    case Access::kDelete:
      return {Fault::kDeleteFails};
  }
  return {};
}

struct AccessRecord {
  Access kind;
  std::string file;  // the file opened or deleted; for a read or write, the last file opened
  std::size_t size;  // bytes asked for
};

std::string Describe(const AccessRecord& a) {
  static const char* const kinds[] = {"open", "read", "write", "delete"};
  std::string file = a.file;
  if (const auto slash = file.find_last_of("/\\"); slash != std::string::npos)
    file = file.substr(slash + 1);
  std::string s = std::string(kinds[static_cast<int>(a.kind)]) + " " + file;
  if (a.kind == Access::kRead || a.kind == Access::kWrite) s += " (" + std::to_string(a.size) + ")";
  return s;
}

// Counts every access and applies one fault at access number `at`.
class Injector : public platform::FileFaults {
 public:
  int at = -1;
  Fault fault = Fault::kNone;
  std::vector<AccessRecord> log;

  bool FailOpen(std::string_view path, platform::OpenMode) override {
    last_ = std::string(path);
    return Note(Access::kOpen, last_, 0) && fault == Fault::kOpenFails;
  }
  std::int64_t LimitRead(std::size_t size) override {
    const auto all = static_cast<std::int64_t>(size);
    if (!Note(Access::kRead, last_, size)) return all;
    switch (fault) {
      case Fault::kReadFails:
        return -1;
      case Fault::kReadNothing:
        return 0;
      case Fault::kReadOneByte:
        return std::min<std::int64_t>(all, 1);
      case Fault::kReadHalf:
        return all / 2;
      default:
        return all;
    }
  }
  std::int64_t LimitWrite(std::size_t size) override {
    const auto all = static_cast<std::int64_t>(size);
    if (!Note(Access::kWrite, last_, size)) return all;
    switch (fault) {
      case Fault::kWriteFails:
        return -1;
      case Fault::kWriteHalf:
        return all / 2;
      case Fault::kWriteAllButOne:
        return all > 0 ? all - 1 : 0;
      default:
        return all;
    }
  }
  bool FailDelete(std::string_view path) override {
    return Note(Access::kDelete, std::string(path), 0) && fault == Fault::kDeleteFails;
  }

 private:
  // Logs the access; true when it is the one to fail.
  bool Note(Access kind, const std::string& file, std::size_t size) {
    log.push_back({kind, file, size});
    return static_cast<int>(log.size()) - 1 == at;
  }
  std::string last_;
};

class ScopedFaults {
 public:
  explicit ScopedFaults(platform::FileFaults* f) { platform::SetFileFaults(f); }
  ~ScopedFaults() { platform::SetFileFaults(nullptr); }
};

const char kDefaultHelp[] = "Sorry... No help text available. Please notify your system operator.";

template <class T>
std::set<T> Union(const std::vector<std::vector<T>>& lists) {
  std::set<T> out;
  for (const auto& l : lists) out.insert(l.begin(), l.end());
  return out;
}

// The checks that hold under every fault, against the clean run of the same use.
void CheckOutcome(const Outcome& run, const Outcome& clean, const Bytes* storedResults) {
  EXPECT_TRUE(run.ended) << "the use did not end";
  EXPECT_EQ(run.descriptorsLeft, 0) << "files left open";

  // The queue: only whole entries, and no entry lost that the host did not receive.
  EXPECT_EQ(run.queue.size() % 4, 0u) << "a partial queue entry";
  const std::vector<std::uint32_t> finalQueue = QueueEntries(run.queue);
  for (std::uint32_t id : run.everQueued) {
    const bool kept = std::find(finalQueue.begin(), finalQueue.end(), id) != finalQueue.end();
    const bool handed =
        std::find(run.downloads.begin(), run.downloads.end(), id) != run.downloads.end();
    EXPECT_TRUE(kept || handed) << "queue entry " << id << " lost";
  }
  for (std::uint32_t id : run.downloads) {
    EXPECT_TRUE(run.everQueued.count(id) == 1) << "download " << id << " was never queued";
    EXPECT_EQ(std::count(run.downloads.begin(), run.downloads.end(), id), 1)
        << "download " << id << " handed over more than once";
  }

  // The result file: what was stored before stays as it was (a use that only reads it), or
  // every whole record is one that the clean run's search wrote, in the order found. The
  // access values may differ: a fault in reading the system defaults changes them, and
  // those records are sound ones of a search under other defaults.
  if (storedResults != nullptr) {
    EXPECT_EQ(run.results, *storedResults) << "the stored result file changed";
  } else {
    const auto masked = [](Bytes r) {
      std::fill(r.begin() + 26, r.begin() + 34, 0);  // the four access values
      return r;
    };
    std::vector<Bytes> cleanRecords;
    for (const Bytes& r : ResultRecords(clean.results)) cleanRecords.push_back(masked(r));
    auto next = cleanRecords.begin();
    for (const Bytes& r : ResultRecords(run.results)) {
      next = std::find(next, cleanRecords.end(), masked(r));
      EXPECT_NE(next, cleanRecords.end()) << "a result record no search wrote, or out of order";
      if (next == cleanRecords.end()) break;
      ++next;
    }
  }

  // What the user saw: lines of the clean run's lists (a fault can only leave lines out),
  // and, since the selection then names other lines, descriptions and previews of any
  // file a search finds; or the failure texts.
  const std::set<std::string> lines = Union(clean.resultLists);
  for (const Strings& list : run.resultLists) {
    for (const std::string& line : list) EXPECT_TRUE(lines.count(line)) << "unknown line " << line;
  }
  std::set<std::uint32_t> found;
  for (const Bytes& r : ResultRecords(clean.results)) {
    found.insert(static_cast<std::uint32_t>(r[2] | r[3] << 8 | r[4] << 16) |
                 static_cast<std::uint32_t>(r[5]) << 24);
  }
  for (std::uint32_t id : run.previews) EXPECT_TRUE(found.count(id)) << "preview " << id;
  const std::set<std::string> descriptions = UseDriver::LongDescriptions();
  for (const std::string& d : run.descriptions) {
    EXPECT_TRUE(descriptions.count(d) || d == Message(message::kRecordUnreadable).text)
        << "description " << d;
  }
  // Help: the file's text, the default text, or the part of the file that a read cut short
  // got, each followed by the five empty lines.
  for (const Strings& help : run.helpLists) {
    ASSERT_GE(help.size(), 5u);
    EXPECT_TRUE(
        std::all_of(help.end() - 5, help.end(), [](const std::string& l) { return l.empty(); }));
    std::string text;
    for (auto it = help.begin(); it != help.end() - 5; ++it) {
      text += (it == help.begin() ? "" : "\r\n") + *it;
    }
    bool known = text == kDefaultHelp;
    for (const std::string& file : UseDriver::HelpTexts()) known = known || file.starts_with(text);
    EXPECT_TRUE(known) << "a help listing of neither file: " << text;
  }
}

struct Tally {
  int runs = 0;
  int asClean = 0;  // outcome identical to the clean run in everything observed
};

bool SameAsClean(const Outcome& a, const Outcome& b) {
  return a.resultLists == b.resultLists && a.searchStatus == b.searchStatus &&
         a.descriptions == b.descriptions && a.helpLists == b.helpLists &&
         a.previews == b.previews && a.downloads == b.downloads && a.queue == b.queue &&
         a.queueExists == b.queueExists && a.results == b.results && a.beeps == b.beeps;
}

// Runs the use cleanly, then with every fault at every access; prints what was injected.
void InjectEverywhere(UseDriver& driver, const Script& script, const Bytes* storedResults,
                      const Outcome& clean, const char* use) {
  // The accesses of the clean use, and where its second search begins: the accesses from
  // the first answer up to New Lorvex belong to the first search and what follows it.
  Injector counter;
  driver.Reset(storedResults);
  std::size_t firstAnswer = 0;
  std::size_t newSearch = 0;
  {
    ScopedFaults scoped(&counter);
    driver.Run(script, 7, 400, [&](std::uint16_t, std::uint16_t answer) {
      if (firstAnswer == 0) firstAnswer = counter.log.size();
      if (answer == 220 && newSearch == 0) newSearch = counter.log.size();
    });
  }
  const std::vector<AccessRecord> accesses = counter.log;
  ASSERT_FALSE(accesses.empty());

  std::map<std::string, Tally> tally;  // by file and fault
  for (std::size_t k = 0; k < accesses.size(); ++k) {
    for (Fault fault : FaultsFor(accesses[k].kind)) {
      SCOPED_TRACE(std::string(use) + ": access " + std::to_string(k) + ", " +
                   Describe(accesses[k]) + ": " + Name(fault));
      Injector injector;
      injector.at = static_cast<int>(k);
      injector.fault = fault;
      driver.Reset(storedResults);
      Outcome run;
      {
        ScopedFaults scoped(&injector);
        run = driver.Run(script);
      }
      CheckOutcome(run, clean, storedResults);
      // A fault stays with the step it hit: the settings and system defaults are read once
      // per use, but nothing learnt under a fault of a later step may carry into the next
      // search, which must find exactly what the clean use found.
      if (newSearch != 0 && k >= firstAnswer && k < newSearch) {
        EXPECT_EQ(ResultRecords(run.results), ResultRecords(clean.results))
            << "a fault of the first search changed the second";
      }
      std::string file = accesses[k].file.substr(accesses[k].file.find_last_of("/\\") + 1);
      Tally& t = tally[file + ": " + Name(fault)];
      ++t.runs;
      if (SameAsClean(run, clean)) ++t.asClean;
    }
  }
  std::printf("%s: %zu file accesses in a clean use\n", use, accesses.size());
  std::printf("  %-44s %5s %9s %8s\n", "file: fault", "runs", "as clean", "handled");
  for (const auto& [what, t] : tally) {
    std::printf("  %-44s %5d %9d %8d\n", what.c_str(), t.runs, t.asClean, t.runs - t.asClean);
  }
}

class FaultInjection : public ::testing::Test {
 protected:
  UseDriver driver;
};

TEST_F(FaultInjection, NewSearchUnderEveryFault) {
  driver.Reset();
  const Outcome clean = driver.Run(NewSearchScript());
  // The clean use itself: five matches (the SYSOP library's file is not listed), the two
  // searches list them alike, file 31 is queued already, file 16 joins the queue, and the
  // host receives the whole queue at the end.
  ASSERT_TRUE(clean.ended);
  ASSERT_EQ(clean.resultLists.size(), 7u);
  EXPECT_EQ(clean.resultLists.front().size(), 5u);
  EXPECT_EQ(clean.resultLists.front(), clean.resultLists.back());
  EXPECT_EQ(clean.helpLists.size(), 2u);
  EXPECT_EQ(clean.previews, (std::vector<std::uint32_t>{12, 14}));
  EXPECT_EQ(clean.downloads, (std::vector<std::uint32_t>{31, 32, 16}));
  EXPECT_FALSE(clean.queueExists);
  EXPECT_EQ(ResultRecords(clean.results).size(), 5u);

  InjectEverywhere(driver, NewSearchScript(), nullptr, clean, "new search");
}

TEST_F(FaultInjection, ResumeUnderEveryFault) {
  driver.Reset();
  const Bytes stored = driver.Run(NewSearchScript()).results;
  ASSERT_EQ(ResultRecords(stored).size(), 5u);
  driver.Reset(&stored);
  const Outcome clean = driver.Run(ResumeScript());
  ASSERT_TRUE(clean.ended);
  EXPECT_EQ(clean.resultLists.size(), 3u);
  EXPECT_EQ(QueueEntries(clean.queue), (std::vector<std::uint32_t>{31, 32, 14}));

  InjectEverywhere(driver, ResumeScript(), &stored, clean, "resume");
}

}  // namespace
}  // namespace reliability
