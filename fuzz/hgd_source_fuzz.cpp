// hgd build: the source parser over an arbitrary manifest and listings, and the images
// built from what it accepts, which the inspection must then find sound.
//   input: manifest #LVX# listing a.bbs #LVX# listing b.bbs
// Checked: a source accepted without errors builds, or names why it cannot; a database
// built from an accepted source has no structural problem.
#include "fuzz/support/fuzz_support.h"
#include "tools/common/hgd_inspect.h"
#include "tools/common/hgd_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  const auto text = [](fuzz::Bytes b) { return std::string(b.begin(), b.end()); };
  const std::string manifest = text(parts[0]);
  const hgd::SourceResult source = hgd::ParseSource(
      "bbs.ini", manifest, [&](const std::string& path) -> std::optional<std::string> {
        if (path == "a.bbs") return text(parts[1]);
        if (path == "b.bbs") return text(parts[2]);
        return std::nullopt;
      });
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
