// The two status lines of the results dialog, as texts of the counts they report.
#pragma once

#include <cstdint>
#include <string>

#include "results/result_file.h"

// The lines for an empty queue and for a search without matches (message table entries 12
// and 13 are these texts).
inline constexpr char kQueueEmptyText[] = "Download queue is empty.";
inline constexpr char kNoMatchesText[] = "No matches for specified search.";

// "There is 1 file in the download queue.", "There are 3 files ...", or kQueueEmptyText for
// an empty queue.
std::string QueueStatusText(std::uint32_t entries);

// "Search netted 42 matches.", with " (maximum return)." when records equals maxResults, or
// kNoMatchesText for no records.
std::string SearchStatusText(std::int32_t records, std::int32_t maxResults);

// "Search cut short: 31 matches stored.": the line of a search that stopped because a match
// could not be stored, with the number of records it did store.
std::string CutShortStatusText(std::int32_t records);
