// Profile (INI) strings with the semantics of GetPrivateProfileString.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Copies the value of key in section of the profile file into buffer (at most size bytes,
// NUL included; a longer value is cut to fit). A missing file, section or key gives
// defaultValue. A bare file name (no separator) is looked up in $LORVEXF_WINDIR, or the
// current directory when it is unset, matching the name without regard to case; other
// names are DOS paths. Returns the number of characters copied, without the NUL.
//
// A null key lists the keys of the section, a null section the sections of the file, as
// names each followed by a NUL and a final NUL; a list that does not fit is cut and still
// ends in two NULs (the result is then size - 2). An empty list gives defaultValue.
// A null fileName is WIN.INI; an empty one names no file.
std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, std::size_t size, const char* fileName);

// The same with bare names looked up in profileFolder, a path of this system (null or empty:
// the current directory), for a host that reads the module's profiles where it will.
std::size_t GetPrivateProfileStringIn(const char* profileFolder, const char* section,
                                      const char* key, const char* defaultValue, char* buffer,
                                      std::size_t size, const char* fileName);

// The same over the bytes of a profile file already read (nullopt: there is no file).
std::size_t ProfileStringFromBytes(std::optional<std::string_view> fileBytes, const char* section,
                                   const char* key, const char* defaultValue, char* buffer,
                                   std::size_t size);

// The text of a profile file as code page 1252: a file starting with a UTF-8 or UTF-16LE
// byte order mark is converted (characters outside the code page become '?'); any other is
// taken as it is.
std::string DecodeProfileText(std::string_view fileBytes);

// The value of key in section of a decoded profile text: blanks around it dropped and one
// surrounding pair of quotes removed; nullopt when the section or key is missing.
std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key);

}  // namespace platform
