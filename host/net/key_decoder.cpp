#include "host/net/key_decoder.h"

#include <optional>

#include "platform/utf8.h"

namespace host {
namespace {

constexpr char kEsc = 27;

InputEvent Character(char32_t code) { return CharacterInput(code); }

// The numbers of a CSI sequence's parameters ("1;5" -> 1, 5); missing ones are 0.
std::vector<int> Parameters(std::string_view p) {
  std::vector<int> out{0};
  for (char c : p) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < 100000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

std::optional<Key> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Key::kHome;
    case 4:
    case 8:
      return Key::kEnd;
    case 3:
      return Key::kDelete;
    case 5:
      return Key::kPageUp;
    case 6:
      return Key::kPageDown;
    case 11:
      return Key::kHelp;
    default:
      return std::nullopt;  // Insert and the other function keys mean nothing here
  }
}

// The cursor keys, which CSI and SS3 sequences name with the same final byte.
std::optional<Key> CursorKey(char final) {
  switch (final) {
    case 'A':
      return Key::kUp;
    case 'B':
      return Key::kDown;
    case 'C':
      return Key::kRight;
    case 'D':
      return Key::kLeft;
    case 'H':
      return Key::kHome;
    case 'F':
      return Key::kEnd;
    default:
      return std::nullopt;
  }
}

// The key of a CSI sequence's final byte (modifiers ignored); nothing for other finals.
std::optional<Key> CsiKey(char final, const std::vector<int>& params) {
  if (const auto key = CursorKey(final)) return key;
  switch (final) {
    case 'K':  // End as ANSI-BBS clients send it
      return Key::kEnd;
    case 'V':
      return Key::kPageUp;
    case 'U':
      return Key::kPageDown;
    case 'Z':
      return Key::kBackTab;
    case '~':
      return TildeKey(params[0]);
    default:
      return std::nullopt;
  }
}

std::optional<Key> Ss3Key(char final) {
  if (const auto key = CursorKey(final)) return key;
  switch (final) {
    case 'P':
      return Key::kHelp;
    case 'M':
      return Key::kEnter;
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<NetInput>& out) {
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::Flush(std::vector<NetInput>& out) {
  if (!seq_.empty()) {
    // An Esc alone, or a sequence cut short: the Esc key either way.
    out.push_back(Character(kEsc));
    seq_.clear();
  }
  if (!utf8_.empty()) {
    out.push_back(Character(0xFFFD));
    utf8_.clear();
  }
}

void KeyDecoder::Byte(std::uint8_t b, std::vector<NetInput>& out) {
  if (skipping_) {
    skipping_ = b >= 0x20 && b < 0x40;
    if (b >= 0x20 && b < 0x7F) return;
  }
  if (seq_.empty()) {
    if (b == kEsc) {
      if (!utf8_.empty()) out.push_back(Character(0xFFFD)), utf8_.clear();
      seq_.push_back(kEsc);
      lastCr_ = false;
      return;
    }
    Char(b, out);
    return;
  }
  if (seq_.size() == 1) {
    if (b == '[' || b == 'O') {
      seq_.push_back(static_cast<char>(b));
      return;
    }
    // Esc then another key: the Esc key, then that key (Esc Esc starts again).
    out.push_back(Character(kEsc));
    seq_.clear();
    Byte(b, out);
    return;
  }
  if (b < 0x20 || b >= 0x7F) {
    // Not part of any sequence: what came so far is dropped, the byte is read as itself.
    seq_.clear();
    Byte(b, out);
    return;
  }
  if (seq_.size() >= kMaxSequence) {
    seq_.clear();
    skipping_ = b < 0x40;  // the rest of an overlong sequence goes up to its final byte
    return;
  }
  seq_.push_back(static_cast<char>(b));
  const bool ss3 = seq_[1] == 'O';
  const bool linuxF = seq_.size() == 3 && seq_[2] == '[';  // Esc [ [ A: F1 of the console
  if (ss3 || (b >= 0x40 && !linuxF && seq_.size() > 2)) Sequence(out);
}

void KeyDecoder::Sequence(std::vector<NetInput>& out) {
  // Called with at least Esc, the introducer and the final byte in seq_.
  const char introducer = seq_[1];
  const char final = seq_.back();
  const bool linuxF = seq_.size() == 4 && seq_[2] == '[';
  const std::vector<int> params = Parameters(std::string_view(seq_).substr(2, seq_.size() - 3));
  seq_.clear();
  if (introducer == 'O') {
    if (auto k = Ss3Key(final)) out.push_back(KeyInput(*k));
  } else if (linuxF) {
    if (final == 'A') out.push_back(KeyInput(Key::kHelp));
  } else if (final == 'R' && params.size() == 2) {
    out.push_back(CursorReport{params[0], params[1]});
  } else if (auto k = CsiKey(final, params)) {
    out.push_back(KeyInput(*k));
  }
}

void KeyDecoder::Char(std::uint8_t b, std::vector<NetInput>& out) {
  const bool afterCr = lastCr_;
  lastCr_ = b == '\r';
  if (b == '\n' && afterCr) return;  // CR LF from a raw client: one Enter
  if (b == 0) return;
  if (b < 0x80) {
    if (!utf8_.empty()) out.push_back(Character(0xFFFD)), utf8_.clear();
    out.push_back(Character(b));
    return;
  }
  if (encoding_ == TerminalEncoding::kCp437) {
    out.push_back(Character(Cp437Char(b)));
    return;
  }
  if ((b & 0xC0) != 0x80) {
    if (!utf8_.empty()) out.push_back(Character(0xFFFD));
    utf8_.assign(1, static_cast<char>(b));
  } else if (utf8_.empty()) {
    out.push_back(Character(0xFFFD));  // a continuation byte with no start
    return;
  } else {
    utf8_.push_back(static_cast<char>(b));
  }
  const std::uint8_t lead = static_cast<std::uint8_t>(utf8_[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) {
    out.push_back(Character(0xFFFD));
    utf8_.clear();
  } else if (utf8_.size() == length) {
    const auto ch = platform::ReadUtf8Char(utf8_);
    out.push_back(Character(ch && ch->length == length ? ch->codePoint : 0xFFFD));
    utf8_.clear();
  }
}

}  // namespace host
