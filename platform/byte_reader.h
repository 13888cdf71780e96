// Bounds-checked little-endian loads and stores over outside bytes, a cursor over a span, and
// the sources readers take their bytes from (in memory or an open file). Nothing is read or
// written past the span; a failed read leaves the cursor where it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/files.h"

namespace platform {

// True when [offset, offset + length) lies inside a buffer of `size` bytes (no wrap).
constexpr bool RangeFits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// offset rounded up to a multiple of 4; nullopt when that would wrap.
constexpr std::optional<std::uint64_t> AlignUp4(std::uint64_t offset) {
  if (offset > UINT64_MAX - 3) return std::nullopt;
  return (offset + 3) & ~std::uint64_t{3};
}

inline std::optional<std::uint8_t> LoadU8(std::span<const std::uint8_t> bytes,
                                          std::uint64_t offset) {
  if (!RangeFits(offset, 1, bytes.size())) return std::nullopt;
  return bytes[offset];
}

inline std::optional<std::uint16_t> LoadU16(std::span<const std::uint8_t> bytes,
                                            std::uint64_t offset) {
  if (!RangeFits(offset, 2, bytes.size())) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::optional<std::uint32_t> LoadU32(std::span<const std::uint8_t> bytes,
                                            std::uint64_t offset) {
  if (!RangeFits(offset, 4, bytes.size())) return std::nullopt;
  // Written out, so that the compiler makes it one load.
  const std::uint8_t* p = bytes.data() + offset;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::optional<std::uint64_t> LoadU64(std::span<const std::uint8_t> bytes,
                                            std::uint64_t offset) {
  if (!RangeFits(offset, 8, bytes.size())) return std::nullopt;
  return std::uint64_t{*LoadU32(bytes, offset)} | std::uint64_t{*LoadU32(bytes, offset + 4)} << 32;
}

// Stores v at offset in little-endian order; false, and nothing written, when it does not fit.
inline bool StoreU16(std::span<std::uint8_t> bytes, std::uint64_t offset, std::uint16_t v) {
  if (!RangeFits(offset, 2, bytes.size())) return false;
  bytes[offset] = static_cast<std::uint8_t>(v);
  bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  return true;
}

inline bool StoreU32(std::span<std::uint8_t> bytes, std::uint64_t offset, std::uint32_t v) {
  if (!RangeFits(offset, 4, bytes.size())) return false;
  std::uint8_t* p = bytes.data() + offset;
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
  return true;
}

// The sub-span [offset, offset + length), or nullopt when it does not fit.
inline std::optional<std::span<const std::uint8_t>> Slice(std::span<const std::uint8_t> bytes,
                                                          std::uint64_t offset,
                                                          std::uint64_t length) {
  if (!RangeFits(offset, length, bytes.size())) return std::nullopt;
  return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

// A cursor over a span.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position <= bytes.size() ? position : bytes.size()) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  bool ReadU8(std::uint8_t& out) { return Take(LoadU8(bytes_, position_), 1, out); }
  bool ReadU16(std::uint16_t& out) { return Take(LoadU16(bytes_, position_), 2, out); }
  bool ReadU32(std::uint32_t& out) { return Take(LoadU32(bytes_, position_), 4, out); }
  // The next count bytes, in the span.
  bool ReadBytes(std::uint64_t count, std::span<const std::uint8_t>& out) {
    return Take(Slice(bytes_, position_, count), static_cast<std::size_t>(count), out);
  }

  bool Skip(std::uint64_t count) {
    if (!RangeFits(position_, count, bytes_.size())) return false;
    position_ += static_cast<std::size_t>(count);
    return true;
  }

  // False, and the cursor stays, for a position past the end.
  bool Seek(std::size_t position) {
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
  }

  // Moves to the next multiple of 4 counted from the start of the span.
  bool AlignTo4() {
    const std::uint64_t aligned = (std::uint64_t{position_} + 3) & ~std::uint64_t{3};
    if (aligned > bytes_.size()) return false;
    position_ = static_cast<std::size_t>(aligned);
    return true;
  }

 private:
  template <class T>
  bool Take(std::optional<T> value, std::size_t width, T& out) {
    if (!value) return false;
    out = *value;
    position_ += width;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_;
};

// Of `bytes`, which are a file's from offset `start` on, those from `offset` on; empty when
// offset lies outside them.
inline std::span<const std::uint8_t> BytesFrom(std::span<const std::uint8_t> bytes,
                                               std::int64_t start, std::int64_t offset) {
  if (offset < start || offset - start > static_cast<std::int64_t>(bytes.size())) return {};
  return bytes.subspan(static_cast<std::size_t>(offset - start));
}

// Of the same, the `size` bytes from `offset` on, or none when they are not all there.
inline std::span<const std::uint8_t> BytesAt(std::span<const std::uint8_t> bytes,
                                             std::int64_t start, std::int64_t offset,
                                             std::size_t size) {
  const std::span<const std::uint8_t> from = BytesFrom(bytes, start, offset);
  if (size > from.size()) return {};
  return from.first(size);
}

// Where a reader takes the bytes of a file (or of a file's image in memory).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes from offset on into out; returns how many were read. Fewer
  // at the end of the data or on a failure, 0 for an offset at or past the end (or negative).
  virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;
  // The `size` bytes from offset on, when the source holds all of them in memory already:
  // valid until the next ReadAt. Empty otherwise; the caller then reads a copy with ReadAt.
  virtual std::span<const std::uint8_t> View(std::int64_t, std::size_t) { return {}; }
};

// Bytes in memory as a source.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_.size()) return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(out.size(), bytes_.size() - at);
    std::memcpy(out.data(), bytes_.data() + at, n);
    return n;
  }
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t size) override {
    return BytesAt(bytes_, 0, offset, size);
  }
  std::uint64_t size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open file as a source: each ReadAt is one positioned read of the file; a file that is
// not open reads nothing.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    if (!file_.IsOpen() || offset < 0 || out.empty()) return 0;
    const std::int64_t n = file_.ReadAt(offset, out.data(), out.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  File& file_;
};

// Exactly `length` bytes at `offset` of a source of `size` bytes into `out`; false when they
// are not all there (nothing is asked of the source for a range past its size).
inline bool ReadExactly(ByteSource& source, std::uint64_t size, std::uint64_t offset,
                        std::uint64_t length, std::vector<std::uint8_t>& out) {
  if (!RangeFits(offset, length, size) || offset > INT64_MAX) return false;
  out.resize(static_cast<std::size_t>(length));
  return length == 0 ||
         source.ReadAt(static_cast<std::int64_t>(offset), out) == static_cast<std::size_t>(length);
}

}  // namespace platform
