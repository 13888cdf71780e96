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

// The anchors of a needle of m >= 1 bytes: its first, last and middle bytes, of those that one
// test decides, repeated to fill the three (a repeat changes nothing); how many there are.
std::size_t ChooseAnchors(const unsigned char* needle, std::size_t m, const CaseTable& t,
                          std::array<Anchor, 3>& anchors) {
  std::size_t count = 0;
  for (const std::size_t at : {std::size_t{0}, m - 1, m / 2}) {
    const unsigned char c = needle[at];
    if (t.oneTest[c]) anchors[count++] = {at, t.fold[c], static_cast<unsigned char>(c | t.fold[c])};
  }
  for (std::size_t k = count; count != 0 && k < 3; ++k) anchors[k] = anchors[0];
  return count;
}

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

// --- Several needles in one pass. ---

// A needle of the pass with its anchors. One without an anchor that a single test decides gets
// one that holds everywhere, so that it is compared whole at every position.
struct PassNeedle {
  const unsigned char* bytes = nullptr;
  std::size_t m = 0;
  std::array<Anchor, 3> anchors{};
};

struct MultiScan {
  const unsigned char* text;
  std::size_t n;  // at least every needle's m
  const CaseTable& table;
  NulMap* nuls;  // or null
  std::array<PassNeedle, kMaxScanNeedles> needles{};
  std::size_t count = 0;
  // The slots of the needles not found yet: live[0, active).
  std::array<std::size_t, kMaxScanNeedles> live{};
  std::size_t active = 0;
  std::size_t mapped = 0;  // as Scan's

  bool EqualAt(const PassNeedle& p, std::size_t at) const {
    for (std::size_t k = 0; k < p.m; ++k) {
      if (table.lower[text[at + k]] != table.lower[p.bytes[k]]) return false;
    }
    return true;
  }
  bool Rest(const PassNeedle& p) const {
    for (std::size_t i = 0; i + p.m <= n; ++i) {
      if (EqualAt(p, i)) return true;
    }
    return false;
  }
  bool AnyAt(const PassNeedle& p, std::size_t i, std::uint64_t mask) const {
    for (; mask != 0; mask &= mask - 1) {
      if (EqualAt(p, i + static_cast<std::size_t>(__builtin_ctzll(mask)))) return true;
    }
    return false;
  }
};

#if defined(__x86_64__)
// Positions kWidth at a time, as ScanWindows goes, every needle not found yet tested in each
// window (needleMask(p, slot) gives a window's mask of the positions where the needle's
// anchors hold), and the window's NULs stored into the map. The windows go while every needle
// lies in the text at each of their positions; after them, each needle still missing is
// looked for at its positions left: in the whole windows that still fit it, then in one moved
// back to end at its last position.
template <std::size_t kWidth, typename NeedleMask, typename NulMask>
[[gnu::always_inline]] inline bool PassWindows(MultiScan& s, NeedleMask needleMask,
                                               NulMask nulMask) {
  std::size_t longest = 0;
  for (std::size_t k = 0; k < s.count; ++k) longest = std::max(longest, s.needles[k].m);
  const std::size_t starts = s.n - longest + 1;  // positions where every needle may start
  static_assert(std::endian::native == std::endian::little && kWidth % 8 == 0 &&
                NulMap::kBytes % kWidth == 0);
  auto* map = s.nuls != nullptr ? reinterpret_cast<unsigned char*>(s.nuls->words.data()) : nullptr;
  const std::size_t mapEnd = map != nullptr ? NulMap::kBytes : 0;
  std::size_t i = 0;
  for (; i + kWidth <= starts; i += kWidth) {
    for (std::size_t k = 0; k < s.active;) {
      const std::size_t slot = s.live[k];
      if (s.AnyAt(s.needles[slot], i, needleMask(s.text + i, slot)))
        s.live[k] = s.live[--s.active];
      else
        ++k;
    }
    if (s.active == 0) break;
    if (i + kWidth <= mapEnd) {
      const std::uint64_t nul = nulMask(s.text + i);
      std::memcpy(map + i / 8, &nul, kWidth / 8);
    }
  }
  s.mapped = std::min(i, mapEnd);
  for (std::size_t k = 0; k < s.active; ++k) {
    const std::size_t slot = s.live[k];
    const PassNeedle& p = s.needles[slot];
    const std::size_t last = s.n - p.m;
    if (last + 1 < kWidth) {  // only when no window went: a text shorter than one
      if (!s.Rest(p)) return false;
      continue;
    }
    // A needle shorter than the longest has whole windows left before the one moved back.
    std::size_t j = i;
    bool found = false;
    for (; !found && j + kWidth <= last + 1; j += kWidth)
      found = s.AnyAt(p, j, needleMask(s.text + j, slot));
    const std::size_t back = last + 1 - kWidth;
    if (!found && (j > last || !s.AnyAt(p, back, needleMask(s.text + back, slot)))) return false;
  }
  return true;
}

