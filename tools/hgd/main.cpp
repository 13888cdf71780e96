// hgd: the sysop's tool for the host's file database.
//   hgd build [--strict] [--dry-run] [--reset-counts] SOURCE DIR
//                                     write the four files from the sources, in place of the
//                                     database in DIR (hgd_replace.h), ids and counts kept
//   hgd dump DIR                      print every record and every block end
//   hgd dump --source OUT DIR         write the sources of the database in DIR into OUT
//   hgd check DIR                     report every structural problem
// (docs/hgd-source-format.md)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/hgd/hgd_export.h"
#include "tools/hgd/hgd_ids.h"
#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_replace.h"
#include "tools/hgd/hgd_source.h"
#include "tools/hgd/hgd_writer.h"

namespace {

// Reads the command line and runs one of three commands: building a database from its sources,
// dumping it as text or as sources, or checking it. A build opens the target folder, reads the
// previous database, parses the sources against it, builds the images in memory and only then
// replaces the files, so an error in an earlier step leaves before the replacement. The dump and
// check commands share one inspection of the files read from the folder. The exit status is 0 on
// success, 1 when a command fails or finds problems, and 2 for a wrong command line.
constexpr const char* kUsage =
    "usage: hgd build [--strict] [--dry-run] [--reset-counts] SOURCE DIR\n"
    "                              write file.hgd, library.hgd, conf.hgd and system.hgd into\n"
    "                              DIR from the manifest SOURCE, its listings and folders, in\n"
    "                              place of the database there: its files keep their ids and\n"
    "                              download counts; --strict: any warning fails the build;\n"
    "                              --dry-run: report what the build would do, write nothing;\n"
    "                              --reset-counts: every file takes the listings' counts\n"
    "       hgd dump DIR           print every record of the database in DIR\n"
    "       hgd dump --source OUT DIR   (or hgd dump DIR --source OUT)\n"
    "                              write the manifest and listings of the database in DIR into\n"
    "                              OUT, in the hgd format\n"
    "       hgd check DIR          report the structural problems of the database\n"
    "       hgd --help             print this text\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The kind of a message, for the limit per kind: its text after "file:line: " without what
// is quoted ('...') and with N for each number.
std::string KindOf(const std::string& message) {
  // "file:line: ": the first ": " with digits and a ':' before it.
  std::size_t start = 0;
  // A ": " that does not follow a line number is passed over, as in a path that contains one. If
  // none qualifies, start stays 0 and the whole message makes the kind, file name included.
  for (std::size_t at = message.find(": "); at != std::string::npos;
       at = message.find(": ", at + 1)) {
    // Walks back over the digits. In "bbs.ini:12: no 'path' in library 7" it stops behind the ':'
    // before 12, and the text from "no" on becomes "no '...' in library N".
    std::size_t d = at;
    while (d > 0 && message[d - 1] >= '0' && message[d - 1] <= '9') --d;
    if (d < at && d > 0 && message[d - 1] == ':') {
      start = at + 2;
      break;
    }
  }
  std::string kind;
  bool quoted = false;
  for (std::size_t i = start; i < message.size(); ++i) {
    const char c = message[i];
    // The opening quote puts out the dots and the closing one only itself, so different names give
    // the same kind. After a quote that is never closed, the rest of the message is dropped.
    if (c == '\'') {
      quoted = !quoted;
      kind += quoted ? "'..." : "'";
    } else if (!quoted && c >= '0' && c <= '9') {
      // One N stands for a whole run of digits, so 7 and 4096 give the same kind.
      if (kind.empty() || kind.back() != 'N') kind.push_back('N');
    } else if (!quoted) {
      kind.push_back(c);
    }
  }
  return kind;
}

// At most 20 messages of each kind, then how many more of it there were.
void PrintLimited(const std::vector<std::string>& messages, const char* label) {
  constexpr std::size_t kShownPerKind = 20;
  std::map<std::string, std::size_t> seen;
  // Keeps the kinds in the order they first appeared, which the map, sorted by text, would lose
  // for the closing lines.
  std::vector<std::string> kinds;
  for (const std::string& m : messages) {
    const std::string kind = KindOf(m);
    // Counting goes on past the limit: of 25 messages of a kind, 20 are printed and the closing
    // line reports 5 more.
    const std::size_t n = ++seen[kind];
    if (n == 1) kinds.push_back(kind);
    if (n <= kShownPerKind) std::fprintf(stderr, "%s%s\n", label, m.c_str());
  }
  for (const std::string& kind : kinds) {
    if (seen[kind] > kShownPerKind) {
      std::fprintf(stderr, "%s... and %zu more like that (%s)\n", label, seen[kind] - kShownPerKind,
                   kind.c_str());
    }
  }
}

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The switches of hgd build. strict only changes how Build treats warnings, dryRun ends it before
// the replacement, and resetCounts has to reach both the parsing of the sources and the making of
// the new database.
struct BuildFlags {
  bool strict = false;
  bool dryRun = false;
  bool resetCounts = false;
};

// The first 20 lines of a list of the report, then how many more.
void PrintList(const std::vector<std::string>& lines, const char* label) {
  constexpr std::size_t kShown = 20;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) {
    std::printf("%s: %s\n", label, lines[i].c_str());
  }
  if (lines.size() > kShown) std::printf("%s: ... and %zu more\n", label, lines.size() - kShown);
}

