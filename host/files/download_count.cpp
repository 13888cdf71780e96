// Download counts in file.hgd.
#include "host/files/download_count.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <ctime>

#include "filedb/block_source.h"
#include "filedb/find_record.h"
#include "filedb/records.h"
#include "platform/byte_reader.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "util/host_stamp.h"

namespace host {
namespace {}  // namespace

// Locking a file of its own keeps the lock valid when file.hgd is replaced by a rename.
std::string CountLockPath(const std::string& fileHgdPath) { return fileHgdPath + ".lock"; }

// Lock, open, locate, change, write, in that order. The lock is held until return, so the count
// read here cannot be raised by another node before it is written back.
platform::Status CountDownload(const std::string& fileHgdPath, const CountTarget& target,
                               std::int32_t stamp, std::chrono::milliseconds lockWait) {
  using platform::Failure;
  const platform::Result<std::optional<platform::FileLock>> lock =
      platform::FileLock::Acquire(CountLockPath(fileHgdPath), lockWait);
  if (!lock) return Failure{"file.hgd cannot be opened for writing (" + lock.reason() + ")"};
  // The wait ran out without an error: the result is good but holds no lock.
  if (!*lock) return Failure{"the count lock stayed taken"};
  platform::File file =
      platform::File::OpenHostPath(fileHgdPath.c_str(), platform::OpenMode::kReadWrite);
  if (!file.IsOpen()) return Failure{"file.hgd cannot be opened for writing"};
  std::array<std::uint8_t, FileRecordHeader::kSize> header{};
  // Besides checking the id, this fills header, and the update below works on those bytes. It must
  // therefore have succeeded last for the offset that is written.
  const auto holdsId = [&](std::int64_t offset) {
    return file.ReadAt(offset, header.data(), header.size()) ==
               static_cast<std::int64_t>(header.size()) &&
           platform::LoadU32(header, 0) == target.fileId;
  };
  // The place the hand-over found, if file.hgd is still the file walked then.
  platform::FileIdentity now;
  std::optional<std::int64_t> offset;
  // Device and inode together tell whether the path still names the file walked earlier. The id is
  // checked as well, since the record may have changed within the same file.
  if (target.recordOffset > 0 && file.Identity(&now) && now.device == target.database.device &&
      now.inode == target.database.inode && holdsId(target.recordOffset))
    offset = target.recordOffset;
  if (!offset) {
    filedb::BlockSource source(file);
    const std::optional<filedb::FoundRecord> found =
        filedb::FindRecordById(filedb::kFileLayout, source, target.fileId);
    if (!found) return Failure{"no record with that id; nothing counted"};
    // Run for its read as much as for its check: the search gives an offset, not the header bytes.
    if (!holdsId(found->offset)) return Failure{"the count could not be written"};
    offset = found->offset;
  }
  FileHostFields::Decode(header).Downloaded(stamp).Encode(header);
  // Writes back the range from kFirst to kEnd alone, leaving the record's other bytes untouched.
  constexpr std::size_t first = FileHostFields::kFirst, size = FileHostFields::kEnd - first;
  if (file.Seek(*offset + static_cast<std::int64_t>(first), platform::SeekOrigin::kBegin) !=
          *offset + static_cast<std::int64_t>(first) ||
      file.Write(header.data() + first, size) != static_cast<std::int64_t>(size))
    return Failure{"the count could not be written"};
  return {};
}

// tm counts years from 1900 and months from 0, hence the two additions.
std::optional<std::int32_t> NowHostStamp() {
  std::tm t{};
  if (!platform::BreakDownLocalTime(static_cast<std::int64_t>(std::time(nullptr)), t))
    return std::nullopt;
  return HostStamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

}  // namespace host
