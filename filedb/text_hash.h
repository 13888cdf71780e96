// Hashing and comparing the short texts of the lookup index (a record's expressions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace filedb {

// A hash of a text, eight bytes at a time.
std::size_t HashText(std::span<const std::uint8_t> text);
// Whether two texts are the same, eight bytes at a time (they are short).
bool SameText(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace filedb
