// The result file: 132-byte result records one after another, no header. A tail shorter than
// a record is not a result: every reader counts and reads whole records only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "results/result_record.h"

// The length of a file as a seek to its end reports it; -1 when it cannot be opened.
std::int64_t FileLength(const char* path);

// The number of whole result records in a result file of this length (0 for a failed,
// negative length), kept within the range of the object's signed 32-bit count.
std::int32_t WholeResultRecords(std::int64_t length);

// Record n (from 0) of the result file at resultPath, or nothing when it cannot be read
// whole: the file is missing, n is negative, or n is at or past the number of records.
std::optional<ResultRecord> ReadResultRecord(const char* resultPath, std::int32_t n);

// Every record of the result file from its start, read one after another until a read
// gives less than a whole record; nothing when the file cannot be opened.
std::optional<std::vector<ResultRecord>> ReadResultRecords(const char* resultPath);
