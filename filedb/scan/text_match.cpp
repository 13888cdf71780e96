// The search's text test.
#include "filedb/scan/text_match.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filedb/access.h"
#include "filedb/scan/case_scan.h"

namespace filedb {
namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The m bytes at text equal the needle's, the text's letters A..Z taken as a..z when fold.
bool EqualAt(const unsigned char* text, const unsigned char* needle, std::size_t m, bool fold) {
  if (!fold) return std::memcmp(text, needle, m) == 0;
  for (std::size_t k = 0; k < m; ++k) {
    if (Fold(text[k]) != needle[k]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// A..Z of 16 bytes turned into a..z. Adding 128 - 'A' moves 'A'..'Z', and only them, to the
// 26 smallest signed byte values.
__m128i Fold16(__m128i v) {
  const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - 'A')));
  const __m128i upper = _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + 26)));
  return _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

// Whether the needle (m >= 2 bytes) occurs in the n bytes of text, of which (and of what
// follows them) `readable` bytes may be read. Sixteen candidate positions at a time are those
// where both the needle's first and its last byte match; only they are compared whole.
// Windows may reach past the n bytes into the readable ones; positions past the last
// possible start are masked off. Never reads past the readable bytes.
bool FindPairs(const unsigned char* text, std::size_t n, std::size_t readable,
               const unsigned char* needle, std::size_t m, bool fold) {
  const std::size_t last = n - m;  // the last position where the needle could start
  std::size_t i = 0;
#if defined(__SSE2__)
  const std::size_t span = m - 1 + 16;  // bytes a window reads
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i end = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
  const auto window = [&](std::size_t at, unsigned valid) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + m - 1));
    if (fold) {
      a = Fold16(a);
      b = Fold16(b);
    }
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
    for (mask &= valid; mask != 0; mask &= mask - 1) {
      const std::size_t pos = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (EqualAt(text + pos + 1, needle + 1, m - 2, fold)) return true;
    }
    return false;
  };
  for (; i <= last; i += 16) {
    const std::size_t left = last - i;  // candidates after the first in this window
    const unsigned valid = left >= 15 ? 0xFFFFu : (2u << left) - 1;
    if (readable >= span && i <= readable - span) {
      if (window(i, valid)) return true;
    } else if (n >= span) {
      // The last window ends at the text's end; it looks again at positions already seen.
      return window(n - span, 0xFFFFu);
    } else {
      break;  // a short text with nothing readable after it
    }
  }
#endif
  for (; i <= last; ++i) {
    const unsigned char c = fold ? Fold(text[i]) : text[i];
    if (c == needle[0] && EqualAt(text + i, needle, m, fold)) return true;
  }
  return false;
}

// Whether the needle occurs in the n bytes of text; `readable` >= n bytes may be read.
bool Find(const char* text, std::size_t n, std::size_t readable, std::string_view needle,
          bool fold) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const auto* p = reinterpret_cast<const unsigned char*>(needle.data());
  const std::size_t m = needle.size();
  if (m == 0) return true;
  if (m > n) return false;
  if (m == 1) {
    if (!fold) return std::memchr(t, p[0], n) != nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      if (Fold(t[i]) == p[0]) return true;
    }
    return false;
  }
  return FindPairs(t, n, readable, p, m, fold);
}

}  // namespace

bool ContainsText(const char* text, std::string_view needle) {
  text = OrEmpty(text);
  const std::size_t n = std::strlen(text);
  return Find(text, n, n, needle, false);
}

bool ContainsFolded(const char* text, std::size_t limit, std::string_view needle) {
  text = OrEmpty(text);
  const std::size_t n = strnlen(text, limit);
  return Find(text, n, n, needle, true);
}

bool MatchesText(const char* criteria, const char* name, const char* shortDesc,
                 const char* longDesc, const MatchAreas& areas, MatchRules rules) {
  auto view = [](const char* text) { return std::string_view(OrEmpty(text)); };
  return TextQuery(criteria, areas, rules).Matches(view(name), view(shortDesc), view(longDesc));
}

TextQuery::TextQuery(const char* criteria, const MatchAreas& areas, MatchRules rules)
    : criteria_(OrEmpty(criteria)), needle_(criteria_), areas_(areas) {
  if (rules == MatchRules::kSmart) words_.emplace(needle_, areas_);
}

bool TextQuery::Matches(std::string_view name, std::string_view shortDesc,
                        std::string_view longDesc, const char* limit) const {
  if (words_) return words_->Matches(name, shortDesc, longDesc);
  const auto readable = [limit](std::string_view text, std::size_t n) {
    return limit != nullptr && limit >= text.data() + n
               ? static_cast<std::size_t>(limit - text.data())
               : n;
  };
  // The whole-name test folds byte for byte, so texts of other lengths never compare equal.
  if (areas_.fileName &&
      (Find(name.data(), name.size(), readable(name, name.size()), needle_, false) ||
       (name.size() == needle_.size() && TextEquals(name.data(), criteria_)))) {
    return true;
  }
  if (areas_.shortDesc) {
    const std::size_t n = areas_.caseSensitive ? shortDesc.size()
                                               : std::min(shortDesc.size(), kShortDescSearchLength);
    if (Find(shortDesc.data(), n, readable(shortDesc, n), needle_, !areas_.caseSensitive)) {
      return true;
    }
  }
  if (areas_.longDesc && Find(longDesc.data(), longDesc.size(), readable(longDesc, longDesc.size()),
                              needle_, !areas_.caseSensitive)) {
    return true;
  }
  return false;
}

bool TextQuery::MayOccurIn(std::span<const std::uint8_t> bytes, NulMap* nuls) const {
  if (words_) return words_->MayOccurIn(bytes, nuls);
  return OccursIgnoringCase(bytes, needle_, nuls);
}

}  // namespace filedb
