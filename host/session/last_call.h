// When a caller last called: a small text file in the user's work folder, one line
// "YYYY-MM-DD HH:MM" (the BBS's wall clock, as host time stamps are), the start of the call
// that wrote it. It tells which files are new to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace host {

inline constexpr const char* kLastCallFile = "lastcall.txt";
// The new files of a first call (no stamp, or one that cannot be read) are those of the last
// this many days.
inline constexpr std::int32_t kFirstCallDays = 30;
// The file is never read past this many bytes: a longer one is no stamp.
inline constexpr std::size_t kMaxLastCallBytes = 64;

// The stamp of the file's text: exactly "YYYY-MM-DD HH:MM", a line end after it allowed, a
// valid date and time; nothing for any other text.
std::optional<std::int32_t> ParseLastCall(std::string_view text);
// The file's text for a stamp: "YYYY-MM-DD HH:MM\n".
std::string LastCallText(std::int32_t stamp);

// The stamp in the folder's file; nothing when there is none, it is not a regular file (a
// link is not followed), or its text is no stamp.
std::optional<std::int32_t> ReadLastCall(const std::string& folder);
// Writes the stamp: a new file beside it (never through a link), then renamed over it, so a
// reader sees the old stamp or the new one whole.
platform::Status WriteLastCall(const std::string& folder, std::int32_t stamp);

// Where a call's new files start: at the last call's stamp, or kFirstCallDays before `now`.
std::int32_t NewFilesSince(std::optional<std::int32_t> lastCall, std::int32_t now);

}  // namespace host
