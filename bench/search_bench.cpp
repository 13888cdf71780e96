// Whole searches through the module's entry points, measured beside the platform's floor (a
// loop of open + read of 4096 bytes + close per block of file.hgd), the limit (one
// sequential read of the file) and grep over the same file, all in the same run. grep runs
// with -a: on a file with binary bytes it would otherwise stop at the first match.
//
//   build/search_bench                       the benchmark database in build/bench-data
//   build/search_bench --data-dir=DIR        generated into DIR (kept and reused)
//   build/search_bench --smoke               a tiny database in a temporary folder, once
//   build/search_bench --worst-blocks=N      worst case with lookups that walk: N blocks
//   build/search_bench --concurrency[=1,2,4] N concurrent searches against N x one search
//
// Other arguments go to Google Benchmark (--benchmark_filter=... and so on). After the runs a
// table gives each search per block against the floor, the limit and grep.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/lookup_mode.h"
#include "filedb/block_walk.h"
#include "filedb/record_index.h"
#include "platform/files.h"
#include "support/bench_db.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using benchhost::Now;
using benchhost::SearchRun;
using benchhost::SearchSpec;

struct Db {
  std::string name;
  benchdb::Model model;
  std::string root;  // the BBS: INI files, prog/, work/
  std::string data;  // the database files
  std::string fileHgd;
  std::int64_t fileBytes = 0;
  std::int64_t blocks = 0;  // data blocks of file.hgd
};

std::vector<Db> gDbs;
int gFailures = 0;

std::string gCurrent;  // the benchmark that runs

void Fail(benchmark::State& state, const char* what) {
  ++gFailures;
  std::fprintf(stderr, "%s: %s\n", gCurrent.c_str(), what);
  state.SkipWithError(what);
}
Db* gActiveDb = nullptr;

