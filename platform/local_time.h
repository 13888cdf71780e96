// Breakdown of a second count since 1970-01-01 00:00:00 UTC into calendar fields.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// The C library's local time, so TZ applies: for times this machine's clock shows ("now", a
// file's modification time). False when the count cannot be broken down.
bool BreakDownLocalTime(std::int64_t seconds, std::tm& out);

// The calendar of a fixed zone utcOffset seconds ahead of UTC (negative: behind) that has no
// daylight saving, on the proleptic Gregorian calendar; TZ plays no part. Every field of a
// std::tm is set (tm_isdst 0). False, and out left as it was, when the year does not fit.
bool BreakDownFixedZone(std::int64_t seconds, std::int32_t utcOffset, std::tm& out);

}  // namespace platform
