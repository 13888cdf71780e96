// Files handed over that did not reach the caller go back into the user's download queue, the
// module's queue file (results/queue_file.h), so that the next use offers them again and they
// pass the hand-over's check once more then.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/session/config.h"
#include "platform/result.h"

namespace host {

// The user's queue file as a path of this system: where the module keeps it (the work
// directory it is given, then "\lfqueue.tmp"), resolved through the configured drives as the
// module resolves it.
std::string QueueFilePath(const HostConfig& config, const HostUser& user);

// The ids the queue file at `path` holds, in its order (a piece shorter than an entry at its
// end is none); at most kMaxQueueRead of them. None when there is no such regular file.
inline constexpr std::size_t kMaxQueueRead = 4096;
std::vector<std::uint32_t> ReadQueue(const std::string& path);

// Adds each id that the queue file at `path` does not hold yet behind its entries, in the
// order given (a piece shorter than an entry at its end is replaced); creates the file when
// there is none, never through a symbolic link. The caller holds the user's use lock, so
// that no use of the module writes the file meanwhile. How many ids were added, or why none.
platform::Result<std::size_t> ReturnToQueue(const std::string& path,
                                            std::span<const std::uint32_t> ids);

}  // namespace host
