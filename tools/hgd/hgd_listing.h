// The file listings `hgd build` reads: today's `hgd` format and the listings BBS programs and
// file managers write (files.bbs, pcboard, descript.ion, dirlist), their code pages, and the
// choice of format when the manifest names none (docs/hgd-source-format.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hgd/hgd_writer.h"

namespace hgd {

enum class ListingFormat { kHgd, kPcboard, kDirlist, kFilesBbs, kDescriptIon };
// In the order that breaks a tie of the automatic choice: the formats that carry more of a
// record's fields first.
inline constexpr ListingFormat kListingFormats[] = {
    ListingFormat::kHgd, ListingFormat::kPcboard, ListingFormat::kDirlist, ListingFormat::kFilesBbs,
    ListingFormat::kDescriptIon};

const char* FormatName(ListingFormat format);
std::optional<ListingFormat> FormatByName(std::string_view name);
// True for the formats whose sizes and dates come only from the files on disk.
bool SizesFromDisk(ListingFormat format);

enum class Codepage { kUtf8, kCp437, kCp850, kCp866, kCp1252 };
std::optional<Codepage> CodepageByName(std::string_view name);

// One line of a listing, as code page 1252 text without its line end.
struct ListingLine {
  int number = 0;
  std::string text;
  bool multiLine = false;  // it ended in 0x04 0xC2 (descript.ion's multi-line description)
};

struct LineMessage {
  int line = 0;
  std::string text;
};

struct DecodedListing {
  std::vector<ListingLine> lines;   // the lines that could be decoded, blank ones left out
  std::vector<LineMessage> errors;  // lines that are no text of the code page
  std::size_t replaced = 0;         // characters code page 1252 lacks, now '?'
};

// Splits a listing into lines (LF or CR LF; a UTF-8 byte order mark at its start ignored)
// and converts them to code page 1252: from UTF-8 (a line that is not UTF-8 or holds a
// character code page 1252 lacks is an error), or from a DOS or Windows code page (every
// byte converts; a character code page 1252 lacks becomes '?').
DecodedListing DecodeListing(std::string_view bytes, Codepage codepage);

// The text of a code page (not UTF-8) as code page 1252; *replaced counts the characters
// that became '?'.
std::string FromCodepage(std::string_view text, Codepage codepage, std::size_t* replaced);

// One file as a listing gives it.
struct ListedFile {
  FileEntry entry;  // libraryId and fileId unset
  int line = 0;
  bool sizeGiven = false;  // the listing gave a size and a date
  bool uploadGiven = false;
  std::optional<std::uint32_t> explicitId;
};

struct ListingRead {
  std::vector<ListedFile> files;
  std::vector<LineMessage> errors;    // `hgd`: a line its rules do not read (the build fails)
  std::vector<LineMessage> warnings;  // the other formats: a line skipped
  std::vector<LineMessage> notes;
  std::size_t linesRead = 0;  // lines the format's rules read
  std::size_t lines = 0;      // lines given
};

ListingRead ReadListingAs(ListingFormat format, const std::vector<ListingLine>& lines);

struct Detection {
  ListingFormat format = ListingFormat::kHgd;
  std::string reason;
};

// `hgd` when every line reads as the hgd format; otherwise the format whose rules read the
// most lines (ties as kListingFormats orders them). The formats that take sizes and dates
// from disk take part only when `folderOnDisk`.
Detection DetectFormat(const std::vector<ListingLine>& lines, bool folderOnDisk);

}  // namespace hgd
