// The fast search scan against the straightforward one (tests/perf/reference_scan.h) over
// arbitrary file.hgd, library.hgd and conf.hgd bytes with arbitrary options, keys, banned
// libraries and cap, by the standard or the smart rules (a bit of the options), run the way
// the state machine runs a search, until it ends.
//   input: options (see SearchOptions) #LVX# file.hgd #LVX# library.hgd #LVX# conf.hgd
// Checked, for the lookups from a kept index, from an index per call and by walks: every
// step returns the reference's block and leaves the same fields in the object, and the
// result files end up the same bytes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/object_setup.h"
#include "support/fake_host.h"
#include "support/reference_scan.h"

namespace {

std::vector<std::uint8_t> State(const LorvexFile& o, std::int32_t step) {
  std::vector<std::uint8_t> out(ResultRecord::kSize);
  out.reserve(ResultRecord::kSize + 9 * 4);
  o.currentResult.Encode(std::span<std::uint8_t, ResultRecord::kSize>(out.data(), out.size()));
  const std::uint32_t values[] = {static_cast<std::uint32_t>(step),
                                  static_cast<std::uint32_t>(o.resultCount),
                                  o.fileHeader.fileId,
                                  o.fileHeader.libraryId,
                                  o.libraryHeader.libraryId,
                                  o.libraryHeader.conferenceId,
                                  o.libraryHeader.isCdrom,
                                  o.conferenceHeader.conferenceId,
                                  o.fileName == nullptr && o.fileLongDesc == nullptr};
  for (std::uint32_t v : values) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 4);
  fuzz::OptionReader reader(parts[0]);
  const fuzz::SearchOptions options = fuzz::SearchOptions::Decode(reader);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Write("file.hgd", parts[1]);
  scratch.Write("library.hgd", parts[2]);
  scratch.Write("conf.hgd", parts[3]);

  FakeHost host;
  const filedb::LookupMode modes[] = {filedb::LookupMode::kKeep, filedb::LookupMode::kPerCall,
                                      filedb::LookupMode::kWalk};
  LorvexFile reference(7);
  std::vector<std::unique_ptr<LorvexFile>> fast;
  for (std::size_t i = 0; i <= std::size(modes); ++i) {
    LorvexFile& o = i == 0 ? reference : *fast.emplace_back(std::make_unique<LorvexFile>(8 + i));
    fuzz::PointAtScratch(o);
    const std::string result = "result-" + std::to_string(i) + ".tmp";
    scratch.Remove(result);
    std::strcpy(o.resultPath, scratch.Path(result).c_str());
    options.ApplyTo(o);
    if (i > 0) o.lookups.mode = modes[i - 1];
    o.resultCount = 0;
    o.scanBlock = 0;
  }

  // One step per data block, and one more that finds the end.
  const std::int64_t steps = static_cast<std::int64_t>(parts[1].size() / 4096) + 2;
  for (std::int64_t i = 0; i < steps; ++i) {
    const std::int32_t expected = reference::SearchStep(reference, reference.scanBlock);
    const auto expectedState = State(reference, expected);
    for (const auto& o : fast) {
      const std::int32_t got = o->SearchStep(o->scanBlock);
      fuzz::Check(State(*o, got) == expectedState, "a fast step leaves what the reference does");
      o->scanBlock = got;
    }
    if (expected == reference.scanBlock || reference.resultCount >= reference.maxResults) break;
    reference.scanBlock = expected;
  }
  const auto results = fuzz::ReadWholeFile(reference.resultPath);
  for (const auto& o : fast) {
    fuzz::Check(fuzz::ReadWholeFile(o->resultPath) == results, "the same result file");
  }
  return 0;
}
