// What the listing readers' targets share: the input is a listing in one code page, read by
// one format's rules.
//   input: a byte choosing the code page, then the listing's bytes
// Checked: a reader reads no more lines than it is given; every file comes from a line of
// the listing and has a name; every line is either read or named in an error or a warning.
#pragma once

#include <cstdio>
#include <set>

#include "fuzz/support/fuzz_support.h"
#include "tools/hgd/hgd_listing.h"

namespace fuzz {

inline hgd::Codepage CodepageOf(std::uint8_t selector) {
  constexpr hgd::Codepage kCodepages[] = {hgd::Codepage::kUtf8, hgd::Codepage::kCp437,
                                          hgd::Codepage::kCp850, hgd::Codepage::kCp866,
                                          hgd::Codepage::kCp1252};
  return kCodepages[selector % 5];
}

inline int FuzzListing(hgd::ListingFormat format, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const hgd::DecodedListing decoded = hgd::DecodeListing(bytes, CodepageOf(data[0]));
  std::set<int> numbers;
  for (const hgd::ListingLine& l : decoded.lines) {
    if (l.text.empty()) Fail("the decoded listing holds no blank line");
    numbers.insert(l.number);
  }
  const hgd::ListingRead read = hgd::ReadListingAs(format, decoded.lines);
  if (read.linesRead > decoded.lines.size()) Fail("a reader reads no more lines than given");
  if (read.files.size() > decoded.lines.size()) Fail("every file comes from a line of its own");
  for (const hgd::ListedFile& f : read.files) {
    if (numbers.count(f.line) == 0) Fail("a file's line is a line of the listing");
    if (f.entry.name.empty()) Fail("a file read from a listing has a name");
  }
  std::set<int> notRead;
  for (const hgd::LineMessage& m : read.errors) notRead.insert(m.line);
  for (const hgd::LineMessage& m : read.warnings) notRead.insert(m.line);
  if (read.linesRead + notRead.size() != decoded.lines.size()) {
    std::fprintf(stderr, "%zu read, %zu not read, %zu lines\n", read.linesRead, notRead.size(),
                 decoded.lines.size());
    Fail("every line is read, or skipped with a message, not both");
  }
  return 0;
}

}  // namespace fuzz
