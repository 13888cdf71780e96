// What a caller's terminal is: its size and its character set, from what its telnet client
// said (TTYPE, NAWS) and, where that is missing, from its answers to cursor position
// reports. Pure: the network front sends the probes and collects the answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/terminal_encoding.h"

namespace host {

// The cursor to the far bottom right (the terminal stops it at its edge), then its report.
inline constexpr std::string_view kSizeProbe = "\x1b[255B\x1b[255C\x1b[6n";
// The cursor home, a zero-width no-break space in UTF-8, then a report: a UTF-8 terminal
// does not move (or moves one cell), one that shows the three bytes moves three.
inline constexpr std::string_view kUtf8Probe = "\x1b[1;1H\xEF\xBB\xBF\x1b[6n";

struct CursorReport {
  int row = 0, col = 0;  // 1-based, as reported
  bool operator==(const CursorReport&) const = default;
};

struct TerminalFacts {
  std::optional<std::string> type;          // TTYPE, lower case
  std::optional<std::pair<int, int>> naws;  // columns, rows
  std::optional<CursorReport> sizeReport;   // the answer to kSizeProbe
  std::optional<CursorReport> utf8Report;   // the answer to kUtf8Probe
};

struct TerminalShape {
  int cols = 80, rows = 25;
  TerminalEncoding encoding = TerminalEncoding::kCp437;
  bool operator==(const TerminalShape&) const = default;
};

// Screens smaller than this cannot hold the dialogs; larger ones are drawn at this size.
inline constexpr int kMinCols = 40, kMinRows = 16, kMaxCols = 250, kMaxRows = 100;

// The shape from the facts: NAWS before the size report, the terminal type before the
// UTF-8 report; 80 x 25 in code page 437 where nothing was learnt. Sizes out of bounds are
// not believed.
TerminalShape DecideTerminal(const TerminalFacts& f);

}  // namespace host
