// Profile (INI) strings with the semantics of GetPrivateProfileString.
#pragma once

#include <cstddef>

namespace platform {

// Copies the value of key in section of the profile file into buffer (at most size bytes,
// NUL included; a longer value is cut to fit). A missing file, section or key gives
// defaultValue. A bare file name (no separator) is looked up in $LORVEXF_WINDIR, or the
// current directory when it is unset, matching the name without regard to case; other
// names are DOS paths. Returns the number of characters copied, without the NUL.
std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::size_t size, const char* fileName);

}  // namespace platform
