// The plug-in's rules for reading its settings' numbers and the system's default access
// values: pure functions shared by the module and by hosts, which must read these values
// exactly as the module does (a host checks a download right or shows a sysop what the
// module will take).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "filedb/access.h"
#include "platform/byte_reader.h"

namespace filedb {

// The profiles the plug-in reads, and every value it takes from them: where it is, what it
// defaults to and how many bytes it is read into. The module and every host read them
// through this one table, so a host takes exactly the value the module takes.
inline constexpr const char* kPluginProfile = "VINTREL.INI";
inline constexpr const char* kPluginSection = "Lorvex for File";
inline constexpr const char* kHostProfile = "ZOVUD.INI";
inline constexpr const char* kHostSection = "ZOVUD";

struct ProfileSetting {
  const char* file;
  const char* section;
  const char* key;
  const char* fallback;
  std::size_t bufferSize;  // the value is read into this many bytes, NUL included
};

namespace setting {
// Directories are read into a buffer larger than their field, so that a value too long for
// it is seen as such rather than cut.
inline constexpr ProfileSetting kProgDir{kPluginProfile, kPluginSection, "ProgDir", "c:\\zavez",
                                         1024};
inline constexpr ProfileSetting kSearchHelp{kPluginProfile, kPluginSection, "SearchHlpTxt1",
                                            "lffhelp1.txt", 256};
inline constexpr ProfileSetting kResultsHelp{kPluginProfile, kPluginSection, "SearchHlpTxt2",
                                             "lffhelp2.txt", 256};
inline constexpr ProfileSetting kMaxResults{kPluginProfile, kPluginSection, "MaxResults", "100",
                                            256};
inline constexpr ProfileSetting kSmartSearch{kPluginProfile, kPluginSection, "SmartSearch", "0",
                                             256};
// On: dates in the results and the full description show the year's last two digits (00 for
// 2000) rather than the years since 1900 (100).
inline constexpr ProfileSetting kTwoDigitYears{kPluginProfile, kPluginSection, "TwoDigitYears", "0",
                                               256};
inline constexpr ProfileSetting kBannedLibs{kPluginProfile, kPluginSection, "BannedLibs", "", 1024};
inline constexpr ProfileSetting kDataDir{kHostProfile, kHostSection, "DATA", "c:\\zavez\\data",
                                         1024};
}  // namespace setting

// The module's fields for what it reads, NUL included: a value that does not fit is stored
// empty, and so is every path built on it.
inline constexpr std::size_t kPathSize = 128;     // ProgDir, the database and help paths
inline constexpr std::size_t kDataDirSize = 110;  // DATA of ZOVUD.INI
inline constexpr int kBannedSlots = 100;          // the banned libraries stored

// A signed decimal number as the settings read it: leading white space and one sign
// allowed, conversion stops at the first other character, no digits give 0. Values beyond
// the 32-bit range give the nearest end of it.
std::int32_t ParseSignedDecimal(std::string_view text);

// An on/off setting as the settings read it, ignoring the case of letters and the blanks
// around it: on for yes, on, true or a decimal number other than 0 (read as MaxResults is);
// off for no, off, false, 0 and an empty value; nothing for any other text (which counts as
// off, so that only a value written to turn it on turns it on).
std::optional<bool> ParseSwitch(std::string_view text);
inline bool ReadSwitch(std::string_view text) { return ParseSwitch(text).value_or(false); }

// The mark of an empty slot of the banned libraries; a slot holding it ends the list.
inline constexpr std::int32_t kNoBannedLibrary = INT32_MIN;

// One id of BannedLibs. Library ids are unsigned 32-bit: 0 to 4294967295 are stored as
// their 32-bit value, so 2147483649 and above ban the library of that id. A negative id is
// read like MaxResults (-7 bans 0xFFFFFFF9). Nothing for an id no slot can hold: one whose
// value is the empty-slot mark's bit pattern (2147483648, or a negative id that reads as
// -2147483648), since a slot holding it ends the list, and one beyond 32 bits.
std::optional<std::int32_t> ReadLibraryId(std::string_view text);

// The part of a BannedLibs value that is read: `length` bytes were read into a buffer of
// `size` bytes. A value that fills the buffer may end in a cut id, which could name another
// library, so its last id is left out.
std::string_view BannedLibsReadable(const char* value, std::size_t length, std::size_t size);

// The ids of a BannedLibs list (ids separated by runs of semicolons and blanks), in order,
// while fewer than `slots` are stored: onId(std::int32_t) for an id stored, onSkipped(
// std::string_view) for one that cannot be (ReadLibraryId).
template <class OnId, class OnSkipped>
void ForEachBannedLibrary(std::string_view list, int slots, OnId&& onId, OnSkipped&& onSkipped) {
  const auto separator = [](char c) { return c == ';' || c == ' '; };
  std::size_t pos = 0;
  for (int filled = 0; filled < slots;) {
    while (pos < list.size() && separator(list[pos])) ++pos;
    if (pos == list.size()) break;
    std::size_t end = pos;
    while (end < list.size() && !separator(list[end])) ++end;
    const std::string_view text = list.substr(pos, end - pos);
    if (const std::optional<std::int32_t> id = ReadLibraryId(text)) {
      onId(*id);
      ++filled;
    } else {
      onSkipped(text);
    }
    pos = end;
  }
}

// The default access values (download, list, new-upload list, new-upload download) from the
// four expressions of system.hgd, for a user holding `keys`. A field that cannot be read
// whole (no file, or one shorter than 4237 bytes) leaves its value at 0: a damaged system
// file must not open up access.
AccessValues ReadSystemDefaults(platform::ByteSource& system, std::span<const char* const> keys);

}  // namespace filedb
