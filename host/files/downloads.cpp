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

// Copies the open file `in` to `to` (created or replaced, never through a symbolic link).
platform::Status CopyFile(int in, const std::string& to) {
  // O_TRUNC empties an existing file of that name before the first byte is read. O_NOFOLLOW guards
  // only the last component: links within the folder part of `to` are still followed.
  platform::UniqueFd out(
      open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) return platform::Failure{std::strerror(errno)};
  std::string error;
  char buffer[65536];
  // pread takes its own offset and leaves the descriptor's position alone, so the shared open file
  // can be read from byte 0 by several readers. An interrupted read is repeated at the same `at`;
  // 0 bytes means the end and leaves `error` empty.
  for (std::int64_t at = 0;;) {
    const ssize_t n = pread(in, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = std::strerror(errno);
      break;
    }
    at += n;
    // write may take less than it is given: of 65536 bytes it may take 40000, and the next turn
    // then writes the other 25536 from buffer + 40000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = std::strerror(errno);
        break;
      }
      done += w;
    }
    // The inner break leaves only the write loop; this one ends the copy after a failed write.
    if (!error.empty()) break;
  }
  // Some file systems report a failed write only on close, so the result of Close counts too. An
  // earlier error is kept, as it is nearer to the cause.
  if (!out.Close() && error.empty()) error = std::strerror(errno);
  if (!error.empty()) return platform::Failure{error};
  return {};
}

// 1234567 as "1,234,567".
std::string Thousands(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left); i > 0 keeps 123456 from
    // starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = 1024 * 1024;
  // Adding 1023 before the division rounds up: 910 gives 1933 / 1024 = 1, while 0 stays 0. One
  // byte below a megabyte still reads "1,024 KB".
  if (bytes < kMegabyte) return Thousands((bytes + 1023) / 1024) + " KB";
  // Counts in tenths of a megabyte, half a megabyte added so that the division rounds to the
  // nearest: 2700000 bytes give 27524288 / 1048576 = 26, shown as "2.6 MB".
  const std::uint64_t tenths = (bytes * 10 + kMegabyte / 2) / kMegabyte;
  return Thousands(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::vector<TransferFile> OpenDownloads(std::span<const HandOver> downloads,
                                        const FileAccess* access, const HostUser* user) {
  std::vector<TransferFile> out;
  out.reserve(downloads.size());
  for (const HandOver& h : downloads) {
    // The entry is added before any check, so the result has one entry for each hand-over, in the
    // same order. Those that fail below keep a null `file` and carry a reason.
    TransferFile& t = out.emplace_back();
    t.fileId = h.fileId;
    // A hand-over without its record has a record id that differs from its own; the file id then
    // stands in for the name.
    t.name = h.record.fileId == h.fileId ? h.record.name : std::to_string(h.fileId);
    t.entryName = h.entryName;
    // The right is checked again only when both are given; CopyDownloads passes neither and relies
    // on the check made at the hand-over.
    if (access != nullptr && user != nullptr) {
      if (const platform::Status right = access->MayDownload(*user, h.record); !right) {
        t.reason = right.reason();
        continue;
      }
    }
    platform::Result<platform::UniqueFd> fd = FileAccess::Open(h);
    if (!fd) {
      t.reason = fd.reason();
      continue;
    }
    struct stat st;
    if (fstat(fd->get(), &st) != 0) {
      t.reason = std::strerror(errno);
      continue;
    }
    // The size comes from the descriptor that will be read, not from the size stored in the
    // record.
    t.size = static_cast<std::uint64_t>(st.st_size);
    // Set last: a non-null `file` tells the caller that every check passed and that `size` is
    // filled in. The descriptor closes with the last copy of the entry.
    t.file = std::make_shared<const platform::UniqueFd>(std::move(*fd));
  }
  return out;
}

std::optional<std::string> FileHgdPath(const FileLookup& lookup) {
  const std::string dosPath = ModuleDatabasePath(lookup.dataDosDir, "file.hgd");
  if (dosPath.empty() || lookup.config == nullptr) return std::nullopt;
  return platform::ResolveDosPath(dosPath, ConfiguredDrives(lookup.config->drives));
}

bool CopyDownloads(std::span<const HandOver> downloads, const std::string& dir, std::ostream& out) {
  bool ok = true;
  for (const TransferFile& f : OpenDownloads(downloads)) {
    const std::string name = platform::Utf8FromCp1252(f.name);
    platform::Status copied;
    // The missing file is tested first because the copy dereferences it. The name is then tested
    // in its UTF-8 form, the one joined to `dir`, so that it stays a single entry of that folder.
    if (!f.file)
      copied = platform::Failure{"not available" + (f.reason.empty() ? "" : " (" + f.reason + ")")};
    else if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      copied = platform::Failure{"its name cannot name a file here"};
    else
      copied = CopyFile(f.file->get(), dir + "/" + name);
    const std::string& error = copied.reason();
    if (copied) {
      out << "plughost: copied file " << f.fileId << " to " << dir << "/" << name << "\n";
    } else {
      out << "plughost: file " << f.fileId << " " << name << " not copied: " << error << "\n";
      // One failure does not stop the loop; the remaining files are still tried and the result
      // stays false.
      ok = false;
    }
  }
  return ok;
}

}  // namespace host
