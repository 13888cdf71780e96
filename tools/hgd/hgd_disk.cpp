// A library's folder: one read of its entries, then lookups by name.
#include "tools/hgd/hgd_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/ansi.h"
#include "platform/local_time.h"
#include "platform/real_path.h"
#include "platform/text_codec.h"
#include "util/host_stamp.h"

namespace hgd {

// tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Seconds are
// dropped. Both a failed breakdown and a date that HostStamp turns down end as kNoDate.
std::int32_t StampOfModificationTime(std::int64_t seconds) {
  std::tm tm{};
  if (!platform::BreakDownLocalTime(seconds, tm)) return kNoDate;
  return HostStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min)
      .value_or(kNoDate);
}

std::string FoldName(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) c = static_cast<char>(platform::ToLowerAnsi(static_cast<unsigned char>(c)));
  return out;
}

// The buffer holds a backslash, an x, two digits and the closing NUL, so a line feed shows as
// \x0A. Bytes from 0x80 up pass unchanged, which leaves UTF-8 characters whole.
std::string PrintableName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

bool HasControlCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
}

// Why the host would not serve the link `f`: it opens every file without following links.
std::string LinkReason(int folderFd, const DiskFile& f, const std::optional<std::string>& folder) {
  char target[4096];
  // readlinkat writes no closing NUL; the length it returns marks the end of the target.
  const ssize_t n = readlinkat(folderFd, f.name.c_str(), target, sizeof target - 1);
  std::string reason = "is a symbolic link";
  if (n <= 0) return reason + ", which the host never follows";
  reason += " (to " + PrintableName(std::string_view(target, static_cast<std::size_t>(n)));
  // Resolves the whole chain of links, not just the first target. A link to the library's folder
  // itself counts as outside, and so does every resolvable link when the folder's own real path is
  // unknown.
  const std::optional<std::string> real = platform::RealPath(f.path);
  if (!real)
    reason += ", which is not there";
  else if (!folder || *real == *folder || !platform::LiesInside(*real, *folder))
    reason += ", outside the library's folder";
  return reason + "), which the host never follows";
}

}  // namespace

std::optional<DiskFolder> DiskFolder::Read(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  DiskFolder folder;
  folder.path_ = path;
  const std::optional<std::string> real = platform::RealPath(path);
  // This descriptor belongs to dir and goes with closedir, so it must not be closed separately.
  // Looking entries up relative to it keeps them in the folder that was opened, even if the path
  // is renamed meanwhile.
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DiskFile f;
    f.name = name;
    f.path = path + (path.empty() || path.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISLNK(st.st_mode)) {
      f.refused = LinkReason(fd, f, real);
    } else if (!S_ISREG(st.st_mode)) {
      continue;
    } else if (HasControlCharacter(name)) {
      f.refused = "has a control character in its name";
    } else {
      // Opened as the host opens it (never waiting, never through a link); its own size and
      // time, should it have changed since the look above.
      const int file =
          openat(fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (file < 0) {
        f.refused = std::string("cannot be read (") + std::strerror(errno) + ")";
      } else {
        // fstat overwrites st, so the size and time taken below come from the opened file. An
        // entry that is no longer a regular file is passed over.
        const bool regular = fstat(file, &st) == 0 && S_ISREG(st.st_mode);
        close(file);
        if (!regular) continue;
      }
    }
    // Refused entries keep a size and stamp of 0.
    if (f.refused.empty()) {
      f.size = static_cast<std::uint64_t>(st.st_size);
      f.stamp = StampOfModificationTime(st.st_mtim.tv_sec);
    }
    folder.files_.push_back(std::move(f));
  }
  closedir(dir);
  // Must come before the maps are filled, as they store positions in files_. Positions, unlike
  // pointers, also stay right when the DiskFolder is moved or copied.
  std::sort(folder.files_.begin(), folder.files_.end(),
            [](const DiskFile& a, const DiskFile& b) { return a.name < b.name; });
  folder.exact_.reserve(folder.files_.size());
  folder.folded_.reserve(folder.files_.size());
  for (std::size_t i = 0; i < folder.files_.size(); ++i) {
    // emplace leaves an existing key alone. "README" and "readme" share one folded key, and
    // "README", sorted first, keeps it.
    folder.exact_.emplace(folder.files_[i].name, i);
    // A name outside the code page matches no name but its own.
    if (auto cp1252 = platform::TryCp1252FromUtf8(folder.files_[i].name)) {
      folder.folded_.emplace(FoldName(*cp1252), i);  // the first in byte order stays
    }
  }
  return folder;
}

// The exact map is keyed in UTF-8 and the folded one in code page 1252, hence the different
// conversions. The result may be a refused entry, so callers have to look at its reason. The
// pointer leads into files_ and lasts no longer than this folder's list.
const DiskFile* DiskFolder::Find(std::string_view cp1252Name) const {
  if (const auto it = exact_.find(platform::Utf8FromCp1252(cp1252Name)); it != exact_.end()) {
    return &files_[it->second];
  }
  if (const auto it = folded_.find(FoldName(cp1252Name)); it != folded_.end()) {
    return &files_[it->second];
  }
  return nullptr;
}

}  // namespace hgd
