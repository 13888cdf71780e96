// The status lines of the results dialog on the plug-in object, counted from the result and
// queue files.
#include "lorvexfile/lorvex_file.h"
#include "platform/ansi.h"
#include "results/queue_file.h"
#include "results/result_file.h"
#include "results/status_lines.h"

void LorvexFile::UpdateStatusLines() {
  resultCount = 0;
  selectedIndex = -1;

  const std::int64_t entries = queue_file::WholeEntries(FileLength(queuePath));
  const auto queued = entries > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(entries);
  platform::CopyText(queueStatus, QueueStatusText(queued).c_str());

  resultCount = WholeResultRecords(FileLength(resultPath));
  // Only a search stopped by a match it could not store leaves resultsCutShort set.
  const std::string status =
      resultsCutShort ? CutShortStatusText(resultCount) : SearchStatusText(resultCount, maxResults);
  platform::CopyText(searchStatus, status.c_str());
}
