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
  // The bytes from the first whose NULs the scan has mapped, when it ends (the caller maps
  // the rest, so a block is mapped whole whether or not the needle occurs).
  std::size_t mapped = 0;

  std::size_t last() const { return n - m; }  // the last position where the needle may start

  bool EqualAt(std::size_t at) const {
    for (std::size_t k = 0; k < m; ++k) {
      if (table.lower[text[at + k]] != table.lower[needle[k]]) return false;
    }
    return true;
  }
  // Positions i to last one at a time.
  bool Rest(std::size_t i) const {
    for (; i <= last(); ++i) {
      if (EqualAt(i)) return true;
    }
    return false;
  }
};

#if defined(__x86_64__)
// Positions 0 to last, kWidth at a time: a mask per window of those where every anchor holds,
// each then compared whole, and one of the NULs among the window's own kWidth bytes, stored
// into the map as the windows go (so the block is passed over once). The last window is
// moved back to end at `last` (it looks again at positions seen already, which hold no
// match); a text shorter than a window is looked at one position at a time. Every window lies
// in the text: one at i reads up to i + m - 1 + kWidth - 1 <= n - 1.
template <std::size_t kWidth, typename Window>
[[gnu::always_inline]] inline bool ScanWindows(Scan& s, Window window) {
  const std::size_t last = s.last();
  if (last + 1 < kWidth) return s.Rest(0);
  const auto candidates = [&](std::size_t i, std::uint64_t mask) {
    for (; mask != 0; mask &= mask - 1) {
      if (s.EqualAt(i + static_cast<std::size_t>(__builtin_ctzll(mask)))) return true;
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
    if (mask != 0 && candidates(i, mask)) {
      s.mapped = std::min(i, mapEnd);
      return true;
    }
    if (i + kWidth <= mapEnd) std::memcpy(map + i / 8, &nul, kWidth / 8);
  }
  s.mapped = std::min(i, mapEnd);
  if (i <= last) {
    const std::size_t back = last + 1 - kWidth;
    const auto [mask, nul] = window(s.text + back);
    static_cast<void>(nul);
    if (candidates(back, mask)) return true;
  }
  return false;
}

struct WindowBits {
  std::uint64_t anchors;
  std::uint64_t nuls;
};

bool ScanSse2(Scan& s) {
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

__attribute__((target("avx2"))) bool ScanAvx2(Scan& s) {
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

// 64 bytes at a time, each anchor's test masked by the ones before it.
__attribute__((target("avx512f,avx512bw"))) bool ScanAvx512(Scan& s) {
  const std::size_t at0 = s.anchors[0].at, at1 = s.anchors[1].at, at2 = s.anchors[2].at;
  const __m512i f0 = _mm512_set1_epi8(static_cast<char>(s.anchors[0].fold));
  const __m512i f1 = _mm512_set1_epi8(static_cast<char>(s.anchors[1].fold));
  const __m512i f2 = _mm512_set1_epi8(static_cast<char>(s.anchors[2].fold));
  const __m512i v0 = _mm512_set1_epi8(static_cast<char>(s.anchors[0].value));
  const __m512i v1 = _mm512_set1_epi8(static_cast<char>(s.anchors[1].value));
  const __m512i v2 = _mm512_set1_epi8(static_cast<char>(s.anchors[2].value));
  const __m512i zero = _mm512_setzero_si512();
  return ScanWindows<64>(
      s, [&](const unsigned char* p) __attribute__((target("avx512f,avx512bw"))) {
        __mmask64 mask =
            _mm512_cmpeq_epi8_mask(_mm512_or_si512(_mm512_loadu_si512(p + at0), f0), v0);
        mask =
            _mm512_mask_cmpeq_epi8_mask(mask, _mm512_or_si512(_mm512_loadu_si512(p + at1), f1), v1);
        mask =
            _mm512_mask_cmpeq_epi8_mask(mask, _mm512_or_si512(_mm512_loadu_si512(p + at2), f2), v2);
        return WindowBits{mask, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), zero)};
      });
}

#endif

// Whether the needle occurs, by the widest scan the level allows.
bool Run(Scan& s) {
#if defined(__x86_64__)
  switch (gVectorLevel) {
    case VectorLevel::kAvx512:
      return ScanAvx512(s);
    case VectorLevel::kAvx2:
      return ScanAvx2(s);
    case VectorLevel::kBaseline:
      break;
  }
  return ScanSse2(s);
#else
  return s.Rest(0);
#endif
}

}  // namespace

bool OccursIgnoringCase(std::span<const std::uint8_t> bytes, std::string_view needle,
                        NulMap* nuls) {
  const std::size_t m = needle.size();
  const CaseTable& t = Table();
  Scan s{bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(needle.data()), m, t,
         nuls};
  bool found = m == 0;
  if (m != 0 && m <= bytes.size()) {
    // The first, last and middle bytes, of those that one test decides; a needle of none is
    // compared at every position.
    std::size_t count = 0;
    for (const std::size_t at : {std::size_t{0}, m - 1, m / 2}) {
      const unsigned char c = s.needle[at];
      if (t.oneTest[c])
        s.anchors[count++] = {at, t.fold[c], static_cast<unsigned char>(c | t.fold[c])};
    }
    if (count == 0) {
      found = s.Rest(0);
    } else {
      for (std::size_t k = count; k < 3; ++k)
        s.anchors[k] = s.anchors[0];  // a repeat changes nothing
      found = Run(s);
    }
  }
  if (nuls != nullptr) nuls->BuildFrom(bytes, s.mapped);
  return found;
}

}  // namespace filedb
