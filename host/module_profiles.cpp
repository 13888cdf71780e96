// The module's profile values that the host needs.
#include "host/module_profiles.h"

#include "platform/profile.h"

namespace host {

std::optional<std::string> ModuleDataDirectory(const std::string& winDir) {
  char directory[1024];
  platform::GetPrivateProfileStringIn(winDir.c_str(), "ZOVUD", "DATA", "c:\\zavez\\data", directory,
                                      sizeof directory, "ZOVUD.INI");
  std::string value(directory);
  while (!value.empty() && value.back() == '\\') value.pop_back();
  // The buffer is larger than the limit, so trailing backslashes come off before the length is
  // judged; up to 127 characters are kept.
  if (value.size() >= kModulePathSize) return std::nullopt;
  return value;
}

std::string ModuleDatabasePath(const std::optional<std::string>& dataDirectory,
                               std::string_view fileName) {
  if (!dataDirectory) return {};
  std::string path = *dataDirectory + "\\" + std::string(fileName);
  // A path of 127 characters is returned, one of 128 gives an empty string. A folder that passed
  // its own test can still fail here once the name is added.
  if (path.size() >= kModulePathSize) return {};
  return path;
}

}  // namespace host
