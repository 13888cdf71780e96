// Profile (INI) strings.
//
// The file is split into lines at CR, LF and NUL. Each line is trimmed of blanks; a line
// starting with '[' and holding a ']' names a section (the text up to the last ']',
// trimmed), a line starting with ';' is a comment, any other line with an '=' is a key
// (the text before the first '=', trimmed) and its value (the rest, trimmed). Lines
// before the first section belong to none. Section and key names match without regard to
// case (code page 1252). Only the first block of a section is searched, and the first of
// two equal keys wins.
#include "platform/profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ansi.h"
#include "platform/byte_reader.h"
#include "platform/cp1252.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Files past this size are read only this far: no profile is that large, and the limit
// keeps a wrong file name from filling memory.
constexpr std::size_t kMaxProfileBytes = 16u << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAnsi(static_cast<unsigned char>(a[i])) !=
        ToLowerAnsi(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view StripQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// Walks the lines of a profile text.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next non-blank line, trimmed; false at the end.
  bool Next(std::string_view& line) {
    while (!rest_.empty()) {
      std::size_t end = 0;
      while (end < rest_.size() && rest_[end] != '\r' && rest_[end] != '\n' && rest_[end] != '\0')
        ++end;
      line = Trim(rest_.substr(0, end));
      rest_.remove_prefix(std::min(end + 1, rest_.size()));
      if (!line.empty()) return true;
    }
    return false;
  }

 private:
  std::string_view rest_;
};

// The section a line names, or nullopt when it is no section line.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.front() != '[') return std::nullopt;
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

// The key and value a line holds, or nullopt for a comment or a line without '='.
std::optional<KeyLine> KeyOf(std::string_view line) {
  if (line.front() == ';') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Calls visit(line) for each line of the first block of section; false when the section
// is missing.
template <class Visit>
bool ForEachLineOfSection(std::string_view text, std::string_view section, Visit visit) {
  LineReader lines(text);
  std::string_view line;
  bool inside = false;
  while (lines.Next(line)) {
    if (std::optional<std::string_view> name = SectionName(line)) {
      if (inside) return true;
      inside = SameNameNoCase(*name, section);
      continue;
    }
    if (inside && !visit(line)) return true;
  }
  return inside;
}

// Copies text, cut to fit, with its NUL. The count copied.
std::size_t CopyValue(std::string_view text, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

// The default as the service uses it: trailing spaces dropped, one quote pair removed.
std::size_t CopyDefault(const char* defaultValue, char* buffer, std::size_t size) {
  std::string_view value = defaultValue != nullptr ? defaultValue : "";
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return CopyValue(StripQuotes(value), buffer, size);
}

// Writes names as a list: each name and a NUL, then a NUL. A list that does not fit is cut
// and ends in two NULs. Empty names are left out, since they would end the list early.
std::size_t CopyList(const std::vector<std::string_view>& names, char* buffer, std::size_t size) {
  std::size_t used = 0;
  for (std::string_view name : names) {
    if (name.empty()) continue;
    if (used + name.size() + 2 > size) {
      // Cut: as many characters as leave room for the two NULs.
      if (size < 2) {
        buffer[0] = '\0';
        return 0;
      }
      if (used < size - 2) std::memcpy(buffer + used, name.data(), size - 2 - used);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size());
    used += name.size();
    buffer[used++] = '\0';
  }
  buffer[used] = '\0';
  return used;
}

void AppendCodePage(std::string& out, std::uint32_t cp) {
  out.push_back(static_cast<char>(FindCp1252Byte(cp).value_or('?')));
}

// Bytes that are not UTF-8 become '?', one each.
std::string DecodeUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    const auto c = ReadUtf8Char(in);
    if (c) {
      AppendCodePage(out, c->codePoint);
    } else {
      out.push_back('?');
    }
    in.remove_prefix(c ? c->length : 1);
  }
  return out;
}

