// What tells one state of a file from another.
#include "platform/file_identity.h"

#include <limits.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file_backend.h"

namespace platform {
namespace {

void ToIdentity(const struct stat& st, FileIdentity* identity) {
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->size = static_cast<std::int64_t>(st.st_size);
  identity->modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity->modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  identity->changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  identity->changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
}

// What is at path (a path of this system, or one of the installed backend's): 1 for a plain
// file, its identity written; 0 for something else; -1 for nothing.
int StatPath(const char* path, FileIdentity* identity) {
  if (FileBackend* backend = BackendFor(path)) {
    if (backend->StatFile(path, identity)) return 1;
    return backend->Exists(path) ? 0 : -1;
  }
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return 0;
  ToIdentity(st, identity);
  return 1;
}

}  // namespace

bool StatFile(const char* dosPath, FileIdentity* identity) {
  char literal[PATH_MAX];
  int found = LiteralDosPath(dosPath, literal) ? StatPath(literal, identity) : -1;
  if (found < 0) {
    const std::string path = MapDosPath(dosPath);
    found = path.empty() ? -1 : StatPath(path.c_str(), identity);
  }
  return found == 1;
}

bool DescriptorIdentity(int fd, FileIdentity* identity) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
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

}  // namespace platform
