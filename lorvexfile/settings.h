// Helpers of the settings that other parts read numbers with.
#pragma once

#include <cstdint>
#include <string_view>

// A signed decimal number as the settings read it: leading white space and one sign
// allowed, conversion stops at the first other character, no digits give 0. Values beyond
// the 32-bit range give the nearest end of it.
std::int32_t ParseSignedDecimal(std::string_view text);
