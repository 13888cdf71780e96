// The fields of one file.hgd record as the host and the database tool read and write them:
// the fixed part, the module's fields and the host's own alike, and the four strings.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filedb/records.h"

namespace filedb {

// A host time stamp that carries no date.
inline constexpr std::int32_t kNoStamp = INT32_MIN;

struct FileFields {
  // Bytes 10..13: the number of the user who uploaded the file (the host's own, beside the
  // count and the last download of FileHostFields).
  static constexpr std::size_t kUploaderOffset = 10;

  std::uint32_t fileId = 0;
  std::uint32_t libraryId = 0;
  std::uint16_t downloadCount = 0;           // host's own, bytes 8..9
  std::uint32_t uploaderNumber = 0;          // host's own, bytes 10..13
  std::int32_t lastDownloadDate = kNoStamp;  // host's own, bytes 14..17
  std::int32_t fileDate = kNoStamp;
  std::int32_t uploadDate = kNoStamp;
  std::uint32_t fileSize = 0;
  bool isNewUpload = false;
  bool isFree = false;
  std::uint32_t extraValue = 0;
  std::string name, shortDesc, imageSize, longDesc;  // code page 1252

  // The fields of a record: its L bytes and its strings as a walk located them. Nothing when
  // the bytes are shorter than the fixed part or the strings are not four inside them.
  static std::optional<FileFields> Decode(std::span<const std::uint8_t> record,
                                          const RecordStrings& strings);
  // The record's L bytes: the fixed part (bytes 18..23 and 42..46 zero), the strings with
  // their NULs as they are (a NUL inside one splits it), then zeros up to the file's smallest
  // length.
  std::vector<std::uint8_t> Encode() const;

  bool operator==(const FileFields&) const = default;
};

}  // namespace filedb
