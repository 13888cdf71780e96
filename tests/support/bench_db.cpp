// The generator of the benchmark database.
#include "support/bench_db.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "tools/hgd/hgd_writer.h"

namespace benchdb {
namespace {

// splitmix64: the same sequence on every machine and with every standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // Each call moves the state on by a fixed odd step and then mixes a copy of it, so the sequence
  // depends only on the seed and the number of calls so far. A draw added, dropped or moved
  // anywhere in the generator changes all data made after it.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  std::uint32_t Below(std::uint32_t n) {
    // Scales the upper 32 bits of a draw to the range by multiplying and keeping the top half,
    // without a division. With n = 10, an upper half of 0x80000000 gives 5. The product of two
    // 32-bit values cannot overflow 64 bits.
    return static_cast<std::uint32_t>(((Next() >> 32) * std::uint64_t{n}) >> 32);
  }
  // lo .. hi inclusive.
  std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) { return lo + Below(hi - lo + 1); }
  // A share of 0 never holds and one of 1000 or more always does, but a draw is taken in either
  // case.
  bool PerMille(std::uint32_t share) { return Below(1000) < share; }
  // 0 .. n-1, small values far more often (about a Zipf curve).
  std::uint32_t Skewed(std::uint32_t n) {
    // The top 53 bits fill a double exactly, so u lies in 0 up to but not including 1.
    const double u = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    // Cubing pulls values towards 0: with n = 2000, u = 0.5 gives 250, so half of the draws land
    // in the first eighth of the range. The minimum keeps the result below n should the product
    // round up. n must not be 0, because n - 1 would wrap.
    return std::min(n - 1, static_cast<std::uint32_t>(u * u * u * n));
  }

 private:
  std::uint64_t state_;
};

