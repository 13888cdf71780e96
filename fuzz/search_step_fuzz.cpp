// The block scan of file.hgd: SearchStep over arbitrary file.hgd, library.hgd and conf.hgd
// bytes with arbitrary options, keys, banned libraries and cap, run the way the state
// machine runs a search, until it ends.
//   input: options (see SearchOptions) #LVX# file.hgd #LVX# library.hgd #LVX# conf.hgd
// Checked: every step returns its block or the next; the search ends within one step per
// block; the cap holds; the result file holds exactly one whole record per counted match;
// each record's file record can be read back by LoadResultFile and is the one found; every
// file opened is closed again.
#include <cstring>

#include "fuzz/support/object_setup.h"
#include "support/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 4);
  fuzz::OptionReader reader(parts[0]);
  const fuzz::SearchOptions options = fuzz::SearchOptions::Decode(reader);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Write("file.hgd", parts[1]);
  scratch.Write("library.hgd", parts[2]);
  scratch.Write("conf.hgd", parts[3]);
  scratch.Remove("lfresult.tmp");

  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  options.ApplyTo(object);
  const int descriptors = fuzz::OpenDescriptors();

  // One step per data block, and one more that finds the end.
  const std::int64_t steps = static_cast<std::int64_t>(parts[1].size() / 4096) + 2;
  object.resultCount = 0;
  object.scanBlock = 0;
  bool ended = false;
  for (std::int64_t i = 0; i < steps && !ended; ++i) {
    const std::int32_t next = object.SearchStep(object.scanBlock);
    fuzz::Check(next == object.scanBlock || next == object.scanBlock + 1,
                "a step returns its block or the next");
    ended = next == object.scanBlock || object.resultCount >= object.maxResults;
    object.scanBlock = next;
  }
  fuzz::Check(ended, "the search ends within one step per block");
  fuzz::Check(object.resultCount <= std::max<std::int32_t>(object.maxResults, 0), "the cap holds");
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "the search closes every file");

  const std::vector<std::uint8_t> results = fuzz::ReadWholeFile(scratch.Path("lfresult.tmp"));
  fuzz::Check(results.size() == std::size_t(object.resultCount) * ResultRecord::kSize,
              "one whole record per counted match");

  const std::int32_t checked = std::min<std::int32_t>(object.resultCount, 64);
  for (std::int32_t n = 0; n < checked; ++n) {
    const ResultRecord found =
        ResultRecord::Decode(std::span<const std::uint8_t, ResultRecord::kSize>(
            results.data() + n * ResultRecord::kSize, ResultRecord::kSize));
    const bool listed = found.isNewUpload != 0 ? found.accessListNew != 0 : found.accessList != 0;
    fuzz::Check(listed, "only visible files are recorded");
    fuzz::Check(object.LoadResultFile(static_cast<std::int16_t>(n)) == 1,
                "a match's file record reads back");
    fuzz::Check(object.fileHeader.fileId == found.fileId &&
                    std::strncmp(object.fileName, found.name, sizeof found.name - 1) == 0,
                "the record read back is the one found");
  }
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "reading back closes every file");
  return 0;
}
