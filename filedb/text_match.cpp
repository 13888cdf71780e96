// The search's text test.
#include "filedb/text_match.h"

#include <cstring>

#include "filedb/access.h"

namespace filedb {
namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

char FoldAsciiUpper(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ContainsText(const char* text, std::string_view needle) {
  return std::string_view(OrEmpty(text)).find(needle) != std::string_view::npos;
}

bool ContainsFolded(const char* text, std::size_t limit, std::string_view needle) {
  text = OrEmpty(text);
  const std::size_t n = strnlen(text, limit);
  if (needle.size() > n) return false;
  for (std::size_t i = 0; i + needle.size() <= n; ++i) {
    std::size_t j = 0;
    while (j < needle.size() && FoldAsciiUpper(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

bool MatchesText(const char* criteria, const char* name, const char* shortDesc,
                 const char* longDesc, const MatchAreas& areas) {
  criteria = OrEmpty(criteria);
  const std::string_view needle(criteria);
  if (areas.fileName && (ContainsText(name, needle) || TextEquals(OrEmpty(name), criteria))) {
    return true;
  }
  if (areas.shortDesc &&
      (areas.caseSensitive ? ContainsText(shortDesc, needle)
                           : ContainsFolded(shortDesc, kShortDescSearchLength, needle))) {
    return true;
  }
  if (areas.longDesc &&
      (areas.caseSensitive ? ContainsText(longDesc, needle)
                           : ContainsFolded(longDesc, static_cast<std::size_t>(-1), needle))) {
    return true;
  }
  return false;
}

}  // namespace filedb
