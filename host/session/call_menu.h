// The menu around the file search for a caller on the network, pure: the message of the day,
// the one-key menu, the files new since the caller's last call, who is online, the caller's
// downloads, and the question before hanging up; what an input does to it and the screen it shows,
// drawn in the dialogs' style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialog/dialog_input.h"
#include "host/dialog/dialog_model.h"
#include "host/dialog/dialog_render.h"
#include "host/files/new_files.h"
#include "host/session/config.h"

namespace host {

// A text file of the sysop's (the message of the day) as lines of characters: UTF-8 when the
// bytes are (a byte order mark is dropped), code page 437 otherwise; tabs expanded at every
// 8th column, ANSI escape sequences and other control characters left out; at most
// kMaxSysopLines lines of at most kMaxSysopColumns characters.
inline constexpr std::size_t kMaxSysopLines = 200;
inline constexpr std::size_t kMaxSysopColumns = 200;
std::vector<std::u32string> ReadSysopText(std::string_view bytes);

struct CallFile {
  std::string name;  // code page 1252
  std::uint64_t size = 0;
};

enum class MenuPage { kWelcome, kMenu, kNewFiles, kOnline, kDownloads };

struct CallMenu {
  std::string bbsName;   // code page 1252: the caption of the menu and the message of the day
  std::string userName;  // UTF-8
  std::uint16_t node = 0;
  std::vector<std::u32string> welcome;  // the message of the day
  std::vector<OnlineUser> online;       // the callers on the other nodes
  std::vector<CallFile> queued;         // the caller's download queue
  std::vector<CallFile> sent;           // the files that arrived this call
  // The new files: those uploaded from newSince on (a host time stamp), the start of the
  // caller's last call when sinceLastCall, else of the first call's span of days; read when
  // the page opens, nothing when they could not be read.
  std::int32_t newSince = 0;
  bool sinceLastCall = false;
  std::optional<NewFiles> newFiles;
  MenuPage page = MenuPage::kMenu;
  int selected = 0;                // the highlighted choice of the menu
  int top = 0;                     // the first line shown of a page of lines
  std::optional<Dialog> question;  // "hang up?", over the rest until answered
  std::string note;                // UTF-8, on the status line until the next key
};

// What an input did to the menu.
struct MenuOutcome {
  bool search = false;   // the caller chose the file search
  bool hangUp = false;   // the caller answered yes to hanging up
  bool refused = false;  // the input means nothing here: a front may beep
};

// The choices, by their keys: S search, N new files, W who is online, D downloads, G goodbye.
inline constexpr std::string_view kMenuKeys = "SNWDG";

// Where the call starts after the login: the message of the day, if there is one.
void StartMenu(CallMenu& m);
// Ctrl-C, and Esc in the menu, ask whether to hang up; Y or a second Ctrl-C hangs up.
MenuOutcome MenuInput(CallMenu& m, const InputEvent& e, int w, int h);
// The lines of a page of lines (the message of the day, the new files, who is online, the
// downloads).
std::vector<std::u32string> PageLines(const CallMenu& m);
// The whole screen for a terminal of w x h, the status line on its last row.
Grid DrawCallMenu(CallMenu& m, int w, int h);

}  // namespace host