// Prints to standard output, on a dry run as well, since Build calls it before it looks at that
// flag.
void PrintIdReport(const hgd::IdReport& r, bool resetCounts) {
  // Left empty when no id was given, as there is then no highest one to name.
  const std::string mark = r.anyId ? "; highest id given " + std::to_string(r.highestGiven) +
                                         ", kept in " + hgd::kIdsFileName
                                   : "";
  // Without a database to replace, nothing can be kept, removed or renamed, so only the added
  // files are reported.
  if (!r.replacing) {
    std::printf("ids: a new database, %s%s\n", Count(r.added, "file added", "files added").c_str(),
                mark.c_str());
    return;
  }
  std::printf("ids: %zu kept, %zu added, %zu removed, %zu renamed%s\n", r.kept, r.added, r.removed,
              r.renamed, mark.c_str());
  // Kept and renamed files are counted apart and both stay: 90 kept and 5 renamed make 95.
  const std::size_t stay = r.kept + r.renamed;
  if (resetCounts) {
    std::printf(
        "counts: from the listings for every file (--reset-counts); %zu of the %s that stay had "
        "others in the database\n",
        r.countsDiffer, Count(stay, "file", "files").c_str());
  } else {
    std::printf(
        "counts: %zu carried over from the database, %zu of them other than the listings'; new "
        "files take the listings'\n",
        r.countsCarried, r.countsDiffer);
  }
  PrintList(r.renames, "renamed");
  PrintList(r.newIds, "new id");
  PrintList(r.removals, "removed");
}

