// The one way from a file id to a file on disk, and the download right of a user for it.
// The preview, the hand-over of downloads, the sender and the copy all go through here, so
// that none of them can reach a file that another would refuse. The check gives a hand-over
// record (the record's place, the checked folder, the file's identity on disk); what is sent,
// copied or previewed is opened again from that folder without following links and must
// still be the file checked.
//
// A file id names a file when
//   - file.hgd holds a record with that id (the first one, found by the module's block walk),
//   - library.hgd holds the record of its library, whose path is a DOS path resolved by the
//     platform's one resolver through the configured drives,
//   - the record's name is a plain name: no '\' or '/', no drive (':'), not "." or "..",
//   - the library's folder exists and, after symbolic links are resolved, lies inside one of
//     the configured drive folders (their symbolic links resolved too),
//   - and the name names a regular file directly in that folder (the entry itself not a
//     symbolic link; opened relative to the open folder without blocking, so a FIFO or
//     device is refused, never waited on).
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "filedb/lookup_walk.h"
#include "host/files/file_lookup.h"
#include "host/session/config.h"
#include "platform/file_identity.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace host {

// A library's folder as it was checked: open, and inside a drive folder.
struct CheckedFolder {
  platform::UniqueFd fd;
  std::string path;  // where it was, its links resolved (for the log only)
};

// A file as it was checked: what flows from the check through the session, the delivery and
// the transfer to the count, so that none of them looks the id up again.
struct HandOver {
  std::uint32_t fileId = 0;
  std::int64_t recordOffset = 0;  // of the record's data in file.hgd
  FileInfo record;
  LibraryInfo library;
  std::string entryName;  // the file's entry in its folder, as this system names it (UTF-8)
  std::uint64_t size = 0;
  platform::FileIdentity identity;              // of the file as it was checked
  platform::FileIdentity database;              // of file.hgd as the record was read from it
  std::shared_ptr<const CheckedFolder> folder;  // shared by the files of one library
};

// A file handed over that the check refused: which, why for the log, and whether the user's
// right is what is missing (else the file is not available: not there, not to be sent).
struct Refusal {
  std::uint32_t fileId = 0;
  std::string name;      // the record's name (code page 1252); empty when there is no record
  bool noRight = false;  // the user may not download it
  std::string reason;    // for the log (UTF-8): "file 20: user "Ann" may not download it"
  bool operator==(const Refusal&) const = default;
};

// What the caller reads of a refusal (UTF-8): "chess99.zip is not available at the moment.",
// "You may not download chess99.zip."; ids and paths stay in the log.
std::string RefusalText(const Refusal& r);

// True for a stored name that can name a file directly in its library's folder: not empty,
// no separator, no drive, not "." or "..".
bool IsPlainFileName(std::string_view name);

// "1234 pkz204g.exe (202574 bytes)" for a file handed over (its record's size).
std::string DownloadLine(const HandOver& h);

// Reads the host database and the library folders of a configuration, which must outlive it.
// The download right reads library.hgd and conf.hgd by their DOS paths through the
// environment's drives, as the module does: HostConfig::ExportEnvironment must have run
// (plughost does so before it loads the module); without it every right is refused. A
// library's folder is opened once and kept for as long as the access is.
// The module's lookup of libraries' and conferences' rights for a user's keys (CD-ROM
// libraries included, as a file listed was searched): the query and the strings it points
// into. The user must outlive it.
class UserLookup {
 public:
  UserLookup(const FileLookup& lookup, const HostUser& user);
  UserLookup(const UserLookup&) = delete;
  UserLookup& operator=(const UserLookup&) = delete;
  const filedb::LookupQuery& query() const { return query_; }

 private:
  std::vector<const char*> keys_;
  std::string libraryPath_, conferencePath_;
  filedb::LookupQuery query_;
};

class FileAccess {
 public:
  explicit FileAccess(const HostConfig& config) : lookup_(FileLookup::From(config)) {}

  const FileLookup& lookup() const { return lookup_; }

  // The file behind `fileId` on disk, or why there is none (UTF-8, naming DOS paths as the
  // database holds them, never a path of this system, which a caller must not learn).
  platform::Result<HandOver> Locate(std::uint32_t fileId) const;
  // The same for a record found already (no second walk of file.hgd).
  platform::Result<HandOver> Locate(const LocatedFile& located) const;
  // The same with the record of its library found already (no walk of library.hgd).
  platform::Result<HandOver> Locate(const LocatedFile& located, const LibraryInfo& library) const;
  // The library's folder, checked as for its files: open, and inside a drive folder. Kept
  // open for as long as the access is, once checked.
  platform::Result<std::shared_ptr<const CheckedFolder>> Folder(const LibraryInfo& library) const;

  // Whether `user` may download the file of `record` now; `noRight` (when given) is set when
  // the user's right is what is missing.
  platform::Status MayDownload(const HostUser& user, const FileInfo& record,
                               bool* noRight = nullptr) const;
  platform::Status MayDownload(const HostUser& user, std::uint32_t fileId) const;

  // The check of one id handed over as a download: the right, then the file on disk.
  platform::Result<HandOver> Check(const HostUser& user, std::uint32_t fileId) const;
  // The same, a refusal saying which file and why.
  std::variant<HandOver, Refusal> CheckDownload(const HostUser& user, std::uint32_t fileId) const;

  // The file as it was checked, opened again from its checked folder without following links
  // and without blocking; refused unless it is still a regular file with the identity
  // checked (device, inode, size and modification time).
  static platform::Result<platform::UniqueFd> Open(const HandOver& h);

 private:
  FileLookup lookup_;
  // By the library's DOS path: a rebuilt database may move a library.
  mutable std::map<std::string, std::shared_ptr<const CheckedFolder>> folders_;
};

// The check for HostCore::SetDownloadGate over a configuration (which must outlive it): the
// hand-over record of a file handed over, else its refusal. The gate keeps one FileAccess,
// and so each library's folder open, for as long as it lives.
std::function<std::variant<HandOver, Refusal>(const HostUser&, std::uint32_t)> DownloadGateFor(
    const HostConfig& config);

}  // namespace host
