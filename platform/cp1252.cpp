// Code page 1252 differs from ISO 8859-1 only in 0x80-0x9F.
#include "platform/cp1252.h"

namespace platform {
namespace {

// Converts through one table, indexed by byte minus 0x80 and searched backwards for the inverse,
// so both directions agree; the text functions map unit by unit and keep the length.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char16_t Cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return kHigh[c - 0x80];
  return c;
}

std::optional<unsigned char> FindCp1252Byte(char32_t c) {
  // These values equal their byte; 0x80 to 0x9F must go through the table, where 0x81 finds itself
  // but 0x80 finds nothing.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

unsigned char UnicodeToCp1252(char16_t c) { return FindCp1252Byte(c).value_or('?'); }

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // A surrogate pair is two units, neither in the table, so it becomes two question marks.
  for (char16_t c : text) out.push_back(static_cast<char>(UnicodeToCp1252(c)));
  return out;
}

}  // namespace platform
