// The reference host's preview: the members of any bytes taken as an archive (libarchive's
// readers), read at the offsets the readers ask for.
//   input: the bytes of the file
// Checked: no read goes outside the file; a listing has at most 20 members and a line for
// the rest, and comes only from an archive that unpacked within the budget
// (fuzz::kArchiveBudget).
#include <cstring>

#include "fuzz/support/fuzz_support.h"
#include "host/files/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const host::ReadAtFunction readAt = [&](std::int64_t offset, void* buffer, std::size_t n) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > size) {
      fuzz::Fail("no read starts outside the file");
    }
    const std::size_t count = std::min(n, size - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data + offset, count);
    return static_cast<std::int64_t>(count);
  };
  const host::ArchiveMembers members =
      host::ArchiveListing(static_cast<std::int64_t>(size), readAt, fuzz::kArchiveBudget);
  if (members.lines && members.lines->size() > 21)
    fuzz::Fail("at most 20 members and a line for the rest");
  if (members.lines && members.unpacked > fuzz::kArchiveBudget.bytes)
    fuzz::Fail("a listing keeps the budget");
  return 0;
}