// Returns the exit status: 0 when the database was replaced or a dry run got to its end, 1 after
// any error.
int Build(const std::string& source, const std::string& dir, const BuildFlags& flags) {
  std::string error;
  hgd::DatabaseFolder folder = hgd::DatabaseFolder::Open(dir, !flags.dryRun, &error);
  std::vector<std::string> folderWarnings;
  std::optional<hgd::PreviousDatabase> previous;
  // Read only when the folder opened without an error. Both calls report through the same string,
  // so the one test below covers them.
  if (error.empty()) previous = folder.ReadPrevious(&error, &folderWarnings);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\nhgd: nothing written\n", error.c_str());
    return 1;
  }
  hgd::SourceOptions options;
  // Points into the local `previous`, which therefore has to stay alive and unchanged while
  // ReadSource runs; null stands for no previous database.
  options.previous = previous ? &*previous : nullptr;
  options.resetCounts = flags.resetCounts;
  hgd::SourceResult parsed = hgd::ReadSource(source, options);
  // The folder's warnings go in front and join the others before anything is counted, so --strict
  // fails the build on them too.
  parsed.warnings.insert(parsed.warnings.begin(), folderWarnings.begin(), folderWarnings.end());
  for (const std::string& n : parsed.notes) std::printf("%s\n", n.c_str());
  for (const hgd::LibraryReport& l : parsed.libraries) {
    std::printf("library %u: %s %s\n", l.libraryId, Count(l.files, "file", "files").c_str(),
                l.how.c_str());
  }
  std::vector<std::string> errors = parsed.errors;
  // Under --strict the warnings are printed once, as errors without the "warning: " label: 2
  // errors and 3 warnings are reported as 5 errors.
  if (flags.strict) errors.insert(errors.end(), parsed.warnings.begin(), parsed.warnings.end());
  if (!flags.strict) PrintLimited(parsed.warnings, "warning: ");
  PrintLimited(errors, "");
  if (!errors.empty()) {
    std::fprintf(stderr, "hgd: %s%s; nothing written\n",
                 Count(errors.size(), "error", "errors").c_str(),
                 flags.strict && !parsed.warnings.empty() ? " (--strict counts the warnings)" : "");
    return 1;
  }
  // Done before the dry-run exit, so a dry run also finds records whose length is outside their
  // file's range.
  const hgd::DatabaseImages images = hgd::BuildImages(parsed.db);
  for (const std::string& e : images.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!images.errors.empty()) return 1;
  // Under --strict this is never reached with warnings left, because they ended the build above.
  if (!parsed.warnings.empty()) {
    std::printf("%s (see above)\n", Count(parsed.warnings.size(), "warning", "warnings").c_str());
  }
  std::printf("%s: %s, %s, %s\n", dir.c_str(),
              Count(parsed.db.files.size(), "file", "files").c_str(),
              Count(parsed.db.libraries.size(), "library", "libraries").c_str(),
              Count(parsed.db.conferences.size(), "conference", "conferences").c_str());
  PrintIdReport(parsed.ids, flags.resetCounts);
  // Everything up to here only reads and reports, so the dry run shows the same figures as a real
  // build from the same input.
  if (flags.dryRun) {
    std::printf("%s: --dry-run: nothing written\n", dir.c_str());
    return 0;
  }

  hgd::ReplaceReport replaced;
  // Uses the same folder object that ReadPrevious read from. The reset flag is handed on again
  // here, besides its use in the source options.
  error = folder.Replace(hgd::MakeNewDatabase(images, parsed.ids, flags.resetCounts), replaced);
  // Printed before the error is tested, so the warnings are seen when the replacement failed as
  // well.
  for (const std::string& w : replaced.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Microseconds shown as milliseconds with one decimal: 1500 becomes "1.5 ms".
  const auto ms = [](std::chrono::microseconds us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us.count()) / 1000.0);
    return std::string(text);
  };
  std::printf(
      "%s: in place (file.hgd.lock held %s; counts the host made during the build: %zu, "
      "carried over)\n",
      dir.c_str(), ms(replaced.locked).c_str(), replaced.countsSinceRead);
  return 0;
}

// The problems follow the dump on standard output, and a single one makes the status 1, though the
// dump itself is printed in full.
int Dump(const std::string& dir) {
  const hgd::Inspection inspection = hgd::Inspect(hgd::ReadDatabaseFiles(dir));
  std::fputs(inspection.dump.c_str(), stdout);
  for (const std::string& p : inspection.problems) std::printf("%s\n", p.c_str());
  return inspection.problems.empty() ? 0 : 1;
}

