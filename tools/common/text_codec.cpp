/*
 * Converts text between code page 1252, UTF-8 and code points, leaving the code page's own table
 * to the platform functions. Code points are the middle step: a whole-text conversion takes each
 * character to its code point and then to the target form. Unusable input doesn't make a
 * conversion fail but is replaced, by U+FFFD among code points and by '?' in code page text. The
 * functions keep no state between calls.
 */
#include "tools/common/text_codec.h"

#include "platform/cp1252.h"

namespace tools {

char32_t UnicodeFromCp1252(unsigned char c) { return platform::Cp1252ToUnicode(c); }

unsigned char Cp1252FromUnicode(char32_t c) {
  // The range check comes before the cast to 16 bits, which would otherwise turn U+10041 into
  // U+0041 and answer 'A'.
  if (c == 0 || c > 0xFFFF) return 0;
  unsigned char b = platform::UnicodeToCp1252(static_cast<char16_t>(c));
  // '?' stands for "none" in the platform's answer; only U+003F itself maps to it.
  if (b == '?' && c != U'?') return 0;
  return b;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replaced up front, so the branches below encode only valid code points; U+FFFD itself takes
  // the three-byte branch.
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

std::string Utf8FromCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, UnicodeFromCp1252(static_cast<unsigned char>(c)));
  return out;
}

// A bad sequence yields one U+FFFD and moves on by a single byte, so decoding picks up again at
// the next good character. E2 82 41 gives U+FFFD, U+FFFD and 'A'.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The last byte of the sequence must lie inside the text, or the loop below would read past
    // its end.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (n & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the number of extra bytes. E0 80 AF decodes to 0x2F, below the 0x800
    // for two extra bytes, and is refused as overlong.
    if (!ok || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// Malformed input arrives here as U+FFFD, which the code page lacks, so it ends as '?' like any
// other character without a byte.
std::string Cp1252FromUtf8(std::string_view text) {
  std::string out;
  for (char32_t c : DecodeUtf8(text)) {
    unsigned char b = Cp1252FromUnicode(c);
    out.push_back(b == 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace tools
