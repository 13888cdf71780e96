// A download that arrived whole, counted in file.hgd: the record's download count one higher,
// saturating at 65535, and its date of the last download set (the host's own fields of the
// record, filedb/records.h). Nodes count under an exclusive lock on a lock file beside
// file.hgd. file.hgd is opened again by its path (a rebuild may have renamed a new one into
// place since the hand-over); the record is written at the place the hand-over found it when
// the file is still the one walked then and the record there still holds the id, else the
// id is looked up once. The fields' bytes are written at once, so the module's readers see
// either the old or the new values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/result.h"

namespace host {

// The lock file of the database file at fileHgdPath: "file.hgd.lock" in its folder.
std::string CountLockPath(const std::string& fileHgdPath);

// Where a download is counted: the file's id, and where its record was found (an offset of 0
// with no database identity: not known, so looked up).
struct CountTarget {
  std::uint32_t fileId = 0;
  std::int64_t recordOffset = 0;
  platform::FileIdentity database;
};

// Counts a download in the file.hgd at fileHgdPath with last-download date `stamp` (a host
// time stamp); waits up to lockWait for the lock. A failure says why nothing was counted.
platform::Status CountDownload(
    const std::string& fileHgdPath, const CountTarget& target, std::int32_t stamp,
    std::chrono::milliseconds lockWait = std::chrono::milliseconds(10000));

// Now as a host time stamp in this machine's local time (TZ); nothing when it does not fit.
std::optional<std::int32_t> NowHostStamp();

}  // namespace host
