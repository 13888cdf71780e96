// The database folder of a build: what is there, and its replacement by new files, whole.
//
// A build never writes into the files the plug-in and the host read. It writes each new file
// under a name of its own in the same folder (file.hgd.new) and flushes it; then, holding
// file.hgd.lock, the lock the host takes to count a download, it reads the counts of
// file.hgd again into the new file.hgd (the host may have counted since the build read
// them), renames hgd.ids, system.hgd, conf.hgd, library.hgd and last file.hgd into place,
// and flushes the folder. Every reader opens a file by its name for each call, so it reads
// an old file or a new one, each whole. Until the folder is flushed each old file stays
// linked as NAME.old; a step that fails puts every old file back, so a failed build leaves
// the database as it was.
//
// A new file takes the mode, the owner and the group of the file it replaces (the owner and
// group where the build may set them; otherwise a warning), so a server running as another
// user can still count. A database file that is a symbolic link is refused: replacing it
// would replace the link, not the file it names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/hgd/hgd_ids.h"

namespace hgd {

// The steps on the disk that can fail.
enum class DiskStep {
  kRemove,       // a leftover file of an earlier build, or the old files once replaced
  kCreate,       // a new file under its own name
  kMode,         // its mode, owner and group
  kWrite,        // a write to a new file
  kFlush,        // a new file to the disk
  kLockOpen,     // file.hgd.lock opened (and created when missing)
  kLock,         // the lock taken
  kRead,         // file.hgd read again under the lock
  kLink,         // an old file kept as NAME.old
  kRename,       // a new file renamed into place
  kFlushFolder,  // the folder to the disk
};
const char* DiskStepName(DiskStep step);

struct ReplaceOptions {
  // How long the build waits for file.hgd.lock (the host holds it for the few bytes of a
  // count; it waits 10 s itself, so the build holds it for as short as it can).
  std::chrono::milliseconds lockWait{30000};
  // Tests: asked before each step with the path it acts on; an errno makes the step fail
  // with it, 0 lets it run.
  std::function<int(DiskStep step, const std::string& path)> fault;
  // Tests: called when the new files are written and flushed, before the lock is taken.
  std::function<void()> beforeLock;
};

// The five files of a build.
struct NewDatabase {
  std::vector<std::uint8_t> file, library, conference, system;
  std::string ids;  // hgd.ids
  // The records of the new file.hgd whose counts stay with a file of the database being
  // replaced: the offset of the record's data, and the id that file has there.
  std::vector<std::pair<std::int64_t, std::uint32_t>> carried;
};

// The files of a build: its images, hgd.ids with the highest id given, and the counts to
// read again (none with resetCounts: the sources' counts stand).
NewDatabase MakeNewDatabase(const DatabaseImages& images, const IdReport& ids, bool resetCounts);

struct ReplaceReport {
  std::vector<std::string> warnings;
  // Counts the host made between the reading of the database and the lock, carried too.
  std::size_t countsSinceRead = 0;
  std::chrono::microseconds locked{0};  // how long file.hgd.lock was held
};

class DatabaseFolder {
 public:
  // The folder `dir` for a build: with `lock`, hgd's own lock on the folder is taken, so two
  // builds never replace one database at once (a folder that is not there yet is made and
  // locked by Replace). An error text in *error, and nothing opened, when it cannot.
  static DatabaseFolder Open(const std::string& dir, bool lock, std::string* error);

  DatabaseFolder(DatabaseFolder&& other) noexcept;
  DatabaseFolder& operator=(DatabaseFolder&&) = delete;
  ~DatabaseFolder();

  // The database there now: none when it has no file.hgd. An error text (a file.hgd that
  // cannot be read, or is a link) in *error; a hgd.ids that is not sound is a warning, and
  // the highest id in use counts instead.
  std::optional<PreviousDatabase> ReadPrevious(std::string* error,
                                               std::vector<std::string>* warnings) const;

  // Puts the new database in place of the old one; an error text, empty on success (the old
  // database is then as it was).
  std::string Replace(NewDatabase db, ReplaceReport& report, const ReplaceOptions& options = {});

 private:
  explicit DatabaseFolder(std::string dir) : dir_(std::move(dir)) {}
  std::string OpenFolder(bool create);

  std::string dir_;
  int fd_ = -1;  // the folder, locked
  // Whether a database was there when the build looked (Replace then expects one).
  mutable std::optional<bool> hadDatabase_;
};

}  // namespace hgd
