/*
 * Fills a NulMap one 64-bit word per 64 bytes, with the widest vector code that gVectorLevel
 * allows. BuildFrom picks the word to start at and hands over to one of the MapWords functions,
 * which stops before a partial word and returns how far it got. BuildFrom then sets the bits of
 * the remaining bytes one at a time.
 */
#include "filedb/scan/nul_map.h"

#include <algorithm>

#include "filedb/scan/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace filedb {
namespace {

// Words of 64 bytes from byte i on, while whole ones remain; the bytes mapped up to.
std::size_t MapWordsSse2(const std::uint8_t* data, std::size_t i, std::size_t n,
                         std::uint64_t* words) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto bits16 = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
  };
  for (; i + 64 <= n; i += 64) {
    // Byte i + k becomes bit k: a NUL at byte 70 is bit 6 of words[1].
    words[i / 64] = bits16(i) | bits16(i + 16) << 16 | bits16(i + 32) << 32 | bits16(i + 48) << 48;
  }
#else
  static_cast<void>(data);
  static_cast<void>(n);
  static_cast<void>(words);
#endif
  return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t MapWordsAvx2(const std::uint8_t* data, std::size_t i,
                                                         std::size_t n, std::uint64_t* words) {
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    // The casts through unsigned keep a NUL at byte 31 of a half, the sign bit of the int mask,
    // from spreading into the upper 32 bits.
    words[i / 64] = static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)))) |
                    static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero))))
                        << 32;
  }
  return i;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t MapWordsAvx512(const std::uint8_t* data,
                                                                       std::size_t i, std::size_t n,
                                                                       std::uint64_t* words) {
  const __m512i zero = _mm512_setzero_si512();
  for (; i + 64 <= n; i += 64) {
    // The compare yields the whole 64-bit word at once, so no halves need joining.
    words[i / 64] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data + i), zero);
  }
  return i;
}
#endif

}  // namespace

void NulMap::BuildFrom(std::span<const std::uint8_t> bytes, std::size_t from) {
  size = std::min(bytes.size(), kBytes);
  // Rounded down to a word's start, since the word holding `from` may be only partly filled: from
  // 80 starts again at 64.
  std::size_t i = std::min(from, size) / 64 * 64;
#if defined(__x86_64__)
  switch (gVectorLevel) {
    case VectorLevel::kAvx512:
      i = MapWordsAvx512(bytes.data(), i, size, words.data());
      break;
    case VectorLevel::kAvx2:
      i = MapWordsAvx2(bytes.data(), i, size, words.data());
      break;
    case VectorLevel::kBaseline:
      i = MapWordsSse2(bytes.data(), i, size, words.data());
      break;
  }
#else
  i = MapWordsSse2(bytes.data(), i, size, words.data());
#endif
  // Cleared because the loop below only sets bits and the word may hold old ones. With size 8192
  // fully mapped, i / 64 would be 128, past the array, hence the test.
  if (i < size) words[i / 64] = 0;
  for (; i < size; ++i) {
    if (bytes[i] == 0) words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

}  // namespace filedb
