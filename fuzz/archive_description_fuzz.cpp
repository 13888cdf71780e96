// hgd build: FILE_ID.DIZ and DESC.SDI from any bytes taken as an archive (libarchive's
// readers), and any description text made into a record's descriptions.
//   input: a byte choosing the code page and the room for the long description, then the
//   bytes of the archive, which also serve as a description's text
// Checked: a description found is at most kMaxDescriptionBytes, from an archive that unpacked
// within the budget (fuzz::kArchiveBudget); the short description has
// at most 60 characters and no control character; the long one fits its room, and its lines
// are joined by CR LF with no other control character.
#include "fuzz/listing_fuzz.h"
#include "tools/hgd/hgd_archive.h"

namespace {

void CheckDescription(std::string_view text, hgd::Codepage codepage, std::size_t room) {
  bool cut = false;
  const hgd::ArchiveDescription d = hgd::ParseArchiveDescription(text, codepage, room, &cut);
  if (d.shortDesc.size() > 60) fuzz::Fail("the short description has at most 60 characters");
  for (char c : d.shortDesc) {
    if (static_cast<unsigned char>(c) < 0x20) fuzz::Fail("no control character in it");
  }
  if (d.longDesc.size() > room) fuzz::Fail("the long description fits its room");
  for (std::size_t i = 0; i < d.longDesc.size(); ++i) {
    const char c = d.longDesc[i];
    if (c == '\r' && i + 1 < d.longDesc.size() && d.longDesc[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) fuzz::Fail("only CR LF between lines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const hgd::Codepage codepage = fuzz::CodepageOf(data[0]);
  const std::size_t room = std::size_t{data[0]} * 16;
  const std::span<const std::uint8_t> archive(data + 1, size - 1);
  const hgd::FoundDescription found = hgd::ArchiveDescriptionBytes(archive, fuzz::kArchiveBudget);
  if (found.bytes) {
    if (found.bytes->size() > hgd::kMaxDescriptionBytes) fuzz::Fail("a description is bounded");
    if (found.unpacked > fuzz::kArchiveBudget.bytes) fuzz::Fail("it keeps the budget");
    CheckDescription(*found.bytes, codepage, room);
  }
  CheckDescription(std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()),
                   codepage, room);
  return 0;
}
