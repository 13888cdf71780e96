// The files a use handed over, as a transfer or a copy takes them: each opened again from its
// checked folder and still the file checked (host/session/delivery.h sends and counts them),
// or copied into a folder (terminal front).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/files/file_access.h"
#include "host/files/file_lookup.h"
#include "platform/unique_fd.h"

namespace host {

// A size as a user reads it: "0 KB", "1 KB" for 910 bytes (whole KB, rounded up, below a
// megabyte), "2.6 MB" (one decimal, rounded).
std::string SizeText(std::uint64_t bytes);

// A file handed over, opened for a transfer.
struct TransferFile {
  std::uint32_t fileId = 0;
  std::string name;       // as the caller sees it, code page 1252
  std::string entryName;  // its name on this system (UTF-8): what the sender announces
  // The file as checked, open for reading; null when it is not available.
  std::shared_ptr<const platform::UniqueFd> file;
  std::uint64_t size = 0;
  std::string reason;  // why it is not available, for the log (UTF-8)
};

// Each file handed over, opened again from its checked folder (FileAccess::Open). With an
// access and a user, the download right is checked again from the record (no walk of
// file.hgd): a right taken away since the hand-over makes the file not available.
std::vector<TransferFile> OpenDownloads(std::span<const HandOver> downloads,
                                        const FileAccess* access = nullptr,
                                        const HostUser* user = nullptr);

// file.hgd of the host database as a path of this system; nothing when there is none.
std::optional<std::string> FileHgdPath(const FileLookup& lookup);

// Copies each file into the folder `dir` under its name (replacing a file of that name),
// saying on `out` what became of each. False when any could not be copied.
bool CopyDownloads(std::span<const HandOver> downloads, const std::string& dir, std::ostream& out);

}  // namespace host
