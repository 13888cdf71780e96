// UTF-8 and code page 1252.
#include "tools/common/cp1252.h"

#include <array>
#include <cstdint>

namespace tools {
namespace {

// Unicode of the bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up equal their code points; the rest are found by their place in
// the table. U+2122 is at index 25, so it gives 0x80 + 25 = 0x99. U+0085 is in neither range nor
// table and gives nothing.
std::optional<unsigned char> ToByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

char32_t ToUnicode(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

// Three bytes are enough here, since no code point from ToUnicode goes above U+2122. U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Each sequence is fully checked before it is converted, and i always rests on a lead byte, so it
// is the offset to report. One bad character discards the whole result; on success *badAt is left
// as it was.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::size_t* badAt) {
  std::string out;
  std::size_t i = 0;
  auto bad = [&](std::size_t at) -> std::optional<std::string> {
    if (badAt != nullptr) *badAt = at;
    return std::nullopt;
  };
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t n = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      n = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      n = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      n = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      n = 4;
      c = lead & 0x07;
    } else {
      return bad(i);
    }
    // Must come before the loop below, which reads up to utf8[i + n - 1].
    if (i + n > utf8.size()) return bad(i);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) return bad(i);
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the sequence length. C0 AF decodes to 0x2F, which is below the 0x80
    // that two bytes must reach, so it is refused.
    if (c < kSmallest[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return bad(i);
    const auto byte = ToByte(c);
    if (!byte) return bad(i);
    out += static_cast<char>(*byte);
    i += n;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  for (char ch : text) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace tools
