// The two status lines of the results dialog, as texts of the counts they report.
#pragma once

#include <cstdint>
#include <string>

// "There is 1 file in the download queue.", "There are 3 files ...", or message 12 for an
// empty queue.
std::string QueueStatusText(std::uint32_t entries);

// "Search netted 42 matches.", with " (maximum return)." when records equals maxResults, or
// message 13 for no records.
std::string SearchStatusText(std::int32_t records, std::int32_t maxResults);

// The number of whole result records in a result file of this length (0 for a failed,
// negative length), kept within the range of the object's signed 32-bit count.
std::int32_t WholeResultRecords(std::int64_t length);
