#include "filedb/scan/case_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "filedb/scan/cpu_features.h"
#include "platform/ansi.h"

namespace filedb {
namespace {

// The lower-case form of every byte, and for each byte the one test (x | fold) == value that
// holds exactly for the bytes of its case class, where there is one: a class of one byte, or
// of two bytes that differ in one bit (all of code page 1252's but that of 0x9F and 0xFF).
struct CaseTable {
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> fold{};
  std::array<bool, 256> oneTest{};

  CaseTable() {
    for (int c = 0; c < 256; ++c) lower[c] = platform::ToLowerAnsi(static_cast<unsigned char>(c));
    for (int c = 0; c < 256; ++c) {
      unsigned bits = 0;  // the bits in which the class's members differ from c
      int members = 0;
      for (int d = 0; d < 256; ++d) {
        if (lower[d] != lower[c]) continue;
        bits |= static_cast<unsigned>(c ^ d);
        ++members;
      }
      fold[c] = static_cast<unsigned char>(bits);
      oneTest[c] = members == 1 || (members == 2 && (bits & (bits - 1)) == 0);
    }
  }
};

const CaseTable& Table() {
  static const CaseTable table;
  return table;
}

// The NULs of text[from, n) into the map (of its first kBytes bytes), and its size.
void MapNuls(const unsigned char* text, std::size_t n, std::size_t from, NulMap* map) {
  if (map == nullptr) return;
  map->size = std::min(n, NulMap::kBytes);
  std::uint64_t* words = map->words.data();
  if (from < map->size) {
    // The word of `from` keeps its bits below it; the later ones start clear.
    words[from / 64] &= from % 64 == 0 ? 0 : ~std::uint64_t{0} >> (64 - from % 64);
    std::fill(words + from / 64 + 1, words + (map->size + 63) / 64, 0);
    for (std::size_t i = from; i < map->size; ++i) {
      if (text[i] == 0) words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
  // The bits past the bytes mapped are clear, whatever the windows left there.
  if (map->size % 64 != 0) words[map->size / 64] &= ~std::uint64_t{0} >> (64 - map->size % 64);
}

// Up to three bytes of the needle tested at once at every position; only the positions where
// all of them hold are compared whole.
struct Anchor {
  std::size_t at = 0;
  unsigned char fold = 0;
  unsigned char value = 0;
};

struct Scan {
  const unsigned char* text;
  std::size_t n;
  const unsigned char* needle;
  std::size_t m;  // 1 <= m <= n
  const CaseTable& table;
  NulMap* nuls;  // or null
  std::array<Anchor, 3> anchors{};

  std::size_t last() const { return n - m; }  // the last position where the needle may start

  bool EqualAt(std::size_t at) const {
    for (std::size_t k = 0; k < m; ++k) {
      if (table.lower[text[at + k]] != table.lower[needle[k]]) return false;
    }
    return true;
  }
  // Positions i to last one at a time, and the NULs from byte `mapped` on.
  bool Rest(std::size_t i, std::size_t mapped) const {
    for (; i <= last(); ++i) {
      if (EqualAt(i)) return true;
    }
    MapNuls(text, n, mapped, nuls);
    return false;
  }
};

#if defined(__x86_64__)
// Positions 0 to last, kWidth at a time: a mask per window of those where every anchor holds,
// each then compared whole, and one of the NULs among the window's own kWidth bytes. The last
// window is moved back to end at `last` (it looks again at positions seen already, which
// hold no match); a text shorter than a window is looked at one position at a time. Every
// window lies in the text: one at i reads up to i + m - 1 + kWidth - 1 <= n - 1.
template <std::size_t kWidth, typename Window>
[[gnu::always_inline]] inline bool ScanWindows(const Scan& s, Window window) {
  const std::size_t last = s.last();
  if (last + 1 < kWidth) return s.Rest(0, 0);
  const auto candidates = [&](std::size_t i, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      if (s.EqualAt(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
    }
    return false;
  };
  // The map's words as bytes (little-endian, as on every machine this code is built for): a
  // window's bits at i go to byte i / 8, kWidth / 8 bytes of them.
  static_assert(std::endian::native == std::endian::little && kWidth % 8 == 0 && 64 % kWidth == 0);
  auto* map = s.nuls != nullptr ? reinterpret_cast<unsigned char*>(s.nuls->words.data()) : nullptr;
  const std::size_t mapEnd = map != nullptr ? NulMap::kBytes : 0;  // windows below it are mapped
  std::size_t i = 0;
  for (; i + kWidth <= last + 1; i += kWidth) {
    const auto [mask, nul] = window(s.text + i);
    if (mask != 0 && candidates(i, mask)) return true;
    if (i + kWidth <= mapEnd) std::memcpy(map + i / 8, &nul, kWidth / 8);
  }
  const std::size_t mapped = std::min(i, mapEnd);
  if (i <= last) {
    const std::size_t back = last + 1 - kWidth;
    const auto [mask, nul] = window(s.text + back);
    static_cast<void>(nul);
    if (candidates(back, mask)) return true;
  }
  MapNuls(s.text, s.n, mapped, s.nuls);
  return false;
}

struct WindowBits {
  unsigned anchors;
  unsigned nuls;
};

bool ScanSse2(const Scan& s) {
  const std::size_t at0 = s.anchors[0].at, at1 = s.anchors[1].at, at2 = s.anchors[2].at;
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(s.anchors[0].fold));
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(s.anchors[1].fold));
  const __m128i f2 = _mm_set1_epi8(static_cast<char>(s.anchors[2].fold));
  const __m128i v0 = _mm_set1_epi8(static_cast<char>(s.anchors[0].value));
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(s.anchors[1].value));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(s.anchors[2].value));
  const __m128i zero = _mm_setzero_si128();
  return ScanWindows<16>(s, [&](const unsigned char* p) {
    const auto load = [](const unsigned char* q) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    const __m128i t0 = _mm_cmpeq_epi8(_mm_or_si128(load(p + at0), f0), v0);
    const __m128i t1 = _mm_cmpeq_epi8(_mm_or_si128(load(p + at1), f1), v1);
    const __m128i t2 = _mm_cmpeq_epi8(_mm_or_si128(load(p + at2), f2), v2);
    return WindowBits{
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(t0, t1), t2))),
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), zero)))};
  });
}

