// Actions on one result (queue it for download, preview it) and handing the queue to the
// host.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "lorvexf/host_services.h"
#include "lorvexfile/lorvex_file.h"
#include "lorvexfile/message_table.h"
#include "platform/ansi.h"
#include "platform/files.h"
#include "results/queue_file.h"
#include "results/result_file.h"
#include "results/status_lines.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::SeekOrigin;

// Entries read per call when walking the queue file.
constexpr std::size_t kQueueChunkEntries = 1024;

// Calls visit(fileId) for every whole entry of an open queue file, in file order; visit
// returns false to stop. False when the file could not be read through to its last whole
// entry. Leaves the position behind the last entry visited.
template <class Visit>
bool WalkQueue(File& queue, std::int64_t wholeEntries, Visit visit) {
  if (queue.Seek(0, SeekOrigin::kBegin) != 0) return false;
  std::array<std::uint8_t, kQueueChunkEntries * queue_file::kEntrySize> chunk;
  std::int64_t left = wholeEntries;
  while (left > 0) {
    const std::int64_t entries = std::min<std::int64_t>(left, kQueueChunkEntries);
    const std::int64_t bytes = entries * queue_file::kEntrySize;
    if (queue.Read(chunk.data(), static_cast<std::size_t>(bytes)) != bytes) return false;
    for (std::int64_t i = 0; i < entries; ++i) {
      const auto entry = std::span<const std::uint8_t, queue_file::kEntrySize>(
          chunk.data() + i * queue_file::kEntrySize, queue_file::kEntrySize);
      if (!visit(queue_file::DecodeEntry(entry))) return true;
    }
    left -= entries;
  }
  return true;
}

}  // namespace

std::int16_t LorvexFile::QueueResult(std::int16_t n) {
  // A record that cannot be read whole names no file: nothing is queued and nothing shown.
  const std::optional<ResultRecord> record = ReadResultRecord(resultPath, n);
  if (!record) return 0;

  const bool newUpload = record->isNewUpload != 0;
  const bool mayDownload = newUpload ? record->accessDownloadNew != 0 : record->accessDownload != 0;
  if (!mayDownload) {
    RequestMessage(newUpload ? message::kNoNewDownload : message::kNoDownload, message::kStyleStop);
    return 0;
  }

  // A queue file that cannot be opened, read or written leaves the queue and its status line
  // as they were, and the user is told that the file was not queued.
  const auto notQueued = [this] {
    RequestMessage(message::kNotQueued, message::kStyleStop);
    return std::int16_t{0};
  };
  File queue = File::Open(queuePath, OpenMode::kReadWriteCreate);
  if (!queue.IsOpen()) return notQueued();
  const std::int64_t length = queue.SeekToEnd();
  if (length < 0) return notQueued();
  const std::int64_t whole = queue_file::WholeEntries(length);

  bool queued = false;
  const bool readThrough = WalkQueue(queue, whole, [&](std::uint32_t id) {
    queued = id == record->fileId;
    return !queued;
  });
  if (queued) {
    queue.Close();
    RequestMessage(message::kAlreadyQueued, message::kStyleInfo);
    return 0;
  }
  if (!readThrough) return notQueued();

  // The new entry goes behind the last whole one, over any partial tail, so the file stays
  // a sequence of whole entries.
  const std::int64_t end = whole * queue_file::kEntrySize;
  const auto entry = queue_file::EncodeEntry(record->fileId);
  const bool written = queue.Seek(end, SeekOrigin::kBegin) == end &&
                       queue.Write(entry.data(), entry.size()) == queue_file::kEntrySize;
  if (!written) {
    // Cut back to the whole entries, so no partial entry is left behind; a queue of no entries
    // is removed, which is what a missing queue means.
    if (whole > 0) queue.Truncate(end);
    queue.Close();
    if (whole == 0) platform::DeleteFile(queuePath);
    return notQueued();
  }
  queue.Close();

  const std::int64_t count = whole + 1;
  platform::CopyText(
      queueStatus,
      QueueStatusText(count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count)).c_str());
  return 1;
}

void LorvexFile::PreviewResult(std::int16_t n) {
  const std::optional<ResultRecord> record = ReadResultRecord(resultPath, n);
  if (record) HostPreviewFile(hostHandle, record->fileId);
}

void LorvexFile::StartQueuedDownloads() {
  // The queue is removed only once every entry has reached the host. One that cannot be
  // opened or read through is kept (a missing one has nothing to remove), so the prompt
  // offers it again rather than losing the files the host never received; the entries
  // handed over before the failed read are not handed over again.
  File queue = File::Open(queuePath, OpenMode::kRead);
  if (!queue.IsOpen()) return;
  // Whole entries only: a partial tail is not a file id.
  const std::int64_t whole = queue_file::WholeEntries(queue.SeekToEnd());
  std::int64_t entry = 0;
  const bool handedAll = WalkQueue(queue, whole, [&](std::uint32_t id) {
    if (entry++ >= queueHandedOver) {
      HostQueueDownload(hostHandle, id);
      ++queueHandedOver;
    }
    return true;
  });
  queue.Close();
  if (!handedAll) return;
  // A queue that can be neither removed nor emptied would bring the prompt back and hand
  // every file over again: the user is told, and the use ends after the message. Its
  // entries stay counted as handed over, should the prompt come again all the same.
  if (RemoveWorkFile(queuePath)) {
    queueHandedOver = 0;
  } else {
    state = state::kFinished;
    RequestMessage(message::kQueueNotRemoved, message::kStyleStop);
  }
}
