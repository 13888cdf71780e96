// A small well-formed host database for the tests of the database check, as images to
// damage before the check reads them.
#pragma once

#include <string>
#include <vector>

#include "filedb/db_check.h"
#include "tools/hgd/hgd_writer.h"

namespace check_sample {

inline std::string Str(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A small well-formed database: conference 1, libraries 10 and 20, three files.
inline hgd::Database Sample() {
  hgd::Database db;
  db.system.name = "Test BBS";
  db.system.access.list = "USER";
  db.conferences.push_back({1, "Main", {}});
  db.libraries.push_back({10, 1, 0, false, "Utilities", "C:\\UTIL", {}});
  db.libraries.push_back({20, 1, 0, true, "CD", "E:\\", {"", "", "CDUSER", "", ""}});
  for (std::uint32_t id = 1; id <= 3; ++id) {
    hgd::FileEntry f;
    f.fileId = id;
    f.libraryId = id == 3 ? 20 : 10;
    f.name = "FILE" + std::to_string(id) + ".ZIP";
    f.shortDesc = "Caf\xE9";
    f.fileDate = 1049626927;
    db.files.push_back(f);
  }
  return db;
}

struct Images {
  hgd::DbImage file{filedb::kFileLayout};
  hgd::DbImage library{filedb::kLibraryLayout};
  hgd::DbImage conference{filedb::kConferenceLayout};
  std::vector<std::uint8_t> system;

  filedb::DatabaseFiles Files() const {
    return {Str(file.bytes()), Str(library.bytes()), Str(conference.bytes()), Str(system)};
  }
};

inline Images FromSample() {
  auto built = hgd::BuildImages(Sample());
  return {built.file, built.library, built.conference, built.system};
}

}  // namespace check_sample