// Points the BBS (LORVEXF_WINDIR, work directory) at `db`.
void Activate(Db& db, const std::string& settings = "") {
  if (std::string error = benchhost::SetUpBbs(db.root, db.data, settings); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  gActiveDb = &db;
}

// --- What each benchmark is, for the ratio table. ---

enum class Kind { kFloor, kSequential, kGrep, kSearch, kResults, kIndex, kFirstStep };

struct Entry {
  std::string name;
  Kind kind = Kind::kSearch;
  std::size_t db = 0;
  std::string grepName;  // of the grep run over the same text and case
  std::string baseName;  // a search this one is compared with (worst case: the no-match scan)
};

std::vector<Entry> gEntries;
// Microseconds per block of each benchmark, by name, filled as the runs report.
std::map<std::string, double> gPerBlock;
std::map<std::string, double> gMaxStep;
std::map<std::string, double> gP999Step;
std::map<std::string, double> gMaxStepCpu;
std::map<std::string, double> gFirstStep;  // the mean first step of a use, in microseconds

void SetPerBlock(benchmark::State& state, const std::string& name, double totalNs, double blocks) {
  const double us = blocks > 0 ? totalNs / blocks / 1000.0 : 0;
  state.counters["us/block"] = us;
  gPerBlock[name] = us;
}

// --- The baselines. ---

// Open file.hgd, read block b into buffer, close it; true when the whole block was read.
bool FloorRead(const Db& db, std::int64_t b, std::vector<char>& buffer) {
  const int fd = open(db.fileHgd.c_str(), O_RDONLY | O_CLOEXEC);
  const bool whole = fd >= 0 && pread(fd, buffer.data(), buffer.size(), filedb::BlockOffset(b)) ==
                                    filedb::kBlockSize;
  if (fd >= 0) close(fd);
  return whole;
}

// The same with the regular-file check that the platform layer's opens make.
bool FloorCheckedRead(const Db& db, std::int64_t b, std::vector<char>& buffer) {
  const int fd = open(db.fileHgd.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  const bool whole =
      fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      pread(fd, buffer.data(), buffer.size(), filedb::BlockOffset(b)) == filedb::kBlockSize;
  if (fd >= 0) close(fd);
  return whole;
}

using BlockRead = bool (*)(const Db&, std::int64_t, std::vector<char>&);

// Nanoseconds of `read` over the first `blocks` data blocks of file.hgd (-1 when one fails).
std::int64_t TimeBlocks(const Db& db, std::int64_t blocks, BlockRead read) {
  std::vector<char> buffer(static_cast<std::size_t>(filedb::kBlockSize));
  const std::int64_t start = Now();
  for (std::int64_t b = 0; b < blocks; ++b) {
    if (!read(db, b, buffer)) return -1;
  }
  return Now() - start;
}

void TimeBlockLoop(benchmark::State& state, const Db& db, BlockRead read) {
  double ns = 0;
  double blocks = 0;
  for (auto _ : state) {
    const std::int64_t took = TimeBlocks(db, db.blocks, read);
    if (took < 0) Fail(state, "cannot read file.hgd");
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    ns += static_cast<double>(took);
    blocks += static_cast<double>(db.blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(blocks) * filedb::kBlockSize);
  SetPerBlock(state, gCurrent, ns, blocks);
}

void Floor(benchmark::State& state, const Db& db) { TimeBlockLoop(state, db, FloorRead); }

void FloorChecked(benchmark::State& state, const Db& db) {
  TimeBlockLoop(state, db, FloorCheckedRead);
}

void Sequential(benchmark::State& state, const Db& db) {
  std::vector<char> buffer(1 << 20);
  double ns = 0;
  double blocks = 0;
  for (auto _ : state) {
    const std::int64_t start = Now();
    const int fd = open(db.fileHgd.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    close(fd);
    const std::int64_t took = Now() - start;
    if (total != db.fileBytes) Fail(state, "cannot read file.hgd");
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    ns += static_cast<double>(took);
    blocks += static_cast<double>(db.blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(blocks) * filedb::kBlockSize);
  SetPerBlock(state, gCurrent, ns, blocks);
}

void Grep(benchmark::State& state, const Db& db, const std::string& text, bool noCase) {
  std::vector<std::string> args = {"grep", "-a", "-c", "-F"};
  if (noCase) args.push_back("-i");
  args.push_back("--");
  args.push_back(text);
  args.push_back(db.fileHgd);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string output = db.root + "/grep.out";
  double ns = 0;
  double blocks = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Not /dev/null: grep stops at the first match when its output goes there.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::int64_t start = Now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      Fail(state, "grep failed");
    }
    const std::int64_t took = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    ns += static_cast<double>(took);
    blocks += static_cast<double>(db.blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(blocks) * filedb::kBlockSize);
  SetPerBlock(state, gCurrent, ns, blocks);
}

// --- The module. ---

struct SearchCase {
  SearchSpec spec;
  filedb::LookupMode lookups = filedb::LookupMode::kKeep;
  bool expectNoResults = false;
  bool expectFull = false;  // expects maxResults results
  // The two identity stats timed beside the floor after each step (see Paired::statsNs).
  bool pairStats = false;
  std::string settings;  // more lines of VINTREL.INI's section
};

// Times of a search and of the floor, measured alternately: after each step of the search,
// the floor reads (with and without the check) of the block it read. Ratios of these sums
// are not skewed by the machine's drift from one moment to the next, and two searches
// compare by their ratios to the floor (both measured the same way).
struct Paired {
  double searchNs = 0;
  double floorNs = 0;
  double checkedNs = 0;
  // For a search that looks up libraries: the stat of library.hgd's and conf.hgd's paths
  // after each step, the identity checks its steps make (0 for the others).
  double statsNs = 0;
  double steps = 0;  // after which these reads ran
};
std::map<std::string, Paired> gPaired;

// The floor reads after each step of a search (see Paired), added to `pair`. Each takes a
// block that nothing has read for a long while, as in the floor loop: the block the step has
// just read would be found in the processor's cache.
std::function<void(std::int64_t)> PairedFloorReads(const Db& db, Paired& pair,
                                                   std::vector<char>& buffer, bool stats) {
  std::vector<std::string> paths;
  if (stats) paths = {db.data + "/library.hgd", db.data + "/conf.hgd"};
  return [&db, &pair, &buffer, paths = std::move(paths)](std::int64_t block) {
    const auto far = [&](std::int64_t part) {
      return db.blocks > 0 ? (block + db.blocks / part) % db.blocks : block;
    };
    std::int64_t start = Now();
    FloorRead(db, far(2), buffer);
    std::int64_t mid = Now();
    FloorCheckedRead(db, far(4), buffer);
    const std::int64_t end = Now();
    pair.floorNs += static_cast<double>(mid - start);
    pair.checkedNs += static_cast<double>(end - mid);
    ++pair.steps;
    if (paths.empty()) return;
    struct stat st;
    for (const std::string& path : paths) {
      if (stat(path.c_str(), &st) != 0) std::fprintf(stderr, "cannot stat %s\n", path.c_str());
    }
    pair.statsNs += static_cast<double>(Now() - end);
  };
}

// Fails the benchmark when a use did not go as its case expects.
void CheckRun(benchmark::State& state, const SearchCase& c, const SearchRun& run) {
  if (!run.completed) Fail(state, "the use did not end");
  if (c.expectNoResults && run.listed != 0) Fail(state, "expected no results");
  if (c.expectFull && run.listed != 100) Fail(state, "expected 100 results");
}

// The sums and extremes of a search benchmark's uses.
struct SearchTotals {
  double ns = 0;
  double steps = 0;
  std::int64_t maxStep = 0;
  std::int64_t maxStepCpu = 0;
  std::uint64_t listed = 0;  // of the last use
  std::vector<std::int64_t> stepNs;
  double firstNs = 0;  // the first steps of the uses (they read the lookup files)
  double uses = 0;

  void Add(const SearchRun& run) {
    stepNs.insert(stepNs.end(), run.stepNs.begin(), run.stepNs.end());
    if (!run.stepNs.empty()) {
      firstNs += static_cast<double>(run.stepNs.front());
      ++uses;
    }
    ns += static_cast<double>(run.searchNs);
    steps += static_cast<double>(run.steps);
    maxStep = std::max(maxStep, run.maxStepNs);
    maxStepCpu = std::max(maxStepCpu, run.maxStepCpuNs);
    listed = run.listed;
  }
};

// The 99.9th percentile of the steps in microseconds (0 without steps). The longest steps of
// a loaded machine are mostly the scheduler's: this shows what a step itself costs at worst.
double P999Us(std::vector<std::int64_t>& stepNs) {
  if (stepNs.empty()) return 0;
  const std::size_t at = stepNs.size() * 999 / 1000;
  std::nth_element(stepNs.begin(), stepNs.begin() + static_cast<std::ptrdiff_t>(at), stepNs.end());
  return static_cast<double>(stepNs[at]) / 1000.0;
}

// The counters of a search benchmark, and its figures for the ratio table.
void ReportSearch(benchmark::State& state, SearchTotals& totals) {
  state.SetBytesProcessed(static_cast<std::int64_t>(totals.steps) * filedb::kBlockSize);
  state.counters["blocks"] = totals.steps / static_cast<double>(state.iterations());
  state.counters["max_step_us"] = static_cast<double>(totals.maxStep) / 1000.0;
  const double p999 = P999Us(totals.stepNs);
  state.counters["p999_step_us"] = p999;
  gP999Step[gCurrent] = p999;
  state.counters["results"] = static_cast<double>(totals.listed);
  SetPerBlock(state, gCurrent, totals.ns, totals.steps);
  gMaxStep[gCurrent] = static_cast<double>(totals.maxStep) / 1000.0;
  state.counters["max_step_cpu_us"] = static_cast<double>(totals.maxStepCpu) / 1000.0;
  gMaxStepCpu[gCurrent] = static_cast<double>(totals.maxStepCpu) / 1000.0;
  const double first = totals.uses > 0 ? totals.firstNs / totals.uses / 1000.0 : 0;
  state.counters["first_step_us"] = first;
  gFirstStep[gCurrent] = first;
}

void Search(benchmark::State& state, Db& db, const SearchCase& c) {
  Activate(db, c.settings);
  benchbridge::SetLookupMode(c.lookups);
  SearchTotals totals;
  Paired& pair = gPaired[gCurrent];
  SearchSpec spec = c.spec;
  std::vector<char> buffer(static_cast<std::size_t>(filedb::kBlockSize));
  spec.afterStep = PairedFloorReads(db, pair, buffer, c.pairStats);
  for (auto _ : state) {
    const SearchRun run = benchhost::RunSearch(spec);
    CheckRun(state, c, run);
    state.SetIterationTime(static_cast<double>(run.searchNs) * 1e-9);
    totals.Add(run);
    pair.searchNs += static_cast<double>(run.searchNs);
  }
  benchbridge::SetLookupMode(filedb::LookupMode::kKeep);
  ReportSearch(state, totals);
}

// The results-dialog step over a full result file (the default cap of 100 results), left by
// a search that reached the cap.
void ResultsDialog(benchmark::State& state, Db& db, const SearchSpec& search) {
  Activate(db);
  const SearchRun first = benchhost::RunSearch(search);
  if (first.listed != 100) {
    Fail(state, "the search did not fill the result file");
    return;
  }
  std::int64_t maxStep = 0;
  for (auto _ : state) {
    const SearchRun run = benchhost::RunResume(search.keys);
    if (run.listed != 100 || run.listHash != first.listHash) {
      Fail(state, "the results differ from the search's");
    }
    state.SetIterationTime(static_cast<double>(run.resultsStepNs) * 1e-9);
    maxStep = std::max(maxStep, run.resultsStepNs);
  }
  state.counters["max_step_us"] = static_cast<double>(maxStep) / 1000.0;
  gMaxStep[gCurrent] = static_cast<double>(maxStep) / 1000.0;
}

// The index of library.hgd as the first step of a search that looks up libraries reads it:
// open, read through the window, index, close.
void IndexLibraries(benchmark::State& state, const Db& db) {
  const std::string path = db.data + "/library.hgd";
  filedb::RecordIndex index;
  double ns = 0;
  double reads = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    const std::int64_t start = Now();
    platform::File file = platform::File::OpenHostPath(path.c_str(), platform::OpenMode::kRead);
    platform::FileIdentity identity;
    bool complete = false;
    if (!file.IsOpen() || !file.Identity(&identity) ||
        !index.Read(file, identity.size, filedb::RecordIndex::kMaxFile, filedb::kLibraryLayout,
                    complete) ||
        !complete) {
      Fail(state, "cannot index library.hgd");
    }
    file.Close();
    const std::int64_t took = Now() - start;
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    ns += static_cast<double>(took);
    ++reads;
    records = index.size();
  }
  state.counters["records"] = static_cast<double>(records);
  const double us = reads > 0 ? ns / reads / 1000.0 : 0;
  state.counters["us/read"] = us;
  gMaxStep[gCurrent] = us;  // the table's figure: the mean read
}

// --- Registration. ---

SearchSpec Spec(const char* text, bool name, bool shortDesc, bool longDesc,
                const std::vector<std::string>& keys) {
  SearchSpec spec;
  spec.text = text;
  spec.fileName = name;
  spec.shortDesc = shortDesc;
  spec.longDesc = longDesc;
  spec.keys = keys;
  return spec;
}

// Writes a byte of every cache line of a buffer larger than the processor's caches, so that
// what runs next finds none of its memory there (as a caller's first step does after other
// callers' work, or after the whole scan before it).
void EvictCaches() {
  static std::vector<std::uint8_t> junk(std::size_t{64} << 20);
  for (std::size_t i = 0; i < junk.size(); i += 64) ++junk[i];
  benchmark::DoNotOptimize(junk.data());
}

// The first step of the worst case alone: uses that the host cancels after one step, so
// that every one of them starts with nothing indexed and the mean is over many uses; `cold`:
// with the processor's caches emptied before each use.
void FirstStep(benchmark::State& state, Db& db, bool cold) {
  Activate(db);
  SearchSpec spec = Spec(benchdb::kMostNamesText, true, false, false, benchdb::kNewcomerKeys);
  spec.stopAfterSteps = 1;
  double ns = 0;
  double uses = 0;
  std::int64_t longest = 0;
  for (auto _ : state) {
    if (cold) EvictCaches();
    const SearchRun run = benchhost::RunSearch(spec);
    if (!run.completed || run.stepNs.size() != 1) Fail(state, "the use did not end after one step");
    const std::int64_t took = run.stepNs.empty() ? 0 : run.stepNs.front();
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    ns += static_cast<double>(took);
    longest = std::max(longest, took);
    ++uses;
  }
  const double us = uses > 0 ? ns / uses / 1000.0 : 0;
  state.counters["us/step"] = us;
  state.counters["max_us"] = static_cast<double>(longest) / 1000.0;
  gMaxStep[gCurrent] = us;  // the table's figure: the mean first step
}

struct Options {
  bool smoke = false;
  std::int64_t worstBlocks = 300;
  std::string dataDir;
  bool concurrency = false;
  std::vector<int> callers;  // the N of the concurrent searches; empty: powers of 2, all
  int callerUses = 2;
  int callerRounds = 3;
};

// Registers a benchmark under entry.name and lists it for the ratio table.
void Add(const Options& options, Entry entry, std::function<void(benchmark::State&)> fn,
         double minTime) {
  auto* b = benchmark::RegisterBenchmark(entry.name.c_str(),
                                         [fn, name = entry.name](benchmark::State& s) {
                                           gCurrent = name;
                                           fn(s);
                                         });
  b->UseManualTime()->Unit(benchmark::kMillisecond);
  if (options.smoke) {
    b->Iterations(1);
  } else {
    b->MinTime(minTime);
  }
  gEntries.push_back(std::move(entry));
}

// The name of a benchmark of database `d` (its prefix "name/" and `what`).
std::string Name(std::size_t d, const std::string& what) { return gDbs[d].name + "/" + what; }

std::string GrepName(std::size_t d, const char* text, bool noCase) {
  return Name(d, std::string("grep -a -c -F") + (noCase ? " -i " : " ") + text);
}

// Every case runs on the first database, the main ones on the others.
bool AllCases(std::size_t d) { return d == 0; }

// The floors, the limit and grep over database `d`.
void RegisterBaselines(const Options& options, std::size_t d) {
  Db& db = gDbs[d];
  Add(
      options, {Name(d, "floor open+read4096+close"), Kind::kFloor, d, {}, {}},
      [&db](benchmark::State& s) { Floor(s, db); }, 2.0);
  Add(
      options, {Name(d, "floor+fstat open+fstat+read4096+close"), Kind::kFloor, d, {}, {}},
      [&db](benchmark::State& s) { FloorChecked(s, db); }, 2.0);
  Add(
      options, {Name(d, "limit sequential read"), Kind::kSequential, d, {}, {}},
      [&db](benchmark::State& s) { Sequential(s, db); }, 1.0);

  struct GrepCase {
    const char* text;
    bool noCase;
  };
  std::vector<GrepCase> greps = {{benchdb::kNoMatchText, false},
                                 {benchdb::kNoMatchText, true},
                                 {benchdb::kMostNamesText, false}};
  if (AllCases(d)) greps.push_back({benchdb::kCommonText, true});
  for (const GrepCase& g : greps) {
    Add(
        options, {GrepName(d, g.text, g.noCase), Kind::kGrep, d, {}, {}},
        [&db, g](benchmark::State& s) { Grep(s, db, g.text, g.noCase); }, 1.0);
  }
}

// A search of database `d`, compared with the grep run `grep` and the search `base`.
void AddSearch(const Options& options, std::size_t d, const std::string& name, const SearchCase& c,
               const std::string& grep, const std::string& base) {
  Db& db = gDbs[d];
  Add(
      options, {name, Kind::kSearch, d, grep, base},
      [&db, c](benchmark::State& s) { Search(s, db, c); }, 2.0);
}

std::string NoMatchName(std::size_t d) { return Name(d, "search nomatch name"); }

// The scans that list nothing, and (on the first database) the one that reaches the cap.
void RegisterScans(const Options& options, std::size_t d) {
  const auto& validated = benchdb::kValidatedKeys;
  SearchCase c;
  c.expectNoResults = true;
  c.spec = Spec(benchdb::kNoMatchText, true, false, false, validated);
  AddSearch(options, d, NoMatchName(d), c, GrepName(d, benchdb::kNoMatchText, false), {});
  c.spec = Spec(benchdb::kNoMatchText, true, true, false, validated);
  AddSearch(options, d, Name(d, "search nomatch name+short nocase"), c,
            GrepName(d, benchdb::kNoMatchText, true), {});
  c.spec = Spec(benchdb::kNoMatchText, true, true, true, validated);
  AddSearch(options, d, Name(d, "search nomatch all nocase"), c,
            GrepName(d, benchdb::kNoMatchText, true), {});
  // The same scans by the smart rules, against the standard ones (x base); and smart texts
  // whose words the block pass must look for together: a common word beside one in no
  // record, and a wildcard whose parts are a common extension and a text in no record.
  SearchCase smart = c;
  smart.settings = "SmartSearch=1\r\n";
  const std::string noMatch = benchdb::kNoMatchText;
  const std::string game = std::string(benchdb::kCommonText) + " " + noMatch;
  const std::string wild = noMatch + "*.zip";
  struct SmartScan {
    std::string text;
    bool shortDesc, longDesc;
    std::string name, base;
  };
  const SmartScan smartScans[] = {
      {noMatch, false, false, "search nomatch name smart", "search nomatch name"},
      {noMatch, true, false, "search nomatch name+short nocase smart",
       "search nomatch name+short nocase"},
      {noMatch, true, true, "search nomatch all nocase smart", "search nomatch all nocase"},
      {game, true, true, "search nomatch all nocase smart \"" + game + "\"",
       "search nomatch all nocase"},
      {wild, false, false, "search nomatch name smart \"" + wild + "\"", "search nomatch name"},
  };
  for (const SmartScan& m : smartScans) {
    smart.spec = Spec(m.text.c_str(), true, m.shortDesc, m.longDesc, validated);
    AddSearch(options, d, Name(d, m.name), smart, {}, Name(d, m.base));
  }
  if (AllCases(d)) {
    SearchCase common;
    common.expectFull = true;
    common.spec = Spec(benchdb::kCommonText, true, true, false, validated);
    AddSearch(options, d, Name(d, "search common name+short nocase cap100"), common,
              GrepName(d, benchdb::kCommonText, true), {});
  }
}

// The worst case in each lookup mode: most names match, in libraries that a newcomer may
// not list, so every match costs the library and conference lookups and none is listed.
void RegisterWorstCase(const Options& options, std::size_t d) {
  SearchCase worst;
  worst.expectNoResults = true;
  worst.spec = Spec(benchdb::kMostNamesText, true, false, false, benchdb::kNewcomerKeys);
  const std::string worstName =
      Name(d, std::string("search ") + benchdb::kMostNamesText + " name newcomer");
  for (auto [mode, suffix] : {std::pair{filedb::LookupMode::kKeep, ""},
                              std::pair{filedb::LookupMode::kPerCall, " lookups=per-call"},
                              std::pair{filedb::LookupMode::kWalk, " lookups=walk"}}) {
    SearchCase m = worst;
    m.lookups = mode;
    m.pairStats = mode == filedb::LookupMode::kKeep;
    std::string name = worstName + suffix;
    if (mode == filedb::LookupMode::kWalk && !options.smoke && options.worstBlocks > 0) {
      m.spec.stopAfterSteps = options.worstBlocks;
      name += " first " + std::to_string(options.worstBlocks) + " blocks";
    }
    AddSearch(options, d, name, m, GrepName(d, benchdb::kMostNamesText, false), NoMatchName(d));
  }
}

// The results dialog over the result file of a search that reached the cap.
void RegisterResultsDialog(const Options& options, std::size_t d) {
  Db& db = gDbs[d];
  SearchSpec fill = Spec(benchdb::kCommonText, true, true, false, benchdb::kValidatedKeys);
  Add(
      options, {Name(d, "results dialog 100 results"), Kind::kResults, d, {}, {}},
      [&db, fill](benchmark::State& s) { ResultsDialog(s, db, fill); }, 1.0);
}

void Register(const Options& options) {
  for (std::size_t d = 0; d < gDbs.size(); ++d) {
    RegisterBaselines(options, d);
    Db& db = gDbs[d];
    Add(
        options, {Name(d, "index library.hgd"), Kind::kIndex, d, {}, {}},
        [&db](benchmark::State& s) { IndexLibraries(s, db); }, 0.5);
    for (const bool cold : {false, true}) {
      Add(
          options,
          {Name(d, std::string("first step ") + benchdb::kMostNamesText + " name newcomer" +
                       (cold ? " caches cold" : "")),
           Kind::kFirstStep,
           d,
           {},
           {}},
          [&db, cold](benchmark::State& s) { FirstStep(s, db, cold); }, cold ? 0.05 : 0.5);
    }
    RegisterScans(options, d);
    RegisterWorstCase(options, d);
    if (AllCases(d)) RegisterResultsDialog(options, d);
  }
}

void PrintRatios() {
  std::printf(
      "\nPer block of file.hgd (4096 bytes). x floor, x fl+fst: against the floor reads made\n"
      "between the search's own steps; x base: x floor against the base search's x floor;\n"
      "x seq, x grep: against their own runs.\n");
  std::printf("%-58s %9s %8s %8s %8s %8s %8s %9s %9s %9s %9s\n", "benchmark", "us/block", "x floor",
              "x fl+fst", "x seq", "x grep", "x base", "max step", "p99.9", "max cpu", "1st step");
  for (const Entry& e : gEntries) {
    if (e.kind != Kind::kSearch) continue;
    const auto it = gPerBlock.find(e.name);
    if (it == gPerBlock.end()) continue;
    const Db& db = gDbs[e.db];
    auto ratio = [&](const std::string& other) {
      const auto o = gPerBlock.find(other);
      return o == gPerBlock.end() || o->second <= 0 ? 0.0 : it->second / o->second;
    };
    // Against the floor reads made between this search's steps; a base search by the two
    // searches' ratios to their floors.
    const auto paired = [&](const std::string& name, bool withCheck) {
      const auto p = gPaired.find(name);
      if (p == gPaired.end()) return 0.0;
      const double floorNs = withCheck ? p->second.checkedNs : p->second.floorNs;
      return floorNs > 0 ? p->second.searchNs / floorNs : 0.0;
    };
    const double floor = paired(e.name, false);
    const double checked = paired(e.name, true);
    const double baseFloor = e.baseName.empty() ? 0.0 : paired(e.baseName, false);
    const double base = baseFloor > 0 ? floor / baseFloor : 0.0;
    const double seq = ratio(db.name + "/limit sequential read");
    const double grep = e.grepName.empty() ? 0.0 : ratio(e.grepName);
    std::printf("%-58s %9.2f %8.2f %8.2f %8.1f %8.2f ", e.name.c_str(), it->second, floor, checked,
                seq, grep);
    if (base > 0)
      std::printf("%8.2f ", base);
    else
      std::printf("%8s ", "-");
    std::printf("%7.0fus %7.0fus %7.0fus %7.0fus\n", gMaxStep[e.name], gP999Step[e.name],
                gMaxStepCpu[e.name], gFirstStep[e.name]);
  }
  // The least a step of the worst case can cost while it checks both lookup files by path:
  // the floor and the two stats, timed side by side after each of its steps.
  for (const Entry& e : gEntries) {
    const auto p = gPaired.find(e.name);
    if (e.kind != Kind::kSearch || p == gPaired.end() || p->second.statsNs <= 0 ||
        p->second.floorNs <= 0 || e.baseName.empty())
      continue;
    const auto base = gPaired.find(e.baseName);
    if (base == gPaired.end() || base->second.floorNs <= 0) continue;
    const double steps = p->second.steps;
    const double floor = p->second.floorNs / steps / 1000.0;
    const double stats = p->second.statsNs / steps / 1000.0;
    const double bound = (p->second.floorNs + p->second.statsNs) / p->second.floorNs;
    const double baseFloor = base->second.searchNs / base->second.floorNs;
    std::printf("%s: floor %.2f us + the two stats %.2f us = %.2f x floor = %.2f x base\n",
                e.name.c_str(), floor, stats, bound, bound / baseFloor);
  }
  for (const Entry& e : gEntries) {
    if (e.kind == Kind::kResults && gMaxStep.count(e.name)) {
      std::printf("%-58s %9s %8s %8s %8s %8s %8s %7.0fus\n", e.name.c_str(), "-", "-", "-", "-",
                  "-", "-", gMaxStep[e.name]);
    }
  }
  for (const Entry& e : gEntries) {
    if (e.kind == Kind::kIndex && gMaxStep.count(e.name)) {
      std::printf("%-58s %9s %8s %8s %8s %8s %8s %7.0fus (mean read)\n", e.name.c_str(), "-", "-",
                  "-", "-", "-", "-", gMaxStep[e.name]);
    }
  }
  for (const Entry& e : gEntries) {
    if (e.kind == Kind::kFirstStep && gMaxStep.count(e.name)) {
      std::printf("%-58s %9s %8s %8s %8s %8s %8s %7.0fus (mean of uses)\n", e.name.c_str(), "-",
                  "-", "-", "-", "-", "-", gMaxStep[e.name]);
    }
  }
  for (const Entry& e : gEntries) {
    if (e.kind != Kind::kGrep) continue;
    const auto it = gPerBlock.find(e.name);
    const auto floor = gPerBlock.find(gDbs[e.db].name + "/floor open+read4096+close");
    const auto seq = gPerBlock.find(gDbs[e.db].name + "/limit sequential read");
    if (it == gPerBlock.end() || floor == gPerBlock.end() || seq == gPerBlock.end()) continue;
    std::printf("%-58s %9.2f %8.2f %8.1f\n", e.name.c_str(), it->second, it->second / floor->second,
                it->second / seq->second);
  }
}

// --- Many callers at once. ---

// The processors this process may run on.
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// What each concurrent caller runs.
enum class CallerWork { kSearch, kFloor };

// A caller of its own: pinned to `cpu`, waits until `go` closes, then runs `uses` whole
// no-match searches of `db` in a work folder of its own (or `uses` floor loops over its
// blocks); writes the blocks it searched to `out` and ends.
[[noreturn]] void Caller(Db& db, int cpu, int index, int go, int out, int uses, CallerWork work) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
  const std::string folder = db.root + "/work-" + std::to_string(index);
  std::filesystem::create_directories(folder);
  benchhost::Current().workDirectory = folder;
  char byte = 0;
  while (read(go, &byte, 1) > 0) {
  }
  const SearchSpec spec = Spec(benchdb::kNoMatchText, true, false, false, benchdb::kValidatedKeys);
  std::int64_t blocks = 0;
  bool ok = true;
  for (int u = 0; u < uses; ++u) {
    if (work == CallerWork::kFloor) {
      ok = ok && TimeBlocks(db, db.blocks, FloorRead) >= 0;
      blocks += db.blocks;
      continue;
    }
    const SearchRun run = benchhost::RunSearch(spec);
    ok = ok && run.completed && run.listed == 0;
    blocks += run.steps;
  }
  if (!ok) blocks = -1;
  const bool written = write(out, &blocks, sizeof blocks) == static_cast<ssize_t>(sizeof blocks);
  _exit(written ? 0 : 1);
}

// The blocks per second that n callers search together (each a process on a processor of its
// own, from cpus), from the moment they start together until the last ends; -1 on failure.
double AggregateRate(Db& db, int n, const std::vector<int>& cpus, int uses,
                     CallerWork work = CallerWork::kSearch) {
  int go[2];
  int out[2];
  if (pipe(go) != 0) return -1;
  if (pipe(out) != 0) return -1;
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      Caller(db, cpus[static_cast<std::size_t>(i) % cpus.size()], i, go[0], out[1], uses, work);
    }
    if (pid > 0) children.push_back(pid);
  }
  close(go[0]);
  close(out[1]);
  usleep(200'000);  // every caller is waiting
  const std::int64_t start = Now();
  close(go[1]);  // all start
  bool ok = static_cast<int>(children.size()) == n;
  for (const pid_t pid : children) {
    int status = 0;
    ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  const std::int64_t took = Now() - start;
  double blocks = 0;
  for (std::int64_t b = 0; read(out[0], &b, sizeof b) == static_cast<ssize_t>(sizeof b);) {
    ok = ok && b > 0;
    blocks += static_cast<double>(b);
  }
  close(out[0]);
  return ok && took > 0 ? blocks / (static_cast<double>(took) * 1e-9) : -1;
}

// The aggregate scan rate of N concurrent searches against N times one search, for each N in
// `counts` (0: 1, 2, 4, ... up to the processors allowed), on the first database; each N is
// measured `rounds` times and the best kept, one search measured beside it each time.
void RunConcurrency(std::vector<int> counts, int uses, int rounds) {
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.empty() || gDbs.empty()) return;
  Db& db = gDbs.front();
  Activate(db);
  if (counts.empty()) {
    for (int n = 1; n < static_cast<int>(cpus.size()); n *= 2) counts.push_back(n);
    counts.push_back(static_cast<int>(cpus.size()));
  }
  std::printf(
      "\nMany callers: N processes, each a whole no-match search (%s, %d uses each), each on a\n"
      "processor of its own of the %zu allowed; best of %d rounds, each beside one search.\n",
      db.name.c_str(), uses, cpus.size(), rounds);
  std::printf(
      "The floor loop (open + pread + close per block) run the same way shows what the system\n"
      "itself allows N callers.\n");
  std::printf("%4s %14s %14s %14s %10s %12s\n", "N", "blocks/s", "one search", "per caller",
              "x N x one", "floor x N");
  for (const int n : counts) {
    // The best ratio of the rounds, of the searches and of the floor loops.
    const auto best = [&](CallerWork work, double& all, double& one) {
      all = one = 0;
      for (int r = 0; r < rounds; ++r) {
        const double o = AggregateRate(db, 1, cpus, uses, work);
        const double a = AggregateRate(db, n, cpus, uses, work);
        if (o <= 0 || a <= 0) return false;
        if (one <= 0 || a / o > all / one) {
          all = a;
          one = o;
        }
      }
      return true;
    };
    double all = 0, one = 0, floorAll = 0, floorOne = 0;
    if (!best(CallerWork::kSearch, all, one) || !best(CallerWork::kFloor, floorAll, floorOne)) {
      ++gFailures;
      std::fprintf(stderr, "concurrent searches failed (N = %d)\n", n);
      return;
    }
    std::printf("%4d %14.0f %14.0f %14.0f %10.2f %12.2f\n", n, all, one, all / n, all / (n * one),
                floorAll / (n * floorOne));
  }
}

bool StartsWith(const char* arg, const char* prefix, const char** rest) {
  const std::size_t n = std::strlen(prefix);
  if (std::strncmp(arg, prefix, n) != 0) return false;
  *rest = arg + n;
  return true;
}

// The benchmark's own arguments into `options`; the others, after the program's name, into
// `rest` for Google Benchmark.
void ParseArguments(int argc, char** argv, Options& options, std::vector<char*>& rest) {
  rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* value = nullptr;
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
    } else if (StartsWith(argv[i], "--data-dir=", &value)) {
      options.dataDir = value;
    } else if (StartsWith(argv[i], "--worst-blocks=", &value)) {
      options.worstBlocks = std::atoll(value);
    } else if (std::strcmp(argv[i], "--concurrency") == 0) {
      options.concurrency = true;
    } else if (StartsWith(argv[i], "--concurrency=", &value)) {
      options.concurrency = true;
      for (const char* p = value; *p != '\0';) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) options.callers.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (StartsWith(argv[i], "--caller-uses=", &value)) {
      options.callerUses = std::max(1, std::atoi(value));
    } else if (StartsWith(argv[i], "--caller-rounds=", &value)) {
      options.callerRounds = std::max(1, std::atoi(value));
    } else {
      rest.push_back(argv[i]);
    }
  }
}

