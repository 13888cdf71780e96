// Bounds-checked little-endian reads over outside bytes. Nothing is read past the span; a
// failed read leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[offset + i];
  return v;
}

inline std::optional<std::uint64_t> LoadU64(std::span<const std::uint8_t> bytes,
                                            std::uint64_t offset) {
  if (!RangeFits(offset, 8, bytes.size())) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | bytes[offset + i];
  return v;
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

}  // namespace platform
