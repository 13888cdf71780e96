// Fixed parts of the records of the host's file database (file.hgd, library.hgd, conf.hgd),
// the layout of each file, and the fields of system.hgd.
// Decoded field by field from little-endian bytes; never cast from file bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_reader.h"

// The loads of the decoders below: at fixed offsets inside fixed-size spans, so that their
// bounds checks fold away when inlined.
namespace records_detail {
inline std::uint16_t U16(std::span<const std::uint8_t> in, std::size_t at) {
  return platform::LoadU16(in, at).value_or(0);
}
inline std::uint32_t U32(std::span<const std::uint8_t> in, std::size_t at) {
  return platform::LoadU32(in, at).value_or(0);
}
}  // namespace records_detail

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

  // Bytes 10..23 and 42..46 belong to the host: Decode ignores them, Encode leaves them as
  // they are in `out`.
  static FileRecordHeader Decode(std::span<const std::uint8_t, kSize> in);
  void Encode(std::span<std::uint8_t, kSize> out) const;
};

// (Inline: the walks decode a header for every record.)
inline FileRecordHeader FileRecordHeader::Decode(std::span<const std::uint8_t, kSize> in) {
  using records_detail::U16;
  using records_detail::U32;
  FileRecordHeader h;
  h.fileId = U32(in, 0);
  h.libraryId = U32(in, 4);
  h.downloadCount = U16(in, 8);
  h.fileDate = static_cast<std::int32_t>(U32(in, 24));
  h.uploadDate = static_cast<std::int32_t>(U32(in, 28));
  h.fileSize = U32(in, 32);
  h.isNewUpload = in[36];
  h.isFree = in[37];
  h.extraValue = U32(in, 38);
  return h;
}

// The host's own fields of a file record, which the host writes as callers download and the
// database tool carries over a rebuild: the download count (bytes 8..9) and the date of the
// last download (bytes 14..17, a host time stamp). The module reads neither.
struct FileHostFields {
  static constexpr std::size_t kCountOffset = 8;
  static constexpr std::size_t kLastDownloadOffset = 14;
  // The bytes that hold them, from the first to the last: written at once, so that a reader
  // of the record sees either the old or the new fields.
  static constexpr std::size_t kFirst = kCountOffset, kEnd = kLastDownloadOffset + 4;

  std::uint16_t downloadCount = 0;
  std::int32_t lastDownload = 0;

  static FileHostFields Decode(std::span<const std::uint8_t, FileRecordHeader::kSize> in) {
    return {records_detail::U16(in, kCountOffset),
            static_cast<std::int32_t>(records_detail::U32(in, kLastDownloadOffset))};
  }
  // Writes the two fields into a record's header; its other bytes stay as they are.
  void Encode(std::span<std::uint8_t, FileRecordHeader::kSize> out) const;
  // One more download on `stamp`: the count saturates at 65535.
  FileHostFields Downloaded(std::int32_t stamp) const {
    return {static_cast<std::uint16_t>(downloadCount < 0xFFFF ? downloadCount + 1 : 0xFFFF), stamp};
  }
};

// The 10-byte fixed part of a library.hgd record.
struct LibraryRecordHeader {
  static constexpr std::size_t kSize = 10;
  std::uint32_t libraryId = 0;     // 0
  std::uint32_t conferenceId = 0;  // 4
  std::uint8_t isCdrom = 0;        // 9

  // Byte 8 belongs to the host, as above.
  static LibraryRecordHeader Decode(std::span<const std::uint8_t, kSize> in);
  void Encode(std::span<std::uint8_t, kSize> out) const;
};

inline LibraryRecordHeader LibraryRecordHeader::Decode(std::span<const std::uint8_t, kSize> in) {
  LibraryRecordHeader h;
  h.libraryId = records_detail::U32(in, 0);
  h.conferenceId = records_detail::U32(in, 4);
  h.isCdrom = in[9];
  return h;
}

