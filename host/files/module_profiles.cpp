// The module's profile values that the host needs.
#include "host/files/module_profiles.h"

#include <algorithm>

#include "filedb/plugin_settings.h"
#include "platform/profile.h"

namespace host {

std::optional<std::string> ModuleDataDirectory(const std::string& winDir) {
  char directory[1024];
  platform::GetPrivateProfileStringIn(winDir.c_str(), "ZOVUD", "DATA", "c:\\zavez\\data", directory,
                                      sizeof directory, "ZOVUD.INI");
  std::string value(directory);
  while (!value.empty() && value.back() == '\\') value.pop_back();
  if (value.size() >= kModulePathSize) return std::nullopt;
  return value;
}

std::string ModuleDatabasePath(const std::optional<std::string>& dataDirectory,
                               std::string_view fileName) {
  if (!dataDirectory) return {};
  std::string path = *dataDirectory + "\\" + std::string(fileName);
  if (path.size() >= kModulePathSize) return {};
  return path;
}

std::vector<std::uint32_t> ModuleBannedLibraries(const std::string& winDir,
                                                 std::vector<std::string>* skipped) {
  char banned[1024];
  const std::size_t length = platform::GetPrivateProfileStringIn(
      winDir.c_str(), "Lorvex for File", "BannedLibs", "", banned, sizeof banned, "VINTREL.INI");
  std::vector<std::uint32_t> ids;
  // The module's slots, as lorvexfile/lorvex_file.h sizes them.
  constexpr int kBannedSlots = 100;
  filedb::ForEachBannedLibrary(
      filedb::BannedLibsReadable(banned, length, sizeof banned), kBannedSlots,
      [&](std::int32_t id) { ids.push_back(static_cast<std::uint32_t>(id)); },
      [&](std::string_view text) {
        if (skipped) skipped->emplace_back(text);
      });
  return ids;
}

bool IsBannedLibrary(const std::vector<std::uint32_t>& banned, std::uint32_t libraryId) {
  return std::find(banned.begin(), banned.end(), libraryId) != banned.end();
}

}  // namespace host
