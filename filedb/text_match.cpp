// The search's text test.
#include "filedb/text_match.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filedb/access.h"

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

// Whether the needle (m >= 2 bytes) occurs in the n bytes of text. Sixteen candidate
// positions at a time are those where both the needle's first and its last byte match;
// only they are compared whole. Never reads outside the n bytes.
bool FindPairs(const unsigned char* text, std::size_t n, const unsigned char* needle, std::size_t m,
               bool fold) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
  for (; n >= m - 1 + 16 && i <= n - (m - 1 + 16); i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
    if (fold) {
      a = Fold16(a);
      b = Fold16(b);
    }
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (EqualAt(text + at + 1, needle + 1, m - 2, fold)) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + m <= n; ++i) {
    const unsigned char c = fold ? Fold(text[i]) : text[i];
    if (c == needle[0] && EqualAt(text + i, needle, m, fold)) return true;
  }
  return false;
}

// Whether the needle occurs in the n bytes of text.
bool Find(const char* text, std::size_t n, std::string_view needle, bool fold) {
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
  return FindPairs(t, n, p, m, fold);
}

}  // namespace

bool ContainsText(const char* text, std::string_view needle) {
  text = OrEmpty(text);
  return Find(text, std::strlen(text), needle, false);
}

bool ContainsFolded(const char* text, std::size_t limit, std::string_view needle) {
  text = OrEmpty(text);
  return Find(text, strnlen(text, limit), needle, true);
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
