// The check of a host database (file.hgd, library.hgd, conf.hgd, system.hgd): every record
// as the module walks it, and every structural problem, named by file, offset, block,
// position and the rule it breaks. The database tool's check and dump and the host's setup
// check are this one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace filedb {

struct DatabaseFiles {
  // The bytes of each file; nothing when it could not be read.
  std::optional<std::string> file, library, conference, system;
};

// The bytes of the file `name` in `dir`, named through the platform's DOS path resolver as the
// module names it (so without regard to case); nothing when it cannot be read.
std::optional<std::string> ReadDatabaseFile(const std::string& dir, const char* name);
// The four files from `dir`.
DatabaseFiles ReadDatabaseFiles(const std::string& dir);

struct CheckOptions {
  bool dump = false;  // describe every record and every block end, with the problems
  // The text of a host time stamp in the dump, after its number; none: the number alone.
  std::string (*stampText)(std::int32_t stamp) = nullptr;
};

struct DatabaseCheck {
  std::string dump;                   // with CheckOptions::dump
  std::vector<std::string> problems;  // "file.hgd offset 8198 (block 1, position 6): ..."
  // The first record of the highest file id in file.hgd, when it holds one.
  struct FileSeen {
    std::uint32_t fileId = 0;
    std::int64_t offset = 0;
  };
  std::optional<FileSeen> highestFile;
};

DatabaseCheck CheckDatabase(const DatabaseFiles& files, const CheckOptions& options = {});

}  // namespace filedb
