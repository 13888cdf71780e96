// Text conversions of the host: code page 1252 (the module's texts) to and from UTF-8 (the
// terminal's and the configuration's), and UTF-8 to code points for the character grid.
#pragma once

#include <string>
#include <string_view>

namespace tools {

std::string Utf8FromCp1252(std::string_view text);
// Characters that code page 1252 lacks, and bytes that are not UTF-8, become '?'.
std::string Cp1252FromUtf8(std::string_view text);
// Malformed sequences become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t c);
// The code point of one code page 1252 byte.
char32_t UnicodeFromCp1252(unsigned char c);
// The code page 1252 byte of a code point; 0 when the code page lacks it.
unsigned char Cp1252FromUnicode(char32_t c);

}  // namespace tools
