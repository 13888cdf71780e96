// The database folder of a build and the replacement of its files.
#include "tools/hgd/hgd_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "filedb/records.h"
#include "platform/dos_path.h"
#include "platform/whole_file.h"

namespace hgd {
namespace {

// The largest file.hgd a build reads back: far above any BBS's (a million files of 200
// bytes are 200 MB), and a bound on what a damaged file makes the build hold.
constexpr std::size_t kMaxFileHgd = std::size_t{1} << 30;

std::string Reason(int error) { return std::strerror(error); }

// A database file of the folder: the name the plug-in and the host resolve (an existing one
// matched without regard to case), and what is there now.
struct Target {
  std::string path;
  std::string newPath;  // PATH.new: the new file until it is renamed
  std::string oldPath;  // PATH.old: the old file until the folder is flushed
  bool exists = false;
  struct stat st {};
  std::span<const std::uint8_t> bytes;
  int fd = -1;  // the new file, open until it is flushed (file.hgd's until the lock is let go)
  bool linked = false, renamed = false;
};

// The steps of one replacement, each asked of the fault hook first.
class Steps {
 public:
  explicit Steps(const ReplaceOptions& options) : options_(options) {}

  // errno of a fault for the step, or 0.
  int Fault(DiskStep step, const std::string& path) const {
    return options_.fault ? options_.fault(step, path) : 0;
  }
  // Runs a system call that returns -1 and sets errno on failure; its errno, or 0.
  template <typename Call>
  int Run(DiskStep step, const std::string& path, Call&& call) const {
    if (const int e = Fault(step, path); e != 0) return e;
    for (;;) {
      if (call() != -1) return 0;
      if (errno != EINTR) return errno;
    }
  }

