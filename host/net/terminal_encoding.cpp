#include "host/net/terminal_encoding.h"

#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace host {
namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::optional<TerminalEncoding> EncodingForTerminalType(std::string_view type) {
  for (std::string_view t : {"syncterm", "ansi", "ansi-bbs", "pcansi", "ansi-256color", "scoansi",
                             "netrunner", "qodem", "cp437"})
    if (type == t) return TerminalEncoding::kCp437;
  // Prefixes, so that variants match too: xterm-256color is UTF-8 through xterm. The names above
  // must match whole, so ansi-mono gives nothing.
  for (std::string_view p : {"xterm", "linux", "screen", "rxvt", "tmux", "putty", "vt100", "vt102",
                             "vt220", "konsole", "gnome", "alacritty", "foot", "kitty"})
    if (StartsWith(type, p)) return TerminalEncoding::kUtf8;
  return std::nullopt;
}

const char* EncodingName(TerminalEncoding e) {
  return e == TerminalEncoding::kCp437 ? "code page 437" : "UTF-8";
}

std::optional<std::uint8_t> Cp437Byte(char32_t c) {
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  return platform::DosByte(platform::DosCodePage::k437, c);
}

char32_t Cp437Char(std::uint8_t b) { return platform::DosChar(platform::DosCodePage::k437, b); }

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
    // A sequence that cannot be decoded costs one '?' and one byte, so the loop moves on and tries
    // again at the next byte.
    utf8.remove_prefix(ch ? ch->length : 1);
  }
  return out;
}

}  // namespace host
