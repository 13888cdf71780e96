// hgd build: the source parser over an arbitrary manifest and listings, and the images
// built from what it accepts, which the inspection must then find sound.
//   input: manifest #LVX# listing #LVX# listing ... (at most 12)
// The listings are handed out in the order the manifest asks for them, whatever their names.
// Checked: a source accepted without errors builds, or names why it cannot; a database
// built from an accepted source has no structural problem.
#include <cstdio>
#include <map>

#include "fuzz/support/fuzz_support.h"
#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 13);
  const auto text = [](fuzz::Bytes b) { return std::string(b.begin(), b.end()); };
  std::map<std::string, std::size_t> listings;  // path asked for -> part
  const hgd::SourceResult source = hgd::ParseSource(
      "bbs.ini", text(parts[0]),
      [&](const std::string& path) -> std::optional<std::string> {
        const auto [it, added] = listings.emplace(path, listings.size() + 1);
        if (it->second >= parts.size()) return std::nullopt;
        return text(parts[it->second]);
      },
      hgd::SourceOptions{false});  // the sources alone: no input reads this machine's folders
  if (!source.errors.empty()) return 0;
  const hgd::DatabaseImages images = hgd::BuildImages(source.db);
  if (!images.errors.empty()) return 0;
  hgd::DatabaseFiles files;
  const auto bytes = [](const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
  };
  files.file = bytes(images.file.bytes());
  files.library = bytes(images.library.bytes());
  files.conference = bytes(images.conference.bytes());
  files.system = bytes(images.system);
  const hgd::Inspection inspection = hgd::Inspect(files);
  if (!inspection.problems.empty()) {
    std::fprintf(stderr, "%s\n", inspection.problems.front().c_str());
    fuzz::Fail("a database built from an accepted source has no problem");
  }
  return 0;
}
