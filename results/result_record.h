// ResultRecord: one 132-byte record of the result file, with its explicit little-endian codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ResultRecord {
  static constexpr std::size_t kSize = 132;

  std::uint8_t isFree = 0;             // 0
  std::uint8_t isNewUpload = 0;        // 1
  std::uint32_t fileId = 0;            // 2
  std::uint32_t libraryId = 0;         // 6
  std::uint32_t conferenceId = 0;      // 10
  std::int32_t fileDate = 0;           // 14, host time stamp
  std::uint32_t fileSize = 0;          // 18
  std::uint32_t recordOffset = 0;      // 22, offset of the file.hgd record's data
  std::int16_t accessDownload = 0;     // 26, access value
  std::int16_t accessList = 0;         // 28
  std::int16_t accessDownloadNew = 0;  // 30
  std::int16_t accessListNew = 0;      // 32
  char name[33] = {};                  // 34, at most 32 characters and a NUL
  char shortDesc[61] = {};             // 67, at most 60 characters and a NUL
  std::uint32_t extraValue = 0;        // 128

  void Encode(std::span<std::uint8_t, kSize> out) const;
  // Text fields without a NUL inside their field are cut at the field's end.
  static ResultRecord Decode(std::span<const std::uint8_t, kSize> in);
};
