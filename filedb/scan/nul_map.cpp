#include "filedb/scan/nul_map.h"

#include <algorithm>

#include "filedb/scan/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace filedb {
namespace {

// The bits set in a word, without branches or a library call (the baseline instruction set
// has no population count).
std::size_t OnesPortable(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
}

template <typename Ones>
[[gnu::always_inline]] inline std::size_t CountIn(const NulMap& map, std::size_t begin,
                                                  std::size_t end, Ones ones) {
  const std::size_t first = begin / 64;
  const std::size_t last = (end - 1) / 64;
  const std::uint64_t head = ~std::uint64_t{0} << (begin % 64);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
  if (first == last) return ones(map.words[first] & head & tail);
  std::size_t count = ones(map.words[first] & head) + ones(map.words[last] & tail);
  for (std::size_t w = first + 1; w < last; ++w) count += ones(map.words[w]);
  return count;
}

std::size_t CountPortable(const NulMap& map, std::size_t begin, std::size_t end) {
  return CountIn(map, begin, end, OnesPortable);
}

#if defined(__x86_64__)
__attribute__((target("popcnt"))) std::size_t CountPopcnt(const NulMap& map, std::size_t begin,
                                                          std::size_t end) {
  return CountIn(
      map, begin, end, [](std::uint64_t x) __attribute__((target("popcnt"))) {
        return static_cast<std::size_t>(__builtin_popcountll(x));
      });
}

#endif

// Words of 64 bytes from `words` on, while whole ones remain; the bytes mapped.
std::size_t MapWordsSse2(const std::uint8_t* data, std::size_t n, std::uint64_t* words) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto bits16 = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
  };
  for (; i + 64 <= n; i += 64) {
    words[i / 64] = bits16(i) | bits16(i + 16) << 16 | bits16(i + 32) << 32 | bits16(i + 48) << 48;
  }
#endif
  return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t MapWordsAvx2(const std::uint8_t* data, std::size_t n,
                                                         std::uint64_t* words) {
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    words[i / 64] = static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)))) |
                    static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero))))
                        << 32;
  }
  return i;
}

#endif

}  // namespace

void NulMap::Build(std::span<const std::uint8_t> bytes) {
  size = std::min(bytes.size(), kBytes);
#if defined(__x86_64__)
  std::size_t i = kHasAvx2 ? MapWordsAvx2(bytes.data(), size, words.data())
                           : MapWordsSse2(bytes.data(), size, words.data());
#else
  std::size_t i = MapWordsSse2(bytes.data(), size, words.data());
#endif
  if (i < size) words[i / 64] = 0;
  for (; i < size; ++i) {
    if (bytes[i] == 0) words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

bool NulMap::FirstNuls(std::size_t begin, std::size_t end, std::size_t count,
                       std::uint32_t* at) const {
  if (count == 0) return true;
  if (begin >= end) return false;
  const std::size_t last = (end - 1) / 64;
  std::uint64_t mask = ~std::uint64_t{0} << (begin % 64);
  std::size_t found = 0;
  for (std::size_t w = begin / 64; w <= last; ++w, mask = ~std::uint64_t{0}) {
    if (w == last) mask &= ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    for (std::uint64_t bits = words[w] & mask; bits != 0; bits &= bits - 1) {
      at[found] =
          static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
      if (++found == count) return true;
    }
  }
  return false;
}

bool NulMap::HasAtLeast(std::size_t begin, std::size_t end, std::size_t wanted) const {
  if (begin >= end) return wanted == 0;
#if defined(__x86_64__)
  if (kHasPopcnt) return CountPopcnt(*this, begin, end) >= wanted;
#endif
  return CountPortable(*this, begin, end) >= wanted;
}

}  // namespace filedb
