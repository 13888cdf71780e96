// Conversions between UTF-8 and the Windows ANSI code page 1252, for the tools' texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The code page 1252 text of a UTF-8 text. Nothing when the text is not UTF-8 or holds a
// character that the code page lacks; *badAt (when given) is then the offset of the first
// byte of that character. The five bytes the code page leaves undefined (81, 8D, 8F, 90,
// 9D) stand for U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows converts them.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::size_t* badAt = nullptr);

// The UTF-8 text of a code page 1252 text; every byte converts.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace tools
