// Readers of the file listings, their code pages and the automatic choice of format.
#include "tools/hgd/hgd_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/code_pages.h"
#include "platform/cp1252.h"
#include "platform/text_codec.h"
#include "tools/hgd/hgd_source.h"
#include "tools/hgd/hgd_text.h"

namespace hgd {
namespace {

using text::IsBlank;
using text::Lower;
using text::ParseNumber;
using text::Trim;
using text::TrimEnd;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next blank-separated word of `rest`, taken off it.
std::string_view Word(std::string_view& rest) {
  // Leading blanks go first, so an empty result means that nothing but blanks was left; callers
  // test for that to find missing fields.
  rest = Trim(rest);
  std::size_t n = 0;
  while (n < rest.size() && !IsBlank(rest[n])) ++n;
  const std::string_view word = rest.substr(0, n);
  rest.remove_prefix(n);
  return word;
}

// The last blank-separated word of `rest`, taken off it.
std::string_view LastWord(std::string_view& rest) {
  // Taking fields from the right lets a name with blanks remain in `rest` once the fixed fields
  // behind it are gone.
  rest = Trim(rest);
  std::size_t n = rest.size();
  while (n > 0 && !IsBlank(rest[n - 1])) --n;
  const std::string_view word = rest.substr(n);
  rest = Trim(rest.substr(0, n));
  return word;
}

// Takes one or two digits, a colon and two more characters: '9:05' and '12:30' pass, '123:45' does
// not. The ranges are not tested, so '29:75' passes too.
bool IsTime(std::string_view s) {
  const std::size_t colon = s.find(':');
  return colon != std::string_view::npos && colon >= 1 && colon <= 2 && s.size() == colon + 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c == ':' || IsDigit(c); });
}

// ---- code pages ----

// The code page 1252 byte of each byte of a code page, or 0 where it has none ('?').
using CodepageTable = std::array<unsigned char, 256>;

CodepageTable MakeTable(platform::DosCodePage page) {
  CodepageTable table{};
  for (int b = 0; b < 0x100; ++b) {
    const auto cp1252 =
        platform::FindCp1252Byte(platform::DosChar(page, static_cast<std::uint8_t>(b)));
    // NUL maps to 0 as well as a character without a code page 1252 form; FromCodepage tells them
    // apart by the source byte.
    table[static_cast<std::size_t>(b)] = cp1252.value_or(0);
  }
  return table;
}

const CodepageTable& TableOf(Codepage codepage) {
  // Function-local statics: the tables are built on the first call and shared by the later ones.
  static const CodepageTable cp437 = MakeTable(platform::DosCodePage::k437);
  static const CodepageTable cp850 = MakeTable(platform::DosCodePage::k850);
  static const CodepageTable cp866 = MakeTable(platform::DosCodePage::k866);
  // The identity table lets code page 1252 text take the same path as the DOS code pages.
  static const CodepageTable cp1252 = [] {
    CodepageTable t{};
    for (int b = 0; b < 0x100; ++b) t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    return t;
  }();
  switch (codepage) {
    case Codepage::kCp437:
      return cp437;
    case Codepage::kCp850:
      return cp850;
    case Codepage::kCp866:
      return cp866;
    // Also reached for kUtf8, which has no table of single bytes; DecodeListing converts UTF-8
    // before it would come here.
    default:
      return cp1252;
  }
}

// Splits text into lines (LF or CR LF), without a UTF-8 byte order mark at the start.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // Left in place, the mark would become part of the first file's name. substr shortens its count
  // on a text under three bytes.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are passed on and counted too, so the numbers match the file.
    f(++number, line);
    // Needed before the step below: npos + 1 is 0, which would hand out the last line again
    // without end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

