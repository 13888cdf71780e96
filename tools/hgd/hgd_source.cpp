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
#include "platform/text_codec.h"
#include "platform/whole_file.h"
#include "util/host_stamp.h"

namespace hgd {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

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

struct Value {
  std::string text;  // code page 1252
  int line = 0;
};

struct Section {
  std::string kind;  // "system", "conference", "library"
  std::uint32_t id = 0;
  int line = 0;
  std::map<std::string, Value> values;
};

class Parser {
 public:
  Parser(const std::string& manifestName, const ListingReader& readListing)
      : manifestName_(manifestName), readListing_(readListing) {}

  SourceResult Run(std::string_view manifest) {
    ReadManifest(manifest);
    if (result_.errors.empty()) Build();
    return std::move(result_);
  }

 private:
  void Error(const std::string& file, int line, const std::string& message) {
    result_.errors.push_back(file + ":" + std::to_string(line) + ": " + message);
  }

  // UTF-8 text of a source as code page 1252.
  std::optional<std::string> Text(const std::string& file, int line, std::string_view utf8) {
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
        current = ReadSectionHeader(line, number);
        inBadSection = current == nullptr;
      } else {
        ReadKey(line, number, current, inBadSection);
      }
    }
  }

  // A "[kind id]" line: the new section, or null (reported) when it is not one.
  Section* ReadSectionHeader(std::string_view line, int number) {
    if (line.back() != ']') {
      Error(manifestName_, number, "section header without a closing ']'");
      return nullptr;
    }
    const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
    Section s;
    s.line = number;
    const std::size_t blank = name.find_first_of(" \t");
    s.kind = name.substr(0, blank);
    const std::string_view idText = blank == std::string::npos
                                        ? std::string_view{}
                                        : Trim(std::string_view(name).substr(blank));
    if (s.kind == "system" && idText.empty()) {
      // the one system section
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
            "unknown section [" + name + "]; expected [system], [conference N] or [library N]");
      return nullptr;
    }
    if (!seenSections_.insert({s.kind, s.id}).second) {
      Error(manifestName_, number, "section [" + name + "] is given twice");
      return nullptr;
    }
    sections_.push_back(std::move(s));
    return &sections_.back();
  }

  // A "key = value" line of section `current` (null: none, or one that was refused).
  void ReadKey(std::string_view line, int number, Section* current, bool inBadSection) {
    static const std::map<std::string, std::set<std::string>> kKeys = {
        {"system", {"name", "download", "upload", "list", "listnew", "downloadnew"}},
        {"conference", {"name", "download", "upload", "list", "listnew", "downloadnew"}},
        {"library",
         {"conference", "cdrom", "flags", "name", "path", "download", "upload", "list", "listnew",
          "downloadnew", "listing"}},
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Error(manifestName_, number, "expected [section] or key = value");
      return;
    }
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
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

  // The value of a key (empty when missing); checks the expressions' length.
  std::string Get(const Section& s, const std::string& key, std::size_t maxLength = 0) {
    const auto it = s.values.find(key);
    if (it == s.values.end()) return {};
    if (maxLength != 0 && it->second.text.size() > maxLength) {
      Error(manifestName_, it->second.line,
            "'" + key + "' is " + std::to_string(it->second.text.size()) +
                " characters long; at most " + std::to_string(maxLength) + " are allowed");
    }
    return it->second.text;
  }

  Expressions GetExpressions(const Section& s) {
    const std::size_t max = filedb::kMaxExpressionLength;
    return {Get(s, "download", max), Get(s, "upload", max), Get(s, "list", max),
            Get(s, "listnew", max), Get(s, "downloadnew", max)};
  }

  int LineOf(const Section& s, const std::string& key) const {
    const auto it = s.values.find(key);
    return it == s.values.end() ? s.line : it->second.line;
  }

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
      db.system.name = Get(*system, "name", kSystemNameSize - 1);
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

  void CheckLength(std::size_t size, const filedb::DbLayout& layout, int line,
                   const std::string& file = {}) {
    if (size > layout.maxLength) {
      Error(file.empty() ? manifestName_ : file, line,
            "the record is " + std::to_string(size) + " bytes long; " + layout.fileName +
                " allows at most " + std::to_string(layout.maxLength));
    }
  }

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
      l.flags = static_cast<std::uint8_t>(value.value_or(0));
    }
    l.name = Get(s, "name");
    l.path = Get(s, "path");
    l.access = GetExpressions(s);
    CheckLength(EncodeLibrary(l).size(), filedb::kLibraryLayout, s.line);
    result_.db.libraries.push_back(l);

    if (const std::string listing = Get(s, "listing"); !listing.empty()) {
      const auto text = readListing_(listing);
      if (!text) {
        Error(manifestName_, LineOf(s, "listing"), "cannot read the listing '" + listing + "'");
        return;
      }
      const std::string shown =
          (std::filesystem::path(manifestName_).parent_path() / listing).string();
      ReadListing(shown, *text, l.libraryId);
    }
  }

  // One file of a listing, while its continuation lines are read.
  struct PendingFile {
    FileEntry entry;
    int line = 0;
    std::vector<std::string> longLines;
    std::set<std::string> attributes;
    std::optional<std::uint32_t> explicitId;
    bool uploadDateGiven = false;
  };

  void ReadListing(const std::string& file, std::string_view text, std::uint32_t libraryId) {
    std::optional<PendingFile> pending;
    int number = 0;
    for (std::string_view raw : Lines(text)) {
      ++number;
      auto utf8 = Text(file, number, raw);
      if (!utf8) continue;
      const std::string_view line = *utf8;
      if (Trim(line).empty()) continue;
      if (line.front() == ';') continue;
      if (IsBlank(line.front()) || line.front() == '|') {
        if (!pending) {
          Error(file, number, "continuation line without a file line before it");
          continue;
        }
        Continue(*pending, file, number, Trim(line));
        continue;
      }
      if (pending) Finish(*pending, file);
      pending = FileLine(file, number, line, libraryId);
    }
    if (pending) Finish(*pending, file);
  }

  // The next blank-separated word of `rest`, taken off it.
  static std::string_view Word(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n])) ++n;
    const std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
  }

  static bool IsTime(std::string_view s) {
    const std::size_t colon = s.find(':');
    return colon != std::string_view::npos && colon >= 1 && colon <= 2 && s.size() == colon + 3 &&
           std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
  }

  std::optional<PendingFile> FileLine(const std::string& file, int number, std::string_view line,
                                      std::uint32_t libraryId) {
    PendingFile p;
    p.line = number;
    p.entry.libraryId = libraryId;
    std::string_view rest = line;
    p.entry.name = std::string(Word(rest));
    const std::string_view size = Word(rest);
    const std::string_view date = Word(rest);
    if (size.empty() || date.empty()) {
      Error(file, number, "expected NAME SIZE DATE [TIME] [FLAGS] description");
      return std::nullopt;
    }
    const auto bytes = ParseNumber<std::uint32_t>(size);
    if (!bytes) {
      Error(file, number, "size '" + std::string(size) + "' must be a number of bytes");
      return std::nullopt;
    }
    p.entry.fileSize = *bytes;
    std::string_view time;
    {
      std::string_view look = rest;
      if (const std::string_view next = Word(look); IsTime(next)) {
        time = next;
        rest = look;
      }
    }
    const auto stamp = ParseDate(date, time);
    if (!stamp) {
      Error(file, number,
            "date '" + std::string(date) + (time.empty() ? "" : " " + std::string(time)) +
                "' must be YYYY-MM-DD or MM-DD-YY, a time HH:MM, or '-' for no date");
      return std::nullopt;
    }
    p.entry.fileDate = *stamp;
    {
      std::string_view look = rest;
      const std::string_view next = Word(look);
      if (!next.empty() && next.front() == '[') {
        if (next.back() != ']' || next.size() < 2) {
          Error(file, number, "flags '" + std::string(next) + "' must be written like [NF]");
          return std::nullopt;
        }
        for (char c : next.substr(1, next.size() - 2)) {
          if (c == 'N' || c == 'n') {
            p.entry.isNewUpload = true;
          } else if (c == 'F' || c == 'f') {
            p.entry.isFree = true;
          } else {
            Error(file, number,
                  std::string("unknown flag '") + c + "'; N (new upload) and F (free) are known");
            return std::nullopt;
          }
        }
        rest = look;
      }
    }
    p.entry.shortDesc = std::string(Trim(rest));
    p.entry.uploadDate = p.entry.fileDate;
    return p;
  }

  void Continue(PendingFile& p, const std::string& file, int number, std::string_view line) {
    if (line.front() == '|') {
      line.remove_prefix(1);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
      p.longLines.emplace_back(line);
      return;
    }
    if (line.front() != '@') {
      p.longLines.emplace_back(line);
      return;
    }
    Attribute(p, file, number, line);
  }

  // An "@key=value" line of a file's description.
  void Attribute(PendingFile& p, const std::string& file, int number, std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Error(file, number, "attribute '" + std::string(line) + "' must be written @key=value");
      return;
    }
    const std::string key = Lower(Trim(line.substr(1, eq - 1)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (!p.attributes.insert(key).second) {
      Error(file, number, "attribute @" + key + " is given twice");
      return;
    }
    auto number32 = [&](const char* what) -> std::optional<std::uint32_t> {
      auto v = ParseNumber<std::uint32_t>(value);
      if (!v) Error(file, number, std::string("@") + key + " must be " + what);
      return v;
    };
    auto dateValue = [&]() -> std::optional<std::int32_t> {
      std::string_view rest = value;
      const std::string_view date = Word(rest);
      const std::string_view time = Word(rest);
      std::optional<std::int32_t> stamp;
      if (Trim(rest).empty() && (time.empty() || IsTime(time))) stamp = ParseDate(date, time);
      if (!stamp) {
        Error(file, number, "@" + key + " must be a date (YYYY-MM-DD [HH:MM]) or '-'");
      }
      return stamp;
    };
    if (key == "id") {
      if (auto v = number32("a file id from 0 to 4294967295")) p.explicitId = *v;
    } else if (key == "downloads") {
      auto v = ParseNumber<std::uint16_t>(value);
      if (!v) Error(file, number, "@downloads must be a number from 0 to 65535");
      p.entry.downloadCount = v.value_or(0);
    } else if (key == "uploaded") {
      if (auto v = dateValue()) p.entry.uploadDate = *v;
    } else if (key == "lastdownload") {
      if (auto v = dateValue()) p.entry.lastDownloadDate = *v;
    } else if (key == "image") {
      p.entry.imageSize = std::string(value);
    } else if (key == "extra") {
      if (auto v = number32("a number from 0 to 4294967295")) p.entry.extraValue = *v;
    } else if (key == "uploader") {
      if (auto v = number32("a user number from 0 to 4294967295")) p.entry.uploaderNumber = *v;
    } else {
      Error(file, number,
            "unknown attribute @" + key +
                "; known: id, downloads, uploaded, image, extra, uploader, lastdownload");
    }
  }

  void Finish(PendingFile& p, const std::string& file) {
    for (std::size_t i = 0; i < p.longLines.size(); ++i) {
      if (i != 0) p.entry.longDesc += "\r\n";
      p.entry.longDesc += p.longLines[i];
    }
    if (p.explicitId) {
      if (!usedIds_.insert(*p.explicitId).second) {
        Error(file, p.line, "file id " + std::to_string(*p.explicitId) + " is already used");
      }
      p.entry.fileId = *p.explicitId;
    } else {
      if (haveLastId_ && lastId_ == UINT32_MAX) {
        Error(file, p.line, "no file id left after 4294967295; give @id");
      }
      const std::uint32_t id = haveLastId_ ? lastId_ + 1 : 1;
      if (!usedIds_.insert(id).second) {
        Error(file, p.line,
              "the next file id, " + std::to_string(id) + ", is already used; give @id");
      }
      p.entry.fileId = id;
    }
    lastId_ = p.entry.fileId;
    haveLastId_ = true;
    CheckLength(EncodeFile(p.entry).size(), filedb::kFileLayout, p.line, file);
    result_.db.files.push_back(std::move(p.entry));
  }

  const std::string manifestName_;
  const ListingReader& readListing_;
  std::vector<Section> sections_;
  std::set<std::pair<std::string, std::uint32_t>>
      seenSections_;  // kind and id of each section read
  SourceResult result_;
  std::set<std::uint32_t> usedIds_;
  std::uint32_t lastId_ = 0;
  bool haveLastId_ = false;
};

}  // namespace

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
    year = yy >= 80 ? 1900 + yy : 2000 + yy;
  } else {
    return std::nullopt;
  }
  int hour = 0, minute = 0;
  if (!time.empty()) {
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || time.size() != colon + 3 ||
        !digits(time.substr(0, colon)) || !digits(time.substr(colon + 1))) {
      return std::nullopt;
    }
    hour = *ParseNumber<int>(time.substr(0, colon));
    minute = *ParseNumber<int>(time.substr(colon + 1));
  }
  return HostStamp(year, month, day, hour, minute);
}

SourceResult ParseSource(const std::string& manifestName, std::string_view manifest,
                         const ListingReader& readListing) {
  return Parser(manifestName, readListing).Run(manifest);
}

SourceResult ReadSource(const std::string& manifestPath) {
  // Regular files only, opened without blocking, and within a bound far above any listing.
  constexpr std::size_t kMaxSourceFile = std::size_t{64} << 20;
  auto readFile = [&](const std::filesystem::path& path) -> std::optional<std::string> {
    return platform::ReadWholeFile(path.string(), kMaxSourceFile).bytes;
  };
  const platform::WholeFile manifest = platform::ReadWholeFile(manifestPath, kMaxSourceFile);
  if (!manifest.bytes) {
    SourceResult r;
    r.errors.push_back(manifest.error);
    return r;
  }
  const std::filesystem::path folder = std::filesystem::path(manifestPath).parent_path();
  const std::string name = manifestPath;
  return ParseSource(name, *manifest.bytes,
                     [&](const std::string& listing) { return readFile(folder / listing); });
}

}  // namespace hgd
