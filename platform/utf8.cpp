/*
 * Decodes and encodes UTF-8 one character at a time. The reader leaves moving on to its caller,
 * which steps by the length returned, as IsUtf8 does. Reader and writer bar the same code points,
 * but the reader then returns nothing while the writer puts in a substitute.
 */
#include "platform/utf8.h"

namespace platform {

std::optional<Utf8Char> ReadUtf8Char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The leading one bits of the first byte give the length; 0 marks a byte that cannot start a
  // character, 80 to BF or F8 and up.
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  if (length == 0 || length > text.size()) return std::nullopt;
  static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = lead & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six low bits: E2 82 AC goes from 2 to 82 to 20AC, in hexadecimal.
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not UTF-8.
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80, for instance, decodes to 0, less than the 0x80 a two-byte form must reach, and is
  // refused.
  if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  return Utf8Char{c, length};
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::optional<Utf8Char> c = ReadUtf8Char(text);
    if (!c) return false;
    text.remove_prefix(c->length);
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replaced before the length is chosen, so a barred value comes out as the three bytes EF BF BD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform
