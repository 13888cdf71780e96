// hgd dump and hgd check: the database check (filedb/db_check.h) with its dump, and the check
// of hgd.ids, hgd's own file beside the database.
#pragma once

#include <optional>
#include <string>

#include "filedb/db_check.h"

namespace hgd {

struct DatabaseFiles : filedb::DatabaseFiles {
  std::optional<std::string> ids;  // hgd.ids: the highest file id given
};

// Reads file.hgd, library.hgd, conf.hgd, system.hgd and hgd.ids from `dir`; names match
// without regard to case, as the platform's do.
DatabaseFiles ReadDatabaseFiles(const std::string& dir);

// The dump and the problems: those of the database, then those of hgd.ids, then in the dump
// their count.
using Inspection = filedb::DatabaseCheck;

Inspection Inspect(const DatabaseFiles& files);

}  // namespace hgd
