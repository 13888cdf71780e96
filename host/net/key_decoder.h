// The keys a caller's terminal sends, decoded from the bytes that come after telnet: the
// ANSI and VT sequences of BBS clients and xterm (arrows, Home/End, Page Up/Down, F1,
// Delete, Back-Tab), characters in the terminal's character set, and cursor position
// reports, as the events the screen takes (code page 1252 characters, keys, Ctrl-C) or
// cursor reports. An Esc alone is told from the start of a sequence by a short wait: the caller
// calls Flush when no byte came within it. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/dialog/dialog_input.h"
#include "host/net/terminal_encoding.h"
#include "host/net/terminal_probe.h"

namespace host {

using NetInput = std::variant<InputEvent, CursorReport>;

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 60;
  // A sequence longer than this is not one this host knows; it is dropped.
  static constexpr std::size_t kMaxSequence = 16;

  explicit KeyDecoder(TerminalEncoding e) : encoding_(e) {}
  void SetEncoding(TerminalEncoding e) { encoding_ = e; }

  void Feed(std::string_view bytes, std::vector<NetInput>& out);
  // No more bytes came within kEscapeWaitMs: a pending Esc is the Esc key.
  void Flush(std::vector<NetInput>& out);
  // True while bytes wait for the rest of a sequence or a character.
  bool pending() const { return !seq_.empty() || !utf8_.empty(); }

 private:
  void Byte(std::uint8_t b, std::vector<NetInput>& out);
  void Sequence(std::vector<NetInput>& out);
  void Char(std::uint8_t b, std::vector<NetInput>& out);

  TerminalEncoding encoding_;
  std::string seq_;        // from the Esc on
  std::string utf8_;       // a character's first bytes
  bool skipping_ = false;  // inside a sequence too long to keep
  bool lastCr_ = false;    // a CR came last: a LF right after it is the same Enter
};

}  // namespace host