const char* FormatName(ListingFormat format) {
  switch (format) {
    case ListingFormat::kHgd:
      return "hgd";
    case ListingFormat::kFilesBbs:
      return "files.bbs";
    case ListingFormat::kPcboard:
      return "pcboard";
    case ListingFormat::kDescriptIon:
      return "descript.ion";
    case ListingFormat::kDirlist:
      return "dirlist";
  }
  // Reached by a value outside the enumeration, as each format above returns.
  return "?";
}

// Compares the lower-cased input with FormatName, so the names there must stay in lower case to be
// found.
std::optional<ListingFormat> FormatByName(std::string_view name) {
  const std::string lower = Lower(name);
  for (ListingFormat f : kListingFormats) {
    if (lower == FormatName(f)) return f;
  }
  return std::nullopt;
}

// The readers of these two formats take no size or date from a line and leave sizeGiven unset, so
// DetectFormat considers them if the library's folder is on disk.
bool SizesFromDisk(ListingFormat format) {
  return format == ListingFormat::kFilesBbs || format == ListingFormat::kDescriptIon;
}

std::optional<Codepage> CodepageByName(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8") return Codepage::kUtf8;
  if (lower == "cp437") return Codepage::kCp437;
  if (lower == "cp850") return Codepage::kCp850;
  if (lower == "cp866") return Codepage::kCp866;
  if (lower == "cp1252") return Codepage::kCp1252;
  return std::nullopt;
}

// Each byte gives exactly one byte, so the length and the columns stay the same. `replaced` is
// added to, not set, and may be null.
std::string FromCodepage(std::string_view text, Codepage codepage, std::size_t* replaced) {
  const CodepageTable& table = TableOf(codepage);
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = table[static_cast<unsigned char>(text[i])];
    // A 0 from the table for a byte that is not NUL means that the character has no code page 1252
    // form.
    if (c == 0 && text[i] != '\0') {
      out[i] = '?';
      if (replaced != nullptr) ++*replaced;
    } else {
      out[i] = static_cast<char>(c);
    }
  }
  return out;
}

// A line ends up in out.lines, is dropped as blank, or becomes an error; one bad line does not
// stop the others from being read.
DecodedListing DecodeListing(std::string_view bytes, Codepage codepage) {
  DecodedListing out;
  ForEachLine(bytes, [&](int number, std::string_view raw) {
    ListingLine line;
    line.number = number;
    // The two bytes are a marker and not text, so they come off before decoding; as UTF-8, a C2
    // with nothing after it would make the whole line an error.
    if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\x04\xC2") {
      raw.remove_suffix(2);
      line.multiLine = true;
    }
    // Dropping blank lines here is what lets the readers call front() on a line's text without
    // testing for empty.
    if (Trim(raw).empty()) {
      if (line.multiLine) out.errors.push_back({number, "a line of nothing but the bytes 04 C2"});
      return;
    }
    // Tested on the raw bytes, before either kind of decoding.
    if (raw.find('\0') != std::string_view::npos) {
      out.errors.push_back({number, "NUL byte in the text"});
      return;
    }
    if (codepage == Codepage::kUtf8) {
      std::size_t badAt = 0;
      auto text = platform::TryCp1252FromUtf8(raw, &badAt);
      if (!text) {
        out.errors.push_back(
            {number, "character at column " + std::to_string(badAt + 1) +
                         " is not UTF-8 or has no code page 1252 form; a listing in a DOS or "
                         "Windows code page needs codepage = cp437, cp850, cp866 or cp1252"});
        return;
      }
      line.text = std::move(*text);
    } else {
      // The count of replaced characters adds up over the whole listing.
      line.text = FromCodepage(raw, codepage, &out.replaced);
    }
    out.lines.push_back(std::move(line));
  });
  return out;
}

namespace {

// ---- the hgd format ----

class HgdReader {
 public:
  explicit HgdReader(ListingRead& out) : out_(out) {}

