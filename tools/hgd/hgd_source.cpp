// Parser of the database sources: the manifest and the file listings.
#include "tools/hgd/hgd_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "filedb/access.h"
#include "platform/ansi.h"
#include "platform/dos_path.h"
#include "platform/text_codec.h"
#include "platform/whole_file.h"
#include "tools/hgd/hgd_archive.h"
#include "tools/hgd/hgd_disk.h"
#include "tools/hgd/hgd_listing.h"
#include "tools/hgd/hgd_text.h"
#include "util/host_stamp.h"

namespace hgd {
namespace {

using text::IsBlank;
using text::Lower;
using text::ParseNumber;
using text::Trim;

// Letter case does not matter, as the text is lowered first. Any other word, and an empty text,
// gives no value, so the caller can tell a bad flag from "no" and report it.
std::optional<bool> ParseFlag(std::string_view s) {
  const std::string v = Lower(s);
  if (v == "yes" || v == "true" || v == "1") return true;
  if (v == "no" || v == "false" || v == "0") return false;
  return std::nullopt;
}

// Splits text into lines (LF or CR LF), without a UTF-8 byte order mark at the start.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  // Each line is a view into the caller's text, which has to outlive the list. Blank lines are
  // kept so that a position plus one is the line number in messages; a line feed at the very end
  // adds no line: "a\n\nb\n" gives "a", "" and "b".
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// A value keeps its own line, so an error found long after the manifest was read still points at
// the key.
struct Value {
  std::string text;  // code page 1252
  int line = 0;
};

// One header of the manifest with the keys below it, the keys in lower case. The id stays 0 for
// [system] and [drives]. A [drives] section leaves its values empty, as its lines go to the
// parser's drives_.
struct Section {
  std::string kind;  // "system", "conference", "library"
  std::uint32_t id = 0;
  int line = 0;
  std::map<std::string, Value> values;
};

// The drives of the manifest's [drives] section.
class ManifestDrives : public platform::DriveFolders {
 public:
  // Clearing bit 0x20 makes a letter a capital: 'c' (0x63) becomes 'C' (0x43), the form Add
  // stores. An empty view means the drive is not mapped; any other view points into the map and
  // lives as long as it does.
  std::string_view Folder(char letter) const override {
    const auto it = folders_.find(static_cast<char>(letter & ~0x20));
    return it == folders_.end() ? std::string_view{} : std::string_view(it->second);
  }
  bool empty() const { return folders_.empty(); }
  // False when the letter is there already; the first folder then stays, since emplace does not
  // overwrite.
  bool Add(char letter, std::string folder) {
    return folders_.emplace(static_cast<char>(letter & ~0x20), std::move(folder)).second;
  }

 private:
  std::map<char, std::string> folders_;
};

// The most characters of a name that the results show.
constexpr std::size_t kShownNameLength = 32;

// Turns the manifest and what it names into database records, in three passes. ReadManifest checks
// the syntax and fills sections_ and drives_; Build makes the records and, library by library,
// reads a listing or scans a folder, passing each file through AddFile; AssignFileIds numbers the
// files once all are known. Problems are collected in result_ rather than thrown, so one run can
// report many.
class Parser {
 public:
  Parser(const std::string& manifestName, const ListingReader& readListing,
         const SourceOptions& options)
      : manifestName_(manifestName), readListing_(readListing), options_(options) {}

  // A manifest with syntax errors is not built, because sections or keys may have been dropped and
  // would cause misleading follow-up errors. Errors from Build do not hold back the ids, whose own
  // errors are reported in the same run. The result is moved out, so a Parser is good for one Run.
  SourceResult Run(std::string_view manifest) {
    ReadManifest(manifest);
    if (result_.errors.empty()) {
      Build();
      AssignFileIds();
    }
    return std::move(result_);
  }

 private:
  // Only records the message, as "file:line: text"; the caller chooses whether to return or to go
  // on with a stand-by value.
  void Error(const std::string& file, int line, const std::string& message) {
    result_.errors.push_back(file + ":" + std::to_string(line) + ": " + message);
  }
  void Warning(const std::string& file, int line, const std::string& message) {
    result_.warnings.push_back(file + ":" + std::to_string(line) + ": " + message);
  }
  void Note(std::string text) { result_.notes.push_back(std::move(text)); }

