// Fixed parts of the records of the host's file database (file.hgd, library.hgd, conf.hgd).
// Decoded field by field from little-endian bytes; never cast from file bytes.
#pragma once

#include <array>
#include <cstdint>

// The 47-byte fixed part of a file.hgd record.
struct FileRecordHeader {
  static constexpr std::size_t kSize = 47;
  std::uint32_t fileId = 0;         // 0
  std::uint32_t libraryId = 0;      // 4
  std::uint16_t downloadCount = 0;  // 8
  std::int32_t fileDate = 0;        // 24, host time stamp
  std::int32_t uploadDate = 0;      // 28, host time stamp
  std::uint32_t fileSize = 0;       // 32
  std::uint8_t isNewUpload = 0;     // 36
  std::uint8_t isFree = 0;          // 37
  std::uint32_t extraValue = 0;     // 38
};

// The 10-byte fixed part of a library.hgd record.
struct LibraryRecordHeader {
  static constexpr std::size_t kSize = 10;
  std::uint32_t libraryId = 0;     // 0
  std::uint32_t conferenceId = 0;  // 4
  std::uint8_t isCdrom = 0;        // 9
};

// The 4-byte fixed part of a conf.hgd record.
struct ConferenceRecordHeader {
  static constexpr std::size_t kSize = 4;
  std::uint32_t conferenceId = 0;  // 0
};
