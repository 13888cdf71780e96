// Builds little-endian test fixtures field by field; each writer returns the offset it wrote at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Every multi-byte writer is built from the next smaller one, low half first, so U32(0x12345678)
// appends 78 56 34 12. A returned offset can be kept and given to Put16, Put32 or Put64 once the
// field's final value is known.
struct ByteBuilder {
  std::vector<std::uint8_t> bytes;

  std::size_t Size() const { return bytes.size(); }
  std::size_t U8(std::uint8_t v) {
    bytes.push_back(v);
    return bytes.size() - 1;
  }
  std::size_t U16(std::uint16_t v) {
    const std::size_t at = U8(v & 0xFF);
    U8(v >> 8);
    return at;
  }
  std::size_t U32(std::uint32_t v) {
    const std::size_t at = U16(v & 0xFFFF);
    U16(v >> 16);
    return at;
  }
  std::size_t U64(std::uint64_t v) {
    const std::size_t at = U32(v & 0xFFFFFFFF);
    U32(static_cast<std::uint32_t>(v >> 32));
    return at;
  }
  // 8-bit text, with or without its NUL.
  std::size_t Text(std::string_view s, bool nul = true) {
    const std::size_t at = Size();
    for (char c : s) U8(static_cast<std::uint8_t>(c));
    if (nul) U8(0);
    return at;
  }
  // UTF-16 text, with or without its NUL.
  std::size_t Text16(std::u16string_view s, bool nul = true) {
    const std::size_t at = Size();
    for (char16_t c : s) U16(c);
    if (nul) U16(0);
    return at;
  }
  std::size_t Append(const std::vector<std::uint8_t>& more) {
    const std::size_t at = Size();
    // The argument must not be this builder's own vector: insert does not allow a range from the
    // vector it grows.
    bytes.insert(bytes.end(), more.begin(), more.end());
    return at;
  }
  // Only grows; content already longer than size is left whole.
  void PadTo(std::size_t size) {
    if (bytes.size() < size) bytes.resize(size, 0);
  }
  // Rounds up to a multiple of unit, which must not be 0: size 5 with unit 4 pads to (5 + 3) / 4 *
  // 4 = 8, and size 8 stays 8.
  void Align(std::size_t unit) { PadTo((Size() + unit - 1) / unit * unit); }

  // Overwrites bytes already written and never extends; at() throws std::out_of_range past the
  // end.
  void Put16(std::size_t at, std::uint16_t v) {
    bytes.at(at) = v & 0xFF;
    bytes.at(at + 1) = v >> 8;
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  std::uint16_t Get16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
  }
  std::uint32_t Get32(std::size_t at) const {
    // The high half is widened before the shift, which would otherwise be done in signed int.
    return Get16(at) | std::uint32_t{Get16(at + 2)} << 16;
  }
  void Put64(std::size_t at, std::uint64_t v) {
    Put32(at, v & 0xFFFFFFFF);
    Put32(at + 4, static_cast<std::uint32_t>(v >> 32));
  }
};
