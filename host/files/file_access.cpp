// The file behind a file id, confined to its library's folder, and the download right.
#include "host/files/file_access.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "filedb/lookup_walk.h"
#include "filedb/plugin_settings.h"
#include "host/files/module_profiles.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace host {
namespace {

// The path with every symbolic link resolved, when it names an existing entry.
std::optional<std::string> RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  free(real);
  return out;
}

bool LiesInside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// True when `folder` (its links resolved) lies inside a drive folder (theirs resolved too).
bool InsideDrives(const std::string& folder, const HostConfig& config) {
  for (const DriveMapping& d : config.drives) {
    if (const std::optional<std::string> root = RealPath(d.path); root && LiesInside(folder, *root))
      return true;
  }
  return false;
}

std::string Shown(const std::string& cp1252) { return platform::Utf8FromCp1252(cp1252); }

// The size of the regular file at `path`, opened without following a final link and without
// waiting on a FIFO; nothing when it is none (`exists` says whether there is an entry at all).
std::optional<std::uint64_t> RegularFileSize(const std::string& path, bool& exists) {
  struct stat st;
  exists = lstat(path.c_str(), &st) == 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

FileResolution FileAccess::Resolve(std::uint32_t fileId) const {
  const std::optional<FileInfo> record = lookup_.File(fileId);
  if (!record) return {std::nullopt, "not in the host database"};
  const std::optional<LibraryInfo> library = lookup_.Library(record->libraryId);
  if (!library)
    return {std::nullopt,
            "its library " + std::to_string(record->libraryId) + " is not in the host database"};
  if (!IsPlainFileName(record->name))
    return {std::nullopt,
            "its stored name \"" + Shown(record->name) + "\" is not a plain file name"};
  const std::string folderName = "the library's folder " + Shown(library->path);
  const std::string folder =
      library->path.empty() ? std::string() : lookup_.config->HostPathOf(library->path);
  const std::optional<std::string> real = folder.empty() ? std::nullopt : RealPath(folder);
  struct stat st;
  if (!real || stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {std::nullopt, folderName + " names no folder of this system"};
  if (!InsideDrives(*real, *lookup_.config))
    return {std::nullopt, folderName + " lies outside every drive folder"};
  FileOnDisk file;
  file.fileId = fileId;
  file.storedName = record->name;
  file.hostPath = platform::MapDosPathUnder(*real, record->name);
  bool exists = false;
  const std::optional<std::uint64_t> size = RegularFileSize(file.hostPath, exists);
  if (!size) {
    if (!exists) return {std::nullopt, "not in " + folderName};
    return {std::nullopt,
            "\"" + Shown(record->name) + "\" in " + folderName + " is not a regular file"};
  }
  file.size = *size;
  file.record = *record;
  file.library = *library;
  return {std::move(file), {}};
}

DownloadRight FileAccess::MayDownload(const HostUser& user, std::uint32_t fileId) const {
  const std::optional<FileInfo> record = lookup_.File(fileId);
  if (!record) return {false, "not in the host database"};
  if (IsBannedLibrary(ModuleBannedLibraries(lookup_.config->winDir), record->libraryId))
    return {false, "its library " + std::to_string(record->libraryId) +
                       " is banned (BannedLibs of VINTREL.INI)"};

  std::vector<const char*> keys;
  for (const std::string& k : user.keys) keys.push_back(k.c_str());
  platform::File system = lookup_.OpenDatabase("system.hgd");
  platform::FileSource systemSource(system);
  const std::string libraryPath = ModuleDatabasePath(lookup_.dataDosDir, "library.hgd");
  const std::string conferencePath = ModuleDatabasePath(lookup_.dataDosDir, "conf.hgd");
  // The file was listed, so its library was searched: a CD-ROM library counts as included.
  const filedb::LookupQuery query{.libraryPath = libraryPath.c_str(),
                                  .conferencePath = conferencePath.c_str(),
                                  .keys = keys,
                                  .defaults = filedb::ReadSystemDefaults(systemSource, keys),
                                  .includeCdrom = true};
  filedb::LookupFields fields;
  fields.libraryId = record->libraryId;
  fields.access = query.defaults;
  if (filedb::WalkLibrary(query, fields) != 1 || filedb::WalkConference(query, fields) != 1)
    return {false, "its library or conference is not in the host database"};
  const bool newUpload = record->isNewUpload;
  if (!filedb::DownloadAllowed(fields.access, newUpload))
    return {false, "user \"" + user.name + "\" may not download it" +
                       (newUpload ? " (a new upload)" : "")};
  return {true, {}};
}

FileResolution FileAccess::HandOver(const HostUser& user, std::uint32_t fileId) const {
  const DownloadRight right = MayDownload(user, fileId);
  if (!right.allowed) return {std::nullopt, right.reason};
  return Resolve(fileId);
}

std::function<std::string(const HostUser&, std::uint32_t)> DownloadGateFor(
    const HostConfig& config) {
  return [&config](const HostUser& user, std::uint32_t fileId) {
    const FileResolution r = FileAccess(config).HandOver(user, fileId);
    return r.file ? std::string() : "file " + std::to_string(fileId) + ": " + r.reason;
  };
}

}  // namespace host
