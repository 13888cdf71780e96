// Dump and check of a host database: every record as the plug-in walks it, and every
// structural problem, named by file, offset, block, position and the rule it breaks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hgd {

struct DatabaseFiles {
  // The bytes of each file; nothing when it could not be read.
  std::optional<std::string> file, library, conference, system;
  std::optional<std::string> ids;  // hgd.ids, hgd's own: the highest file id given
};

// Reads file.hgd, library.hgd, conf.hgd, system.hgd and hgd.ids from `dir`; names match
// without regard to case, as the platform's do.
DatabaseFiles ReadDatabaseFiles(const std::string& dir);

struct Inspection {
  std::string dump;                   // every record and every block end, with problems
  std::vector<std::string> problems;  // "file.hgd offset 8198 (block 1, position 6): ..."
};

Inspection Inspect(const DatabaseFiles& files);

}  // namespace hgd
