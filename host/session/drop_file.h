// The drop file another BBS writes before it starts a door: who the caller is, how much time
// is left, what the terminal shows and how the caller's connection is passed. Two public
// layouts, DOOR32.SYS (11 lines) and DOOR.SYS (31 or 52 lines): plain text, one field a line,
// lines ending in CR LF or LF, lines after the layout's last ignored. Pure: text in, fields
// or the first problem out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/session/config.h"
#include "platform/result.h"

namespace host {

enum class DropLayout : std::uint8_t { kDoor32, kDoorSys };

enum class DropComm : std::uint8_t { kLocal, kSerial, kTelnet };

// What the caller's terminal shows: DOOR32.SYS line 10; DOOR.SYS GR is ANSI, NG and 7E
// are plain text.
enum class DropEmulation : std::uint8_t { kAscii, kAnsi, kAvatar, kRip, kMaxGraphics };

struct DropFile {
  DropLayout layout = DropLayout::kDoor32;
  // DOOR32.SYS lines 1 and 2: the kind of line and its descriptor (-1: none, the door's
  // standard input and output). DOOR.SYS names neither: local, no descriptor.
  DropComm comm = DropComm::kLocal;
  int handle = -1;
  std::uint32_t userRecord = 0;
  std::string realName;  // UTF-8
  std::string alias;     // UTF-8; empty when the layout has none
  std::uint32_t securityLevel = 0;
  std::uint32_t secondsLeft = 0;
  DropEmulation emulation = DropEmulation::kAnsi;
  std::uint16_t node = 0;
  std::optional<int> pageLength;  // DOOR.SYS line 21: the caller's rows (0: not said)

  // The name other callers see: the alias, else the real name.
  const std::string& shownName() const { return alias.empty() ? realName : alias; }
};

// Bounds of the fields; beyond them a drop file is refused.
inline constexpr std::uint32_t kMaxDropLevel = 65535;
inline constexpr std::uint16_t kMaxDropNode = 255;  // the online record holds the node in a byte
inline constexpr std::uint32_t kMaxDropMinutes = 100'000;
inline constexpr std::size_t kMaxDropName = 103;  // bytes of the online record's name
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

// The layout a file name says (DOOR32.SYS, DOOR.SYS, any case); nothing for another name.
std::optional<DropLayout> LayoutOfName(std::string_view fileName);

// Reads the drop file's text. `layout` as the name says it; nothing: told by line 1 (COMn:
// starts a DOOR.SYS). A missing field, a field out of range or a file too short is refused as
// "FILE:LINE: what was expected".
platform::Result<DropFile> ParseDropFile(std::string_view text, std::string_view fileName,
                                         std::optional<DropLayout> layout, TextEncoding names);

}  // namespace host