// The 4-byte fixed part of a conf.hgd record.
struct ConferenceRecordHeader {
  static constexpr std::size_t kSize = 4;
  std::uint32_t conferenceId = 0;  // 0

  static ConferenceRecordHeader Decode(std::span<const std::uint8_t, kSize> in);
  void Encode(std::span<std::uint8_t, kSize> out) const;
};

inline ConferenceRecordHeader ConferenceRecordHeader::Decode(
    std::span<const std::uint8_t, kSize> in) {
  ConferenceRecordHeader h;
  h.conferenceId = records_detail::U32(in, 0);
  return h;
}

namespace filedb {

inline constexpr std::int64_t kBlockSize = 4096;

// What one of the three block-structured files accepts.
struct DbLayout {
  const char* fileName;       // "file.hgd", for messages
  std::uint16_t minLength;    // smallest accepted length word, inclusive
  std::uint16_t maxLength;    // largest accepted length word, inclusive
  std::uint32_t maxPosition;  // largest accepted record position
  std::size_t fixedSize;      // bytes before the first string
  std::size_t stringCount;    // strings after the fixed part
};

inline constexpr DbLayout kFileLayout{"file.hgd", 52, 4044, 4044, FileRecordHeader::kSize, 4};
inline constexpr DbLayout kLibraryLayout{
    "library.hgd", 19, 4077, 4077, LibraryRecordHeader::kSize, 7};
inline constexpr DbLayout kConferenceLayout{
    "conf.hgd", 12, 4084, 4084, ConferenceRecordHeader::kSize, 6};

// The largest string count of the three layouts.
inline constexpr std::size_t kMaxStrings = 7;

// The strings of one record: where each begins and how long it is (without its NUL),
// all inside the record's own bytes.
// (32-bit, so that a walk's event stays small: no record comes near 4 GiB, and the locator
// refuses one that would.)
struct RecordStrings {
  std::array<std::uint32_t, kMaxStrings> offset{};
  std::array<std::uint32_t, kMaxStrings> length{};
  std::size_t count = 0;
};

// Finds `count` NUL-terminated strings that follow one another from `first` on, strictly
// within `record`. Nothing when a string has no NUL inside the record (damage: the record
// must not be examined), or when `first` lies past the record's end. At most kMaxStrings.
std::optional<RecordStrings> LocateStrings(std::span<const std::uint8_t> record, std::size_t first,
                                           std::size_t count);
// The same into `strings`; false (and `strings` not to be used) where the above gives nothing.
bool LocateStrings(std::span<const std::uint8_t> record, std::size_t first, std::size_t count,
                   RecordStrings& strings);

// Index in a library record's strings and a conference record's strings of the five
// expressions that both carry (and system.hgd's five fields), in the record's order.
enum class Expression { kDownload, kUpload, kList, kListNew, kDownloadNew };
inline constexpr std::size_t kLibraryFirstExpression = 2;     // strings 1, 2: name, path
inline constexpr std::size_t kConferenceFirstExpression = 1;  // string 1: name

constexpr std::size_t LibraryString(Expression e) {
  return kLibraryFirstExpression + static_cast<std::size_t>(e);
}
constexpr std::size_t ConferenceString(Expression e) {
  return kConferenceFirstExpression + static_cast<std::size_t>(e);
}

// system.hgd: the system's name (the host's own, kSystemNameSize bytes at offset 0), then five
// 256-byte fields, each one NUL-terminated expression; the file is at least kSystemFileSize
// bytes.
inline constexpr std::size_t kSystemNameSize = 80;
inline constexpr std::int64_t kSystemFieldSize = 256;
inline constexpr std::int64_t kSystemFileSize = 4237;
constexpr std::int64_t SystemFieldOffset(Expression e) {
  return 2957 + kSystemFieldSize * static_cast<std::int64_t>(e);
}

}  // namespace filedb
