// File services over DOS paths.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::atomic<FileFaults*> gFaults{nullptr};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// File names of this system are bytes in an unknown encoding, so only ASCII letters match
// without regard to case.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory that matches name without regard to case; of several, the first
// in byte order, so the choice does not depend on the order of the listing.
std::optional<std::string> FindNoCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (SameNameNoCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  closedir(dir);
  return best;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadAnyKind:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kReadWriteCreate:
      return O_RDWR | O_CREAT;
    case OpenMode::kAppendCreate:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  return -1;
}

// Takes the drive (if any) off the front of rest and writes the root its components are
// looked up under to root: a drive's folder, this system's root, or nothing (the current
// directory). False when the drive has no folder.
bool TakeRoot(std::string_view& rest, std::string_view& root) {
  const char letter = rest.size() >= 2 && rest[1] == ':' ? rest[0] : '\0';
  if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
    const char name[] = {'L', 'O', 'R', 'V', 'E',
                         'X', 'F', '_', 'D', 'R',
                         'I', 'V', 'E', '_', static_cast<char>(letter & ~0x20),
                         '\0'};
    const char* folder = std::getenv(name);
    if (folder == nullptr || *folder == '\0') return false;
    root = folder;  // valid while the environment is unchanged, as within one call
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    root = "/";
  }
  return true;
}

// The next component of rest, taken off it; empty when none is left. Doubled and trailing
// separators name no extra component.
std::string_view TakeComponent(std::string_view& rest) {
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  const std::string_view component = rest.substr(0, end);
  rest.remove_prefix(end);
  return component;
}

// A path of this system built in a buffer of the caller's, without allocating.
class PathBuffer {
 public:
  PathBuffer() { text_[0] = '\0'; }
  bool Append(std::string_view text) {
    if (text.empty()) return true;  // an empty view may have no bytes to copy from
    if (text.size() >= sizeof text_ - length_) return ok_ = false;
    std::memcpy(text_ + length_, text.data(), text.size());
    length_ += text.size();
    text_[length_] = '\0';
    return true;
  }
  // As Join does: a separator unless the path is empty or ends in one.
  bool AppendComponent(std::string_view name) {
    if (length_ > 0 && text_[length_ - 1] != '/' && !Append("/")) return false;
    return Append(name);
  }
  bool ok() const { return ok_; }
  const char* c_str() const { return text_; }

 private:
  char text_[PATH_MAX];  // text_[length_] is always the NUL
  std::size_t length_ = 0;
  bool ok_ = true;
};

// The path as written, components joined with '/' under the root of its drive (or of this
// system, or the current directory), when that path is sure to name what MapDosPath would
// name whenever it exists: so for a path without "." and ".." components (whose DOS
// meaning differs from this system's) that names at least one component. False otherwise.
// When this path exists every one of its components exists exactly as written, and
// MapDosPath keeps each of them.
bool LiteralPath(const char* dosPath, PathBuffer& path) {
  if (dosPath == nullptr || *dosPath == '\0') return false;
  std::string_view rest(dosPath);
  std::string_view root;
  if (!TakeRoot(rest, root) || !path.Append(root)) return false;
  bool any = false;
  for (auto component = TakeComponent(rest); !component.empty(); component = TakeComponent(rest)) {
    if (component == "." || component == ".." || !path.AppendComponent(component)) return false;
    any = true;
  }
  return any && path.ok();
}

void ToIdentity(const struct stat& st, FileIdentity* identity) {
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->size = static_cast<std::int64_t>(st.st_size);
  identity->modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity->modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  identity->changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  identity->changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
}

