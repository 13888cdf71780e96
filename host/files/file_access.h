// The one way from a file id to a file on disk, and the download right of a user for it.
// The preview, the hand-over of downloads and the network front's sender all go through here,
// so that none of them can reach a file that another would refuse.
//
// A file id names a file when
//   - file.hgd holds a record with that id (the first one, found by the module's block walk),
//   - library.hgd holds the record of its library, whose path is a DOS path resolved by the
//     platform's one resolver through the configured drives,
//   - the record's name is a plain name: no '\' or '/', no drive (':'), not "." or "..",
//   - the library's folder exists and, after symbolic links are resolved, lies inside one of
//     the configured drive folders (their symbolic links resolved too),
//   - and the name names a regular file directly in that folder (the entry itself not a
//     symbolic link; opened without blocking, so a FIFO or device is refused, never waited on).
// Anything else is "not available", with the reason for the log.
//
// The download right is the module's own: the system's default expressions (system.hgd),
// the library's and the conference's expressions merged by the module's rule, the new-upload
// split, the user's keys as the configuration holds them now, all through the pure access code
// of filedb/; and the plug-in's banned libraries (VINTREL.INI's BannedLibs, read as the module
// reads it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/files/file_lookup.h"
#include "host/session/config.h"

namespace host {

// A file of the host database as it lies on disk.
struct FileOnDisk {
  std::uint32_t fileId = 0;
  std::string storedName;  // the name as file.hgd holds it (code page 1252)
  std::string hostPath;    // the regular file of this system that it names
  std::uint64_t size = 0;  // its size on disk when it was resolved
  FileInfo record;
  LibraryInfo library;
};

struct FileResolution {
  std::optional<FileOnDisk> file;
  // When there is no file: why, UTF-8, naming DOS paths as the database holds them (never a
  // path of this system, which a caller must not learn), e.g. "not in the library's folder
  // C:\FILES\UTIL".
  std::string reason;
};

struct DownloadRight {
  bool allowed = false;
  std::string reason;  // when refused: why, UTF-8, for the status line and the log
};

// True for a stored name that can name a file directly in its library's folder: not empty,
// no separator, no drive, not "." or "..".
bool IsPlainFileName(std::string_view name);

// Reads the host database and the library folders of a configuration, which must outlive it.
// The download right reads library.hgd and conf.hgd by their DOS paths through the
// environment's drives, as the module does: HostConfig::ExportEnvironment must have run
// (plughost does so before it loads the module); without it every right is refused.
class FileAccess {
 public:
  explicit FileAccess(const HostConfig& config) : lookup_(FileLookup::From(config)) {}

  const FileLookup& lookup() const { return lookup_; }

  // The file behind `fileId` on disk, or why there is none.
  FileResolution Resolve(std::uint32_t fileId) const;

  // Whether `user` may download `fileId` now.
  DownloadRight MayDownload(const HostUser& user, std::uint32_t fileId) const;

  // The check of one id handed over as a download: the right, then the file on disk.
  FileResolution HandOver(const HostUser& user, std::uint32_t fileId) const;

 private:
  FileLookup lookup_;
};

// The check for HostCore::SetDownloadGate over a configuration (which must outlive it): an
// empty text for a file handed over, else the reason it is refused.
std::function<std::string(const HostUser&, std::uint32_t)> DownloadGateFor(
    const HostConfig& config);

}  // namespace host
