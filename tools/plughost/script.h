// Scripts of user actions for the reference host's script front end, one action a line:
//   use [USER]                  start a use of the plug-in (as the [user USER] of the
//                               configuration; the first use starts by itself)
//   type CONTROL TEXT           replace the text of an edit box as if typed (TEXT is the rest
//                               of the line, or "quoted" with \" \\ \t escapes)
//   tick CONTROL / untick CONTROL
//   select CONTROL LINE|none    select a list line (from 0) or none
//   press CONTROL|ok|cancel|help
//   answer yes|no|ok|cancel|abort|retry|ignore
//   arrive ID USERNUMBER NODE NAME     another user comes online (a broadcast)
//   leave ID                           that user goes offline
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/config.h"

namespace host {

struct ScriptAction {
  enum class Kind { kUse, kType, kTick, kUntick, kSelect, kPress, kAnswer, kArrive, kLeave };
  Kind kind = Kind::kUse;
  int line = 0;
  std::string source;  // the line as written, for the transcript
  std::int32_t control = 0;
  std::string text;  // kType: UTF-8; kUse: the user section
  int index = -1;    // kSelect
  std::uint16_t answer = 0;
  OnlineUser user;  // kArrive; kLeave uses user.id
};

struct ScriptResult {
  std::optional<std::vector<ScriptAction>> actions;
  std::string error;  // "FILE:LINE: what"
};

ScriptResult ParseScript(std::string_view text, std::string_view fileName);

}  // namespace host