  // UTF-8 text of a source as code page 1252.
  std::optional<std::string> Text(const std::string& file, int line, std::string_view utf8) {
    // Strings in a record end with a NUL, so one inside the text would cut the string short for a
    // reader.
    if (utf8.find('\0') != std::string_view::npos) {
      Error(file, line, "NUL byte in the text");
      return std::nullopt;
    }
    std::size_t badAt = 0;
    auto text = platform::TryCp1252FromUtf8(utf8, &badAt);
    if (!text) {
      Error(file, line,
            "character at column " + std::to_string(badAt + 1) +
                " is not UTF-8 or has no code page 1252 form");
    }
    return text;
  }

  void ReadManifest(std::string_view manifest) {
    Section* current = nullptr;
    bool inBadSection = false;  // its keys are not reported again
    int number = 0;
    for (std::string_view raw : Lines(manifest)) {
      ++number;
      const std::string_view line = Trim(raw);
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        // The pointer leads into sections_, which may move when the next section is added. That is
        // harmless only because each header replaces it here, before another key is read.
        current = ReadSectionHeader(line, number);
        inBadSection = current == nullptr;
      } else {
        ReadKey(line, number, current, inBadSection);
      }
    }
  }

  // A "[kind id]" line: the new section, or null (reported) when it is not one.
  Section* ReadSectionHeader(std::string_view line, int number) {
    // The line is not empty, as it starts with '['. A lone '[' fails this test, so the substr
    // below has at least two characters to work on.
    if (line.back() != ']') {
      Error(manifestName_, number, "section header without a closing ']'");
      return nullptr;
    }
    const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
    Section s;
    s.line = number;
    // "[Library 7]" arrives as "library 7" and splits into the kind "library" and the id text "7".
    // Without a blank the whole name is the kind and the id text is empty, as in "[system]".
    const std::size_t blank = name.find_first_of(" \t");
    s.kind = name.substr(0, blank);
    const std::string_view idText = blank == std::string::npos
                                        ? std::string_view{}
                                        : Trim(std::string_view(name).substr(blank));
    // The id must be absent for these two kinds and present for the next two; "[system 3]" and
    // "[library]" both end as unknown sections.
    if ((s.kind == "system" || s.kind == "drives") && idText.empty()) {
      // the one system section, the one drives section
    } else if ((s.kind == "conference" || s.kind == "library") && !idText.empty()) {
      const auto id = ParseNumber<std::uint32_t>(idText);
      if (!id) {
        Error(manifestName_, number,
              "the id of [" + name + "] must be a number from 0 to 4294967295");
        return nullptr;
      }
      s.id = *id;
    } else {
      Error(manifestName_, number,
            "unknown section [" + name +
                "]; expected [system], [drives], [conference N] or [library N]");
      return nullptr;
    }
    // Sections are compared by kind and number, so library 7 and conference 7 can stand side by
    // side. A repeated section is refused whole: the null returned makes ReadKey pass over its
    // keys without further errors.
    if (!seenSections_.insert({s.kind, s.id}).second) {
      Error(manifestName_, number, "section [" + name + "] is given twice");
      return nullptr;
    }
    sections_.push_back(std::move(s));
    return &sections_.back();
  }

