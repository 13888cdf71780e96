// Where the NUL bytes of a block are, as bits: how many NULs a range of it holds, without
// looking at its bytes again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace filedb {

struct NulMap {
  // Enough for a block and a record that starts at its largest position and runs past it.
  static constexpr std::size_t kBytes = 8192;

  // Bit i % 64 of words[i / 64] is set when byte i is NUL, for the first `size` bytes; the
  // bits past them in the last word are clear.
  std::array<std::uint64_t, kBytes / 64> words;
  std::size_t size = 0;

  // Maps the first min(bytes.size(), kBytes) bytes.
  void Build(std::span<const std::uint8_t> bytes) { BuildFrom(bytes, 0); }
  // The same, for a map whose words below word `from / 64` hold those bytes' bits already.
  void BuildFrom(std::span<const std::uint8_t> bytes, std::size_t from);

  // The bits set in a word, without branches or a library call (the baseline instruction
  // set has no population count).
  static std::size_t OnesPortable(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
  }

  // The places of the first `count` NULs in [begin, end) into `at`, counted from `origin`
  // (<= begin); false when there are fewer. end <= size.
  bool FirstNuls(std::size_t begin, std::size_t end, std::size_t count, std::uint32_t* at,
                 std::size_t origin = 0) const {
    if (count == 0) return true;
    if (begin >= end) return false;
    const std::size_t last = (end - 1) / 64;
    std::uint64_t mask = ~std::uint64_t{0} << (begin % 64);
    std::size_t found = 0;
    for (std::size_t w = begin / 64; w <= last; ++w, mask = ~std::uint64_t{0}) {
      if (w == last) mask &= ~std::uint64_t{0} >> (63 - (end - 1) % 64);
      for (std::uint64_t bits = words[w] & mask; bits != 0; bits &= bits - 1) {
        at[found] = static_cast<std::uint32_t>(
            w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)) - origin);
        if (++found == count) return true;
      }
    }
    return false;
  }
};

}  // namespace filedb
