// A library's folder: one read of its entries, then lookups by name.
#include "tools/hgd/hgd_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "platform/ansi.h"
#include "platform/local_time.h"
#include "platform/text_codec.h"
#include "util/host_stamp.h"

namespace hgd {

// Both failures end in kNoDate: a time that can't be broken down and a date that HostStamp gives
// no value for. The tm fields count years from 1900 and months from 0.
std::int32_t StampOfModificationTime(std::int64_t seconds) {
  std::tm tm{};
  if (!platform::BreakDownLocalTime(seconds, tm)) return kNoDate;
  return HostStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min)
      .value_or(kNoDate);
}

// Works byte by byte on code page 1252 text, so UTF-8 names must be converted first. The index and
// the lookups must fold alike to meet.
std::string FoldName(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) c = static_cast<char>(platform::ToLowerAnsi(static_cast<unsigned char>(c)));
  return out;
}

// Gives nothing only when the folder can't be opened; an empty folder is a valid result.
std::optional<DiskFolder> DiskFolder::Read(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  DiskFolder folder;
  folder.path_ = path;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // With flags 0 links are followed, so a link to a regular file is listed. Entries that can't
    // be examined are passed over.
    if (fstatat(fd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    DiskFile f;
    f.name = name;
    f.path = path + (path.empty() || path.back() == '/' ? "" : "/") + name;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.stamp = StampOfModificationTime(st.st_mtim.tv_sec);
    folder.files_.push_back(std::move(f));
  }
  // Also closes fd, which belongs to dir.
  closedir(dir);
  // Must precede the indexing, as the maps store positions. It also settles which name wins:
  // "README.TXT" sorts before "Readme.txt" and so keeps the folded entry.
  std::sort(folder.files_.begin(), folder.files_.end(),
            [](const DiskFile& a, const DiskFile& b) { return a.name < b.name; });
  folder.exact_.reserve(folder.files_.size());
  folder.folded_.reserve(folder.files_.size());
  for (std::size_t i = 0; i < folder.files_.size(); ++i) {
    folder.exact_.emplace(folder.files_[i].name, i);
    // A name outside the code page matches no name but its own.
    if (auto cp1252 = platform::TryCp1252FromUtf8(folder.files_[i].name)) {
      folder.folded_.emplace(FoldName(*cp1252), i);  // the first in byte order stays
    }
  }
  return folder;
}

// The exact spelling is tried first, so files differing only in case can each be reached. The
// pointer refers into files_ and is good only as long as the folder's list stays in place.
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
