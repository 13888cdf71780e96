/*
 * Settles a caller's screen size and character set, trying the facts in order of preference before
 * the defaults.
 */
#include "host/net/terminal_probe.h"

namespace host {
namespace {

bool Believable(int cols, int rows) {
  return cols >= kMinCols && rows >= kMinRows && cols <= 1000 && rows <= 1000;
}

}  // namespace

TerminalShape DecideTerminal(const TerminalFacts& f) {
  TerminalShape s;
  if (f.naws && Believable(f.naws->first, f.naws->second)) {
    s.cols = f.naws->first, s.rows = f.naws->second;
  } else if (f.sizeReport && Believable(f.sizeReport->col, f.sizeReport->row)) {
    s.cols = f.sizeReport->col, s.rows = f.sizeReport->row;
  }
  // A believable but large window is capped, not refused: 300 x 120 becomes 250 x 100.
  s.cols = std::min(s.cols, kMaxCols);
  s.rows = std::min(s.rows, kMaxRows);
  std::optional<TerminalEncoding> e = f.type ? EncodingForTerminalType(*f.type) : std::nullopt;
  // From column 1, a UTF-8 terminal reports column 1 or 2, one that shows three bytes column 4.
  if (!e && f.utf8Report)
    e = f.utf8Report->col <= 2 ? TerminalEncoding::kUtf8 : TerminalEncoding::kCp437;
  s.encoding = e.value_or(TerminalEncoding::kCp437);
  return s;
}

}  // namespace host