  // A file stays pending until the next file line or the end, because the lines after it still add
  // to its description and attributes. Lines in error are not counted in linesRead, which
  // DetectFormat compares.
  void Run(const std::vector<ListingLine>& lines) {
    std::optional<ListedFile> pending;
    for (const ListingLine& l : lines) {
      const std::string_view line = l.text;
      if (line.front() == ';') {
        ++out_.linesRead;
        continue;
      }
      if (l.multiLine) {
        Error(l.number, "the line ends in the bytes 04 C2 of a descript.ion listing");
        continue;
      }
      if (IsBlank(line.front()) || line.front() == '|') {
        if (!pending) {
          Error(l.number, "continuation line without a file line before it");
          continue;
        }
        // Trimmed so that Continue finds '|' or '@' as the first character however deep the line
        // is indented.
        if (Continue(*pending, l.number, Trim(line))) ++out_.linesRead;
        continue;
      }
      // The old file must be finished first, as Finish moves it out and clears the lines gathered
      // for it.
      if (pending) Finish(*pending);
      // A bad file line leaves nothing pending, so its continuation lines become errors too
      // instead of joining the file before.
      pending = FileLine(l.number, line);
      if (pending) ++out_.linesRead;
    }
    if (pending) Finish(*pending);
  }

 private:
  void Error(int line, std::string text) { out_.errors.push_back({line, std::move(text)}); }

  void Finish(ListedFile& p) {
    // CR LF goes between lines and not after the last: 'a' and 'b' give 'a', CR LF, 'b'.
    for (std::size_t i = 0; i < longLines_.size(); ++i) {
      if (i != 0) p.entry.longDesc += "\r\n";
      p.entry.longDesc += longLines_[i];
    }
    longLines_.clear();
    // Cleared for each file, so the test for an attribute given twice does not reach across files.
    attributes_.clear();
    out_.files.push_back(std::move(p));
  }

  std::optional<ListedFile> FileLine(int number, std::string_view line) {
    ListedFile p;
    p.line = number;
    p.sizeGiven = true;
    std::string_view rest = line;
    p.entry.name = std::string(Word(rest));
    const std::string_view size = Word(rest);
    const std::string_view date = Word(rest);
    if (size.empty() || date.empty()) {
      Error(number, "expected NAME SIZE DATE [TIME] [FLAGS] description");
      return std::nullopt;
    }
    const auto bytes = ParseNumber<std::uint32_t>(size);
    if (!bytes) {
      Error(number, "size '" + std::string(size) + "' must be a number of bytes");
      return std::nullopt;
    }
    p.entry.fileSize = *bytes;
    std::string_view time;
    {
      // The time is optional, so the next word is read from a copy. In 'a.zip 10 2001-02-03 Great
      // tool' the word 'Great' is no time, and `rest` still starts with it for the description.
      std::string_view look = rest;
      if (const std::string_view next = Word(look); IsTime(next)) {
        time = next;
        rest = look;
      }
    }
    const auto stamp = ParseDate(date, time);
    if (!stamp) {
      Error(number, "date '" + std::string(date) + (time.empty() ? "" : " " + std::string(time)) +
                        "' must be YYYY-MM-DD or MM-DD-YY, a time HH:MM, or '-' for no date");
      return std::nullopt;
    }
    p.entry.fileDate = *stamp;
    // Flags must run before the description is taken, since it removes the group from `rest`.
    if (!Flags(p, number, rest)) return std::nullopt;
    p.entry.shortDesc = std::string(Trim(rest));
    // The default for a file without @uploaded; that attribute is read later and replaces it.
    p.entry.uploadDate = p.entry.fileDate;
    return p;
  }

