// The values of the module's profiles that the host needs, read exactly as the module reads
// them: the platform's profile reader over the settings table the module reads too
// (filedb/plugin_settings.h), with the same trimming and the same limits on what is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/plugin_settings.h"

namespace host {

// The module's room for a path, NUL included: a longer one is stored empty.
inline constexpr std::size_t kModulePathSize = filedb::kPathSize;

// The value of one setting of the table, read from its profile in winDir (a path of this
// system) as the module reads it.
std::string ModuleSetting(const std::string& winDir, const filedb::ProfileSetting& s);

// The host's data folder as the module stores it (a DOS path, code page 1252): DATA of
// ZOVUD.INI in winDir, trailing backslashes removed. Nothing when it does not fit the
// module's field.
std::optional<std::string> ModuleDataDirectory(const std::string& winDir);

// The DOS path of a database file in that folder as the module builds it ("DIR\NAME");
// empty when the folder did not fit or the path does not.
std::string ModuleDatabasePath(const std::optional<std::string>& dataDirectory,
                               std::string_view fileName);

}  // namespace host

namespace host {

// The plug-in's banned libraries as the module stores them: BannedLibs of VINTREL.INI in
// winDir, through the module's number rule and its slots (filedb/plugin_settings.h). `skipped`
// (when given) receives the ids that no slot can hold.
std::vector<std::uint32_t> ModuleBannedLibraries(const std::string& winDir,
                                                 std::vector<std::string>* skipped = nullptr);

// True when `libraryId` is one of `banned`.
bool IsBannedLibrary(const std::vector<std::uint32_t>& banned, std::uint32_t libraryId);

}  // namespace host
