// The text test of the search: does the search text occur in a file's name or descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "filedb/scan/match_areas.h"
#include "filedb/scan/nul_map.h"
#include "filedb/scan/word_query.h"

namespace filedb {

// Which rules the text test follows: the standard ones below, or the smart search's
// (WordQuery), which the sysop may choose.
enum class MatchRules { kStandard, kSmart };

// With case ignored, only this many characters of a short description are searched.
inline constexpr std::size_t kShortDescSearchLength = 61;

// True when `needle` occurs in the NUL-terminated `text`, character for character.
bool ContainsText(const char* text, std::string_view needle);

// True when `needle` occurs in the first `limit` characters of `text` (up to its NUL) with
// the letters A to Z of the text taken as a to z; every other character, and the needle
// itself, unchanged.
bool ContainsFolded(const char* text, std::size_t limit, std::string_view needle);

// The search's text test over one record's strings (NUL-terminated; null counts as empty)
// and the search text `criteria` (NUL-terminated, used unchanged):
// - name: criteria is a substring of it, or equals it whole by TextEquals (case ignored);
//   case sensitivity plays no part;
// - short description: a substring; with case ignored, of its first 61 characters with
//   A..Z lowered;
// - long description: the same over the whole text.
// Each area is tried only while there is no match yet. With MatchRules::kSmart, WordQuery's
// test instead.
bool MatchesText(const char* criteria, const char* name, const char* shortDesc,
                 const char* longDesc, const MatchAreas& areas,
                 MatchRules rules = MatchRules::kStandard);

// The same test, with the search text and areas prepared once for the records of a search.
class TextQuery {
 public:
  // criteria: NUL-terminated, kept by reference (it must outlive the query); null is empty.
  TextQuery(const char* criteria, const MatchAreas& areas,
            MatchRules rules = MatchRules::kStandard);
  // The strings of one record with their lengths; each must be followed by its NUL. When
  // `limit` is given, the bytes from each string up to it may be read (the record's end), so
  // that the search reads whole windows; the result is the same.
  bool Matches(std::string_view name, std::string_view shortDesc, std::string_view longDesc,
               const char* limit = nullptr) const;

  // False when no record whose strings all lie within `bytes` can match: the search text
  // occurs nowhere in them with each letter taken in either case of the code page's case
  // mapping, which holds wherever any of the tests above holds (substring, A..Z folded,
  // whole name ignoring case). True otherwise, and for an empty text. Either way `nuls` (if
  // given) maps the NULs of the bytes, found in the same pass as far as it went. The smart
  // rules: WordQuery::MayOccurIn.
  bool MayOccurIn(std::span<const std::uint8_t> bytes, NulMap* nuls = nullptr) const;

 private:
  const char* criteria_;
  std::string_view needle_;
  MatchAreas areas_;
  std::optional<WordQuery> words_;  // the smart rules
};

}  // namespace filedb
