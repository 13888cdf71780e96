// The file behind a file id, confined to its library's folder, and the download right.
#include "host/files/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "filedb/access.h"
#include "filedb/lookup_walk.h"
#include "filedb/plugin_settings.h"
#include "host/files/module_profiles.h"
#include "platform/files.h"
#include "platform/real_path.h"
#include "platform/text_codec.h"

namespace host {
namespace {

using platform::Failure;
using platform::LiesInside;
using platform::RealPath;

// True when `folder` (its links resolved) lies inside a drive folder (theirs resolved too).
bool InsideDrives(const std::string& folder, const HostConfig& config) {
  // The drive folders are resolved anew on each call; a drive whose path cannot be resolved is
  // passed over.
  for (const DriveMapping& d : config.drives) {
    if (const std::optional<std::string> root = RealPath(d.path); root && LiesInside(folder, *root))
      return true;
  }
  return false;
}

// Where an open descriptor is, as the system names it; nothing without /proc.
std::optional<std::string> WhereOpen(int fd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  // readlink adds no NUL and cuts a long target without an error. A result that fills all 4096
  // bytes may have been cut, so it counts as unknown; 4095 bytes are still accepted.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string Shown(const std::string& cp1252) { return platform::Utf8FromCp1252(cp1252); }

std::string FolderName(const LibraryInfo& library) {
  return "the library's folder " + Shown(library.path);
}

// Opens the entry `name` of the folder: never through a symbolic link, never waiting on a
// FIFO or a device.
platform::UniqueFd OpenEntry(int folder, const std::string& name) {
  // The name is looked up relative to the open folder, so renaming that folder's path meanwhile
  // leads nowhere else. A directory or a FIFO can still open here, so callers must test the type
  // with fstat afterwards.
  return platform::UniqueFd(
      openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
}

// Device and inode tell a file put in another's place; size and modification time tell one
// rewritten where it is.
bool SameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

std::string RefusalText(const Refusal& r) {
  // The empty name comes first: without a record there is nothing to name, and the sentence must
  // not start with a blank.
  if (r.name.empty()) return "A file of your queue is not available at the moment.";
  if (r.noRight) return "You may not download " + Shown(r.name) + ".";
  return Shown(r.name) + " is not available at the moment.";
}

std::string DownloadLine(const HandOver& h) {
  // A core without a gate takes ids without their records.
  if (h.record.fileId != h.fileId) return std::to_string(h.fileId) + " (no record)";
  return std::to_string(h.fileId) + " " + Shown(h.record.name) + " (" +
         std::to_string(h.record.fileSize) + " bytes)";
}

platform::Result<std::shared_ptr<const CheckedFolder>> FileAccess::Folder(
    const LibraryInfo& library) const {
  // A folder found here is not checked again. Failures are not kept, so a folder that is missing
  // now is tried again at the next call.
  if (auto it = folders_.find(library.path); it != folders_.end()) return it->second;
  const std::string folder =
      library.path.empty() ? std::string() : lookup_.config->HostPathOf(library.path);
  const std::optional<std::string> real = folder.empty() ? std::nullopt : RealPath(folder);
  platform::UniqueFd fd;
  // `real` has its links resolved already, so O_NOFOLLOW fails only when the last component has
  // become a link since then.
  if (real) fd.reset(open(real->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Failure{FolderName(library) + " names no folder of this system"};
  // The folder opened is the one checked: where the descriptor is, not where the path was a
  // moment before, lies inside a drive folder.
  const std::string where = WhereOpen(fd.get()).value_or(*real);
  if (!InsideDrives(where, *lookup_.config))
    return Failure{FolderName(library) + " lies outside every drive folder"};
  auto checked = std::make_shared<CheckedFolder>();
  // The descriptor moves into a shared object: each hand-over holds it as well, so it stays open
  // for them even after this FileAccess is gone.
  checked->fd = std::move(fd);
  checked->path = where;
  folders_.emplace(library.path, checked);
  return std::shared_ptr<const CheckedFolder>(checked);
}

platform::Result<HandOver> FileAccess::Locate(const LocatedFile& located) const {
  const std::optional<LibraryInfo> library = lookup_.Library(located.info.libraryId);
  if (!library)
    return Failure{"its library " + std::to_string(located.info.libraryId) +
                   " is not in the host database"};
  return Locate(located, *library);
}

platform::Result<HandOver> FileAccess::Locate(const LocatedFile& located,
                                              const LibraryInfo& library) const {
  const FileInfo& record = located.info;
  // Checked before the folder is opened or the name joined to a path, since a separator or ".."
  // would lead out of the library's folder.
  if (!IsPlainFileName(record.name))
    return Failure{"its stored name \"" + Shown(record.name) + "\" is not a plain file name"};
  platform::Result<std::shared_ptr<const CheckedFolder>> folder = Folder(library);
  if (!folder) return Failure{folder.reason()};
  HandOver h;
  h.fileId = record.fileId;
  h.recordOffset = located.offset;
  h.record = record;
  h.library = library;
  // The identity of file.hgd goes along with the record's offset, because the offset means
  // something only in that very file.
  h.database = located.database;
  h.folder = *folder;
  // The entry the stored name names, matched as the module matches names on disk.
  const std::string path = platform::MapDosPathUnder((*folder)->path, record.name);
  // Only the last component is kept, to be opened relative to the folder's descriptor:
  // "/srv/files/game.zip" gives "game.zip". The entry's spelling on disk may differ from the
  // record's, hence a field of its own.
  h.entryName = path.substr(path.find_last_of('/') + 1);
  const platform::UniqueFd fd = OpenEntry((*folder)->fd.get(), h.entryName);
  struct stat st;
  if (!fd) {
    if (errno == ENOENT) return Failure{"not in " + FolderName(library)};
    return Failure{"\"" + Shown(record.name) + "\" in " + FolderName(library) +
                   " is not a regular file"};
  }
  // A successful open does not prove a regular file, so the type is tested on the descriptor. The
  // identity is read from the same descriptor and so belongs to the file just tested, not to
  // whatever the name leads to later.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !platform::DescriptorIdentity(fd.get(), &h.identity))
    return Failure{"\"" + Shown(record.name) + "\" in " + FolderName(library) +
                   " is not a regular file"};
  h.size = static_cast<std::uint64_t>(st.st_size);
  // `fd` closes here. The hand-over carries the identity instead of an open file, and Open
  // compares against it when the file is needed.
  return h;
}

// Walks file.hgd for the record, then library.hgd for its library; callers that hold either
// already use the other overloads.
platform::Result<HandOver> FileAccess::Locate(std::uint32_t fileId) const {
  const std::optional<LocatedFile> located = lookup_.Locate(fileId);
  if (!located) return Failure{"not in the host database"};
  return Locate(*located);
}

UserLookup::UserLookup(const FileLookup& lookup, const HostUser& user)
    : libraryPath_(ModuleDatabasePath(lookup.dataDosDir, "library.hgd")),
      conferencePath_(ModuleDatabasePath(lookup.dataDosDir, "conf.hgd")) {
  // These pointers lead into the user's own strings, so the keys must not change while this object
  // lives.
  for (const std::string& k : user.keys) keys_.push_back(k.c_str());
  platform::File system = lookup.OpenDatabase("system.hgd");
  platform::FileSource systemSource(system);
  // Built only once `keys_` is complete, as the defaults are read for these keys. The path
  // pointers lead into this object's own members, which is why it cannot be copied.
  query_ = filedb::LookupQuery{.libraryPath = libraryPath_.c_str(),
                               .conferencePath = conferencePath_.c_str(),
                               .keys = keys_,
                               .defaults = filedb::ReadSystemDefaults(systemSource, keys_),
                               .includeCdrom = true};
}

platform::Status FileAccess::MayDownload(const HostUser& user, const FileInfo& record,
                                         bool* noRight) const {
  // Cleared first, so that a flag the caller uses again holds no old answer. It stays false for a
  // banned library and for a missing record.
  if (noRight) *noRight = false;
  if (IsBannedLibrary(ModuleBannedLibraries(lookup_.config->winDir), record.libraryId))
    return Failure{"its library " + std::to_string(record.libraryId) +
                   " is banned (BannedLibs of VINTREL.INI)"};

  const UserLookup lookup(lookup_, user);
  const filedb::LookupQuery& query = lookup.query();
  filedb::LookupFields fields;
  fields.libraryId = record.libraryId;
  // The merge starts from the system's defaults; the two walks below bring in the library's and
  // the conference's rights.
  fields.access = query.defaults;
  // The order matters: the conference walk gets the fields as the library walk left them, and it
  // is skipped when the library is not found. Any result but 1 counts as not found.
  if (filedb::WalkLibrary(query, fields) != 1 || filedb::WalkConference(query, fields) != 1)
    return Failure{"its library or conference is not in the host database"};
  if (!filedb::DownloadAllowed(fields.access, record.isNewUpload)) {
    // The one refusal that sets the flag; RefusalText then says "You may not download" instead of
    // "not available at the moment".
    if (noRight) *noRight = true;
    return Failure{"user \"" + user.name + "\" may not download it" +
                   (record.isNewUpload ? " (a new upload)" : "")};
  }
  return {};
}

platform::Status FileAccess::MayDownload(const HostUser& user, std::uint32_t fileId) const {
  const std::optional<FileInfo> record = lookup_.File(fileId);
  if (!record) return Failure{"not in the host database"};
  return MayDownload(user, *record);
}

// One walk of file.hgd serves both steps. The right comes before the disk, so for a user without
// it no library folder is opened.
platform::Result<HandOver> FileAccess::Check(const HostUser& user, std::uint32_t fileId) const {
  const std::optional<LocatedFile> located = lookup_.Locate(fileId);
  if (!located) return Failure{"not in the host database"};
  if (const platform::Status right = MayDownload(user, located->info); !right)
    return Failure{right.reason()};
  return Locate(*located);
}

std::variant<HandOver, Refusal> FileAccess::CheckDownload(const HostUser& user,
                                                          std::uint32_t fileId) const {
  // Filled in as the check proceeds, so each refusal carries what is known by then: without a
  // record the name stays empty and RefusalText falls back to its general sentence.
  Refusal refused;
  refused.fileId = fileId;
  const auto refuse = [&](const std::string& why) {
    refused.reason = "file " + std::to_string(fileId) + ": " + why;
    return refused;
  };
  const std::optional<LocatedFile> located = lookup_.Locate(fileId);
  if (!located) return refuse("not in the host database");
  refused.name = located->info.name;
  // Passes the flag of the refusal itself, so a missing right is marked there before `refuse`
  // returns its copy.
  if (const platform::Status right = MayDownload(user, located->info, &refused.noRight); !right)
    return refuse(right.reason());
  platform::Result<HandOver> h = Locate(*located);
  if (!h) return refuse(h.reason());
  return std::move(*h);
}

platform::Result<platform::UniqueFd> FileAccess::Open(const HandOver& h) {
  const std::string name = "\"" + Shown(h.record.name) + "\" in " + FolderName(h.library);
  // A hand-over that did not come from Locate has no folder, and the next line would dereference
  // null.
  if (!h.folder) return Failure{name + " was never checked"};
  // Goes through the descriptor kept from the check, not through a path: if the library's folder
  // has been renamed since, this still reaches the folder that was checked.
  platform::UniqueFd fd = OpenEntry(h.folder->fd.get(), h.entryName);
  if (!fd) {
    if (errno == ENOENT) return Failure{name + " is gone since it was checked"};
    return Failure{name + " is no longer a regular file (replaced since it was checked)"};
  }
  struct stat st;
  platform::FileIdentity now;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !platform::DescriptorIdentity(fd.get(), &now))
    return Failure{name + " is no longer a regular file (replaced since it was checked)"};
  // Strict on purpose: a file whose content is the same but whose modification time is new is
  // refused too. The comparison uses the descriptor that is returned, so the caller reads the very
  // file compared.
  if (!SameFile(now, h.identity))
    return Failure{name + " is not the file checked (replaced or changed since)"};
  return fd;
}

std::function<std::variant<HandOver, Refusal>(const HostUser&, std::uint32_t)> DownloadGateFor(
    const HostConfig& config) {
  // std::function needs a callable that can be copied; through the shared pointer, copies of the
  // gate use one FileAccess and its open folders.
  auto access = std::make_shared<const FileAccess>(config);
  return [access](const HostUser& user, std::uint32_t fileId) {
    return access->CheckDownload(user, fileId);
  };
}

}  // namespace host