bool PassSse2(MultiScan& s) {
  struct Tests {
    std::size_t at[3];
    __m128i fold[3], value[3];
  };
  std::array<Tests, kMaxScanNeedles> tests{};
  for (std::size_t k = 0; k < s.count; ++k) {
    for (std::size_t j = 0; j < 3; ++j) {
      const Anchor& a = s.needles[k].anchors[j];
      tests[k].at[j] = a.at;
      tests[k].fold[j] = _mm_set1_epi8(static_cast<char>(a.fold));
      tests[k].value[j] = _mm_set1_epi8(static_cast<char>(a.value));
    }
  }
  const auto load = [](const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  const __m128i zero = _mm_setzero_si128();
  return PassWindows<16>(
      s,
      [&](const unsigned char* p, std::size_t slot) {
        const Tests& t = tests[slot];
        const __m128i t0 = _mm_cmpeq_epi8(_mm_or_si128(load(p + t.at[0]), t.fold[0]), t.value[0]);
        const __m128i t1 = _mm_cmpeq_epi8(_mm_or_si128(load(p + t.at[1]), t.fold[1]), t.value[1]);
        const __m128i t2 = _mm_cmpeq_epi8(_mm_or_si128(load(p + t.at[2]), t.fold[2]), t.value[2]);
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(t0, t1), t2))));
      },
      [&](const unsigned char* p) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), zero))));
      });
}

__attribute__((target("avx2"))) bool PassAvx2(MultiScan& s) {
  struct Tests {
    std::size_t at[3];
    __m256i fold[3], value[3];
  };
  std::array<Tests, kMaxScanNeedles> tests{};
  for (std::size_t k = 0; k < s.count; ++k) {
    for (std::size_t j = 0; j < 3; ++j) {
      const Anchor& a = s.needles[k].anchors[j];
      tests[k].at[j] = a.at;
      tests[k].fold[j] = _mm256_set1_epi8(static_cast<char>(a.fold));
      tests[k].value[j] = _mm256_set1_epi8(static_cast<char>(a.value));
    }
  }
  const __m256i zero = _mm256_setzero_si256();
  return PassWindows<32>(
      s,
      [&](const unsigned char* p, std::size_t slot) __attribute__((target("avx2"))) {
        const Tests& t = tests[slot];
        const auto test = [&](std::size_t j) __attribute__((target("avx2"))) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + t.at[j]));
          return _mm256_cmpeq_epi8(_mm256_or_si256(v, t.fold[j]), t.value[j]);
        };
        return static_cast<std::uint64_t>(static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(test(0), test(1)), test(2)))));
      },
      [&](const unsigned char* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero))));
      });
}

__attribute__((target("avx512f,avx512bw"))) bool PassAvx512(MultiScan& s) {
  struct Tests {
    std::size_t at[3];
    __m512i fold[3], value[3];
  };
  std::array<Tests, kMaxScanNeedles> tests{};
  for (std::size_t k = 0; k < s.count; ++k) {
    for (std::size_t j = 0; j < 3; ++j) {
      const Anchor& a = s.needles[k].anchors[j];
      tests[k].at[j] = a.at;
      tests[k].fold[j] = _mm512_set1_epi8(static_cast<char>(a.fold));
      tests[k].value[j] = _mm512_set1_epi8(static_cast<char>(a.value));
    }
  }
  const __m512i zero = _mm512_setzero_si512();
  return PassWindows<64>(
      s,
      [&](const unsigned char* p, std::size_t slot) __attribute__((target("avx512f,avx512bw"))) {
        const Tests& t = tests[slot];
        __mmask64 mask = _mm512_cmpeq_epi8_mask(
            _mm512_or_si512(_mm512_loadu_si512(p + t.at[0]), t.fold[0]), t.value[0]);
        mask = _mm512_mask_cmpeq_epi8_mask(
            mask, _mm512_or_si512(_mm512_loadu_si512(p + t.at[1]), t.fold[1]), t.value[1]);
        mask = _mm512_mask_cmpeq_epi8_mask(
            mask, _mm512_or_si512(_mm512_loadu_si512(p + t.at[2]), t.fold[2]), t.value[2]);
        return static_cast<std::uint64_t>(mask);
      },
      [&](const unsigned char* p) __attribute__((target("avx512f,avx512bw"))) {
        return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), zero));
      });
}
#endif

bool RunPass(MultiScan& s) {
#if defined(__x86_64__)
  switch (gVectorLevel) {
    case VectorLevel::kAvx512:
      return PassAvx512(s);
    case VectorLevel::kAvx2:
      return PassAvx2(s);
    case VectorLevel::kBaseline:
      break;
  }
  return PassSse2(s);
#else
  // Plain code looks for one needle after another.
  for (std::size_t k = 0; k < s.count; ++k) {
    if (!s.Rest(s.needles[k])) return false;
  }
  return true;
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
    // A needle without an anchor is compared at every position.
    found = ChooseAnchors(s.needle, m, t, s.anchors) == 0 ? s.Rest(0) : Run(s);
  }
  if (nuls != nullptr) nuls->BuildFrom(bytes, s.mapped);
  return found;
}

bool AllOccurIgnoringCase(std::span<const std::uint8_t> bytes,
                          std::span<const std::string_view> needles, NulMap* nuls) {
  const CaseTable& t = Table();
  MultiScan s{bytes.data(), bytes.size(), t, nuls};
  bool found = true;
  for (const std::string_view needle : needles.first(std::min(needles.size(), kMaxScanNeedles))) {
    if (needle.empty()) continue;  // found everywhere
    if (needle.size() > bytes.size()) {
      found = false;
      break;
    }
    PassNeedle& p = s.needles[s.count];
    p.bytes = reinterpret_cast<const unsigned char*>(needle.data());
    p.m = needle.size();
    if (ChooseAnchors(p.bytes, p.m, t, p.anchors) == 0) p.anchors.fill({0, 0xFF, 0xFF});
    s.live[s.active++] = s.count++;
  }
  if (found && s.count != 0) found = RunPass(s);
  if (nuls != nullptr) nuls->BuildFrom(bytes, s.mapped);
  return found;
}

}  // namespace filedb