int DumpSource(const std::string& out, const std::string& dir) {
  const hgd::DatabaseFiles files = hgd::ReadDatabaseFiles(dir);
  // An export needs all four files, whereas Dump and Check hand whatever was read on to the
  // inspection.
  if (!files.file || !files.library || !files.conference || !files.system) {
    std::fprintf(stderr,
                 "%s: file.hgd, library.hgd, conf.hgd and system.hgd must all be there; nothing "
                 "written\n",
                 dir.c_str());
    return 1;
  }
  // The inspection and the export work on the same bytes in memory, so their problems concern the
  // same state of the database.
  const hgd::Inspection inspection = hgd::Inspect(files);
  const hgd::ExportedSource source = hgd::ExportSource(files);
  // Written before any problem is printed: a damaged database still gets its sources, and the
  // status 1 at the end tells that they do not match it.
  if (const std::string error = hgd::WriteSource(source, out); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const std::string& p : inspection.problems) std::fprintf(stderr, "%s\n", p.c_str());
  for (const std::string& p : source.problems) std::fprintf(stderr, "%s\n", p.c_str());
  // Problems of either kind count, since the promise of the same database in the next message
  // holds only when both lists are empty.
  const std::size_t problems = inspection.problems.size() + source.problems.size();
  std::printf("%s: bbs.ini and %s written%s\n", out.c_str(),
              Count(source.listings.size(), "listing", "listings").c_str(),
              problems == 0 ? "; hgd build of them gives the same database" : "");
  if (problems != 0) {
    std::fprintf(stderr, "hgd: %s; a build of the sources differs from %s\n",
                 Count(problems, "problem", "problems").c_str(), dir.c_str());
    return 1;
  }
  return 0;
}

// Prints the problems alone, without the records, and returns 1 if there is at least one.
int Check(const std::string& dir) {
  const hgd::Inspection inspection = hgd::Inspect(hgd::ReadDatabaseFiles(dir));
  for (const std::string& p : inspection.problems) std::printf("%s\n", p.c_str());
  if (inspection.problems.empty()) {
    std::printf("%s: no problems\n", dir.c_str());
    return 0;
  }
  std::printf("%s: %s\n", dir.c_str(),
              Count(inspection.problems.size(), "problem", "problems").c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit fails and is reported, instead of ending the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Also guards the args[0] below, which needs at least one argument.
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  // Help that was asked for goes to standard output with status 0; Usage prints the same text to
  // standard error and returns 2.
  if ((command == "--help" || command == "-h" || command == "help") && args.size() == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "build") {
    BuildFlags flags;
    std::vector<std::string> paths;
    // Options may stand before, between or after the two paths, and repeating one changes nothing.
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--strict") {
        flags.strict = true;
      } else if (args[i] == "--dry-run") {
        flags.dryRun = true;
      } else if (args[i] == "--reset-counts") {
        // An argument that starts with "--" and is not known ends the run, so a mistyped option is
        // not taken for a path. One with a single dash does count as a path.
        flags.resetCounts = true;
      } else if (args[i].starts_with("--")) {
        return Usage();
      } else {
        paths.push_back(args[i]);
      }
    }
    // The order decides the roles: the first path is the source manifest, the second the database
    // folder.
    if (paths.size() != 2) return Usage();
    return Build(paths[0], paths[1], flags);
  }
  if (command == "dump" && args.size() == 2) return Dump(args[1]);
  // Both orders of the --source form end in the same call. DumpSource takes the output folder
  // first, so the indexes differ: 2 and 3 here, 3 and 1 in the form with DIR in front.
  if (command == "dump" && args.size() == 4 && args[1] == "--source") {
    return DumpSource(args[2], args[3]);
  }
  if (command == "dump" && args.size() == 4 && args[2] == "--source") {
    return DumpSource(args[3], args[1]);
  }
  if (command == "check" && args.size() == 2) return Check(args[1]);
  // Reached by an unknown command and also by a known one with the wrong number of arguments.
  return Usage();
}
