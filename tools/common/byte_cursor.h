// A read cursor over outside bytes: every read checks the remaining length first and, when
// there are not enough bytes, fails and leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tools {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }

  std::optional<std::uint8_t> U8() {
    if (remaining() < 1) return std::nullopt;
    return bytes_[offset_++];
  }
  std::optional<std::uint16_t> U16() {
    if (remaining() < 2) return std::nullopt;
    std::uint16_t v = static_cast<std::uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
    offset_ += 2;
    return v;
  }
  std::optional<std::uint32_t> U32() {
    if (remaining() < 4) return std::nullopt;
    std::uint32_t v = static_cast<std::uint32_t>(bytes_[offset_]) |
                      (static_cast<std::uint32_t>(bytes_[offset_ + 1]) << 8) |
                      (static_cast<std::uint32_t>(bytes_[offset_ + 2]) << 16) |
                      (static_cast<std::uint32_t>(bytes_[offset_ + 3]) << 24);
    offset_ += 4;
    return v;
  }
  std::optional<std::int16_t> I16() {
    auto v = U16();
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  // The next n bytes, or nothing when fewer remain.
  std::optional<std::span<const std::uint8_t>> Bytes(std::size_t n) {
    if (remaining() < n) return std::nullopt;
    auto out = bytes_.subspan(offset_, n);
    offset_ += n;
    return out;
  }
  bool Skip(std::size_t n) { return Bytes(n).has_value(); }
  // Moves forward to the next multiple of `alignment` from the start of the bytes; fails
  // (and stays) when that lies past the end.
  bool Align(std::size_t alignment) {
    std::size_t pad = (alignment - offset_ % alignment) % alignment;
    return Skip(pad);
  }
  bool Seek(std::size_t offset) {
    if (offset > bytes_.size()) return false;
    offset_ = offset;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

}  // namespace tools
