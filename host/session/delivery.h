// The files a use handed over, delivered to a caller: each opened again as it was checked,
// sent with ZMODEM over the caller's link, and counted in file.hgd when it arrived whole.
#pragma once

#include <span>

#include "host/files/file_access.h"
#include "host/net/transfer.h"
#include "host/session/config.h"

namespace host {

// Sends the files to the caller and counts those that arrived whole (the log says what
// became of each count). With a user, the right is checked again first.
TransferReport DeliverDownloads(TransferLink& link, const FileAccess& access,
                                std::span<const HandOver> downloads, const TransferOptions& options,
                                const HostUser* user = nullptr);

}  // namespace host
