// Download counts in file.hgd.
#include "host/files/download_count.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <thread>

#include "filedb/block_source.h"
#include "filedb/find_record.h"
#include "filedb/records.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "util/host_stamp.h"

namespace host {
namespace {

// An exclusive flock on the lock file, held until destruction.
class CountLock {
 public:
  CountLock(const std::string& path, std::chrono::milliseconds wait) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held_ = true;
  }
  ~CountLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  CountLock(const CountLock&) = delete;
  CountLock& operator=(const CountLock&) = delete;
  bool held() const { return held_; }
  bool opened() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

const char* CountResultText(CountResult result) {
  switch (result) {
    case CountResult::kCounted:
      return "counted";
    case CountResult::kMissing:
      return "no record with that id; nothing counted";
    case CountResult::kNoDatabase:
      return "file.hgd cannot be opened for writing";
    case CountResult::kLockTimeout:
      return "the count lock stayed taken";
    case CountResult::kWriteFailed:
      return "the count could not be written";
  }
  return "?";
}

std::string CountLockPath(const std::string& fileHgdPath) { return fileHgdPath + ".lock"; }

CountResult CountDownload(const std::string& fileHgdPath, const CountTarget& target,
                          std::int32_t stamp, std::chrono::milliseconds lockWait) {
  CountLock lock(CountLockPath(fileHgdPath), lockWait);
  if (!lock.opened()) return CountResult::kNoDatabase;
  if (!lock.held()) return CountResult::kLockTimeout;
  platform::File file =
      platform::File::OpenHostPath(fileHgdPath.c_str(), platform::OpenMode::kReadWrite);
  if (!file.IsOpen()) return CountResult::kNoDatabase;
  std::array<std::uint8_t, FileRecordHeader::kSize> header{};
  const auto holdsId = [&](std::int64_t offset) {
    return file.ReadAt(offset, header.data(), header.size()) ==
               static_cast<std::int64_t>(header.size()) &&
           platform::LoadU32(header, 0) == target.fileId;
  };
  // The place the hand-over found, if file.hgd is still the file walked then.
  platform::FileIdentity now;
  std::optional<std::int64_t> offset;
  if (target.recordOffset > 0 && file.Identity(&now) && now.device == target.database.device &&
      now.inode == target.database.inode && holdsId(target.recordOffset))
    offset = target.recordOffset;
  if (!offset) {
    filedb::BlockSource source(file);
    const std::optional<filedb::FoundRecord> found =
        filedb::FindRecordById(filedb::kFileLayout, source, target.fileId);
    if (!found) return CountResult::kMissing;
    if (!holdsId(found->offset)) return CountResult::kWriteFailed;
    offset = found->offset;
  }
  FileHostFields::Decode(header).Downloaded(stamp).Encode(header);
  constexpr std::size_t first = FileHostFields::kFirst, size = FileHostFields::kEnd - first;
  if (file.Seek(*offset + static_cast<std::int64_t>(first), platform::SeekOrigin::kBegin) !=
          *offset + static_cast<std::int64_t>(first) ||
      file.Write(header.data() + first, size) != static_cast<std::int64_t>(size))
    return CountResult::kWriteFailed;
  return CountResult::kCounted;
}

std::optional<std::int32_t> NowHostStamp() {
  std::tm t{};
  if (!platform::BreakDownLocalTime(static_cast<std::int64_t>(std::time(nullptr)), t))
    return std::nullopt;
  return HostStamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

}  // namespace host