  // An optional "[NF]" group at the front of rest, taken off it.
  bool Flags(ListedFile& p, int number, std::string_view& rest) {
    // Works on a copy, so a description without a flags group is left whole.
    std::string_view look = rest;
    const std::string_view next = Word(look);
    // A first word that starts with '[' is taken as flags, so a description that starts so needs a
    // group before it: '[] [beta] tool' sets no flag and gives '[beta] tool'.
    if (next.empty() || next.front() != '[') return true;
    if (next.back() != ']' || next.size() < 2) {
      Error(number, "flags '" + std::string(next) + "' must be written like [NF]");
      return false;
    }
    for (char c : next.substr(1, next.size() - 2)) {
      if (c == 'N' || c == 'n') {
        p.entry.isNewUpload = true;
      } else if (c == 'F' || c == 'f') {
        p.entry.isFree = true;
      } else {
        Error(number,
              std::string("unknown flag '") + c + "'; N (new upload) and F (free) are known");
        return false;
      }
    }
    rest = look;
    return true;
  }

  // A continuation line (without its leading blanks); false when it is in error.
  bool Continue(ListedFile& p, int number, std::string_view line) {
    // The '|' keeps text as it is written: one blank after it goes and further indentation stays,
    // '| @id=5' is a line of text and not an attribute, and a lone '|' gives an empty line.
    if (line.front() == '|') {
      line.remove_prefix(1);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      longLines_.emplace_back(TrimEnd(line));
      return true;
    }
    if (line.front() != '@') {
      longLines_.emplace_back(line);
      return true;
    }
    // Attribute returns nothing, so a grown error count is the sign that it failed.
    const std::size_t errors = out_.errors.size();
    Attribute(p, number, line);
    return out_.errors.size() == errors;
  }

  std::optional<std::int32_t> DateValue(int number, const std::string& key,
                                        std::string_view value) {
    std::string_view rest = value;
    const std::string_view date = Word(rest);
    const std::string_view time = Word(rest);
    std::optional<std::int32_t> stamp;
    // Anything after the time, or a second word that is not a time, refuses the value as a whole.
    if (Trim(rest).empty() && (time.empty() || IsTime(time))) stamp = ParseDate(date, time);
    if (!stamp) Error(number, "@" + key + " must be a date (YYYY-MM-DD [HH:MM]) or '-'");
    return stamp;
  }

  // An "@key=value" line of a file's description.
  void Attribute(ListedFile& p, int number, std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Error(number, "attribute '" + std::string(line) + "' must be written @key=value");
      return;
    }
    // The line starts with '@', so eq is at least 1 and the count cannot wrap; '@=5' gives an
    // empty key, which ends as unknown.
    const std::string key = Lower(Trim(line.substr(1, eq - 1)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (std::find(attributes_.begin(), attributes_.end(), key) != attributes_.end()) {
      Error(number, "attribute @" + key + " is given twice");
      return;
    }
    // Noted before the value is parsed, so a second @id is reported as a repeat even if the first
    // had a bad value.
    attributes_.push_back(key);
    // Reports a bad value and returns none, so the callers leave the field at its default.
    auto number32 = [&](const char* what) -> std::optional<std::uint32_t> {
      auto v = ParseNumber<std::uint32_t>(value);
      if (!v) Error(number, std::string("@") + key + " must be " + what);
      return v;
    };
    if (key == "id") {
      if (auto v = number32("a file id from 0 to 4294967295")) p.explicitId = *v;
    } else if (key == "downloads") {
      // Parsed as 16 bits, the width of the count in the record, so 65536 is refused and not cut
      // to 0.
      auto v = ParseNumber<std::uint16_t>(value);
      if (!v) Error(number, "@downloads must be a number from 0 to 65535");
      p.entry.downloadCount = v.value_or(0);
    } else if (key == "uploaded") {
      if (auto v = DateValue(number, key, value)) {
        p.entry.uploadDate = *v;
        // Tells an upload date that was written from the one FileLine copied from the file's date.
        p.uploadGiven = true;
      }
    } else if (key == "lastdownload") {
      if (auto v = DateValue(number, key, value)) p.entry.lastDownloadDate = *v;
    } else if (key == "image") {
      p.entry.imageSize = std::string(value);
    } else if (key == "extra") {
      if (auto v = number32("a number from 0 to 4294967295")) p.entry.extraValue = *v;
    } else if (key == "uploader") {
      if (auto v = number32("a user number from 0 to 4294967295")) p.entry.uploaderNumber = *v;
    } else {
      Error(number, "unknown attribute @" + key +
                        "; known: id, downloads, uploaded, image, extra, uploader, lastdownload");
    }
  }

  ListingRead& out_;
  std::vector<std::string> longLines_;
  std::vector<std::string> attributes_;
};

// ---- the other formats ----

// A name a listing can give: no blanks, quotes or wildcards, and a letter or digit in it.
bool IsFileName(std::string_view name) {
  // The need for a letter or digit turns away ruler lines such as '-----' or '=====', which would
  // otherwise read as files.
  if (name.empty()) return false;
  bool letterOrDigit = false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("\"*?<>|", c) != nullptr) return false;
    // From 0xC0 up code page 1252 holds accented letters, so a name made of those alone passes
    // too.
    if (IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || u >= 0xC0) {
      letterOrDigit = true;
    }
  }
  return letterOrDigit;
}

