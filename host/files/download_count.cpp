// Download counts in file.hgd.
#include "host/files/download_count.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "filedb/block_source.h"
#include "filedb/block_walk.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "util/host_stamp.h"

namespace host {
namespace {

constexpr std::int64_t kCountOffset = 8;  // downloadCount, 16 bits
constexpr std::int64_t kDateOffset = 14;  // last download, a host time stamp, 32 bits

// The file offset of the first record with that id, as the module's walk finds it.
std::optional<std::int64_t> FindRecordOffset(platform::File& file, std::uint32_t fileId) {
  filedb::BlockSource source(file);
  filedb::BlockWalk walk(filedb::kFileLayout, source);
  if (!walk.StartBlock(0)) return std::nullopt;
  for (;;) {
    const filedb::WalkEvent ev = walk.NextInFile();
    if (ev.kind != filedb::WalkEvent::Kind::kRecord) return std::nullopt;
    if (platform::LoadU32(ev.bytes, 0) == fileId) return ev.offset();
  }
}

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

bool WriteAt(platform::File& file, std::int64_t offset, const std::uint8_t* bytes,
             std::size_t size) {
  return file.Seek(offset, platform::SeekOrigin::kBegin) == offset &&
         file.Write(bytes, size) == static_cast<std::int64_t>(size);
}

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

CountResult CountDownload(const std::string& fileHgdPath, std::uint32_t fileId, std::int32_t stamp,
                          std::chrono::milliseconds lockWait) {
  CountLock lock(CountLockPath(fileHgdPath), lockWait);
  if (!lock.opened()) return CountResult::kNoDatabase;
  if (!lock.held()) return CountResult::kLockTimeout;
  platform::File file =
      platform::File::OpenHostPath(fileHgdPath.c_str(), platform::OpenMode::kReadWrite);
  if (!file.IsOpen()) return CountResult::kNoDatabase;
  const std::optional<std::int64_t> record = FindRecordOffset(file, fileId);
  if (!record) return CountResult::kMissing;
  std::uint8_t count[2];
  if (file.ReadAt(*record + kCountOffset, count, sizeof count) != 2)
    return CountResult::kWriteFailed;
  unsigned value = count[0] | (count[1] << 8);
  if (value < 0xFFFF) ++value;
  count[0] = static_cast<std::uint8_t>(value);
  count[1] = static_cast<std::uint8_t>(value >> 8);
  const auto u = static_cast<std::uint32_t>(stamp);
  const std::uint8_t date[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                static_cast<std::uint8_t>(u >> 16),
                                static_cast<std::uint8_t>(u >> 24)};
  if (!WriteAt(file, *record + kCountOffset, count, sizeof count) ||
      !WriteAt(file, *record + kDateOffset, date, sizeof date))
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