  // A "key = value" line of section `current` (null: none, or one that was refused).
  void ReadKey(std::string_view line, int number, Section* current, bool inBadSection) {
    // Every kind that ReadSectionHeader accepts needs an entry here, except "drives", which is
    // handled before the lookup; at() throws for a kind that is missing.
    static const std::map<std::string, std::set<std::string>> kKeys = {
        {"system", {"name", "download", "upload", "list", "listnew", "downloadnew", "codepage"}},
        {"conference", {"name", "download", "upload", "list", "listnew", "downloadnew"}},
        {"library",
         {"conference", "cdrom", "flags", "name", "path", "download", "upload", "list", "listnew",
          "downloadnew", "listing", "format", "codepage", "names", "scan", "missing", "diz"}},
    };
    // The first '=' divides the line, so a value may hold more of them: "list = a=b" gives the key
    // "list" and the value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Error(manifestName_, number, "expected [section] or key = value");
      return;
    }
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    // Quotes let a value keep blanks at its ends, since trimming is done before they come off. One
    // pair is removed; a single quote character on its own stays as text.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (key.empty()) {
      Error(manifestName_, number, "key missing before '='");
      return;
    }
    if (current == nullptr) {
      if (!inBadSection) Error(manifestName_, number, "key '" + key + "' outside a section");
      return;
    }
    // This comes before the key table, which has no entry for drives, and before the conversion to
    // code page 1252, because a folder on disk keeps its UTF-8 name.
    if (current->kind == "drives") {
      ReadDrive(key, value, number);
      return;
    }
    if (kKeys.at(current->kind).count(key) == 0) {
      Error(manifestName_, number, "unknown key '" + key + "' in [" + current->kind + "]");
      return;
    }
    if (current->values.count(key) != 0) {
      Error(manifestName_, number, "key '" + key + "' is given twice in this section");
      return;
    }
    auto text = Text(manifestName_, number, value);
    if (!text) return;
    current->values[key] = Value{std::move(*text), number};
  }

  // "C = /srv/bbs": a drive and its folder (UTF-8, relative to the manifest's folder).
  void ReadDrive(const std::string& key, std::string_view value, int number) {
    // ReadKey has lowered the key and refused an empty one, so testing for a to z covers capitals
    // too.
    if (key.size() != 1 || !((key[0] >= 'a' && key[0] <= 'z'))) {
      Error(manifestName_, number, "a drive is one letter, not '" + key + "'");
      return;
    }
    if (value.empty()) {
      Error(manifestName_, number, "drive " + key + " needs a folder");
      return;
    }
    // A relative folder counts from the manifest and not from the working directory: "c = files"
    // in conf/db.ini names conf/files.
    std::filesystem::path folder(value);
    if (folder.is_relative()) folder = std::filesystem::path(manifestName_).parent_path() / folder;
    if (!drives_.Add(key[0], folder.string())) {
      Error(manifestName_, number, "drive " + key + " is given twice");
    }
  }

  // The value of a key (empty when missing); checks the expressions' length.
  std::string Get(const Section& s, const std::string& key, std::size_t maxLength = 0) {
    // A missing key and an empty value look the same to the caller. A text that is too long is
    // reported but still returned whole, so the build goes on and can find further errors. A
    // maxLength of 0 means no check.
    const auto it = s.values.find(key);
    if (it == s.values.end()) return {};
    if (maxLength != 0 && it->second.text.size() > maxLength) {
      Error(manifestName_, it->second.line,
            "'" + key + "' is " + std::to_string(it->second.text.size()) +
                " characters long; at most " + std::to_string(maxLength) + " are allowed");
    }
    return it->second.text;
  }

  // The values are matched by position, so the order of the keys here has to follow the order in
  // which Expressions takes them.
  Expressions GetExpressions(const Section& s) {
    const std::size_t max = filedb::kMaxExpressionLength;
    return {Get(s, "download", max), Get(s, "upload", max), Get(s, "list", max),
            Get(s, "listnew", max), Get(s, "downloadnew", max)};
  }

  // Falls back to the line of the section header, so a message about a key that was not given
  // still has a place to point at.
  int LineOf(const Section& s, const std::string& key) const {
    const auto it = s.values.find(key);
    return it == s.values.end() ? s.line : it->second.line;
  }

  // Goes over the sections twice. The first pass finds [system] and all conference ids, so a
  // library may come before its conference in the manifest. The system section is then read ahead
  // of the libraries, because its code page is their default. Records are added in manifest order.
  void Build() {
    Database& db = result_.db;
    const Section* system = nullptr;
    std::set<std::uint32_t> conferences;
    for (const Section& s : sections_) {
      if (s.kind == "system") system = &s;
      if (s.kind == "conference") conferences.insert(s.id);
    }
    if (system == nullptr) {
      Error(manifestName_, 1, "no [system] section");
    } else {
      db.system.name = Get(*system, "name", filedb::kSystemNameSize - 1);
      if (const std::string cp = Get(*system, "codepage"); !cp.empty()) {
        const auto codepage = CodepageByName(cp);
        if (!codepage) {
          Error(manifestName_, LineOf(*system, "codepage"),
                "'codepage' must be utf-8, cp437, cp850, cp866 or cp1252");
        }
        // A code page that is not known has just been reported; UTF-8 stands in so that the
        // remaining sections are still checked.
        systemCodepage_ = codepage.value_or(Codepage::kUtf8);
      }
      db.system.access = GetExpressions(*system);
    }
    for (const Section& s : sections_) {
      if (s.kind == "conference") {
        ConferenceEntry c;
        c.conferenceId = s.id;
        c.name = Get(s, "name");
        c.access = GetExpressions(s);
        CheckLength(EncodeConference(c).size(), filedb::kConferenceLayout, s.line);
        db.conferences.push_back(std::move(c));
      } else if (s.kind == "library") {
        BuildLibrary(s, conferences);
      }
    }
  }

  // Measures the encoded record, not the single texts, against the limit of its database file. It
  // only reports: the caller adds the entry all the same. Without a file name the message points
  // into the manifest.
  void CheckLength(std::size_t size, const filedb::DbLayout& layout, int line,
                   const std::string& file = {}) {
    if (size > layout.maxLength) {
      Error(file.empty() ? manifestName_ : file, line,
            "the record is " + std::to_string(size) + " bytes long; " + layout.fileName +
                " allows at most " + std::to_string(layout.maxLength));
    }
  }

  // A library whose conference is missing or not a number is dropped here together with its files.
  // A number without a section is reported too, but the work goes on, so errors in the other keys
  // and in the listing show up in the same run.
  void BuildLibrary(const Section& s, const std::set<std::uint32_t>& conferences) {
    LibraryEntry l;
    l.libraryId = s.id;
    const std::string conference = Get(s, "conference");
    if (conference.empty()) {
      Error(manifestName_, s.line, "[library " + std::to_string(s.id) + "] has no 'conference'");
      return;
    }
    const auto conferenceId = ParseNumber<std::uint32_t>(conference);
    if (!conferenceId) {
      Error(manifestName_, LineOf(s, "conference"), "'conference' must be a conference id");
      return;
    }
    if (conferences.count(*conferenceId) == 0) {
      Error(manifestName_, LineOf(s, "conference"),
            "conference " + conference + " has no [conference " + conference + "] section");
    }
    l.conferenceId = *conferenceId;
    if (const std::string cdrom = Get(s, "cdrom"); !cdrom.empty()) {
      const auto flag = ParseFlag(cdrom);
      if (!flag) Error(manifestName_, LineOf(s, "cdrom"), "'cdrom' must be yes or no");
      l.isCdrom = flag.value_or(false);
    }
    if (const std::string flags = Get(s, "flags"); !flags.empty()) {
      const auto value = ParseNumber<unsigned>(flags);
      if (!value || *value > 255) {
        Error(manifestName_, LineOf(s, "flags"), "'flags' must be a number from 0 to 255");
      }
      // The range was tested on the wider number, since the cast alone would hide an overflow: 300
      // would quietly become 44. That value still gets this far, but with an error recorded.
      l.flags = static_cast<std::uint8_t>(value.value_or(0));
    }
    l.name = Get(s, "name");
    l.path = Get(s, "path");
    l.access = GetExpressions(s);
    CheckLength(EncodeLibrary(l).size(), filedb::kLibraryLayout, s.line);
    result_.db.libraries.push_back(l);

    ReadFiles(s, l);
  }

  // kNo leaves archives unopened; kYes asks the archive when the listing has no short description;
  // kPrefer lets the archive's text replace the listing's.
  enum class Diz { kNo, kYes, kPrefer };
  struct LibraryOptions {
    Codepage codepage = Codepage::kUtf8;
    std::optional<ListingFormat> format;
    std::optional<bool> lower;  // names = lower | keep; the format's default when not given
    bool scan = false;
    bool skipMissing = false;
    Diz diz = Diz::kYes;
  };

  // A library's values for the keys that say how its files are read; errors for bad ones.
  LibraryOptions ReadOptions(const Section& s) {
    // The defaults in the struct hold unless a key replaces them, except the code page, which
    // starts from the system's. Build must therefore have read [system] by now.
    LibraryOptions o;
    o.codepage = systemCodepage_;
    // Runs one key through its parser. A missing or empty value leaves the target as it was, and
    // so does a bad one after its error, so the options stay usable either way.
    const auto choose = [&](const char* key, const char* expected, auto parse, auto& into) {
      const std::string v = Get(s, key);
      if (v.empty()) return;
      const auto value = parse(v);
      if (!value) {
        Error(manifestName_, LineOf(s, key), std::string("'") + key + "' must be " + expected);
        return;
      }
      into = *value;
    };
    choose("codepage", "utf-8, cp437, cp850, cp866 or cp1252", CodepageByName, o.codepage);
    // Handled apart from choose because "auto" is valid yet sets nothing: a format without a value
    // tells ReadListedFiles to detect it.
    if (const std::string v = Lower(Get(s, "format")); !v.empty() && v != "auto") {
      o.format = FormatByName(v);
      if (!o.format) {
        Error(manifestName_, LineOf(s, "format"),
              "'format' must be auto, hgd, files.bbs, pcboard, descript.ion or dirlist");
      }
    }
    if (const std::string v = Lower(Get(s, "names")); !v.empty()) {
      if (v == "lower" || v == "keep") {
        o.lower = v == "lower";
      } else {
        Error(manifestName_, LineOf(s, "names"), "'names' must be lower or keep");
      }
    }
    choose("scan", "yes or no", ParseFlag, o.scan);
    choose(
        "missing", "keep or skip",
        [](const std::string& v) -> std::optional<bool> {
          if (Lower(v) == "skip") return true;
          if (Lower(v) == "keep") return false;
          return std::nullopt;
        },
        o.skipMissing);
    choose(
        "diz", "yes, no or prefer",
        [](const std::string& v) -> std::optional<Diz> {
          const std::string l = Lower(v);
          if (l == "prefer") return Diz::kPrefer;
          if (const auto f = ParseFlag(v)) return *f ? Diz::kYes : Diz::kNo;
          return std::nullopt;
        },
        o.diz);
    return o;
  }

  // The library's folder on disk when [drives] maps its path to one.
  std::optional<DiskFolder> FolderOf(const Section& s, const LibraryEntry& l) {
    // No disk use, no [drives] or no path is an ordinary setup and gives no warning. The two cases
    // below do warn, since the manifest shows that a folder was meant.
    if (!options_.useDisk || drives_.empty() || l.path.empty()) return std::nullopt;
    const std::string mapped = platform::MapDosPath(l.path, drives_);
    const int line = LineOf(s, "path");
    if (mapped.empty()) {
      Warning(manifestName_, line,
              "path " + Shown(l.path) +
                  " is on a drive that [drives] does not map; sizes and dates come from the "
                  "listing");
      return std::nullopt;
    }
    auto folder = DiskFolder::Read(mapped);
    if (!folder) {
      Warning(manifestName_, line,
              "path " + Shown(l.path) + " names the folder " + mapped +
                  ", which cannot be read; sizes and dates come from the listing");
    }
    return folder;
  }

  // Names are held in code page 1252 while messages are UTF-8, so they are converted back before
  // being shown.
  static std::string Shown(std::string_view cp1252) {
    return "'" + platform::Utf8FromCp1252(cp1252) + "'";
  }

  // The options are read first, so bad ones are reported even for a library without files. A
  // listing wins over scan = yes, which takes effect only when no listing is given. With neither,
  // or after an error below, the library gets no entry in the result's reports.
  void ReadFiles(const Section& s, const LibraryEntry& l) {
    const LibraryOptions o = ReadOptions(s);
    const std::string listing = Get(s, "listing");
    if (listing.empty() && !o.scan) return;
    const std::optional<DiskFolder> folder = FolderOf(s, l);
    LibraryReport report{l.libraryId, 0, {}};
    if (listing.empty()) {
      if (!folder) {
        Error(manifestName_, LineOf(s, "scan"),
              "scan = yes needs the library's path on a drive that [drives] maps to a folder");
        return;
      }
      ScanFolder(s, l, o, *folder, report);
    } else {
      // Absent bytes mean the reading failed; bytes that are present but empty are a listing
      // without files.
      const ListingText text = readListing_(listing);
      if (!text.bytes) {
        Error(manifestName_, LineOf(s, "listing"),
              "cannot read the listing '" + listing + "'" +
                  (text.error.empty() ? "" : " (" + text.error + ")"));
        return;
      }
      const std::string shown =
          (std::filesystem::path(manifestName_).parent_path() / listing).string();
      ReadListedFiles(shown, *text.bytes, s, l, o, folder, report);
    }
    result_.libraries.push_back(std::move(report));
  }

  // Decodes the text, settles the format, reads the lines in that format and hands each file to
  // AddFile. Errors on single lines are recorded on the way and do not stop the rest.
  void ReadListedFiles(const std::string& file, std::string_view text, const Section& s,
                       const LibraryEntry& l, const LibraryOptions& o,
                       const std::optional<DiskFolder>& folder, LibraryReport& report) {
    DecodedListing decoded = DecodeListing(text, o.codepage);
    for (const LineMessage& m : decoded.errors) Error(file, m.line, m.text);
    Detection chosen;
    if (o.format) {
      chosen = {*o.format, "the manifest says format = " + std::string(FormatName(*o.format))};
    } else {
      chosen = DetectFormat(decoded.lines, folder.has_value());
    }
    report.how = "from " + file + " as " + FormatName(chosen.format) + " (" + chosen.reason + ")";
    ListingRead read = ReadListingAs(chosen.format, decoded.lines);
    for (const LineMessage& m : read.errors) Error(file, m.line, m.text);
    for (const LineMessage& m : read.warnings) Warning(file, m.line, m.text);
    for (const LineMessage& m : read.notes)
      Note(file + ":" + std::to_string(m.line) + ": " + m.text);
    // Said once for the whole listing, because AddFile gives no warning about a file when there is
    // no folder to look in.
    if (SizesFromDisk(chosen.format) && !folder) {
      Warning(manifestName_, LineOf(s, "listing"),
              std::string("a ") + FormatName(chosen.format) +
                  " listing has no sizes and dates, and the library's folder is not on disk "
                  "([drives]): its files get size 0 and no date");
    }
    // Starts from the characters lost in the listing and is raised by Describe for those lost in
    // archive descriptions: 3 and 2 give one warning about 5.
    std::size_t replaced = decoded.replaced;
    // Names in hgd's own format stay as written by default; names from the other formats are
    // lowered when they are all capitals. The names key overrides both.
    const bool lower = o.lower.value_or(chosen.format != ListingFormat::kHgd);
    for (ListedFile& f : read.files) {
      AddFile(file, std::move(f), l, o, lower, folder ? &*folder : nullptr, replaced, report);
    }
    if (replaced != 0) {
      Warning(file, 1,
              std::to_string(replaced) + " character" + (replaced == 1 ? "" : "s") +
                  " that code page 1252 lacks became '?'");
    }
  }

  void ScanFolder(const Section& s, const LibraryEntry& l, const LibraryOptions& o,
                  const DiskFolder& folder, LibraryReport& report) {
    report.how = "scanned from the folder " + folder.path();
    std::size_t replaced = 0;
    for (const DiskFile& d : folder.files()) {
      if (!d.refused.empty()) {
        Warning(
            manifestName_, LineOf(s, "scan"),
            "'" + PrintableName(d.name) + "' in " + folder.path() + " " + d.refused + "; skipped");
        continue;
      }
      auto name = platform::TryCp1252FromUtf8(d.name);
      if (!name) {
        Warning(manifestName_, LineOf(s, "scan"),
                "'" + d.name + "' in " + folder.path() +
                    " has a name code page 1252 cannot hold, which no caller could name; "
                    "skipped");
        continue;
      }
      ListedFile f;
      // There is no listing line to point at, so each scanned file carries the line of the scan
      // key. AddFile looks the name up in the folder again to get the size.
      f.line = LineOf(s, "scan");
      f.entry.name = std::move(*name);
      AddFile(manifestName_, std::move(f), l, o, o.lower.value_or(true), &folder, replaced, report);
    }
    if (replaced != 0) {
      Warning(manifestName_, LineOf(s, "scan"),
              std::to_string(replaced) + " character" + (replaced == 1 ? "" : "s") +
                  " that code page 1252 lacks became '?'");
    }
  }

  // True when there is at least one capital and no small letter; digits and signs do not count.
  // "README.TXT" passes, "ReadMe.TXT" does not, and "1234.001" fails for want of a letter.
  static bool AllCapitals(std::string_view name) {
    bool upper = false;
    for (char c : name) {
      const auto u = static_cast<unsigned char>(c);
      if (platform::IsCharLower(u)) return false;
      if (platform::IsCharUpper(u)) upper = true;
    }
    return upper;
  }

  // Keeps a listed name from being looked up as a path. A name with a separator or a colon, or one
  // made of dots only ("." or ".."), is treated by AddFile as not being in the folder.
  static bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
  }

  // The one way into the database for listed and scanned files alike. Without a folder the
  // listing's values stand. With one, the file is looked up, and it may be left out by an early
  // return, which also keeps it out of report.files.
  void AddFile(const std::string& file, ListedFile f, const LibraryEntry& l,
               const LibraryOptions& o, bool lower, const DiskFolder* folder, std::size_t& replaced,
               LibraryReport& report) {
    FileEntry& e = f.entry;
    e.libraryId = l.libraryId;
    // Done before the lookup, so the search, the messages and the record share one spelling. A
    // name in mixed case is taken as deliberate and kept.
    if (lower && AllCapitals(e.name)) {
      for (char& c : e.name) {
        c = static_cast<char>(platform::ToLowerAnsi(static_cast<unsigned char>(c)));
      }
    }
    if (folder) {
      const DiskFile* d = PlainName(e.name) ? folder->Find(e.name) : nullptr;
      if (d == nullptr) {
        if (o.skipMissing) {
          Warning(file, f.line,
                  "file " + Shown(e.name) + " is not in " + folder->path() +
                      "; left out (missing = skip)");
          return;
        }
        Warning(file, f.line,
                "file " + Shown(e.name) + " is not in " + folder->path() +
                    (f.sizeGiven ? "; the listing's size and date are kept"
                                 : "; it gets size 0 and no date"));
      } else if (!d->refused.empty()) {
        Warning(
            file, f.line,
            "file " + Shown(e.name) + " in " + folder->path() + " " + d->refused + "; left out");
        return;
      } else if (d->size > UINT32_MAX) {
        Warning(file, f.line,
                "file " + Shown(e.name) + " is larger than 4294967295 bytes; left out");
        return;
      } else {
        // The size is the file's, which a caller receives; a date the listing gives is the
        // sysop's and stays (a copy or an unpacked CD-ROM dates every file anew).
        if (f.sizeGiven && d->size != e.fileSize) {
          Warning(file, f.line,
                  "file " + Shown(e.name) + " in " + folder->path() + " is " +
                      std::to_string(d->size) + " bytes, the listing says " +
                      std::to_string(e.fileSize) + "; the size on disk is taken");
        }
        // The test against UINT32_MAX has to come before this cast, which would turn a file of
        // 4294967296 bytes into one of size 0.
        e.fileSize = static_cast<std::uint32_t>(d->size);
        // The disk's date is used when the listing gave no size and date, or gave a size but no
        // date. The upload date follows it only where the listing has none of its own.
        if (!f.sizeGiven || e.fileDate == kNoDate) {
          e.fileDate = d->stamp;
          if (!f.uploadGiven) e.uploadDate = e.fileDate;
        }
        Describe(file, f, o, *d, replaced);
      }
    }
    if (e.name.size() > kShownNameLength) {
      Warning(file, f.line,
              "name " + Shown(e.name) + " is " + std::to_string(e.name.size()) +
                  " characters long; the results show " + std::to_string(kShownNameLength));
    }
    // Finish moves the entry away, so its name and sizes must not be used after this call.
    Finish(file, f);
    ++report.files;
  }

  // The descriptions from the archive's FILE_ID.DIZ or DESC.SDI, where the listing has none
  // or diz = prefer.
  void Describe(const std::string& file, ListedFile& f, const LibraryOptions& o, const DiskFile& d,
                std::size_t& replaced) {
    FileEntry& e = f.entry;
    const bool prefer = o.diz == Diz::kPrefer;
    // With diz = yes the short description alone decides: a file that has one is not opened, even
    // when its long description is empty.
    if (o.diz == Diz::kNo || !LooksLikeArchive(d.name) || (!prefer && !e.shortDesc.empty())) {
      return;
    }
    const FoundDescription found = ArchiveDescriptionFile(d.path);
    if (!found.tooLarge.empty()) {
      Warning(file, f.line,
              "the archive " + Shown(e.name) + " is too large to read for its description (" +
                  found.tooLarge + "); it has none from the archive");
      return;
    }
    const std::optional<std::string>& bytes = found.bytes;
    if (!bytes) return;
    // The record's bytes without the long description: fixed part, strings and NULs.
    const std::size_t fixed = 47 + e.name.size() + 1 + e.imageSize.size() + 1 + 1;
    bool cut = false;
    // Parsed twice. This first pass, with no room for a long description, serves to learn the
    // length of the short one; the second gets the room that is really left.
    ArchiveDescription diz = ParseArchiveDescription(*bytes, o.codepage, 0, nullptr);
    // A name of 10 characters and no image size make fixed 47+10+1+0+1+1 = 60. A short description
    // of 40 brings used to 101, leaving maxLength - 101 for the long one. The sum has to match
    // what EncodeFile writes, which Finish measures afterwards.
    const std::size_t used = fixed + diz.shortDesc.size() + 1;
    // The sizes are unsigned, so without the test a record that is already full would wrap round
    // to an enormous room.
    const std::size_t room =
        filedb::kFileLayout.maxLength > used ? filedb::kFileLayout.maxLength - used : 0;
    diz = ParseArchiveDescription(*bytes, o.codepage, room, &cut);
    replaced += diz.replaced;
    if (diz.shortDesc.empty() && diz.longDesc.empty()) return;
    // With diz = yes a long description from the listing is kept, and the archive supplies only
    // the short one. The warning about a cut text depends on this too, as a text that is not taken
    // loses nothing.
    const bool takeLong = prefer || e.longDesc.empty();
    e.shortDesc = diz.shortDesc;
    if (takeLong) e.longDesc = diz.longDesc;
    if (cut && takeLong) {
      Warning(file, f.line,
              "the description in " + Shown(e.name) +
                  " is longer than a record holds; it is cut after a whole line");
    }
  }

  // The file in build order; its id comes when every file is known (AssignIds).
  void Finish(const std::string& file, ListedFile& p) {
    // Has to come before the move below, which would leave an emptied entry to measure.
    CheckLength(EncodeFile(p.entry).size(), filedb::kFileLayout, p.line, file);
    result_.db.files.push_back(std::move(p.entry));
    // Pushed together with the entry, so that index i in both lists means the same file; AssignIds
    // is given the two side by side.
    sourceFiles_.push_back({file + ":" + std::to_string(p.line), p.explicitId});
  }

  void AssignFileIds() {
    IdResult ids = AssignIds(result_.db.files, sourceFiles_,
                             IdOptions{options_.previous, options_.resetCounts});
    result_.errors.insert(result_.errors.end(), ids.errors.begin(), ids.errors.end());
    result_.ids = std::move(ids.report);
  }

  const std::string manifestName_;
  // A reference, not a copy: the reader passed in has to live until Run returns.
  const ListingReader& readListing_;
  const SourceOptions options_;
  ManifestDrives drives_;
  Codepage systemCodepage_ = Codepage::kUtf8;
  // In manifest order, which becomes the order of the conferences, the libraries and their files
  // in the database.
  std::vector<Section> sections_;
  std::set<std::pair<std::string, std::uint32_t>>
      seenSections_;  // kind and id of each section read
  SourceResult result_;
  std::vector<SourceFile> sourceFiles_;  // beside result_.db.files
};

}  // namespace