// "MM-DD-YY" (YY 80..99 is 19YY, else 20YY).
std::optional<std::int32_t> ShortDate(std::string_view s) {
  // The shape is tested first because ParseDate also takes other forms, such as YYYY-MM-DD, which
  // these listings do not use.
  if (s.size() != 8 || s[2] != '-' || s[5] != '-') return std::nullopt;
  return ParseDate(s);
}

// "MM/DD/YYYY" with "HH:MM" and "AM" or "PM".
std::optional<std::int32_t> DirlistStamp(std::string_view date, std::string_view time,
                                         std::string_view half) {
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
  };
  if (date.size() != 10 || date[2] != '/' || date[5] != '/' || !digits(date.substr(0, 2)) ||
      !digits(date.substr(3, 2)) || !digits(date.substr(6)) || !IsTime(time)) {
    return std::nullopt;
  }
  const std::string h = Lower(half);
  if (h != "am" && h != "pm") return std::nullopt;
  const std::size_t colon = time.find(':');
  int hour = *ParseNumber<int>(time.substr(0, colon));
  const int minute = *ParseNumber<int>(time.substr(colon + 1));
  // The 12-hour clock has no hour 0 and none above 12, so '13:00 PM' is refused before the
  // conversion.
  if (hour < 1 || hour > 12) return std::nullopt;
  // 12 becomes 0 before the half day is added: 12:30 AM is 0:30, 12:30 PM is 12:30 and 1:05 PM is
  // 13:05.
  hour = hour % 12 + (h == "pm" ? 12 : 0);
  return HostStamp(*ParseNumber<int>(date.substr(6)), *ParseNumber<int>(date.substr(0, 2)),
                   *ParseNumber<int>(date.substr(3, 2)), hour, minute);
}

// A size as listings write it: digits, with ',' or '.' between groups of three.
std::optional<std::uint32_t> GroupedSize(std::string_view s) {
  std::string digits;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A separator is dropped where the characters after it number 3, 7, 11 and so on. In
    // '1,234,567' 7 follow the first comma and 3 the second, giving 1234567. In '1,23' only 2
    // follow, so the comma stays and ParseNumber gets it.
    if ((s[i] == ',' || s[i] == '.') && i != 0 && s.size() - i - 1 >= 3 &&
        (s.size() - i - 1) % 4 == 3) {
      continue;
    }
    digits.push_back(s[i]);
  }
  return ParseNumber<std::uint32_t>(digits);
}

// What the listing formats other than hgd share: a file line starts a file, description
// lines add to it, and a line that is neither is skipped with a warning.
class LineReader {
 public:
  explicit LineReader(ListingRead& out) : out_(out) {}

