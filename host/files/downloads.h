// The files a use handed over: resolved from their ids for a transfer (host/session/delivery.h
// sends and counts them), or copied into a folder (terminal front).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/files/file_lookup.h"

namespace host {

// A file handed over, as a transfer or a copy takes it.
struct TransferFile {
  std::uint32_t fileId = 0;
  std::string name;      // as the caller sees it, code page 1252
  std::string hostPath;  // the file on this system; empty when it is not available
  std::uint64_t size = 0;
  std::string reason;  // why it is not available, for the log (UTF-8)
};

// The file on this system behind each id, confined to its library's folder (FileAccess);
// hostPath stays empty for one that is not available. The one place where a file id becomes
// a file for a download. With a user, the download right is checked again (FileAccess's
// HandOver): a right taken away since the hand-over makes the file not available.
std::vector<TransferFile> ResolveDownloads(const FileLookup& lookup,
                                           std::span<const std::uint32_t> fileIds,
                                           const HostUser* user = nullptr);

// file.hgd of the host database as a path of this system; nothing when there is none.
std::optional<std::string> FileHgdPath(const FileLookup& lookup);

// Copies each file into the folder `dir` under its name (replacing a file of that name),
// saying on `out` what became of each. False when any could not be copied.
bool CopyDownloads(const FileLookup& lookup, std::span<const std::uint32_t> fileIds,
                   const std::string& dir, std::ostream& out);

}  // namespace host
