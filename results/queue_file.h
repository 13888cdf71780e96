// The queue file: a sequence of 4-byte little-endian file ids, no header.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace queue_file {

inline constexpr std::int64_t kEntrySize = 4;

inline std::array<std::uint8_t, kEntrySize> EncodeEntry(std::uint32_t fileId) {
  return {static_cast<std::uint8_t>(fileId), static_cast<std::uint8_t>(fileId >> 8),
          static_cast<std::uint8_t>(fileId >> 16), static_cast<std::uint8_t>(fileId >> 24)};
}

inline std::uint32_t DecodeEntry(std::span<const std::uint8_t, kEntrySize> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The number of whole entries in a file of this length; a remainder is not an entry, and a
// failed length (negative) counts as an empty file.
inline std::int64_t WholeEntries(std::int64_t length) {
  return length > 0 ? length / kEntrySize : 0;
}

}  // namespace queue_file
