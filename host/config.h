// The reference host's configuration: who the BBS user is, where the plug-in's profiles and
// the DOS drives are, and who else is online. An INI file; see docs/plughost.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct HostUser {
  std::string section;  // the NAME of [user NAME]
  std::string name;     // UTF-8, as written
  std::uint32_t number = 0;
  std::uint16_t node = 0;
  std::vector<std::string> keys;  // code page 1252
  // The work directory as the module receives it (code page 1252): a DOS path such as
  // C:\WORK\ANN, or an absolute path of this system.
  std::string workDirectory;
  // The same directory as a path of this system, for the host to create.
  std::string workDirectoryHostPath;
};

struct OnlineUser {
  std::uint32_t id = 0;
  std::uint32_t userNumber = 0;
  std::uint8_t node = 0;
  std::string name;  // UTF-8
};

struct DriveMapping {
  char letter = 'C';  // upper case
  std::string path;   // absolute path of this system
};

struct HostConfig {
  std::string winDir;  // absolute: the folder of VINTREL.INI and ZOVUD.INI
  std::vector<DriveMapping> drives;
  std::vector<HostUser> users;  // the first is the default
  std::vector<OnlineUser> online;
  bool debug = false;
  std::string timeZone;  // TZ for the module's local time; empty: the environment's

  const HostUser* FindUser(std::string_view section) const;
  // The path of this system that a DOS path names through the drive mappings (components
  // kept as written); empty for an unknown drive. Paths without a drive pass unchanged.
  std::string HostPathOf(std::string_view dosPath) const;
};

struct HostConfigResult {
  std::optional<HostConfig> config;
  std::string error;  // "FILE:LINE: what"
};

// Limits on the keys the host hands out, so that a module's key store (1024 bytes) can
// always take them.
inline constexpr std::size_t kMaxKeyLength = 32;
inline constexpr std::size_t kMaxKeys = 50;

// baseDir: absolute folder against which relative paths of the file are resolved.
HostConfigResult ParseHostConfig(std::string_view text, std::string_view fileName,
                                 std::string_view baseDir);
HostConfigResult LoadHostConfig(const std::string& path);

}  // namespace host