std::string DecodeUtf16Le(std::string_view in) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(in.data()),
                                            in.size());
  std::string out;
  out.reserve(in.size() / 2);
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    const std::uint32_t unit = *LoadU16(bytes, i);
    // Characters past the first plane are not in the code page either way.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < in.size()) {
      const std::uint32_t low = *LoadU16(bytes, i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
      out.push_back('?');
      continue;
    }
    AppendCodePage(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

// Reads a whole open file (up to the limit); nullopt when it is not open or cannot be read.
std::optional<std::string> ReadProfileFile(File file) {
  if (!file.IsOpen()) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  while (bytes.size() < kMaxProfileBytes) {
    const std::int64_t n =
        file.Read(chunk, std::min(sizeof chunk, kMaxProfileBytes - bytes.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Opens a profile file: a bare name lives in the profile folder (a path of this system,
// taken as it is), any other name is a DOS path.
File OpenProfile(const char* fileName, const char* profileFolder) {
  const std::string_view name = fileName != nullptr ? fileName : "WIN.INI";
  const bool bare =
      name.find_first_of("\\/") == std::string_view::npos && !(name.size() >= 2 && name[1] == ':');
  const std::string_view folder = profileFolder != nullptr ? profileFolder : "";
  if (!bare || folder.empty()) return File::Open(std::string(name).c_str(), OpenMode::kRead);
  std::string shown(folder);  // what the fault hook is asked with
  shown.push_back('/');
  shown.append(name);
  return File::OpenHostPath(MapDosPathUnder(folder, name).c_str(), OpenMode::kRead, shown);
}

}  // namespace

std::string DecodeProfileText(std::string_view fileBytes) {
  if (fileBytes.starts_with("\xEF\xBB\xBF")) return DecodeUtf8(fileBytes.substr(3));
  if (fileBytes.starts_with("\xFF\xFE")) return DecodeUtf16Le(fileBytes.substr(2));
  return std::string(fileBytes);
}

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  std::optional<std::string_view> value;
  ForEachLineOfSection(text, section, [&](std::string_view line) {
    const std::optional<KeyLine> entry = KeyOf(line);
    if (entry && SameNameNoCase(entry->name, key)) {
      value = StripQuotes(entry->value);
      return false;
    }
    return true;
  });
  return value;
}

std::size_t ProfileStringFromBytes(std::optional<std::string_view> fileBytes, const char* section,
                                   const char* key, const char* defaultValue, char* buffer,
                                   std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string text = fileBytes ? DecodeProfileText(*fileBytes) : std::string();

  if (section == nullptr || key == nullptr) {
    std::vector<std::string_view> names;
    if (section == nullptr) {
      LineReader lines(text);
      std::string_view line;
      while (lines.Next(line)) {
        if (std::optional<std::string_view> name = SectionName(line)) names.push_back(*name);
      }
    } else {
      ForEachLineOfSection(text, Trim(section), [&](std::string_view line) {
        if (std::optional<KeyLine> entry = KeyOf(line)) names.push_back(entry->name);
        return true;
      });
    }
    const bool any = std::any_of(names.begin(), names.end(), [](auto n) { return !n.empty(); });
    if (!any) return CopyDefault(defaultValue, buffer, size);
    return CopyList(names, buffer, size);
  }

  if (std::optional<std::string_view> value = FindProfileValue(text, section, key))
    return CopyValue(*value, buffer, size);
  return CopyDefault(defaultValue, buffer, size);
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::size_t size, const char* fileName) {
  return GetPrivateProfileStringIn(std::getenv("LORVEXF_WINDIR"), section, key, defaultValue,
                                   buffer, size, fileName);
}

std::size_t GetPrivateProfileStringIn(const char* profileFolder, const char* section,
                                      const char* key, const char* defaultValue, char* buffer,
                                      std::size_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::optional<std::string> bytes;
  if (fileName == nullptr || *fileName != '\0')
    bytes = ReadProfileFile(OpenProfile(fileName, profileFolder));
  return ProfileStringFromBytes(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt,
                                section, key, defaultValue, buffer, size);
}

}  // namespace platform