// Words of descriptions, the most frequent first. A few acronyms stay in capitals.
constexpr const char* kWords[] = {
    "the",
    "for",
    "and",
    "with",
    "of",
    "a",
    "to",
    "in",
    "version",
    "program",
    "utility",
    "game",
    "DOS",
    "windows",
    "new",
    "file",
    "files",
    "shareware",
    "text",
    "from",
    "support",
    "all",
    "your",
    "you",
    "or",
    "is",
    "by",
    "fast",
    "update",
    "graphics",
    "BBS",
    "editor",
    "on",
    "includes",
    "full",
    "menu",
    "system",
    "disk",
    "data",
    "that",
    "free",
    "use",
    "VGA",
    "easy",
    "screen",
    "can",
    "mode",
    "mouse",
    "it",
    "registered",
    "sound",
    "music",
    "player",
    "viewer",
    "GIF",
    "picture",
    "pictures",
    "images",
    "modem",
    "terminal",
    "offline",
    "mail",
    "reader",
    "door",
    "doors",
    "network",
    "virus",
    "scanner",
    "archive",
    "compression",
    "backup",
    "manager",
    "memory",
    "resident",
    "printer",
    "driver",
    "drivers",
    "fonts",
    "source",
    "code",
    "pascal",
    "basic",
    "assembler",
    "library",
    "tool",
    "tools",
    "demo",
    "public",
    "domain",
    "adventure",
    "arcade",
    "puzzle",
    "strategy",
    "space",
    "chess",
    "cards",
    "board",
    "games",
    "word",
    "processor",
    "spreadsheet",
    "database",
    "calendar",
    "clock",
    "saver",
    "desktop",
    "icons",
    "ANSI",
    "SVGA",
    "EGA",
    "CGA",
    "MIDI",
    "sample",
    "samples",
    "patch",
    "fix",
    "fixes",
    "bug",
    "release",
    "beta",
    "final",
    "complete",
    "package",
    "install",
    "setup",
    "runs",
    "under",
    "requires",
    "needs",
    "hard",
    "floppy",
    "drive",
    "formatting",
    "copy",
    "copier",
    "directory",
    "tree",
    "browser",
    "list",
    "lists",
    "catalog",
    "index",
    "search",
    "find",
    "replace",
    "convert",
    "converter",
    "between",
    "formats",
    "popular",
    "best",
    "great",
    "nice",
    "little",
    "small",
    "large",
    "powerful",
    "simple",
    "collection",
    "set",
    "pack",
    "shell",
    "command",
    "line",
    "batch",
    "script",
    "language",
    "compiler",
    "interpreter",
    "debugger",
    "tutorial",
    "guide",
    "help",
    "information",
    "info",
    "about",
    "history",
    "science",
    "math",
    "physics",
    "astronomy",
    "stars",
    "planets",
    "maps",
    "world",
    "atlas",
    "travel",
    "weather",
    "recipes",
    "cooking",
    "home",
    "finance",
    "money",
    "budget",
    "tax",
    "checkbook",
    "business",
    "inventory",
    "invoice",
    "mailing",
    "labels",
    "address",
    "book",
    "phone",
    "dialer",
    "fax",
    "communications",
    "protocol",
    "transfer",
    "upload",
    "download",
    "ratio",
    "callers",
    "sysop",
    "echo",
    "mailer",
    "nodelist",
    "points",
    "tosser",
    "scripts",
    "macros",
    "keyboard",
    "joystick",
    "flight",
    "simulator",
    "racing",
    "cars",
    "sports",
    "football",
    "baseball",
    "golf",
    "trivia",
    "quiz",
    "education",
    "kids",
    "children",
    "learning",
    "spelling",
    "typing",
    "teacher",
    "school",
    "students",
    "paint",
    "draw",
    "animation",
    "ray",
    "tracing",
    "render",
    "scenes",
    "objects",
    "models",
    "fractal",
    "generator",
    "random",
    "numbers",
    "lottery",
    "astrology",
    "biorhythm",
    "bible",
    "poetry",
    "stories",
    "humor",
    "jokes",
    "cartoons",
    "comics",
    "movies",
    "television",
    "radio",
    "ham",
    "amateur",
    "electronics",
    "circuit",
    "design",
    "engineering",
    "CAD",
    "drafting",
    "architecture",
    "planner",
    "genealogy",
    "family",
    "health",
    "medical",
    "fitness",
    "diet",
    "garden",
    "plants",
    "pets",
    "dogs",
    "cats",
    "fishing",
    "hunting",
    "boats",
    "aircraft",
    "trains",
    "military",
    "war",
    "history",
    "civil",
    "ancient",
    "rome",
    "egypt",
    "castles",
    "dragons",
    "fantasy",
    "magic",
    "role",
    "playing",
    "dungeon",
    "quest",
    "hero",
    "monsters",
    "aliens",
    "robots",
    "future",
    "OS/2",
    "WIN3",
    "Win95",
    "386",
    "486",
    "Pentium",
    "4.0",
    "2.1",
    "1.05",
    "v3",
    "(c)",
    "1994",
    "1995",
    "1996",
    "-",
    "+",
    "&",
    "w/",
    "!",
};

// Entries are drawn evenly, so the repeats are the weights: 15 of 20 are zip, which makes about
// three quarters of the names in ordinary libraries archives.
constexpr const char* kArchiveExtensions[] = {"zip", "zip", "zip", "zip", "zip", "zip", "zip",
                                              "zip", "zip", "zip", "zip", "zip", "zip", "zip",
                                              "zip", "arj", "lzh", "exe", "gif", "txt"};
// None of these may contain kMostNamesText, since the names in newcomer libraries must never match
// it.
constexpr const char* kTextExtensions[] = {"txt", "doc", "lst", "nfo", "asc"};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The search texts of the benchmark must mean what they claim: the no-match text in no
// word, and the archive text in no word (so that only extensions carry it).
std::string CheckVocabulary() {
  // Checking word by word is enough for descriptions: their words are joined by spaces or line
  // breaks, and neither search text contains one, so a match cannot span two words.
  for (const char* word : kWords) {
    const std::string lower = Lower(word);
    if (lower.find(kNoMatchText) != std::string::npos) {
      return std::string("the word \"") + word + "\" holds the no-match text";
    }
    if (lower.find(kMostNamesText) != std::string::npos) {
      return std::string("the word \"") + word + "\" holds the archive text";
    }
  }
  return {};
}

const char* Word(Rng& rng) {
  // The skewed index makes a word's place in kWords its frequency. Reordering or extending the
  // list therefore changes the generated texts even with the same seed.
  return kWords[rng.Skewed(static_cast<std::uint32_t>(std::size(kWords)))];
}

