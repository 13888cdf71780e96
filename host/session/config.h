// The reference host's configuration: who the BBS user is, where the plug-in's profiles and
// the DOS drives are, and who else is online. An INI file; see docs/plughost.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorvexf/host_services.h"
#include "platform/dos_path.h"
#include "platform/result.h"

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
  int workDirectoryLine = 0;  // of the configuration, for messages
  // plughost serve: the crypt(3) hash of the password (empty: no login but as a guest), and
  // whether the user is a guest (logs in without a password, on several nodes at once).
  std::string passwordHash;
  bool guest = false;
};

// plughost serve's [server] section.
struct ServerSettings {
  std::string listen = "127.0.0.1:2323";
  std::uint16_t firstNode = 1, lastNode = 8;
  std::uint32_t idleSeconds = 300;  // a caller idle this long is warned, idleGrace later cut off
  std::chrono::milliseconds idleGrace{60'000};
  // The time from the connection to the end of the login: the terminal's negotiation, the
  // name and password, every try.
  std::chrono::milliseconds loginTime{30'000};
  // Connections not yet logged in hold no node; they are bounded on their own, in all and
  // from one address, so callers who never log in never make the BBS busy for others.
  std::uint32_t loginSlots = 20, loginSlotsPerAddress = 4;
  // The least time between the log's lines that sum up failed logins.
  std::chrono::milliseconds loginSummary{60'000};
  // Nodes kept for callers who are not guests: a guest gets a node only while more are free.
  std::uint16_t reservedNodes = 0;
  // The waits after the first, second, ... failed login; the last for any later one.
  std::vector<std::chrono::milliseconds> loginDelays{std::chrono::milliseconds(1000),
                                                     std::chrono::milliseconds(2000),
                                                     std::chrono::milliseconds(4000)};
  std::string logFile;  // a path of this system; empty: standard error only
  // The message of the day a caller reads after the login: a text file (code page 437 or
  // UTF-8), a path of this system; empty: none.
  std::string motd;
  // The SSH listener's ADDR:PORT (empty: none), the folder of its host keys (by default the
  // configuration's own) and the algorithm lists put in place of libssh's defaults.
  std::string ssh;
  std::string sshKeys;
  std::string sshKeyExchange, sshCiphers, sshMacs, sshHostKeyAlgorithms;
};

// How a text from outside is written: the names in another BBS's drop file.
enum class TextEncoding : std::uint8_t { kCp437, kCp1252, kUtf8 };

// plughost door's [door] section: who a caller of another BBS is here, by security level,
// and where the door's work folders are.
struct DoorLevels {
  std::uint32_t first = 0, last = 0;  // security levels, both included
  std::vector<std::string> keys;      // code page 1252
  int line = 0;                       // of the configuration, for messages
};

struct DoorSettings {
  // FIRST-LAST = KEYS lines, in the order written; no two overlap.
  std::vector<DoorLevels> levels;
  // The levels whose callers are guests: a work folder per node, emptied at the start.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> guestLevels;
  // The root of the work folders as the module receives it (code page 1252: a DOS path, or
  // an absolute path of this system), and as a path of this system.
  std::string workRoot;
  std::string workRootHostPath;
  int workRootLine = 0;
  bool downloads = true;     // the downloads handed over are sent, where the channel allows
  bool binaryClean = false;  // standard input and output, or --connect, carry every byte as is
  // The characters sent to the caller; nullopt: learnt from the terminal.
  std::optional<TextEncoding> output;
  TextEncoding names = TextEncoding::kCp437;  // of the drop file
  std::uint32_t idleSeconds = 300;            // 0: no idle limit
  std::string logFile;                        // a path of this system; empty: none
  int line = 0;                               // the section's
};

struct OnlineUser {
  std::uint32_t id = 0;
  std::uint32_t userNumber = 0;
  std::uint8_t node = 0;
  std::string name;  // UTF-8
};

// The host's setting "Enter on list `list` of dialog `dialog` presses button `button`": which
// button opens a list's line is the module's to know, not the host's, so without one Enter
// on a list does nothing.
struct ListEnter {
  int dialog = 0;
  std::int32_t list = 0;
  std::int32_t button = 0;
  int line = 0;  // of the configuration, for messages
};

struct DriveMapping {
  char letter = 'C';  // upper case
  std::string path;   // absolute path of this system
  int line = 0;       // of the configuration, for messages
};

struct HostConfig {
  std::string winDir;  // absolute: the folder of VINTREL.INI and ZOVUD.INI
  std::vector<DriveMapping> drives;
  std::vector<HostUser> users;  // the first is the default
  std::vector<OnlineUser> online;
  std::vector<ListEnter> listEnter;  // [enter on list]
  bool debug = false;
  ServerSettings server;
  std::optional<DoorSettings> door;  // [door]; without it plughost door refuses to start

  const HostUser* FindUser(std::string_view section) const;
  // The path of this system that a DOS path (code page 1252) names through the drive
  // mappings, resolved by the platform's DOS path resolver as the module resolves it once
  // EnvironmentVariables are set; empty for an unknown drive.
  std::string HostPathOf(std::string_view dosPath) const;
  // The variables through which the module (and the platform layer in this process) finds
  // the profiles and the drives: LORVEXF_WINDIR, LORVEXF_DRIVE_X for each drive, and
  // LORVEXF_DEBUG when debug is on.
  std::vector<std::pair<std::string, std::string>> EnvironmentVariables() const;
  // Sets EnvironmentVariables in this process's environment (before the module is loaded).
  void ExportEnvironment() const;
};

// The drives of a configuration as the platform's resolver reads them.
class ConfiguredDrives : public platform::DriveFolders {
 public:
  explicit ConfiguredDrives(const std::vector<DriveMapping>& drives) : drives_(drives) {}
  std::string_view Folder(char letter) const override;

 private:
  const std::vector<DriveMapping>& drives_;
};

// The configuration, or its first problem as "FILE:LINE: what".
using HostConfigResult = platform::Result<HostConfig>;

// Limits on the keys the host hands out, so that the module's key store takes every one: its
// 51 slots, and its 1024-byte pool whose last byte stays NUL, so the keys with their NULs
// within 1023 bytes. A key is at most 32 characters (the host's own bound, since
// HostGetUserKey passes no buffer size).
inline constexpr std::size_t kMaxKeyLength = 32;
inline constexpr std::size_t kMaxKeys = LORVEXF_MAX_USER_KEYS;
inline constexpr std::size_t kKeyStoreBytes = LORVEXF_KEY_POOL_BYTES - 1;
static_assert(kMaxKeyLength < LORVEXF_KEY_BUFFER_BYTES);

// baseDir: absolute folder against which relative paths of the file are resolved. Reads the
// text only; the folders it names are checked by CheckHostFolders.
HostConfigResult ParseHostConfig(std::string_view text, std::string_view fileName,
                                 std::string_view baseDir);
// The folders a configuration names, as this system holds them: windir and every drive's
// folder must be existing folders (a drive folder is never created), and a work directory
// that exists must be a folder. Every problem, as "FILE:LINE: what".
std::vector<std::string> CheckHostFolders(const HostConfig& config, std::string_view fileName);
// Reads the file (a regular file of at most 1 MiB, platform/whole_file.h), parses it and
// checks its folders; the error is the first problem.
HostConfigResult LoadHostConfig(const std::string& path);

}  // namespace host
