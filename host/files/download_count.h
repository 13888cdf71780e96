// A download that arrived whole, counted in file.hgd: the record's downloadCount (bytes 8..9)
// one higher, saturating at 65535, and its date of the last download (bytes 14..17) set.
// Nodes count under an exclusive lock on a lock file beside file.hgd, find the record again
// by its id (the file may have been rebuilt since the use) and write the 2 and 4 bytes in
// place, so the module's readers see either the old or the new value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

enum class CountResult {
  kCounted,
  kMissing,      // no record with that id: nothing changed
  kNoDatabase,   // file.hgd cannot be opened for writing
  kLockTimeout,  // another node held the lock too long
  kWriteFailed,
};
const char* CountResultText(CountResult result);

// The lock file of the database file at fileHgdPath: "file.hgd.lock" in its folder.
std::string CountLockPath(const std::string& fileHgdPath);

// Counts a download of fileId in the file.hgd at fileHgdPath with last-download date `stamp`
// (a host time stamp); waits up to lockWait for the lock.
CountResult CountDownload(const std::string& fileHgdPath, std::uint32_t fileId, std::int32_t stamp,
                          std::chrono::milliseconds lockWait = std::chrono::milliseconds(10000));

// Now as a host time stamp in this machine's local time (TZ); nothing when it does not fit.
std::optional<std::int32_t> NowHostStamp();

}  // namespace host
