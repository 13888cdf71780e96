// A library's folder on disk as `hgd build` reads it: its regular files with their sizes and
// modification times, found by name the way the platform's DOS path resolver finds them (an
// exact match first, else a match by the code page 1252 case mapping; of several, the first
// in byte order). Entries the host would never serve are kept with the reason, so that the
// build can leave them out and say why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hgd {

struct DiskFile {
  std::string name;  // UTF-8, as on disk
  std::string path;  // the folder's path joined with name
  std::uint64_t size = 0;
  std::int32_t stamp = 0;  // the modification time as a host time stamp (local time)
  // Why the host never serves this entry, e.g. "is a symbolic link (to /etc/passwd, outside
  // the library's folder)"; empty for a regular file it serves.
  std::string refused;
};

class DiskFolder {
 public:
  // The folder's regular files, and with their reasons the entries the host would never
  // serve: symbolic links (the host follows none), files this process cannot read and names
  // with a control character. Folders, FIFOs and devices are passed over. Nothing when the
  // folder cannot be read.
  static std::optional<DiskFolder> Read(const std::string& path);

  const std::string& path() const { return path_; }
  // In byte order of their names, the refused ones among them.
  const std::vector<DiskFile>& files() const { return files_; }
  // The file a name (code page 1252) names; null when there is none.
  const DiskFile* Find(std::string_view cp1252Name) const;

 private:
  std::string path_;
  std::vector<DiskFile> files_;
  std::unordered_map<std::string, std::size_t> exact_;   // UTF-8 name -> file
  std::unordered_map<std::string, std::size_t> folded_;  // lower-case code page 1252 name
};

// A host time stamp of a modification time (seconds since 1970 UTC) in this machine's local
// time (TZ); kNoDate when it cannot be one.
std::int32_t StampOfModificationTime(std::int64_t seconds);

// The code page 1252 lower-case form of a code page 1252 name.
std::string FoldName(std::string_view cp1252);

// A name as messages show it: control characters (below 0x20, and 0x7F) as \xHH.
std::string PrintableName(std::string_view name);

}  // namespace hgd