// The databases of the run: a tiny one in the smoke run's temporary folder (made here, and
// the run's data folder from now on), else the two benchmark databases.
void ChooseDatabases(Options& options, std::optional<testutil::TempDir>& tempDir) {
  if (options.smoke) {
    tempDir.emplace("lorvexf-bench");
    options.dataDir = tempDir->path().string();
    benchdb::Model tiny;
    tiny.files = 4000;
    tiny.libraries = 60;
    tiny.conferences = 6;
    gDbs.push_back({"smoke", tiny, {}, {}, {}, 0, 0});
  } else {
    benchdb::Model m1000;
    benchdb::Model m10000;
    m10000.libraries = 10'000;
    m10000.conferences = 500;
    gDbs.push_back({"lib1000", m1000, {}, {}, {}, 0, 0});
    gDbs.push_back({"lib10000", m10000, {}, {}, {}, 0, 0});
  }
}

// Generates `db` under dataDir unless it is there already, fills in its paths and sizes and
// prints where it is and its summary line. False when it cannot be generated.
bool PrepareDatabase(Db& db, const std::string& dataDir) {
  const std::string dir = dataDir + "/" + db.name;
  db.root = dir + "/bbs";
  db.data = dir + "/data";
  db.fileHgd = db.data + "/file.hgd";
  bool generated = false;
  const std::int64_t start = Now();
  if (std::string error = benchdb::EnsureGenerated(db.model, db.data, &generated); !error.empty()) {
    std::fprintf(stderr, "generating %s: %s\n", db.data.c_str(), error.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(db.root, error);
  db.fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(db.fileHgd, error));
  db.blocks = db.fileBytes / filedb::kBlockSize - 1;
  std::printf("%s: %s, %s%s\n", db.name.c_str(), db.data.c_str(),
              generated ? "generated in " : "reused",
              generated ? (std::to_string((Now() - start) / 1'000'000) + " ms").c_str() : "");
  std::ifstream stamp(db.data + "/MODEL.txt");
  std::string line;
  std::getline(stamp, line);
  std::getline(stamp, line);
  std::printf("  %s\n", line.c_str());
  return true;
}

// A first read brings the files into the page cache, as a busy BBS would have them.
void WarmPageCache() {
  for (const Db& db : gDbs) {
    std::ifstream in(db.fileHgd, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* env = getenv("LORVEXF_BENCH_DATA")) options.dataDir = env;
  if (options.dataDir.empty()) options.dataDir = LORVEXF_BENCH_DATA_DIR;
  std::vector<char*> rest;
  ParseArguments(argc, argv, options, rest);

  std::optional<testutil::TempDir> tempDir;  // the smoke run's, removed at the end
  ChooseDatabases(options, tempDir);
  for (Db& db : gDbs) {
    if (!PrepareDatabase(db, options.dataDir)) return 1;
  }

  Register(options);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  WarmPageCache();
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  if (options.concurrency) {
    RunConcurrency(options.callers, options.smoke ? 1 : options.callerUses,
                   options.smoke ? 1 : options.callerRounds);
  }
  return (ran > 0 || options.concurrency) && gFailures == 0 ? 0 : 1;
}
