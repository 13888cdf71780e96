// The module's profile values that the host needs.
#include "host/files/module_profiles.h"

#include <algorithm>

#include "filedb/plugin_settings.h"
#include "platform/profile.h"

namespace host {

std::string ModuleSetting(const std::string& winDir, const filedb::ProfileSetting& s) {
  std::vector<char> value(s.bufferSize);
  const std::size_t length = platform::GetPrivateProfileStringIn(
      winDir.c_str(), s.section, s.key, s.fallback, value.data(), value.size(), s.file);
  // The length is capped at the buffer's size, so the string never takes in bytes past the vector.
  return std::string(value.data(), std::min(length, value.size()));
}

std::optional<std::string> ModuleDataDirectory(const std::string& winDir) {
  std::string value = ModuleSetting(winDir, filedb::setting::kDataDir);
  while (!value.empty() && value.back() == '\\') value.pop_back();
  // Tested after the trimming, so a value too long only by its trailing backslashes still fits.
  // The limit counts the NUL: the longest value kept is one character shorter. A value of
  // backslashes alone ends up empty, which is not the same as nullopt.
  if (value.size() >= filedb::kDataDirSize) return std::nullopt;
  return value;
}

std::string ModuleDatabasePath(const std::optional<std::string>& dataDirectory,
                               std::string_view fileName) {
  if (!dataDirectory) return {};
  std::string path = *dataDirectory + "\\" + std::string(fileName);
  // C:\DATA and FILE.HGD give C:\DATA\FILE.HGD, 16 characters; the path as a whole must stay below
  // the limit, even when the folder alone did.
  if (path.size() >= kModulePathSize) return {};
  return path;
}

std::vector<std::uint32_t> ModuleBannedLibraries(const std::string& winDir,
                                                 std::vector<std::string>* skipped) {
  const filedb::ProfileSetting& s = filedb::setting::kBannedLibs;
  std::vector<char> banned(s.bufferSize);
  const std::size_t length = platform::GetPrivateProfileStringIn(
      winDir.c_str(), s.section, s.key, s.fallback, banned.data(), banned.size(), s.file);
  std::vector<std::uint32_t> ids;
  filedb::ForEachBannedLibrary(
      filedb::BannedLibsReadable(banned.data(), length, banned.size()), filedb::kBannedSlots,
      [&](std::int32_t id) { ids.push_back(static_cast<std::uint32_t>(id)); },
      [&](std::string_view text) {
        // Without `skipped` these texts are dropped, and the returned list is the same either way.
        if (skipped) skipped->emplace_back(text);
      });
  return ids;
}

// An empty list bans nothing.
bool IsBannedLibrary(const std::vector<std::uint32_t>& banned, std::uint32_t libraryId) {
  return std::find(banned.begin(), banned.end(), libraryId) != banned.end();
}

}  // namespace host
