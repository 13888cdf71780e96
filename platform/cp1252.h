// Conversion between code page 1252 (Windows ANSI) and Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-16 code unit of a code page 1252 byte. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
char16_t Cp1252ToUnicode(unsigned char c);

// The code page 1252 byte of a code point (the inverse of Cp1252ToUnicode), or nothing when
// the code page has none.
std::optional<unsigned char> FindCp1252Byte(char32_t c);

// The code page 1252 byte of a UTF-16 code unit, or '?' when the code page has none.
unsigned char UnicodeToCp1252(char16_t c);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

}  // namespace platform