 protected:
  // Each Run counts the lines it reads itself (out_.linesRead).
  void Start(ListedFile file) {
    // Hands over the file before, so a reader need not close one file to begin the next.
    Flush();
    pending_ = std::move(file);
  }
  // A line of the pending file's description: its short one while that is not yet given
  // and `shortFirst`, else a line of its long one. False without a pending file.
  bool Describe(std::string_view text, bool shortFirst) {
    if (!pending_) return false;
    // shortTaken_ is set here and not by Start. Readers that fill shortDesc from the file line
    // must pass false, or the next line would overwrite it.
    if (shortFirst && !shortTaken_) {
      pending_->entry.shortDesc = std::string(text);
      shortTaken_ = true;
      return true;
    }
    longLines_.emplace_back(text);
    return true;
  }
  // A continuation line: a line of the pending file's description (Describe) and counted as
  // read, or skipped with `expected` when no file line came before it.
  void Continue(int line, std::string_view text, bool shortFirst, const std::string& expected) {
    if (Describe(text, shortFirst))
      ++out_.linesRead;
    else
      Skip(line, expected);
  }
  // A line none of the format's rules reads; the lines after it add to no file before it.
  void Skip(int line, const std::string& expected) {
    Flush();
    out_.warnings.push_back({line, "line skipped: expected " + expected});
  }
  void Flush() {
    // Each Run calls this once more after its last line; without that the listing's last file
    // would be lost.
    if (!pending_) return;
    for (std::size_t i = 0; i < longLines_.size(); ++i) {
      if (i != 0) pending_->entry.longDesc += "\r\n";
      pending_->entry.longDesc += longLines_[i];
    }
    out_.files.push_back(std::move(*pending_));
    // Moving out of an optional leaves it engaged, so without the reset the emptied file would
    // still count as pending.
    pending_.reset();
    longLines_.clear();
    shortTaken_ = false;
  }
  bool HavePending() const { return pending_.has_value(); }

  ListingRead& out_;

 private:
  std::optional<ListedFile> pending_;
  std::vector<std::string> longLines_;
  bool shortTaken_ = false;
};

class FilesBbsReader : LineReader {
 public:
  using LineReader::LineReader;
  void Run(const std::vector<ListingLine>& lines) {
    for (const ListingLine& l : lines) {
      std::string_view line = l.text;
      if (line.front() == ';') {
        ++out_.linesRead;
        continue;
      }
      // A line with the 04 C2 marker is not taken as a continuation; it falls through to the skip
      // below.
      if (!l.multiLine && (IsBlank(line.front()) || line.front() == '|' || line.front() == '+')) {
        line = Trim(line);
        if (line.front() == '|' || line.front() == '+') {
          // After a mark one blank is dropped and the rest kept, so '|   x' keeps two blanks
          // before the x. A line without a mark has lost its indentation to Trim.
          line.remove_prefix(1);
          if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        }
        // The file line has given the short description, so the text goes to the long one, hence
        // false.
        Continue(l.number, TrimEnd(line), false,
                 "NAME description (a continuation line needs a file line before it)");
        continue;
      }
      std::string_view rest = line;
      const std::string_view name = Word(rest);
      // A line whose first word cannot be a name also closes the pending file, through Skip, so
      // text below a ruler or heading does not join the file above it.
      if (l.multiLine || !IsFileName(name)) {
        Skip(l.number,
             "NAME description, or a continuation line starting with a blank, '|' or '+'");
        continue;
      }
      ListedFile f;
      f.line = l.number;
      f.entry.name = std::string(name);
      f.entry.shortDesc = std::string(Trim(rest));
      Start(std::move(f));
      ++out_.linesRead;
    }
    Flush();
  }
};