// Takes "1996-03-14" or "03-14-96" (month first), with an optional time. No value means the text
// is malformed, while "-" is a valid way to say no date and gives kNoDate, provided no time
// follows. Ranges are not tested here: a month of 13 goes to HostStamp as it stands.
std::optional<std::int32_t> ParseDate(std::string_view date, std::string_view time) {
  if (date == "-") {
    if (!time.empty()) return std::nullopt;
    return kNoDate;
  }
  auto digits = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  int year = 0, month = 0, day = 0;
  // The length is tested first, so the fixed positions exist, and the digits before the numbers
  // are parsed, since each result is dereferenced without a check.
  if (date.size() == 10 && date[4] == '-' && date[7] == '-' && digits(date.substr(0, 4)) &&
      digits(date.substr(5, 2)) && digits(date.substr(8, 2))) {
    year = *ParseNumber<int>(date.substr(0, 4));
    month = *ParseNumber<int>(date.substr(5, 2));
    day = *ParseNumber<int>(date.substr(8, 2));
  } else if (date.size() == 8 && date[2] == '-' && date[5] == '-' && digits(date.substr(0, 2)) &&
             digits(date.substr(3, 2)) && digits(date.substr(6, 2))) {
    month = *ParseNumber<int>(date.substr(0, 2));
    day = *ParseNumber<int>(date.substr(3, 2));
    const int yy = *ParseNumber<int>(date.substr(6, 2));
    // Two-digit years run from 1980 to 2079: 80 gives 1980 and 79 gives 2079.
    year = yy >= 80 ? 1900 + yy : 2000 + yy;
  } else {
    return std::nullopt;
  }
  int hour = 0, minute = 0;
  if (!time.empty()) {
    const std::size_t colon = time.find(':');
    // One or two digits, a colon and exactly two digits: "7:05" has its colon at 1 and a length of
    // 4. "12:3" and a time with seconds are refused. An empty time means midnight.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || time.size() != colon + 3 ||
        !digits(time.substr(0, colon)) || !digits(time.substr(colon + 1))) {
      return std::nullopt;
    }
    hour = *ParseNumber<int>(time.substr(0, colon));
    minute = *ParseNumber<int>(time.substr(colon + 1));
  }
  return HostStamp(year, month, day, hour, minute);
}