// Words up to about `target` characters (at least one word, never more than `limit`).
std::string Words(Rng& rng, std::size_t target, std::size_t limit, bool capitalise) {
  std::string out;
  for (;;) {
    const char* word = Word(rng);
    // The length includes the space that will separate this word from the one before.
    const std::size_t add = std::strlen(word) + (out.empty() ? 0 : 1);
    // The word is drawn before this test, so the one that ends the text is thrown away. With
    // target 12 and limit 30, "the editor" (10) takes " game" to reach 15, and the next draw stops
    // the loop. The target can thus be passed, the limit cannot.
    if (!out.empty() && (out.size() + add > limit || out.size() >= target)) break;
    // A first word that is too long is drawn again rather than cut. This ends only if some word
    // fits the limit; the callers pass 30 or more.
    if (out.empty() && add > limit) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  // The text is never empty here, because the loop cannot break before one word has been added.
  if (capitalise) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// An 8.3 name: up to six letters of a word, two digits, an extension.
std::string FileName(Rng& rng, const char* extension, bool upperCase) {
  std::string stem;
  // Only letters are kept, and a word with fewer than three, such as "386", "of" or "OS/2", is
  // replaced by another draw. "Win95" becomes "win", and with the digits 0 and 7 and the extension
  // zip the name is "win07.zip". Nothing keeps names unique.
  while (stem.size() < 3) {
    // Without this, the letters of a rejected word would run into those of the next.
    stem.clear();
    for (const char* p = Word(rng); *p != '\0' && stem.size() < 6; ++p) {
      if (std::isalpha(static_cast<unsigned char>(*p))) stem.push_back(*p);
    }
  }
  stem = Lower(stem);
  std::string name = stem;
  name.push_back(static_cast<char>('0' + rng.Below(10)));
  name.push_back(static_cast<char>('0' + rng.Below(10)));
  name.push_back('.');
  name.append(extension);
  return upperCase ? Upper(name) : name;
}

std::string LongDescription(Rng& rng) {
  // About 12 percent of the files have no long description.
  if (rng.PerMille(120)) return {};
  std::string out;
  const std::uint32_t lines = rng.Between(1, 5);
  for (std::uint32_t i = 0; i < lines; ++i) {
    // Line breaks stand between lines only, so the text does not end in one.
    if (i > 0) out.append("\r\n");
    out.append(Words(rng, rng.Between(30, 76), 79, true));
  }
  return out;
}

std::string ImageSize(Rng& rng) {
  // Seven of ten files get an empty image size. Only the third case takes a second draw.
  switch (rng.Below(10)) {
    case 0:
      return "640x480x256";
    case 1:
      return "320x200x256";
    case 2:
      return std::to_string(rng.Between(1, 1440)) + "K";
    default:
      return {};
  }
}

enum class LibraryKind { kOpen, kNewcomer, kRestricted };

// What MakeFile needs to know of a library. Plans exist for first entries only, not for the second
// record of a library entered twice.
struct LibraryPlan {
  std::uint32_t id = 0;
  LibraryKind kind = LibraryKind::kOpen;
};

// Host time stamps: the fixtures' 1996-09-05 and about three years before it, in minutes.
constexpr std::int32_t kNewest = 1049626927;
// 525'600 is the number of minutes in 365 days.
constexpr std::int32_t kSpan = 3 * 525'600;

}  // namespace

std::string Summary::ToString() const {
  std::ostringstream out;
  // The MiB figure is an integer division and so rounds down.
  out << "file.hgd " << fileBytes << " bytes (" << fileBytes / (1024 * 1024) << " MiB), " << files
      << " files (" << newUploads << " new uploads, " << namesWithMostNamesText << " names with \""
      << kMostNamesText << "\"), " << libraries << " library records (" << librariesWithListRule
      << " with a list rule, " << newcomerLibraries << " for newcomers, " << cdromLibraries
      << " on CD-ROM), " << conferences << " conference records";
  return out.str();
}

std::string Describe(const Model& m) {
  std::ostringstream out;
  // EnsureGenerated compares this text with the first line of the stamp file, so it must stay a
  // single line. A new field of Model has to be added here, or a change to it would reuse the old
  // database. The leading literal is compared too, so changing it forces a new database when the
  // generator itself changes.
  out << "bench-db v3 files=" << m.files << " libraries=" << m.libraries
      << " conferences=" << m.conferences << " seed=" << m.seed << " new=" << m.newUploads
      << " upper=" << m.upperCaseNames << " listrules=" << m.libraryListRules
      << " newcomer=" << m.newcomerLibraries << " cdrom=" << m.cdromLibraries
      << " hiddennew=" << m.hiddenNewUploads << " conflist=" << m.conferenceListRules
      << " orphans=" << m.orphanFiles << " duplicates=" << m.duplicateLibraries
      << " orphanconf=" << (m.orphanConference ? 1 : 0);
  return out.str();
}

namespace {

// Conferences 1..n; conference 1 holds the newcomer libraries and never has a rule.
void AddConferences(const Model& m, Rng& rng, hgd::Database& db) {
  for (std::uint32_t c = 1; c <= m.conferences; ++c) {
    hgd::ConferenceEntry conf;
    conf.conferenceId = c;
    conf.name = "Conference " + std::to_string(c) + " - " + Words(rng, 12, 30, true);
    // Conference 1 fails the first test and takes no draw for a rule.
    if (c > 1 && rng.PerMille(m.conferenceListRules)) conf.access.list = "SYSOP, ADULT";
    if (rng.PerMille(300)) conf.access.download = "DOWNLOAD";
    // The last conference's record went missing; its libraries are never listed.
    if (m.orphanConference && c == m.conferences && c > 1) continue;
    // A dropped conference has already taken its draws by now, so switching orphanConference
    // leaves the data that follows unchanged. MakeLibrary still draws from all the numbers, which
    // gives the missing conference its libraries. A sole conference is never dropped.
    db.conferences.push_back(conf);
  }
}

// Library i, with gaps in the numbers as deletions leave them.
hgd::LibraryEntry MakeLibrary(const Model& m, Rng& rng, std::uint32_t i, LibraryPlan& plan,
                              Summary& summary) {
  hgd::LibraryEntry lib;
  // Every tenth number is left out: i = 8 gives 9, i = 9 gives 11, so 10 is missing. The numbers
  // rise strictly, so no two plans share one.
  plan.id = 1 + i + i / 9;
  lib.libraryId = plan.id;
  lib.conferenceId = 1 + rng.Below(m.conferences);
  lib.name = Words(rng, 14, 40, true);
  lib.path = "C:\\FILES\\LIB" + std::to_string(plan.id);
  lib.isCdrom = rng.PerMille(m.cdromLibraries);
  // Newcomer libraries are chosen first, and the else keeps the ordinary list rules from replacing
  // NEWUSER. The conference and CD-ROM values drawn above are overwritten.
  if (rng.PerMille(m.newcomerLibraries)) {
    plan.kind = LibraryKind::kNewcomer;
    lib.conferenceId = 1;
    lib.isCdrom = false;
    lib.access.list = "NEWUSER";
    lib.access.download = "NEWUSER";
    ++summary.newcomerLibraries;
  } else if (rng.PerMille(m.libraryListRules)) {
    plan.kind = LibraryKind::kRestricted;
    static constexpr const char* kRules[] = {"SYSOP", "PAID VIP", "PAID,VIP,SYSOP", "ADULT"};
    // The bound must equal the number of entries in kRules.
    lib.access.list = kRules[rng.Below(4)];
  }
  // Counted once both branches are done, so newcomer libraries are included.
  if (!lib.access.list.empty()) ++summary.librariesWithListRule;
  if (lib.isCdrom) ++summary.cdromLibraries;
  if (rng.PerMille(m.hiddenNewUploads)) lib.access.listNew = "SYSOP";
  if (rng.PerMille(200)) lib.access.download = "DOWNLOAD";
  if (rng.PerMille(100)) lib.access.downloadNew = "SYSOP";
  return lib;
}

// The libraries and their plans; then the libraries entered twice: the later record differs,
// and the walk never sees it.
std::vector<LibraryPlan> AddLibraries(const Model& m, Rng& rng, hgd::Database& db,
                                      Summary& summary) {
  std::vector<LibraryPlan> plans;
  for (std::uint32_t i = 0; i < m.libraries; ++i) {
    LibraryPlan plan;
    // The record and its plan are appended in step, so plans[i] belongs to db.libraries[i].
    db.libraries.push_back(MakeLibrary(m, rng, i, plan, summary));
    plans.push_back(plan);
  }
  // A separate pass puts each twin behind all first entries. The bound is m.libraries, not the
  // growing vector's size, so twins are not duplicated in turn.
  for (std::uint32_t i = 0; i < m.libraries; ++i) {
    if (!rng.PerMille(m.duplicateLibraries)) continue;
    // A copy, not a reference, because the push_back below may move the vector's elements.
    hgd::LibraryEntry twin = db.libraries[i];
    twin.isCdrom = !twin.isCdrom;
    // The twin keeps its number but reverses the medium and whether a list rule exists, so a
    // reader that took the later record would give visibly different results.
    twin.access.list = twin.access.list.empty() ? "SYSOP" : "";
    db.libraries.push_back(twin);
  }
  return plans;
}

// Files spread unevenly over the libraries: a weight per library, chosen by its running sum.
struct LibraryWeights {
  std::vector<double> cumulative;
  double total = 0;

  LibraryWeights(Rng& rng, std::size_t libraries) {
    for (std::size_t i = 0; i < libraries; ++i) {
      // u runs from 0.05 to 1.049 and its cube is the weight, from about 0.0001 to 1.15. The
      // offset keeps every weight above zero, so each library can receive files.
      const double u = 0.05 + static_cast<double>(rng.Below(1000)) / 1000.0;
      total += u * u * u;
      cumulative.push_back(total);
    }
  }
  std::size_t Pick(Rng& rng) const {
    const double pick = static_cast<double>(rng.Next() >> 11) * 0x1.0p-53 * total;
    // Finds the first running sum greater than the pick. With sums 1, 1.5 and 4, a pick of 1.2
    // gives index 1. The minimum covers a pick that rounds up to the total. At least one library
    // is required, which Generate checks.
    return std::min(
        cumulative.size() - 1,
        static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), pick) -
                                 cumulative.begin()));
  }
};

