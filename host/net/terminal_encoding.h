// The character sets of a caller's terminal: code page 437 (the DOS-era BBS clients) or
// UTF-8, chosen from the terminal type the client reports, with the characters of the
// character grid and of the plug-in's code page 1252 texts turned into the terminal's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class TerminalEncoding : std::uint8_t { kCp437, kUtf8 };

// The encoding a terminal type (TTYPE, lower case) speaks; nothing for a type not known.
std::optional<TerminalEncoding> EncodingForTerminalType(std::string_view type);
const char* EncodingName(TerminalEncoding e);

// Code page 437: the byte that shows c, if any (printable ASCII and the upper half; the
// control range is never sent as glyphs).
std::optional<std::uint8_t> Cp437Byte(char32_t c);
// The character byte b shows; the control range reads as itself.
char32_t Cp437Char(std::uint8_t b);

// Appends c as the terminal shows it; a character it cannot show becomes '?'. Characters
// below U+0020 become '?' too, so a text never carries a control byte to the terminal.
void AppendTerminalChar(std::string& out, char32_t c, TerminalEncoding e);
// A UTF-8 text of the host (login lines, notes) in the terminal's bytes.
std::string TerminalText(std::string_view utf8, TerminalEncoding e);

}  // namespace host
