// Codecs of the fixed parts of the database records, and the string locator.
#include "filedb/records.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every field lies inside the fixed part: a store cannot fail.
void PutU16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
  platform::StoreU16(out, at, v);
}
void PutU32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
  platform::StoreU32(out, at, v);
}

}  // namespace

void FileHostFields::Encode(std::span<std::uint8_t, FileRecordHeader::kSize> out) const {
  PutU16(out, kCountOffset, downloadCount);
  PutU32(out, kLastDownloadOffset, static_cast<std::uint32_t>(lastDownload));
}

void FileRecordHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  PutU32(out, 0, fileId);
  PutU32(out, 4, libraryId);
  PutU16(out, 8, downloadCount);
  PutU32(out, 24, static_cast<std::uint32_t>(fileDate));
  PutU32(out, 28, static_cast<std::uint32_t>(uploadDate));
  PutU32(out, 32, fileSize);
  out[36] = isNewUpload;
  out[37] = isFree;
  PutU32(out, 38, extraValue);
}

void LibraryRecordHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  PutU32(out, 0, libraryId);
  PutU32(out, 4, conferenceId);
  out[9] = isCdrom;
}

void ConferenceRecordHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  PutU32(out, 0, conferenceId);
}

namespace filedb {

std::optional<RecordStrings> LocateStrings(std::span<const std::uint8_t> record, std::size_t first,
                                           std::size_t count) {
  RecordStrings strings;
  if (!LocateStrings(record, first, count, strings)) return std::nullopt;
  return strings;
}

bool LocateStrings(std::span<const std::uint8_t> record, std::size_t first, std::size_t count,
                   RecordStrings& strings) {
  if (count > kMaxStrings || first > record.size() || record.size() > UINT32_MAX) return false;
  strings.count = count;
  const std::uint8_t* data = record.data();
  const std::size_t size = record.size();
  std::size_t found = 0;
  std::size_t at = first;    // where the next string begins
  std::size_t scan = first;  // every byte before it has been looked at
  const auto end = [&](std::size_t nul) {
    strings.offset[found] = static_cast<std::uint32_t>(at);
    strings.length[found] = static_cast<std::uint32_t>(nul - at);
    at = nul + 1;
    ++found;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time, within the record: one pass finds every string's NUL.
  const __m128i zero = _mm_setzero_si128();
  for (; found < count && size >= 16 && scan <= size - 16; scan += 16) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + scan)), zero)));
    for (; mask != 0 && found < count; mask &= mask - 1) {
      end(scan + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
  // The last sixteen bytes of the record, of which those not looked at yet.
  if (found < count && size >= 16 && scan < size) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16)), zero)));
    mask &= ~0u << (scan - (size - 16));
    for (; mask != 0 && found < count; mask &= mask - 1) {
      end(size - 16 + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    scan = size;
  }
  if (found == count) return true;
  scan = std::max(scan, at);
#endif
  for (; found < count; scan = at) {
    // memchr over the bytes that remain: never a byte past the record.
    const void* nul = scan < size ? std::memchr(data + scan, 0, size - scan) : nullptr;
    if (nul == nullptr) return false;
    end(static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data));
  }
  return true;
}

}  // namespace filedb
