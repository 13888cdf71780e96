#include "host/net/terminal_encoding.h"

#include "platform/utf8.h"

namespace host {
namespace {

// The upper half of code page 437, 0x80 to 0xFF.
constexpr char16_t kUpper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::optional<TerminalEncoding> EncodingForTerminalType(std::string_view type) {
  for (std::string_view t : {"syncterm", "ansi", "ansi-bbs", "pcansi", "ansi-256color", "scoansi",
                             "netrunner", "qodem", "cp437"})
    if (type == t) return TerminalEncoding::kCp437;
  for (std::string_view p : {"xterm", "linux", "screen", "rxvt", "tmux", "putty", "vt100", "vt102",
                             "vt220", "konsole", "gnome", "alacritty", "foot", "kitty"})
    if (StartsWith(type, p)) return TerminalEncoding::kUtf8;
  return std::nullopt;
}

const char* EncodingName(TerminalEncoding e) {
  return e == TerminalEncoding::kCp437 ? "code page 437" : "UTF-8";
}

std::optional<std::uint8_t> Cp437Byte(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  for (int i = 0; i < 128; ++i)
    if (kUpper[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

char32_t Cp437Char(std::uint8_t b) { return b < 0x80 ? b : kUpper[b - 0x80]; }

void AppendTerminalChar(std::string& out, char32_t c, TerminalEncoding e) {
  if (c < 0x20 || c == 0x7F) {
    out.push_back('?');
    return;
  }
  if (e == TerminalEncoding::kUtf8) {
    platform::AppendUtf8(out, c);
    return;
  }
  std::optional<std::uint8_t> b = Cp437Byte(c);
  // The scroll arrows have glyphs only in the control range, which is never sent as such.
  if (!b && c == U'▲') b = '^';
  if (!b && c == U'▼') b = 'v';
  // The cut mark: code page 437 has no ellipsis, and a `?` would read as part of the text.
  if (!b && c == U'…') b = 0xAF;  // »
  out.push_back(static_cast<char>(b.value_or('?')));
}

std::string TerminalText(std::string_view utf8, TerminalEncoding e) {
  std::string out;
  while (!utf8.empty()) {
    const auto ch = platform::ReadUtf8Char(utf8);
    const char32_t c = ch ? ch->codePoint : U'?';
    if (c == '\r' || c == '\n')
      out.push_back(static_cast<char>(c));
    else
      AppendTerminalChar(out, c, e);
    utf8.remove_prefix(ch ? ch->length : 1);
  }
  return out;
}

}  // namespace host
