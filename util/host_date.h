// Display texts of host time stamps (signed minute counts; INT32_MIN carries no date).
#pragma once

#include <cstdint>
#include <string>

// A host time stamp that carries no date.
inline constexpr std::int32_t kNoDate = INT32_MIN;

// How styles 8 and 9 print the year: as the count of years since 1900 (96 for 1996, 100 for
// 2000), or as its last two digits (96, 00), as the other styles do.
enum class ShortYear { kSince1900, kLastTwoDigits };

// The text of value in style 1 to 9; any other style gives the 25-character calendar text
// with its newline. Depends only on the arguments: stamps break down in a fixed zone five
// hours behind UTC without daylight saving, never in the machine's zone (TZ).
std::string FormatHostDate(std::int32_t value, std::uint8_t style,
                           ShortYear year = ShortYear::kSince1900);
