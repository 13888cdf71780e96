// hgd build: the choice of a listing's format over any bytes in any code page.
//   input: a byte choosing the code page and whether the library's folder is on disk, then
//   the listing's bytes
// Checked: hgd is taken exactly when its rules read every line; otherwise no format that
// takes part reads more lines than the one taken, and one that needs the folder on disk is
// taken only with a folder.
#include "fuzz/listing_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool folder = (data[0] & 0x80) != 0;
  const auto lines = hgd::DecodeListing(bytes, fuzz::CodepageOf(data[0] & 0x7F)).lines;
  const hgd::Detection d = hgd::DetectFormat(lines, folder);
  const hgd::ListingRead hgdRead = hgd::ReadListingAs(hgd::ListingFormat::kHgd, lines);
  if (hgdRead.errors.empty() !=
      (d.format == hgd::ListingFormat::kHgd && d.reason == "every line reads as the hgd format")) {
    fuzz::Fail("hgd is taken, for that reason, exactly when it reads every line");
  }
  if (hgd::SizesFromDisk(d.format) && !folder) fuzz::Fail("a disk format needs the folder");
  const std::size_t taken = hgd::ReadListingAs(d.format, lines).linesRead;
  for (hgd::ListingFormat f : hgd::kListingFormats) {
    if (hgd::SizesFromDisk(f) && !folder) continue;
    if (hgd::ReadListingAs(f, lines).linesRead > taken) {
      fuzz::Fail("no format that takes part reads more lines than the one taken");
    }
  }
  return 0;
}
