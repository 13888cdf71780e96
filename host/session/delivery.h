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

// The files handed over that did not reach the caller and were not refused: cancelled, timed
// out, dropped, declined by the receiver, or never sent (no report: the transfer did not
// run). They go back into the queue.
std::vector<std::uint32_t> NotDelivered(std::span<const HandOver> downloads,
                                        const TransferReport* report);

}  // namespace host