// Opens `path` for a plain file (created when the mode says so and `create`); -1 when it
// cannot. Opened without blocking (a
// FIFO would wait for a writer) and then checked to be a plain file, for which O_NONBLOCK
// has no effect on reads and writes, so it stays set. No lock is taken, so other programs
// keep their access.
int OpenPlain(const char* path, OpenMode mode, bool create = true) {
  const int flags = OpenFlags(mode) & (create ? ~0 : ~O_CREAT);
  const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  if (mode == OpenMode::kReadAnyKind) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Cuts size to a limit the installed faults set; false when they fail the call (limit < 0).
bool CutToLimit(std::int64_t limit, std::size_t& size) {
  if (limit < 0) return false;
  if (static_cast<std::uint64_t>(limit) < size) size = static_cast<std::size_t>(limit);
  return true;
}

// Calls transfer(done) (a read or write of the bytes past the first done) until size bytes
// are moved, a call moves none (the end) or fails for another reason than a signal. The
// bytes moved, or -1 when a call failed before any moved.
template <typename Transfer>
std::int64_t Repeat(std::size_t size, Transfer transfer) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = transfer(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<std::int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::string MapDosPath(const char* dosPath) {
  if (dosPath == nullptr || *dosPath == '\0') return {};
  std::string_view rest(dosPath);

  std::string_view root;
  if (!TakeRoot(rest, root)) return {};

  // "." stays and ".." goes up one component, as in DOS: never above the root of a drive or
  // of this system.
  const bool rooted = !root.empty();
  std::string path(root);
  bool exists = true;  // whether path names an existing entry, so case matching is worth it
  struct Level {
    std::size_t pathLength;  // of path before this component
    bool exists;             // exists before this component
  };
  std::vector<Level> levels;
  std::size_t leadingUps = 0;  // ".." components that lead a relative path
  for (auto component = TakeComponent(rest); !component.empty(); component = TakeComponent(rest)) {
    if (component == ".") continue;
    if (component == "..") {
      if (levels.size() > leadingUps) {
        path.resize(levels.back().pathLength);
        exists = levels.back().exists;
        levels.pop_back();
        continue;
      }
      if (rooted) continue;
      ++leadingUps;  // above the current directory: kept as it is
    }
    levels.push_back({path.size(), exists});
    std::string exact = Join(path, component);
    if (exists && !EntryExists(exact)) {
      if (std::optional<std::string> found = FindNoCase(path, component)) {
        path = Join(path, *found);
        continue;
      }
      exists = false;  // nothing below a missing entry can exist
    }
    path = std::move(exact);
  }
  if (path.empty()) path = ".";  // a relative path that came back to the current directory
  return path;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(const char* dosPath, OpenMode mode) {
  FileFaults* faults = gFaults.load();
  if (faults != nullptr && faults->FailOpen(dosPath != nullptr ? dosPath : "", mode)) return {};
  // A file that exists as written is opened without looking for a match of each component
  // first. One that may be created is only opened so when it exists (without O_CREAT);
  // otherwise it must be matched first, or a second file could appear.
  {
    PathBuffer literal;
    if (LiteralPath(dosPath, literal)) {
      if (const int fd = OpenPlain(literal.c_str(), mode, /*create=*/false); fd >= 0) {
        return File(fd);
      }
    }
  }
  const std::string path = MapDosPath(dosPath);
  if (path.empty()) return {};
  const int fd = OpenPlain(path.c_str(), mode);
  return fd >= 0 ? File(fd) : File();
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = gFaults.load();
      faults != nullptr && !CutToLimit(faults->LimitRead(size), size))
    return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  return Repeat(size, [&](std::size_t done) { return read(fd_, bytes + done, size - done); });
}

std::int64_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  if (fd_ < 0 || offset < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = gFaults.load();
      faults != nullptr && !CutToLimit(faults->LimitRead(size), size))
    return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  return Repeat(size, [&](std::size_t done) {
    return pread(fd_, bytes + done, size - done,
                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

std::int64_t File::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size != 0)) return -1;
  if (FileFaults* faults = gFaults.load();
      faults != nullptr && !CutToLimit(faults->LimitWrite(size), size))
    return -1;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return Repeat(size, [&](std::size_t done) { return write(fd_, bytes + done, size - done); });
}

bool File::Truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  if (FileFaults* faults = gFaults.load(); faults != nullptr && faults->FailTruncate())
    return false;
  while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool File::Identity(FileIdentity* identity) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  ToIdentity(st, identity);
  return true;
}

bool StatFile(const char* dosPath, FileIdentity* identity) {
  struct stat st;
  PathBuffer literal;
  if (!LiteralPath(dosPath, literal) || stat(literal.c_str(), &st) != 0) {
    const std::string path = MapDosPath(dosPath);
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  ToIdentity(st, identity);
  return true;
}

bool IsRacilyClean(const FileIdentity& identity, std::int64_t readSeconds,
                   std::int64_t readNanoseconds) {
  // Compared as (seconds, nanoseconds) pairs: a stamp later than the read less two seconds.
  const std::pair<std::int64_t, std::int64_t> limit{
      readSeconds > INT64_MIN + 2 ? readSeconds - 2 : INT64_MIN, readNanoseconds};
  return std::pair{identity.modifiedSeconds, identity.modifiedNanoseconds} > limit ||
         std::pair{identity.changedSeconds, identity.changedNanoseconds} > limit;
}

void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<std::int64_t>(now.tv_sec);
  *nanoseconds = static_cast<std::int64_t>(now.tv_nsec);
}

bool DeleteFile(const char* dosPath) {
  FileFaults* faults = gFaults.load();
  if (faults != nullptr && faults->FailDelete(dosPath != nullptr ? dosPath : "")) return false;
  const std::string path = MapDosPath(dosPath);
  if (path.empty()) return false;
  return unlink(path.c_str()) == 0;
}

void SetFileFaults(FileFaults* faults) { gFaults.store(faults); }

}  // namespace platform
