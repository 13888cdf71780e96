// Status lines of the results dialog.
#include "results/status_lines.h"

#include "platform/format.h"

std::string QueueStatusText(std::uint32_t entries) {
  if (entries == 0) return kQueueEmptyText;
  // Counted in 32 bits, so that a queue of 65536 entries or more is not reported as empty
  // or short; every count a real queue reaches prints the same either way.
  char text[64];
  platform::Format(text, "There %s %lu %s in the download queue.", entries == 1 ? "is" : "are",
                   entries, entries == 1 ? "file" : "files");
  return text;
}

std::string SearchStatusText(std::int32_t records, std::int32_t maxResults) {
  if (records == 0) return kNoMatchesText;
  char text[64];
  platform::Format(text, "Search netted %lu %s%s", records, records == 1 ? "match" : "matches",
                   records == maxResults ? " (maximum return)." : ".");
  return text;
}

std::string CutShortStatusText(std::int32_t records) {
  char text[64];
  platform::Format(text, "Search cut short: %lu %s stored.", records,
                   records == 1 ? "match" : "matches");
  return text;
}
