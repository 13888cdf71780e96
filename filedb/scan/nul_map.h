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
  void Build(std::span<const std::uint8_t> bytes);

  // Whether [begin, end) holds at least `wanted` NULs; end <= size.
  bool HasAtLeast(std::size_t begin, std::size_t end, std::size_t wanted) const;

  // The places of the first `count` NULs in [begin, end) into `at`; false when there are
  // fewer. end <= size.
  bool FirstNuls(std::size_t begin, std::size_t end, std::size_t count, std::uint32_t* at) const;
};

}  // namespace filedb
