// What tells one state of a file from another.
#include "platform/file_identity.h"

#include <limits.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <utility>

#include "platform/dos_path.h"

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

}  // namespace

bool StatFile(const char* dosPath, FileIdentity* identity) {
  struct stat st;
  char literal[PATH_MAX];
  if (!LiteralDosPath(dosPath, literal) || stat(literal, &st) != 0) {
    const std::string path = MapDosPath(dosPath);
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  ToIdentity(st, identity);
  return true;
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