__attribute__((target("avx2"))) bool ScanAvx2(const Scan& s) {
  const std::size_t at0 = s.anchors[0].at, at1 = s.anchors[1].at, at2 = s.anchors[2].at;
  const __m256i f0 = _mm256_set1_epi8(static_cast<char>(s.anchors[0].fold));
  const __m256i f1 = _mm256_set1_epi8(static_cast<char>(s.anchors[1].fold));
  const __m256i f2 = _mm256_set1_epi8(static_cast<char>(s.anchors[2].fold));
  const __m256i v0 = _mm256_set1_epi8(static_cast<char>(s.anchors[0].value));
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(s.anchors[1].value));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(s.anchors[2].value));
  const __m256i zero = _mm256_setzero_si256();
  return ScanWindows<32>(
      s, [&](const unsigned char* p) __attribute__((target("avx2"))) {
        const auto* q0 = reinterpret_cast<const __m256i*>(p + at0);
        const auto* q1 = reinterpret_cast<const __m256i*>(p + at1);
        const auto* q2 = reinterpret_cast<const __m256i*>(p + at2);
        const __m256i t0 = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(q0), f0), v0);
        const __m256i t1 = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(q1), f1), v1);
        const __m256i t2 = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(q2), f2), v2);
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return WindowBits{
            static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(t0, t1), t2))),
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, zero)))};
      });
}

#endif

}  // namespace

bool OccursIgnoringCase(std::span<const std::uint8_t> bytes, std::string_view needle,
                        NulMap* nuls) {
  const std::size_t m = needle.size();
  if (m == 0) return true;
  if (m > bytes.size()) {
    MapNuls(bytes.data(), bytes.size(), 0, nuls);
    return false;
  }
  const CaseTable& t = Table();
  Scan s{bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(needle.data()), m, t,
         nuls};
  // The first, last and middle bytes, of those that one test decides; a needle of none is
  // compared at every position.
  std::size_t count = 0;
  for (const std::size_t at : {std::size_t{0}, m - 1, m / 2}) {
    const unsigned char c = s.needle[at];
    if (t.oneTest[c])
      s.anchors[count++] = {at, t.fold[c], static_cast<unsigned char>(c | t.fold[c])};
  }
  if (count == 0) return s.Rest(0, 0);
  for (std::size_t k = count; k < 3; ++k) s.anchors[k] = s.anchors[0];  // a repeat changes nothing
#if defined(__x86_64__)
  return kHasAvx2 ? ScanAvx2(s) : ScanSse2(s);
#else
  return s.Rest(0, 0);
#endif
}

}  // namespace filedb
