// Text conversions of the tools: code page 1252 (the module's and the databases' texts) to
// and from UTF-8 (the terminal's, the configuration's and the database sources').
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every byte converts; the five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D)
// as U+0081, U+008D, U+008F, U+0090 and U+009D.
std::string Utf8FromCp1252(std::string_view text);

// Characters that code page 1252 lacks, NUL, and bytes that are not UTF-8 become '?'.
std::string Cp1252FromUtf8(std::string_view text);

// The code page 1252 text of a UTF-8 text. Nothing when the text is not UTF-8 or holds a
// character that the code page lacks; *badAt (when given) is then the offset of the first
// byte of that character. U+0081, U+008D, U+008F, U+0090 and U+009D stand for the five
// undefined bytes, as Windows converts them.
std::optional<std::string> TryCp1252FromUtf8(std::string_view utf8, std::size_t* badAt = nullptr);

// Surrogates and values past U+10FFFF become U+FFFD.
std::string EncodeUtf8(std::u32string_view text);

// A code page 1252 text as the transcripts and dumps show it: UTF-8 in double quotes, with CR,
// LF, tab, the quote and the backslash escaped, other control characters as \xNN.
std::string Quote(std::string_view cp1252);

// Text from outside (a caller, a client) as a log line may hold it: printable ASCII as it is,
// every other byte as \xHH and a backslash as \\, so that it cannot start a line or move a
// terminal's cursor; at most `cap` bytes of it, "..." marking a cut.
std::string LogText(std::string_view bytes, std::size_t cap = 80);

// The lines of a text split at CR LF, CR or LF; a text without breaks is one line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace platform
