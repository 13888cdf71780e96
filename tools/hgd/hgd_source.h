// The readable sources of the host database: an INI-style manifest and a FILES.BBS-style
// listing per library (docs/hgd-source-format.md).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hgd/hgd_writer.h"
#include "util/host_stamp.h"

namespace hgd {

// A date as the sources write it: "YYYY-MM-DD" or "MM-DD-YY" (YY 80..99 is 19YY, else 20YY),
// or "-" for no date; with a time "HH:MM" or without (00:00).
std::optional<std::int32_t> ParseDate(std::string_view date, std::string_view time = {});

struct SourceResult {
  Database db;
  // "file:line: message", in the order found. The database is complete only without errors.
  std::vector<std::string> errors;
};

// Reads a listing by its path as the manifest names it, joined to the manifest's folder;
// nothing when it cannot be read.
using ListingReader = std::function<std::optional<std::string>(const std::string& path)>;

// Parses a manifest given as text; `manifestName` names it in messages. Listings are read
// through `readListing` with the path as written in the manifest.
SourceResult ParseSource(const std::string& manifestName, std::string_view manifest,
                         const ListingReader& readListing);

// Reads the manifest file and the listings beside it.
SourceResult ReadSource(const std::string& manifestPath);

}  // namespace hgd