 private:
  const ReplaceOptions& options_;
};

int WriteAll(const Steps& steps, int fd, const std::string& path, const std::uint8_t* data,
             std::size_t size, std::int64_t at) {
  for (std::size_t done = 0; done < size;) {
    ssize_t n = 0;
    if (const int e = steps.Run(DiskStep::kWrite, path,
                                [&] {
                                  n = pwrite(
                                      fd, data + done, size - done,
                                      static_cast<off_t>(at + static_cast<std::int64_t>(done)));
                                  return n;
                                });
        e != 0) {
      return e;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int Unlink(const Steps& steps, const std::string& path) {
  const int e = steps.Run(DiskStep::kRemove, path, [&] { return unlink(path.c_str()); });
  return e == ENOENT ? 0 : e;
}

// The new file takes the owner, group and mode of the one it replaces; a warning when the
// owner or group cannot be set.
int CopyOwnerAndMode(const Steps& steps, int fd, const std::string& path, const struct stat& old,
                     std::vector<std::string>& warnings) {
  struct stat now {};
  if (const int e = steps.Run(DiskStep::kMode, path, [&] { return fstat(fd, &now); }); e != 0)
    return e;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Only the owner's group may be settable (a member of it, not root).
    int e = steps.Run(DiskStep::kMode, path, [&] { return fchown(fd, old.st_uid, old.st_gid); });
    if (e != 0 && now.st_gid != old.st_gid) {
      e = steps.Run(DiskStep::kMode, path,
                    [&] { return fchown(fd, static_cast<uid_t>(-1), old.st_gid); });
      if (e == 0 && now.st_uid != old.st_uid) e = EPERM;
    }
    if (e != 0) {
      warnings.push_back(path + ": the new file cannot take the owner " +
                         std::to_string(old.st_uid) + " and group " + std::to_string(old.st_gid) +
                         " of the one it replaces (" + Reason(e) +
                         "); a server running as that user may not be able to count downloads "
                         "in it unless its mode lets it");
    }
  }
  return steps.Run(DiskStep::kMode, path, [&] { return fchmod(fd, old.st_mode & 07777); });
}

// The exclusive lock on file.hgd.lock, the host's, until destruction.
class CountLock {
 public:
  ~CountLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);  // closing lets the lock go
    fd_ = -1;
  }

  // Opens (creating it like file.hgd when missing: whoever may write file.hgd may take it)
  // and waits for the lock; an error text, empty once it is held.
  std::string Take(const Steps& steps, const std::string& path, const Target& file,
                   std::chrono::milliseconds wait, std::vector<std::string>& warnings) {
    int e = steps.Run(DiskStep::kLockOpen, path,
                      [&] { return fd_ = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); });
    if (e == ENOENT) {
      const mode_t mode = file.exists ? (file.st.st_mode & 0666) : 0666;
      e = steps.Run(DiskStep::kLockOpen, path, [&] {
        return fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      });
      if (e == 0 && file.exists) {
        // The umask may have taken bits the host needs.
        if (const int m = CopyOwnerAndMode(steps, fd_, path, file.st, warnings); m != 0) {
          return path + ": cannot be given file.hgd's mode (" + Reason(m) + "); nothing replaced";
        }
      }
    }
    if (e == EACCES || e == EPERM || e == EROFS) {
      // flock needs no write access: a lock file the build may not write is opened to read.
      e = steps.Run(DiskStep::kLockOpen, path,
                    [&] { return fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
    }
    if (e != 0) {
      fd_ = -1;
      return path + ": cannot be opened (" + Reason(e) + "); nothing replaced";
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      e = steps.Run(DiskStep::kLock, path, [&] { return flock(fd_, LOCK_EX | LOCK_NB); });
      if (e == 0) return {};
      if (e != EWOULDBLOCK)
        return path + ": cannot be locked (" + Reason(e) + "); nothing replaced";
      if (std::chrono::steady_clock::now() >= until) {
        return path + ": another program held the lock for " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
               " s; nothing replaced";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  int fd_ = -1;
};

std::string Refusal(const std::string& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    return path +
           ": is a symbolic link; hgd replaces each database file by renaming a new one into "
           "its place, which would replace the link and not the file it names. Give hgd the "
           "folder the link leads to (and the BBS the same), or put the file in the link's "
           "place; nothing written";
  }
  return path + ": is not a regular file; nothing written";
}

}  // namespace

const char* DiskStepName(DiskStep step) {
  switch (step) {
    case DiskStep::kRemove:
      return "remove";
    case DiskStep::kCreate:
      return "create";
    case DiskStep::kMode:
      return "mode";
    case DiskStep::kWrite:
      return "write";
    case DiskStep::kFlush:
      return "flush";
    case DiskStep::kLockOpen:
      return "lock open";
    case DiskStep::kLock:
      return "lock";
    case DiskStep::kRead:
      return "read";
    case DiskStep::kLink:
      return "link";
    case DiskStep::kRename:
      return "rename";
    case DiskStep::kFlushFolder:
      return "flush folder";
  }
  return "?";
}

NewDatabase MakeNewDatabase(const DatabaseImages& images, const IdReport& ids, bool resetCounts) {
  NewDatabase db;
  db.file = images.file.bytes();
  db.library = images.library.bytes();
  db.conference = images.conference.bytes();
  db.system = images.system;
  db.ids = FormatIdsFile(ids.highestGiven);
  for (std::size_t i = 0; i < ids.continues.size() && i < images.fileOffsets.size(); ++i) {
    if (ids.continues[i] && !resetCounts) {
      db.carried.emplace_back(images.fileOffsets[i], *ids.continues[i]);
    }
  }
  return db;
}

DatabaseFolder DatabaseFolder::Open(const std::string& dir, bool lock, std::string* error) {
  DatabaseFolder folder(dir.empty() ? "." : dir);
  struct stat st {};
  if (stat(folder.dir_.c_str(), &st) != 0) {
    if (errno != ENOENT) *error = folder.dir_ + ": " + Reason(errno);
    return folder;  // made by Replace
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = folder.dir_ + ": is not a folder";
    return folder;
  }
  if (lock) *error = folder.OpenFolder(false);
  return folder;
}

DatabaseFolder::DatabaseFolder(DatabaseFolder&& other) noexcept
    : dir_(std::move(other.dir_)), fd_(other.fd_), hadDatabase_(other.hadDatabase_) {
  other.fd_ = -1;
}

DatabaseFolder::~DatabaseFolder() {
  if (fd_ >= 0) close(fd_);
}

std::string DatabaseFolder::OpenFolder(bool create) {
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return dir_ + ": " + ec.message();
  }
  fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return dir_ + ": " + Reason(errno);
  // hgd's own lock, on the folder itself: the host never takes it.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    close(fd_);
    fd_ = -1;
    if (e == EWOULDBLOCK) return dir_ + ": another hgd build is replacing this database";
    return dir_ + ": cannot be locked (" + Reason(e) + ")";
  }
  return {};
}

std::optional<PreviousDatabase> DatabaseFolder::ReadPrevious(
    std::string* error, std::vector<std::string>* warnings) const {
  const std::string filePath = platform::MapDosPathUnder(dir_, "file.hgd");
  struct stat st {};
  if (lstat(filePath.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *error = filePath + ": " + Reason(errno);
    } else {
      hadDatabase_ = false;
    }
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = Refusal(filePath, st);
    return std::nullopt;
  }
  const platform::WholeFile file = platform::ReadWholeFile(filePath, kMaxFileHgd);
  if (!file.bytes) {
    *error = file.error + "; the ids and counts of its files cannot be carried over";
    return std::nullopt;
  }
  std::optional<std::string> ids;
  const std::string idsPath = platform::MapDosPathUnder(dir_, kIdsFileName);
  if (lstat(idsPath.c_str(), &st) == 0) {
    const platform::WholeFile read = platform::ReadWholeFile(idsPath);
    if (!read.bytes) {
      *error = read.error;
      return std::nullopt;
    }
    ids = read.bytes;
  } else if (errno != ENOENT) {
    *error = idsPath + ": " + Reason(errno);
    return std::nullopt;
  }
  std::string idsError;
  PreviousDatabase db = PreviousFrom(
      std::span(reinterpret_cast<const std::uint8_t*>(file.bytes->data()), file.bytes->size()), ids,
      &idsError);
  if (!idsError.empty() && warnings != nullptr) {
    warnings->push_back(idsError + "; new ids go above the highest id in use, " +
                        std::to_string(db.highestInUse));
  }
  hadDatabase_ = true;
  return db;
}

std::string DatabaseFolder::Replace(NewDatabase db, ReplaceReport& report,
                                    const ReplaceOptions& options) {
  const Steps steps(options);
  if (fd_ < 0) {
    if (std::string e = OpenFolder(true); !e.empty()) return e;
    // The folder was not there when the build looked: a database that is there now came
    // from someone else meanwhile.
    struct stat st {};
    if (hadDatabase_ != std::optional(true) &&
        lstat(platform::MapDosPathUnder(dir_, "file.hgd").c_str(), &st) == 0) {
      return dir_ + ": a database appeared in the folder during the build; build again";
    }
  }

  // In the order they go into place: file.hgd last, after the files its records name.
  Target targets[5];
  const char* const names[5] = {kIdsFileName, "system.hgd", "conf.hgd", "library.hgd", "file.hgd"};
  const std::span<const std::uint8_t> bytes[5] = {
      {reinterpret_cast<const std::uint8_t*>(db.ids.data()), db.ids.size()},
      db.system,
      db.conference,
      db.library,
      db.file};
  Target& file = targets[4];
  for (int i = 0; i < 5; ++i) {
    Target& t = targets[i];
    t.path = platform::MapDosPathUnder(dir_, names[i]);
    t.newPath = t.path + ".new";
    t.oldPath = t.path + ".old";
    t.bytes = bytes[i];
    if (lstat(t.path.c_str(), &t.st) == 0) {
      if (!S_ISREG(t.st.st_mode)) return Refusal(t.path, t.st);
      t.exists = true;
    } else if (errno != ENOENT) {
      return t.path + ": " + Reason(errno);
    }
    if (hadDatabase_ == std::optional(true) && i == 4 && !t.exists) {
      return t.path + ": was removed during the build; build again";
    }
  }

  // Whatever fails from here on: the new files go, the old ones stay (or come back).
  const auto closeAll = [&] {
    for (Target& t : targets) {
      if (t.fd >= 0) close(t.fd);
      t.fd = -1;
    }
  };
  const auto removeNew = [&] {
    closeAll();
    for (Target& t : targets) {
      if (!t.renamed) Unlink(steps, t.newPath);
    }
  };

  // Leftovers of a build that ended before it cleaned up.
  for (Target& t : targets) {
    for (const std::string& p : {t.newPath, t.oldPath}) {
      if (const int e = Unlink(steps, p); e != 0) {
        return p + ": a leftover of an earlier build cannot be removed (" + Reason(e) +
               "); nothing replaced";
      }
    }
  }

  for (Target& t : targets) {
    std::string error;
    int e = steps.Run(DiskStep::kCreate, t.newPath, [&] {
      return t.fd = open(t.newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0666);
    });
    if (e != 0) {
      t.fd = -1;
      error = t.newPath + ": cannot be created (" + Reason(e) + ")";
    } else if (t.exists &&
               (e = CopyOwnerAndMode(steps, t.fd, t.newPath, t.st, report.warnings)) != 0) {
      error = t.newPath + ": cannot be given the mode of " + t.path + " (" + Reason(e) + ")";
    } else if ((e = WriteAll(steps, t.fd, t.newPath, t.bytes.data(), t.bytes.size(), 0)) != 0) {
      error = t.newPath + ": write failed (" + Reason(e) + ")";
    } else if ((e = steps.Run(DiskStep::kFlush, t.newPath, [&] { return fsync(t.fd); })) != 0) {
      error = t.newPath + ": cannot be flushed to the disk (" + Reason(e) + ")";
    }
    if (!error.empty()) {
      removeNew();
      return error + "; nothing replaced";
    }
    if (&t != &file) {
      close(t.fd);
      t.fd = -1;
    }
  }

  if (options.beforeLock) options.beforeLock();
  CountLock lock;
  if (std::string e =
          lock.Take(steps, file.path + ".lock", file, options.lockWait, report.warnings);
      !e.empty()) {
    removeNew();
    return e;
  }
  const auto lockedAt = std::chrono::steady_clock::now();

  // The counts as the host has them now, into the new file.hgd.
  std::string error;
  if (file.exists && !db.carried.empty()) {
    std::optional<std::string> current;
    if (const int e = steps.Fault(DiskStep::kRead, file.path); e != 0) {
      error = file.path + ": cannot be read again (" + Reason(e) + ")";
    } else {
      platform::WholeFile read = platform::ReadWholeFile(file.path, kMaxFileHgd);
      if (read.bytes) {
        current = std::move(read.bytes);
      } else {
        error = read.error;
      }
    }
    if (current) {
      std::map<std::uint32_t, const PreviousFile*> byId;
      const std::vector<PreviousFile> now = PreviousFiles(
          std::span(reinterpret_cast<const std::uint8_t*>(current->data()), current->size()));
      for (const PreviousFile& f : now) byId.emplace(f.fileId, &f);
      std::vector<std::uint8_t>& image = db.file;
      for (const auto& [offset, id] : db.carried) {
        const auto it = byId.find(id);
        const auto at = static_cast<std::size_t>(offset);
        if (it == byId.end() || at + FileRecordHeader::kSize > image.size()) continue;
        const auto fixed = std::span(image).subspan(at).first<FileRecordHeader::kSize>();
        const FileHostFields counted{it->second->downloadCount, it->second->lastDownloadDate};
        const FileHostFields built = FileHostFields::Decode(fixed);
        if (built.downloadCount == counted.downloadCount &&
            built.lastDownload == counted.lastDownload)
          continue;
        counted.Encode(fixed);
        // The host's fields and the bytes between them, at once.
        const std::size_t from = at + FileHostFields::kFirst;
        const std::size_t size = FileHostFields::kEnd - FileHostFields::kFirst;
        if (const int e = WriteAll(steps, file.fd, file.newPath, image.data() + from, size,
                                   static_cast<std::int64_t>(from));
            e != 0) {
          error = file.newPath + ": write failed (" + Reason(e) + ")";
          break;
        }
        ++report.countsSinceRead;
      }
      if (error.empty() && report.countsSinceRead != 0) {
        if (const int e = steps.Run(DiskStep::kFlush, file.newPath, [&] { return fsync(file.fd); });
            e != 0) {
          error = file.newPath + ": cannot be flushed to the disk (" + Reason(e) + ")";
        }
      }
    }
  }
  closeAll();

  // Into place, each old file kept as NAME.old until the folder is on the disk.
  for (Target& t : targets) {
    if (!error.empty()) break;
    int e = 0;
    if (t.exists) {
      e = steps.Run(DiskStep::kLink, t.oldPath,
                    [&] { return link(t.path.c_str(), t.oldPath.c_str()); });
      if (e != 0) {
        error = t.oldPath +
                ": the old file cannot be kept for its return should the "
                "replacement fail (" +
                Reason(e) + ")";
        break;
      }
      t.linked = true;
    }
    e = steps.Run(DiskStep::kRename, t.path,
                  [&] { return rename(t.newPath.c_str(), t.path.c_str()); });
    if (e != 0) {
      error = t.newPath + ": cannot be renamed to " + t.path + " (" + Reason(e) + ")";
      break;
    }
    t.renamed = true;
  }
  if (error.empty()) {
    if (const int e = steps.Run(DiskStep::kFlushFolder, dir_, [&] { return fsync(fd_); }); e != 0) {
      error = dir_ + ": the folder cannot be flushed to the disk (" + Reason(e) + ")";
    }
  }

  if (!error.empty()) {
    // Back to the old files, file.hgd first, still under the lock.
    std::vector<std::string> stuck;
    for (int i = 4; i >= 0; --i) {
      Target& t = targets[i];
      if (t.renamed) {
        const int e = t.exists
                          ? steps.Run(DiskStep::kRename, t.path,
                                      [&] { return rename(t.oldPath.c_str(), t.path.c_str()); })
                          : Unlink(steps, t.path);
        if (e != 0) stuck.push_back(t.path);
      } else if (t.linked) {
        Unlink(steps, t.oldPath);
      }
    }
    steps.Run(DiskStep::kFlushFolder, dir_, [&] { return fsync(fd_); });
    report.locked = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - lockedAt);
    lock.Release();
    removeNew();
    if (!stuck.empty()) {
      std::string list;
      for (const std::string& p : stuck) list += (list.empty() ? "" : ", ") + p;
      return error + "; the old files could not all be put back: " + list +
             " are new, the others old; each old one is still beside it as NAME.old. Build "
             "again";
    }
    return error + "; the old files are back, nothing replaced";
  }
  report.locked = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - lockedAt);
  // The host may count from here on, in the new file.hgd.
  lock.Release();

  for (Target& t : targets) {
    if (!t.linked) continue;
    if (const int e = Unlink(steps, t.oldPath); e != 0) {
      report.warnings.push_back(t.oldPath + ": the replaced file cannot be removed (" + Reason(e) +
                                "); the next build removes it");
    }
  }
  if (const int e = steps.Run(DiskStep::kFlushFolder, dir_, [&] { return fsync(fd_); }); e != 0) {
    report.warnings.push_back(dir_ + ": the folder cannot be flushed after the old files went (" +
                              Reason(e) + "); the new database is in place");
  }
  return {};
}

}  // namespace hgd
