// Delivery of the files handed over.
#include "host/files/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files/file_access.h"
#include "host/files/module_profiles.h"
#include "platform/dos_path.h"
#include "platform/text_codec.h"

namespace host {
namespace {

// Copies the regular file at `from` to `to` (created or replaced, never through a symbolic
// link); an error text, empty on success.
std::string CopyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return "not a regular file";
  }
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    const std::string e = std::strerror(errno);
    close(in);
    return e;
  }
  std::string error;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = std::strerror(errno);
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = std::strerror(errno);
        break;
      }
      done += w;
    }
    if (!error.empty()) break;
  }
  close(in);
  if (close(out) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}

}  // namespace

std::vector<TransferFile> ResolveDownloads(const FileLookup& lookup,
                                           std::span<const std::uint32_t> fileIds,
                                           const HostUser* user) {
  std::vector<TransferFile> out;
  if (lookup.config == nullptr) return out;
  const FileAccess access(*lookup.config);
  for (std::uint32_t id : fileIds) {
    TransferFile& t = out.emplace_back();
    t.fileId = id;
    const FileResolution r = user != nullptr ? access.HandOver(*user, id) : access.Resolve(id);
    if (r.file) {
      t.name = r.file->storedName;
      t.hostPath = r.file->hostPath;
      t.size = r.file->size;
      continue;
    }
    t.reason = r.reason;
    const std::optional<FileInfo> record = lookup.File(id);
    t.name = record ? record->name : std::to_string(id);
  }
  return out;
}

std::optional<std::string> FileHgdPath(const FileLookup& lookup) {
  const std::string dosPath = ModuleDatabasePath(lookup.dataDosDir, "file.hgd");
  if (dosPath.empty() || lookup.config == nullptr) return std::nullopt;
  return platform::ResolveDosPath(dosPath, ConfiguredDrives(lookup.config->drives));
}

bool CopyDownloads(const FileLookup& lookup, std::span<const std::uint32_t> fileIds,
                   const std::string& dir, std::ostream& out) {
  bool ok = true;
  for (const TransferFile& f : ResolveDownloads(lookup, fileIds)) {
    const std::string name = platform::Utf8FromCp1252(f.name);
    std::string error;
    if (f.hostPath.empty())
      error = "not available" + (f.reason.empty() ? "" : " (" + f.reason + ")");
    else if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      error = "its name cannot name a file here";
    else
      error = CopyFile(f.hostPath, dir + "/" + name);
    if (error.empty()) {
      out << "plughost: copied file " << f.fileId << " to " << dir << "/" << name << "\n";
    } else {
      out << "plughost: file " << f.fileId << " " << name << " not copied: " << error << "\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace host
