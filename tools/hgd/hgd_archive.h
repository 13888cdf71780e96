// Descriptions kept inside archives: FILE_ID.DIZ, or DESC.SDI, read through libarchive (zip,
// lha/lzh, rar, 7z, cab, tar and its compressed forms), within a budget of bytes unpacked and
// of time (platform/archive_budget.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/archive_budget.h"
#include "tools/hgd/hgd_listing.h"

namespace hgd {

// The archive's FILE_ID.DIZ (or, without one, its DESC.SDI) at its top level.
inline constexpr std::size_t kMaxDescriptionBytes = 16384;
struct FoundDescription {
  // At most kMaxDescriptionBytes of its bytes; nothing when there is none, the bytes are no
  // archive read here, or the budget ran out first.
  std::optional<std::string> bytes;
  // When the budget ran out before the description was found or read: why ("it unpacks to
  // more than ...").
  std::string tooLarge;
  std::int64_t unpacked = 0;  // bytes unpacked when the reading ended
};
FoundDescription ArchiveDescriptionFile(const std::string& path,
                                        const platform::ArchiveBudget& budget = {});
FoundDescription ArchiveDescriptionBytes(std::span<const std::uint8_t> bytes,
                                         const platform::ArchiveBudget& budget = {});

// A description file's text as a record's descriptions, code page 1252.
struct ArchiveDescription {
  std::string shortDesc;     // the first line that is not blank, blanks folded, at most 60
  std::string longDesc;      // every line, CR LF between them, no blank lines at the end
  std::size_t replaced = 0;  // characters code page 1252 lacks, now '?'
};
// UTF-8 text is read as UTF-8; any other as `codepage` (code page 437, the DOS one, when
// that is UTF-8). Control characters other than the line ends go; the text ends at a
// Ctrl-Z. The long description is cut on a line boundary to at most `maxLong` bytes
// (*cut says so).
ArchiveDescription ParseArchiveDescription(std::string_view bytes, Codepage codepage,
                                           std::size_t maxLong, bool* cut);

// True for the names of the archives whose descriptions are looked for (by extension).
bool LooksLikeArchive(std::string_view name);

}  // namespace hgd
