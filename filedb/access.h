// Access expressions and access values.
//
// An access expression names access keys; it grants when any one of its words is a key the
// user holds. Words are runs of letters, digits (code page 1252 classes) and "_"; every
// other character separates them. Only the first 255 characters of an expression count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace filedb {

inline constexpr std::int16_t kAccessDenied = 0;
inline constexpr std::int16_t kAccessGranted = 1;
inline constexpr std::int16_t kAccessUnset = static_cast<std::int16_t>(0x8000);  // no rule

// Characters of an expression beyond this many have no effect.
inline constexpr std::size_t kMaxExpressionLength = 255;

// Calls onToken(std::string_view) for each word of the expression, left to right, until it
// returns true; returns true then. Reads up to the NUL and at most kMaxExpressionLength
// characters.
template <typename OnToken>
bool ForEachToken(const char* expression, OnToken&& onToken);

bool IsTokenChar(unsigned char c);

// The one string equality of the file database: used for a word of an access expression
// against a user's key and for the whole-name test of the search. It ignores case, by the
// code page 1252 case mapping (not a locale word sort): names are often stored upper-case
// while the search text arrives lower-case, and a whole-name test that respects case would
// add nothing to the substring test that precedes it.
bool TextEquals(const char* a, const char* b);

// The access value of one expression for a user holding `keys` (null or empty keys never
// match): kAccessUnset for an empty expression, else kAccessGranted when a word equals a
// key, else kAccessDenied.
std::int16_t EvaluateAccessExpression(const char* expression, std::span<const char* const> keys);

// The merge rule, for a value and the access value v of the next level's expression for it:
// 1 stays 1; otherwise v replaces the value unless v is "no rule" and the value is 0. (A
// caller may skip evaluating the expression when the value is already 1.) Over the levels,
// the outcome is 1 when any level grants, else 0 when any denies, else no rule.
constexpr std::int16_t MergeAccess(std::int16_t value, std::int16_t v) {
  if (value == kAccessGranted) return value;
  if (value == kAccessUnset || v != kAccessUnset) return v;
  return value;
}

// A result's four access values, one per rule.
struct AccessValues {
  std::int16_t download = 0;
  std::int16_t list = 0;
  std::int16_t listNew = 0;      // the list rule of a new upload
  std::int16_t downloadNew = 0;  // the download rule of a new upload
  bool operator==(const AccessValues&) const = default;

  // The values in the order the rules are evaluated (download, list, new-upload list,
  // new-upload download), for a loop over the four.
  static constexpr std::size_t kCount = 4;
  std::int16_t& At(std::size_t k) {
    return k == 0 ? download : k == 1 ? list : k == 2 ? listNew : downloadNew;
  }
  std::int16_t At(std::size_t k) const {
    return k == 0 ? download : k == 1 ? list : k == 2 ? listNew : downloadNew;
  }
};

// Merges one level's four access values into `values`, each by MergeAccess.
constexpr void MergeAccessValues(AccessValues& values, const AccessValues& level) {
  values.download = MergeAccess(values.download, level.download);
  values.list = MergeAccess(values.list, level.list);
  values.listNew = MergeAccess(values.listNew, level.listNew);
  values.downloadNew = MergeAccess(values.downloadNew, level.downloadNew);
}

// The download right the values give a file: the new-upload rule for a new upload. No rule at
// any level (kAccessUnset) is nonzero, so it grants.
constexpr bool DownloadAllowed(const AccessValues& values, bool isNewUpload) {
  return (isNewUpload ? values.downloadNew : values.download) != 0;
}
// The same for listing the file among the results.
constexpr bool ListAllowed(const AccessValues& values, bool isNewUpload) {
  return (isNewUpload ? values.listNew : values.list) != 0;
}

template <typename OnToken>
bool ForEachToken(const char* expression, OnToken&& onToken) {
  std::size_t start = 0;
  std::size_t i = 0;
  for (; i < kMaxExpressionLength && expression[i] != '\0'; ++i) {
    if (IsTokenChar(static_cast<unsigned char>(expression[i]))) continue;
    if (i > start && onToken(std::string_view(expression + start, i - start))) return true;
    start = i + 1;
  }
  return i > start && onToken(std::string_view(expression + start, i - start));
}

}  // namespace filedb