// Reads the listings through readListing only, so a caller can supply them from memory. The
// manifest's name is used in messages and to resolve relative folders.
SourceResult ParseSource(const std::string& manifestName, std::string_view manifest,
                         const ListingReader& readListing, const SourceOptions& options) {
  return Parser(manifestName, readListing, options).Run(manifest);
}

SourceResult ReadSource(const std::string& manifestPath, const SourceOptions& options) {
  // Regular files only, opened without blocking, and within a bound far above any listing.
  constexpr std::size_t kMaxSourceFile = std::size_t{64} << 20;
  auto readFile = [&](const std::filesystem::path& path) -> ListingText {
    platform::WholeFile read = platform::ReadWholeFile(path.string(), kMaxSourceFile);
    return {std::move(read.bytes), std::move(read.error)};
  };
  // The parser works on a view of these bytes, so they are held here until ParseSource has
  // returned. An unreadable manifest gives a result with that one error and no records.
  const platform::WholeFile manifest = platform::ReadWholeFile(manifestPath, kMaxSourceFile);
  if (!manifest.bytes) {
    SourceResult r;
    r.errors.push_back(manifest.error);
    return r;
  }
  const std::filesystem::path folder = std::filesystem::path(manifestPath).parent_path();
  const std::string name = manifestPath;
  // Listings are found relative to the manifest's folder; an absolute path replaces the folder
  // when the two are joined.
  return ParseSource(
      name, *manifest.bytes, [&](const std::string& listing) { return readFile(folder / listing); },
      options);
}

}  // namespace hgd
