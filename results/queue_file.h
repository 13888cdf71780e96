// The queue file: a sequence of 4-byte little-endian file ids, no header.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace queue_file {

// The queue file's name in the user's work folder.
inline constexpr const char* kFileName = "lfqueue.tmp";
inline constexpr std::int64_t kEntrySize = 4;

inline std::array<std::uint8_t, kEntrySize> EncodeEntry(std::uint32_t fileId) {
  std::array<std::uint8_t, kEntrySize> bytes{};
  platform::StoreU32(bytes, 0, fileId);
  return bytes;
}

inline std::uint32_t DecodeEntry(std::span<const std::uint8_t, kEntrySize> bytes) {
  return platform::LoadU32(bytes, 0).value_or(0);
}

// The number of whole entries in a file of this length; a remainder is not an entry, and a
// failed length (negative) counts as an empty file.
inline std::int64_t WholeEntries(std::int64_t length) {
  return length > 0 ? length / kEntrySize : 0;
}

}  // namespace queue_file
