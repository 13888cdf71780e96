/*
 * Converts texts between code page 1252 and UTF-8 and renders them for display, building each
 * result in a new string. Both directions go character by character through a code point. The two
 * conversions to code page 1252 differ at a bad character: one writes a question mark and goes on,
 * the other gives up and tells where.
 */
#include "platform/text_codec.h"

#include "platform/cp1252.h"
#include "platform/utf8.h"

namespace platform {

std::string Utf8FromCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    platform::AppendUtf8(out, platform::Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Cp1252FromUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto c = platform::ReadUtf8Char(text);
    // NUL is turned down before the lookup here, while TryCp1252FromUtf8 hands it to the lookup.
    const auto byte =
        c && c->codePoint != 0 ? platform::FindCp1252Byte(c->codePoint) : std::nullopt;
    out.push_back(byte ? static_cast<char>(*byte) : '?');
    // After a malformed sequence only one byte is skipped, so reading resumes at the next: a
    // cut-off E2 82 gives two question marks.
    text.remove_prefix(c ? c->length : 1);
  }
  return out;
}

std::optional<std::string> TryCp1252FromUtf8(std::string_view utf8, std::size_t* badAt) {
  std::string out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto c = platform::ReadUtf8Char(utf8.substr(at));
    const auto byte = c ? platform::FindCp1252Byte(c->codePoint) : std::nullopt;
    if (!byte) {
      if (badAt != nullptr) *badAt = at;
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
    // A byte was found, so c holds a character and its length can be read.
    at += c->length;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) platform::AppendUtf8(out, c);
  return out;
}

std::string Quote(std::string_view cp1252) {
  std::string out = "\"";
  for (char ch : cp1252) {
    // Unsigned, because where char is signed a byte from 80 up would be negative and pass for a
    // control character below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          platform::AppendUtf8(out, platform::Cp1252ToUnicode(c));
        }
    }
  }
  return out + "\"";
}

std::vector<std::string> SplitLines(std::string_view text) {
  // Starting with one empty line keeps lines.back() valid and makes a final break count: "a\n"
  // gives "a" and an empty line.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

std::string LogText(std::string_view bytes, std::size_t cap) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Tested before the byte is written, so a text of exactly cap bytes gets no dots. The cap
    // counts input bytes; each can take four characters of output.
    if (i == cap) return out + "...";
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace platform