class PcboardReader : LineReader {
 public:
  using LineReader::LineReader;
  void Run(const std::vector<ListingLine>& lines) {
    std::size_t banner = 0;
    for (const ListingLine& l : lines) {
      const std::string_view line = l.text;
      const std::string_view trimmed = Trim(line);
      // Tested on the trimmed line, because the '|' may stand far to the right, under the
      // description column.
      if (!l.multiLine && trimmed.front() == '|' && HavePending()) {
        std::string_view text = trimmed.substr(1);
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        Describe(TrimEnd(text), false);
        ++out_.linesRead;
        continue;
      }
      std::string_view rest = line;
      // A file line starts in the first column; an indented line gets an empty name, which
      // IsFileName refuses.
      const std::string_view name = IsBlank(line.front()) ? std::string_view{} : Word(rest);
      const std::string_view size = Word(rest);
      const std::string_view date = Word(rest);
      const auto bytes = ParseNumber<std::uint32_t>(size);
      const auto stamp = ShortDate(date);
      // Name, size and date must all fit, which keeps prose out: in 'Files in this area' the size
      // would be 'in'.
      if (!l.multiLine && IsFileName(name) && bytes && stamp) {
        ListedFile f;
        f.line = l.number;
        f.sizeGiven = true;
        f.entry.name = std::string(name);
        f.entry.fileSize = *bytes;
        f.entry.fileDate = f.entry.uploadDate = *stamp;
        f.entry.shortDesc = std::string(Trim(rest));
        Start(std::move(f));
        ++out_.linesRead;
        continue;
      }
      // Both tests are needed: the first file is pending for a while before it reaches out_.files,
      // and after a skipped line there may be files but none pending.
      if (!HavePending() && out_.files.empty()) {
        ++banner;
        continue;
      }
      Skip(l.number, "NAME SIZE MM-DD-YY description, or a continuation line starting with '|'");
    }
    Flush();
    // Once a file was found, the lines above it pass as a header and count as read, so a long
    // banner does not count against this format in DetectFormat.
    if (banner != 0 && !out_.files.empty()) {
      out_.linesRead += banner;
      out_.notes.push_back({lines.front().number, std::to_string(banner) + " header line" +
                                                      (banner == 1 ? "" : "s") +
                                                      " before the first file line skipped"});
    } else if (banner != 0) {
      // Without any file line every line was counted as banner, so each gets its own warning and
      // none counts as read.
      for (const ListingLine& l : lines) {
        Skip(l.number, "NAME SIZE MM-DD-YY description");
      }
    }
  }
};

class DescriptIonReader : LineReader {
 public:
  using LineReader::LineReader;
  void Run(const std::vector<ListingLine>& lines) {
    for (const ListingLine& l : lines) {
      std::string_view rest = l.text;
      std::string_view name;
      if (rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        // A missing closing quote and an empty name ('""') are skipped alike.
        if (close == std::string_view::npos || close == 1) {
          Skip(l.number, "\"name with blanks\" description, with the closing '\"'");
          continue;
        }
        name = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !IsBlank(rest.front())) {
          Skip(l.number, "a blank after the quoted name");
          continue;
        }
      } else if (IsBlank(rest.front())) {
        Skip(l.number, "name description (a line starts with the file's name)");
        continue;
      } else {
        // The name is not put through IsFileName, so nearly any line that starts with a non-blank
        // reads as a file here.
        name = Word(rest);
      }
      ListedFile f;
      f.line = l.number;
      f.entry.name = std::string(name);
      // Must come before Describe, which adds to the pending file.
      Start(std::move(f));
      ++out_.linesRead;
      const std::string_view text = Trim(rest);
      if (!l.multiLine) {
        // With true the text becomes the short description, even when it is empty.
        Describe(text, true);
        continue;
      }
      // Multi-line: "\n" stands for each line break.
      for (std::size_t from = 0;;) {
        // The two characters backslash and n part the text: 'Tool\nFast\nSmall' gives the short
        // description 'Tool' and the long lines 'Fast' and 'Small'. Without a further break `at`
        // is npos, and substr runs to the end.
        const std::size_t at = text.find("\\n", from);
        Describe(TrimEnd(text.substr(from, at == std::string_view::npos ? at : at - from)), true);
        if (at == std::string_view::npos) break;
        from = at + 2;
      }
    }
    Flush();
  }
};

