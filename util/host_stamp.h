// Host time stamps of calendar dates, as the tools write and show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/host_date.h"

// A host time stamp: day d of the Gregorian calendar (0001-01-01 is day 1) at minute m of
// the day gives d x 1440 + m. Nothing for an invalid date or one that does not fit.
std::optional<std::int32_t> HostStamp(int year, int month, int day, int hour, int minute);
// "YYYY-MM-DD HH:MM" of a stamp; "no date" for kNoDate.
std::string FormatHostStamp(std::int32_t stamp);
