// Breakdown of a second count since 1970-01-01 00:00:00 UTC into local calendar fields.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// The C library's local time, so TZ applies. False when the count cannot be broken down.
bool BreakDownLocalTime(std::int64_t seconds, std::tm& out);

}  // namespace platform
