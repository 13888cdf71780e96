// Display texts of host time stamps (signed minute counts; INT32_MIN carries no date).
#pragma once

#include <cstdint>
#include <string>

// A host time stamp that carries no date.
inline constexpr std::int32_t kNoDate = INT32_MIN;

// The text of value in style 1 to 9; any other style gives the 25-character calendar text
// with its newline. Depends only on the arguments and the local-time rules (TZ).
std::string FormatHostDate(std::int32_t value, std::uint8_t style);
