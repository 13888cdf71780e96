// hgd dump --source: the sources, in the hgd format, of a database that hgd built, such that
// hgd build of them writes the same four files byte for byte.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_writer.h"

namespace hgd {

// The database as its records say, read the way the plug-in walks the files.
Database DecodeDatabase(const DatabaseFiles& files);

struct ExportedSource {
  std::string manifest;                                       // bbs.ini, UTF-8
  std::vector<std::pair<std::string, std::string>> listings;  // file name, text
  // What the sources cannot say, or where a build of them gives other bytes than `files`.
  std::vector<std::string> problems;
};

// The sources of the database, each text as the hgd format writes it, checked by building
// them again and comparing the bytes with `files`.
ExportedSource ExportSource(const DatabaseFiles& files);

// Writes bbs.ini and the listings into `dir` (created when missing); an error text, empty on
// success.
std::string WriteSource(const ExportedSource& source, const std::string& dir);

}  // namespace hgd
