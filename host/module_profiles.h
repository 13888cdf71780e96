// The values of the module's profiles that the host needs, read exactly as the module reads
// them (lorvexfile/settings.cpp): the platform's profile reader, the same file, section,
// key, default, buffer size and trimming, and the same limit on the stored path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The module's room for a path, NUL included: a longer one is stored empty.
inline constexpr std::size_t kModulePathSize = 128;

// The host's data folder as the module stores it (a DOS path, code page 1252): [ZOVUD] DATA
// of ZOVUD.INI in winDir (a path of this system), default c:\zavez\data, read into 1024
// bytes and trailing backslashes removed. Nothing when it does not fit the module's field.
std::optional<std::string> ModuleDataDirectory(const std::string& winDir);

// The DOS path of a database file in that folder as the module builds it ("DIR\NAME");
// empty when the folder did not fit or the path does not.
std::string ModuleDatabasePath(const std::optional<std::string>& dataDirectory,
                               std::string_view fileName);

}  // namespace host
