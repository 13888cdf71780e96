// The smart search's text test.
#include "filedb/scan/word_query.h"

#include "platform/ansi.h"

namespace filedb {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The wildcard match of the whole text: a star that fails to reach on is moved one character
// further, back to the last star only (every earlier one can take what it needs).
bool Fits(std::string_view pattern, std::string_view text, bool fold) {
  const auto same = [fold](char a, char b) {
    return fold ? platform::ToLowerAnsi(static_cast<unsigned char>(a)) ==
                      platform::ToLowerAnsi(static_cast<unsigned char>(b))
                : a == b;
  };
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0, t = 0, star = kNone, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (star != kNone) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool FitsPattern(std::string_view pattern, std::string_view name, bool fold) {
  if (Fits(pattern, name, fold)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         Fits(pattern.substr(0, pattern.size() - 2), name, fold);
}

WordQuery::WordQuery(std::string_view criteria, const MatchAreas& areas) : areas_(areas) {
  ForEachTerm(criteria, [this](const SearchTerm& term) {
    if (termCount_ < kInlineTerms)
      terms_[termCount_] = term;
    else
      moreTerms_.push_back(term);
    ++termCount_;
    if (!term.pattern || !areas_.fileName) {
      Require(term.text);
      return;
    }
    // A name that fits a pattern holds each run of its characters between wildcards; for the
    // DOS reading of a closing ".*", those of the part before it.
    std::string_view rest = term.text;
    if (rest.ends_with(".*")) rest.remove_suffix(2);
    while (!rest.empty()) {
      const std::size_t wild = rest.find_first_of("*?");
      Require(rest.substr(0, wild));
      rest.remove_prefix(wild == std::string_view::npos ? rest.size() : wild + 1);
    }
  });
}

void WordQuery::Require(std::string_view text) {
  if (text.empty()) return;
  std::size_t at = 0;
  if (needleCount_ < needles_.size())
    at = needleCount_++;
  else if (text.size() > needles_.back().size())
    at = needles_.size() - 1;
  else
    return;
  for (; at > 0 && needles_[at - 1].size() < text.size(); --at) needles_[at] = needles_[at - 1];
  needles_[at] = text;
}

bool WordQuery::TermMatches(const SearchTerm& term, std::string_view name,
                            std::string_view shortDesc, std::string_view longDesc) const {
  const bool fold = !areas_.caseSensitive;
  if (term.pattern && areas_.fileName) return FitsPattern(term.text, name, fold);
  const auto in = [&](std::string_view text) {
    return fold ? OccursIgnoringCase(Bytes(text), term.text)
                : text.find(term.text) != std::string_view::npos;
  };
  return (areas_.fileName && in(name)) || (areas_.shortDesc && in(shortDesc)) ||
         (areas_.longDesc && in(longDesc));
}

bool WordQuery::Matches(std::string_view name, std::string_view shortDesc,
                        std::string_view longDesc) const {
  if (termCount_ == 0) return false;  // a text of blanks alone asks for nothing
  for (std::size_t i = 0; i < termCount_; ++i) {
    if (!TermMatches(Term(i), name, shortDesc, longDesc)) return false;
  }
  return true;
}

bool WordQuery::MayOccurIn(std::span<const std::uint8_t> bytes, NulMap* nuls) const {
  if (termCount_ == 0 || !(areas_.fileName || areas_.shortDesc || areas_.longDesc)) {
    if (nuls != nullptr) nuls->Build(bytes);
    return false;
  }
  if (needleCount_ == 1) return OccursIgnoringCase(bytes, needles_[0], nuls);
  return AllOccurIgnoringCase(bytes, std::span(needles_.data(), needleCount_), nuls);
}

}  // namespace filedb
