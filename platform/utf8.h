// UTF-8: one character read from the front of a text, a whole text checked, one character
// written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;  // bytes the character takes, 1 to 4
};

// The character at the front of text; nothing when text is empty or does not begin with a
// well-formed UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF are not).
std::optional<Utf8Char> ReadUtf8Char(std::string_view text);

// Whether the whole text is well-formed UTF-8 (the empty text is).
bool IsUtf8(std::string_view text);

// Appends the UTF-8 form of c; a surrogate or a value past U+10FFFF as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