hgd::FileEntry MakeFile(const Model& m, Rng& rng, std::uint32_t fileId, const LibraryPlan& plan) {
  hgd::FileEntry f;
  f.fileId = fileId;
  const bool newcomer = plan.kind == LibraryKind::kNewcomer;
  // Orphans get a number from 900000 to 900999, far above the library numbers of the default
  // model, which end at 1111. They still follow the plan's kind when the extension is chosen.
  f.libraryId = rng.PerMille(m.orphanFiles) ? 900'000 + rng.Below(1000) : plan.id;
  // At most 1999, so the cast loses nothing.
  f.downloadCount = static_cast<std::uint16_t>(rng.Skewed(2000));
  f.uploaderNumber = rng.Between(1, 5000);
  f.fileDate = kNewest - static_cast<std::int32_t>(rng.Below(kSpan));
  // The upload follows the file date by up to 39,999 minutes, nearly 28 days, but is held at
  // kNewest so that no stamp lies beyond it.
  f.uploadDate = std::min(kNewest, f.fileDate + static_cast<std::int32_t>(rng.Below(40'000)));
  // A file never downloaded has no date here; the others take the upload date, which keeps the
  // order of the dates plausible.
  f.lastDownloadDate = f.downloadCount == 0 ? kNoDate : f.uploadDate;
  f.fileSize = 1024 + rng.Skewed(4'000'000);
  f.isNewUpload = rng.PerMille(m.newUploads);
  f.isFree = rng.PerMille(50);
  f.extraValue = static_cast<std::uint32_t>(rng.Next());
  const char* extension =
      newcomer ? kTextExtensions[rng.Below(static_cast<std::uint32_t>(std::size(kTextExtensions)))]
               : kArchiveExtensions[rng.Below(
                     static_cast<std::uint32_t>(std::size(kArchiveExtensions)))];
  f.name = FileName(rng, extension, rng.PerMille(m.upperCaseNames));
  // Short descriptions mostly fit the 60 characters of a result; a few run on.
  f.shortDesc = Words(rng, rng.Between(18, 56), rng.PerMille(30) ? 90 : 60, true);
  f.imageSize = ImageSize(rng);
  f.longDesc = LongDescription(rng);
  return f;
}

}  // namespace

std::string Generate(const Model& m, const std::string& dir, Summary* summaryOut) {
  if (std::string error = CheckVocabulary(); !error.empty()) return error;
  if (m.libraries == 0 || m.conferences == 0) return "the model needs libraries and conferences";
  // One generator serves conferences, libraries, weights and files in that order, so the order of
  // these steps is part of the result.
  Rng rng(m.seed);
  Summary summary;
  hgd::Database db;

  db.system.name = "Benchmark BBS";
  db.system.access = {.download = "VALIDATED",
                      .upload = "VALIDATED",
                      .list = "VALIDATED",
                      .listNew = "VALIDATED",
                      .downloadNew = "VALIDATED"};
  AddConferences(m, rng, db);
  // Taken from the records, not the model: with the default 50 conferences and one missing, this
  // is 49.
  summary.conferences = static_cast<std::uint32_t>(db.conferences.size());
  const std::vector<LibraryPlan> plans = AddLibraries(m, rng, db, summary);
  // Includes the twins, whereas the counts made in MakeLibrary cover first entries only.
  summary.libraries = static_cast<std::uint32_t>(db.libraries.size());
  // Sized by the plans, so a pick is always a valid index into them.
  const LibraryWeights weights(rng, plans.size());

  // The tables come from the writer; the file records are added to its (empty) file.hgd
  // image one at a time as they are made, never held as entries.
  hgd::DatabaseImages tables = hgd::BuildImages(db);
  if (!tables.errors.empty()) return tables.errors.front();

  // A reference, so the records added below are in the images that WriteDatabase receives.
  hgd::DbImage& files = tables.file;
  std::uint32_t fileId = 1000;
  for (std::uint32_t n = 0; n < m.files; ++n) {
    // Numbers normally rise by 1; in about 2 percent of the cases up to 4 more are skipped. They
    // stay strictly increasing and start above 1000.
    fileId += 1 + (rng.PerMille(20) ? rng.Below(5) : 0);
    const std::size_t lib = weights.Pick(rng);
    const hgd::FileEntry f = MakeFile(m, rng, fileId, plans[lib]);
    if (f.isNewUpload) ++summary.newUploads;
    // The comparison is case-sensitive, so names turned to upper case are not in this count.
    if (f.name.find(kMostNamesText) != std::string::npos) ++summary.namesWithMostNamesText;
    if (!files.Add(hgd::EncodeFile(f))) return "file record " + std::to_string(n) + " too long";
  }
  // Comes after the last record and before the size is read, so that fileBytes describes the
  // finished image.
  files.EndBlock();
  summary.files = m.files;
  summary.fileBytes = files.size();

  if (std::string error = hgd::WriteDatabase(tables, dir); !error.empty()) return error;
  // Reached only on success; after an error the caller's summary is untouched.
  if (summaryOut != nullptr) *summaryOut = summary;
  return {};
}

std::string EnsureGenerated(const Model& model, const std::string& dir, bool* generated) {
  // Cleared first, so that reuse and every error return leave it false.
  if (generated != nullptr) *generated = false;
  const std::string stampPath = dir + "/MODEL.txt";
  const std::string stamp = Describe(model);
  {
    std::ifstream in(stampPath);
    std::string line;
    // Only the first line decides; the summary on the second is for people. Deleting the stamp
    // file forces a new database.
    if (in && std::getline(in, line) && line == stamp) return {};
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return dir + ": " + error.message();
  // The old stamp goes before any database file is rewritten. Otherwise a run that failed halfway
  // could leave it vouching for files that no longer match it.
  std::filesystem::remove(stampPath, error);
  Summary summary;
  if (std::string failure = Generate(model, dir, &summary); !failure.empty()) return failure;
  // Written last, once all database files are in place, because its presence is what marks the
  // folder as complete.
  std::ofstream out(stampPath, std::ios::trunc);
  out << stamp << "\n" << summary.ToString() << "\n";
  if (!out) return stampPath + ": write failed";
  if (generated != nullptr) *generated = true;
  return {};
}

}  // namespace benchdb