class DirlistReader : LineReader {
 public:
  using LineReader::LineReader;
  void Run(const std::vector<ListingLine>& lines) {
    for (const ListingLine& l : lines) {
      const std::string_view line = l.text;
      if (IsBlank(line.front()) && !l.multiLine) {
        // The file line carries no description, so the first indented line becomes the short one
        // and the later ones the long one.
        Continue(l.number, Trim(line), true,
                 "name MM/DD/YYYY HH:MM AM|PM SIZE Bytes before a description line");
        continue;
      }
      std::string_view rest = line;
      // Fields come off from the right, in reverse order, since the name may hold blanks. 'My
      // File.zip 01/02/1999 03:04 PM 1,234 Bytes' leaves 'My File.zip'.
      const std::string_view unit = LastWord(rest);
      const std::string_view size = LastWord(rest);
      const std::string_view half = LastWord(rest);
      const std::string_view time = LastWord(rest);
      const std::string_view date = LastWord(rest);
      const std::string_view name = rest;
      const auto bytes = GroupedSize(size);
      const auto stamp = DirlistStamp(date, time, half);
      // A line of too few words leaves some of these fields empty, so it fails here and is
      // skipped.
      if (l.multiLine || Lower(unit) != "bytes" || !bytes || !stamp || name.empty() ||
          name.find('"') != std::string_view::npos) {
        Skip(l.number, "name MM/DD/YYYY HH:MM AM|PM SIZE Bytes, or an indented description line");
        continue;
      }
      ListedFile f;
      f.line = l.number;
      f.sizeGiven = true;
      f.entry.name = std::string(name);
      f.entry.fileSize = *bytes;
      f.entry.fileDate = f.entry.uploadDate = *stamp;
      Start(std::move(f));
      ++out_.linesRead;
    }
    Flush();
  }
};

}  // namespace

ListingRead ReadListingAs(ListingFormat format, const std::vector<ListingLine>& lines) {
  // A new result for each call and lines that are not changed let DetectFormat try one format
  // after another on the same input.
  ListingRead out;
  out.lines = lines.size();
  switch (format) {
    case ListingFormat::kHgd:
      HgdReader(out).Run(lines);
      break;
    case ListingFormat::kFilesBbs:
      FilesBbsReader(out).Run(lines);
      break;
    case ListingFormat::kPcboard:
      PcboardReader(out).Run(lines);
      break;
    case ListingFormat::kDescriptIon:
      DescriptIonReader(out).Run(lines);
      break;
    case ListingFormat::kDirlist:
      DirlistReader(out).Run(lines);
      break;
  }
  return out;
}

Detection DetectFormat(const std::vector<ListingLine>& lines, bool folderOnDisk) {
  Detection d;
  const ListingRead hgd = ReadListingAs(ListingFormat::kHgd, lines);
  // Errors decide here, not the count of lines read; an empty listing has none and so counts as
  // hgd.
  if (hgd.errors.empty()) {
    d.reason = "every line reads as the hgd format";
    return d;
  }
  // Another format has to read more lines than hgd did, not as many. On a tie between two others,
  // the one earlier in kListingFormats stays.
  std::size_t best = hgd.linesRead;
  std::string counts = "hgd " + std::to_string(hgd.linesRead);
  for (ListingFormat f : kListingFormats) {
    if (f == ListingFormat::kHgd) continue;
    // Passed over but still named in the reason, so a user can see why such a format was not
    // chosen.
    if (SizesFromDisk(f) && !folderOnDisk) {
      counts += std::string(", ") + FormatName(f) + " - (needs the library's folder on disk)";
      continue;
    }
    const std::size_t read = ReadListingAs(f, lines).linesRead;
    counts += std::string(", ") + FormatName(f) + " " + std::to_string(read);
    if (read > best) {
      best = read;
      d.format = f;
    }
  }
  d.reason = "it reads the most lines, " + std::to_string(best) + " of " +
             std::to_string(lines.size()) + " (" + counts + ")";
  return d;
}

}  // namespace hgd
