// Hashing and comparing the short texts of the lookup index (a record's expressions), eight
// bytes at a time; inline, as the index calls them for every record it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace filedb {

namespace text_hash_detail {

// Eight bytes of `text` from `at` on.
inline std::uint64_t Word(std::span<const std::uint8_t> text, std::size_t at) {
  std::uint64_t w = 0;
  std::memcpy(&w, text.data() + at, sizeof w);
  return w;
}

// Every byte of a short text (fewer than eight) in one number, which tells apart two texts
// of the same size: from four bytes on its first four and its last four, which overlap.
inline std::uint64_t ShortWord(std::span<const std::uint8_t> text) {
  const std::size_t n = text.size();
  if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, text.data(), sizeof first);
    std::memcpy(&last, text.data() + n - 4, sizeof last);
    return first | (std::uint64_t{last} << 32);
  }
  if (n == 0) return 0;
  return text[0] | (std::uint64_t{text[n / 2]} << 8) | (std::uint64_t{text[n - 1]} << 16);
}

}  // namespace text_hash_detail

// A hash of a text, eight bytes at a time.
inline std::size_t HashText(std::span<const std::uint8_t> text) {
  using text_hash_detail::ShortWord;
  using text_hash_detail::Word;
  const std::size_t size = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ size;
  auto mix = [&](std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  };
  if (size < 8) {
    mix(ShortWord(text));
  } else {
    for (std::size_t at = 0; at + 8 < size; at += 8) mix(Word(text, at));
    mix(Word(text, size - 8));  // the last eight bytes, some of them again
  }
  return static_cast<std::size_t>(h);
}

// Whether two texts are the same, eight bytes at a time (they are short).
inline bool SameText(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  using text_hash_detail::ShortWord;
  using text_hash_detail::Word;
  const std::size_t size = a.size();
  if (b.size() != size) return false;
  if (size < 8) return ShortWord(a) == ShortWord(b);
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (Word(a, at) != Word(b, at)) return false;
  }
  return Word(a, size - 8) == Word(b, size - 8);
}

}  // namespace filedb
