// The files a use handed over, delivered to a caller: sent with ZMODEM over the caller's link
// and counted in file.hgd when they arrived whole.
#pragma once

#include <cstdint>
#include <span>

#include "host/files/downloads.h"
#include "host/files/file_lookup.h"
#include "host/net/transfer.h"
#include "host/session/config.h"

namespace host {

// Sends the files to the caller and counts those that arrived whole (the log says what
// became of each count).
TransferReport DeliverDownloads(TransferLink& link, const FileLookup& lookup,
                                std::span<const std::uint32_t> fileIds,
                                const TransferOptions& options, const HostUser* user = nullptr);

}  // namespace host
