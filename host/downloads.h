// The files a use handed over, delivered: resolved from their ids, sent to the caller with
// ZMODEM and counted in file.hgd when they arrived whole (network front), or copied into a
// folder (terminal front).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/file_lookup.h"
#include "host/transfer.h"

namespace host {

// The file on this system behind each id, confined to its library's folder (FileAccess);
// hostPath stays empty for one that is not available. The one place where a file id becomes
// a file for a download. With a user, the download right is checked again (FileAccess's
// HandOver): a right taken away since the hand-over makes the file not available.
std::vector<TransferFile> ResolveDownloads(const FileLookup& lookup,
                                           std::span<const std::uint32_t> fileIds,
                                           const HostUser* user = nullptr);

// file.hgd of the host database as a path of this system; nothing when there is none.
std::optional<std::string> FileHgdPath(const FileLookup& lookup);

// Sends the files to the caller and counts those that arrived whole (the log says what
// became of each count).
TransferReport DeliverDownloads(TransferLink& link, const FileLookup& lookup,
                                std::span<const std::uint32_t> fileIds,
                                const TransferOptions& options, const HostUser* user = nullptr);

// Copies each file into the folder `dir` under its name (replacing a file of that name),
// saying on `out` what became of each. False when any could not be copied.
bool CopyDownloads(const FileLookup& lookup, std::span<const std::uint32_t> fileIds,
                   const std::string& dir, std::ostream& out);

}  // namespace host
