// The smart search's text test: the search text as words and phrases that must all occur in
// a file's chosen texts, a word with DOS wildcards fitted to the whole file name, letters
// compared by the code page 1252 case mapping unless case is respected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "filedb/scan/case_scan.h"
#include "filedb/scan/match_areas.h"
#include "filedb/scan/nul_map.h"

namespace filedb {

// One word or phrase of a search text.
struct SearchTerm {
  std::string_view text;
  // A word holding * or ?: fitted to the whole file name when the name is searched.
  bool pattern = false;
};

// The terms of a search text, in order, each to onTerm(SearchTerm): words are separated by
// blanks (spaces and tabs); a double quote starts a phrase that runs, blanks, * and ? taken
// as they stand, to the next double quote or the end of the text. Empty words and phrases
// are left out.
template <typename OnTerm>
void ForEachTerm(std::string_view text, OnTerm&& onTerm) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      if (end > i + 1) onTerm(SearchTerm{text.substr(i + 1, end - i - 1), false});
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (blank(text[i])) {
      ++i;
    } else {
      std::size_t end = i;
      while (end < text.size() && !blank(text[end]) && text[end] != '"') ++end;
      const std::string_view word = text.substr(i, end - i);
      onTerm(SearchTerm{word, word.find_first_of("*?") != std::string_view::npos});
      i = end;
    }
  }
}

// Whether the whole of `name` fits the DOS wildcard `pattern`: * stands for any run of
// characters (none, and dots, included), ? for exactly one; with `fold` letters are compared
// by the code page 1252 case mapping. As in DOS, a pattern that ends in ".*" also takes a name
// without a dot that fits the part before it ("*.*" takes every name, "readme.*" takes
// "readme").
bool FitsPattern(std::string_view pattern, std::string_view name, bool fold);

class WordQuery {
 public:
  // criteria is kept by reference (it must outlive the query). areas.caseSensitive: texts are
  // compared exactly, letters and all.
  WordQuery(std::string_view criteria, const MatchAreas& areas);

  // True when the text has a term and every term occurs in one of the chosen areas: a
  // pattern, when the name is chosen, fits the whole name; any other term (a pattern too,
  // when the name is not chosen) is a part of the name or of either description, each
  // searched whole.
  bool Matches(std::string_view name, std::string_view shortDesc, std::string_view longDesc) const;

  // False when no record whose strings all lie within `bytes` can match: a text that every
  // match holds (each plain term, each part of a pattern between its wildcards) occurs nowhere
  // in them with its letters in either case. The longest kMaxScanNeedles of those texts are
  // looked for together in one pass over the bytes. `nuls` (if given) maps the bytes' NULs
  // either way.
  bool MayOccurIn(std::span<const std::uint8_t> bytes, NulMap* nuls) const;

 private:
  // A search text of the object's 63 characters holds at most 32 terms.
  static constexpr std::size_t kInlineTerms = 32;

  const SearchTerm& Term(std::size_t i) const {
    return i < kInlineTerms ? terms_[i] : moreTerms_[i - kInlineTerms];
  }
  bool TermMatches(const SearchTerm& term, std::string_view name, std::string_view shortDesc,
                   std::string_view longDesc) const;
  // Adds a text every match holds to the needles of the block scan, keeping the longest.
  void Require(std::string_view text);

  MatchAreas areas_;
  std::array<SearchTerm, kInlineTerms> terms_{};
  std::vector<SearchTerm> moreTerms_;
  std::size_t termCount_ = 0;
  std::array<std::string_view, kMaxScanNeedles> needles_{};  // longest first
  std::size_t needleCount_ = 0;
};

}  // namespace filedb
