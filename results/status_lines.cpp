// Status lines of the results dialog, counted from the result and queue files.
#include "results/status_lines.h"

#include <cstring>

#include "lorvexfile/lorvex_file.h"
#include "lorvexfile/message_table.h"
#include "platform/ansi.h"
#include "platform/files.h"
#include "platform/format.h"
#include "results/queue_file.h"

std::string QueueStatusText(std::uint32_t entries) {
  if (entries == 0) return Message(message::kQueueEmpty).text;
  // Counted in 32 bits, so that a queue of 65536 entries or more is not reported as empty
  // or short; every count a real queue reaches prints the same either way.
  char text[64];
  platform::Format(text, "There %s %lu %s in the download queue.", entries == 1 ? "is" : "are",
                   entries, entries == 1 ? "file" : "files");
  return text;
}

std::string SearchStatusText(std::int32_t records, std::int32_t maxResults) {
  if (records == 0) return Message(message::kNoMatches).text;
  char text[64];
  platform::Format(text, "Search netted %lu %s%s", records, records == 1 ? "match" : "matches",
                   records == maxResults ? " (maximum return)." : ".");
  return text;
}

std::int32_t WholeResultRecords(std::int64_t length) {
  if (length <= 0) return 0;
  const std::int64_t records = length / static_cast<std::int64_t>(ResultRecord::kSize);
  return records > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(records);
}

namespace {

// The length of a file as a seek to its end reports it; -1 when it cannot be opened.
std::int64_t FileLength(const char* path) {
  platform::File file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file.IsOpen()) return -1;
  const std::int64_t length = file.SeekToEnd();
  file.Close();
  return length;
}

}  // namespace

void LorvexFile::UpdateStatusLines() {
  resultCount = 0;
  selectedIndex = -1;

  const std::int64_t entries = queue_file::WholeEntries(FileLength(queuePath));
  const auto queued = entries > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(entries);
  platform::CopyText(queueStatus, QueueStatusText(queued).c_str());

  resultCount = WholeResultRecords(FileLength(resultPath));
  platform::CopyText(searchStatus, SearchStatusText(resultCount, maxResults).c_str());
}
