// The terminal's answers to the size and UTF-8 probes, and what its telnet client said,
// over any bytes: the shape decided always lies within the screen bounds.
//   input: NAWS columns (2), rows (2), then terminal type #LVX# answer bytes
#include "fuzz/support/fuzz_support.h"
#include "host/net/key_decoder.h"
#include "host/net/terminal_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 2);
  fuzz::OptionReader head(parts[0]);
  host::TerminalFacts facts;
  const int cols = head.U16(), rows = head.U16();
  if (cols || rows) facts.naws = std::pair{cols, rows};
  const fuzz::Bytes rest = parts[0].size() > 4 ? parts[0].subspan(4) : fuzz::Bytes{};
  if (!rest.empty()) facts.type = std::string(rest.begin(), rest.end());
  host::KeyDecoder d(host::TerminalEncoding::kCp437);
  std::vector<host::NetInput> in;
  if (parts.size() > 1)
    d.Feed(std::string_view(reinterpret_cast<const char*>(parts[1].data()), parts[1].size()), in);
  d.Flush(in);
  for (const auto& i : in)
    if (const auto* r = std::get_if<host::CursorReport>(&i))
      (facts.sizeReport ? facts.utf8Report : facts.sizeReport) = *r;
  const host::TerminalShape s = host::DecideTerminal(facts);
  fuzz::Check(s.cols >= host::kMinCols && s.cols <= host::kMaxCols, "columns within bounds");
  fuzz::Check(s.rows >= host::kMinRows && s.rows <= host::kMaxRows, "rows within bounds");
  return 0;
}
