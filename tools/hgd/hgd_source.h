// The readable sources of the host database: an INI-style manifest, a listing per library in
// one of the formats of hgd_listing.h, and the library folders on disk
// (docs/hgd-source-format.md).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hgd/hgd_ids.h"
#include "tools/hgd/hgd_writer.h"
#include "util/host_stamp.h"

namespace hgd {

// A date as the sources write it: "YYYY-MM-DD" or "MM-DD-YY" (YY 80..99 is 19YY, else 20YY),
// or "-" for no date; with a time "HH:MM" or without (00:00).
std::optional<std::int32_t> ParseDate(std::string_view date, std::string_view time = {});

// How one library's files were read, for the build's report.
struct LibraryReport {
  std::uint32_t libraryId = 0;
  std::size_t files = 0;
  std::string how;  // "from l.bbs as files.bbs (why)", "scanned from the folder ..."
};

struct SourceResult {
  Database db;
  // "file:line: message", in the order found. The database is complete only without errors.
  std::vector<std::string> errors;
  // "file:line: message": what was skipped, replaced or kept, so the sysop can act on it;
  // the build goes on (hgd build --strict counts them as errors).
  std::vector<std::string> warnings;
  std::vector<std::string> notes;        // what the build chose on its own
  std::vector<LibraryReport> libraries;  // each library with a listing or a scan
  IdReport ids;                          // what the files' ids and counts came to
};

struct SourceOptions {
  // Sizes, dates and descriptions from the files on disk ([drives]); off, the sources alone
  // make the database.
  bool useDisk = true;
  // The database the build replaces: its files keep their ids and counts (hgd_ids.h).
  const PreviousDatabase* previous = nullptr;
  // The sources' counts for every file, not only for new ones.
  bool resetCounts = false;
};

// A listing's bytes, or nothing and why ("PATH: is larger than 67108864 bytes").
struct ListingText {
  ListingText(std::optional<std::string> b, std::string e = {})
      : bytes(std::move(b)), error(std::move(e)) {}
  ListingText(std::nullopt_t) {}
  std::optional<std::string> bytes;
  std::string error;
};

// Reads a listing by its path as the manifest names it, joined to the manifest's folder.
using ListingReader = std::function<ListingText(const std::string& path)>;

// Parses a manifest given as text; `manifestName` names it in messages. Listings are read
// through `readListing` with the path as written in the manifest.
SourceResult ParseSource(const std::string& manifestName, std::string_view manifest,
                         const ListingReader& readListing, const SourceOptions& options = {});

// Reads the manifest file and the listings beside it.
SourceResult ReadSource(const std::string& manifestPath, const SourceOptions& options = {});

}  // namespace hgd
