// The transfer's reading of sz's standard error: any bytes, fed whole and again in pieces.
//   input: options (file count 1 byte, piece size 1 byte) #LVX# sz's standard error
// Each file ends at most one way, every line given to the log is one bounded line that is no
// progress line, and the pieces the bytes come in change nothing.
#include "fuzz/support/fuzz_support.h"
#include "host/net/transfer.h"

namespace {

struct Fed {
  std::vector<host::SenderReport::File> files;
  std::vector<std::string> lines;
};

Fed FeedAll(std::size_t files, fuzz::Bytes text, std::size_t piece) {
  host::SenderReport report(files);
  Fed fed;
  for (std::size_t at = 0; at < text.size(); at += piece)
    report.Feed(text.subspan(at, std::min(piece, text.size() - at)), {},
                [&](const std::string& line) { fed.lines.push_back(line); });
  fed.files = report.files();
  return fed;
}

bool Same(const Fed& a, const Fed& b) {
  if (a.lines != b.lines || a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    const auto &x = a.files[i], &y = b.files[i];
    if (x.started != y.started || x.completed != y.completed || x.skipped != y.skipped ||
        x.failed != y.failed || x.bytes != y.bytes)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 2);
  fuzz::OptionReader options(parts[0]);
  const std::size_t files = 1 + options.U8() % 16;
  const std::size_t piece = 1 + options.U8();
  const fuzz::Bytes text = parts.size() > 1 ? parts[1] : fuzz::Bytes{};
  const Fed whole = FeedAll(files, text, text.size() + 1);
  fuzz::Check(whole.files.size() == files, "one report per file");
  for (const auto& f : whole.files)
    fuzz::Check(int{f.completed} + int{f.skipped} + int{f.failed} <= 1, "a file ends one way");
  for (const std::string& line : whole.lines) {
    fuzz::Check(!line.empty() && line.size() <= 1024, "a log line is bounded");
    fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a log line is one line");
    fuzz::Check(line.find(" ETA ") == std::string::npos, "no progress line is logged");
  }
  fuzz::Check(Same(whole, FeedAll(files, text, piece)), "pieces change nothing");
  return 0;
}
