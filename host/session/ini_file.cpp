/*
 * Parses INI text in one pass into sections and entries that remember their line numbers, stopping
 * at the first problem. Each entry goes to the section opened last, so a section line has to come
 * before any key. Section and key names are compared without regard to case, both when repeats are
 * refused and in later lookups.
 */
#include "host/session/ini_file.h"

#include <cctype>

namespace host {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF, and bytes above
    // 0x7F can be negative.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

const IniEntry* IniSection::Find(std::string_view key) const {
  for (const auto& e : entries)
    if (EqualsNoCase(e.key, key)) return &e;
  return nullptr;
}

const IniSection* IniDocument::Find(std::string_view name) const {
  for (const auto& s : sections)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

IniResult ParseIni(std::string_view text, std::string_view fileName) {
  IniDocument doc;
  auto fail = [&](int line, const std::string& what) {
    return platform::Failure{std::string(fileName) + ":" + std::to_string(line) + ": " + what};
  };
  // Left in place, the UTF-8 byte order mark would hide the '[' of a section on the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNo = 0;
  std::size_t pos = 0;
  // An empty text, or one that ends in a line end, gets a last pass with an empty line; the tests
  // for end == text.size() leave the loop.
  while (pos <= text.size()) {
    // Lines end with LF, CR LF or a CR alone.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    ++lineNo;
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    // Only whole lines are comments: in "key = a ; b" the value is "a ; b".
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.find('\0') != std::string_view::npos) return fail(lineNo, "NUL byte in line");
    if (line.front() == '[') {
      if (line.back() != ']') return fail(lineNo, "section line without closing ']'");
      std::string name(Trim(line.substr(1, line.size() - 2)));
      if (name.empty()) return fail(lineNo, "empty section name");
      if (const IniSection* earlier = doc.Find(name))
        return fail(lineNo, "section [" + name + "] given twice (first on line " +
                                std::to_string(earlier->line) + ")");
      doc.sections.push_back({name, lineNo, {}});
    } else {
      // The first '=' splits the line, so "a = b=c" has the value "b=c".
      std::size_t eq = line.find('=');
      if (eq == std::string_view::npos)
        return fail(lineNo, "expected 'key = value' or '[section]'");
      if (doc.sections.empty()) return fail(lineNo, "entry before the first section");
      std::string key(Trim(line.substr(0, eq)));
      std::string_view value = Trim(line.substr(eq + 1));
      if (key.empty()) return fail(lineNo, "empty key");
      // Trimming is already done, so blanks inside the quotes survive. Only the outer pair is
      // removed, and a lone quote is too short for this branch and fails in the next.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      } else if (!value.empty() && value.front() == '"') {
        return fail(lineNo, "value starts with '\"' but does not end with one");
      }
      IniSection& section = doc.sections.back();
      if (const IniEntry* earlier = section.Find(key))
        return fail(lineNo, "key '" + key + "' given twice in [" + section.name +
                                "] (first on line " + std::to_string(earlier->line) + ")");
      section.entries.push_back({key, std::string(value), lineNo});
    }
    if (end == text.size()) break;
  }
  return doc;
}

}  // namespace host
