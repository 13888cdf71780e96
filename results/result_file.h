// Reading one record of the result file.
#pragma once

#include <cstdint>
#include <optional>

#include "results/result_record.h"

// Record n (from 0) of the result file at resultPath, or nothing when it cannot be read
// whole: the file is missing, n is negative, or n is at or past the number of records.
std::optional<ResultRecord> ReadResultRecord(const char* resultPath, std::int32_t n);
