// The menu around the file search on a caller's screen, over any port of the screen use: the
// message of the day, the choices, the new files, who is online kept up to date from the server's
// broadcasts (during a use as well), the caller's downloads; the idle limit and the server's stop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/session/call_menu.h"
#include "host/session/screen_use.h"

namespace plughost {

// A port that keeps a list of who is online up to date from the broadcasts taken through it,
// and passes them on.
class OnlineWatch : public host::ScreenPort {
 public:
  // Both must outlive the watch.
  OnlineWatch(host::ScreenPort& port, std::vector<host::OnlineUser>& online)
      : port_(port), online_(online) {}

  std::pair<int, int> Size() override { return port_.Size(); }
  void Present(const host::Grid& g, std::optional<std::pair<int, int>> caret) override {
    port_.Present(g, caret);
  }
  host::PortEvent Next(std::optional<std::chrono::milliseconds> wait) override {
    return port_.Next(wait);
  }
  void Bell() override { port_.Bell(); }
  std::vector<std::vector<std::uint8_t>> TakeBroadcasts(bool& gone) override;

 private:
  host::ScreenPort& port_;
  std::vector<host::OnlineUser>& online_;
};

// What a use of the file search left for the menu.
struct MenuUse {
  host::UseEnd end = host::UseEnd::kDone;
  std::vector<host::CallFile> sent;  // the files that arrived
  bool said = false;                 // lines were written that the caller reads before the menu
  std::string note;                  // UTF-8: why the use did not happen, for the status line
};

struct MenuOptions {
  std::chrono::milliseconds idle{300'000}, idleGrace{60'000};
  std::function<void(const std::string&)> log;
  // One use of the file search on the port, starting with who is online now.
  std::function<MenuUse(host::ScreenPort& port, const std::vector<host::OnlineUser>& online)>
      search;
  // The caller's download queue as it is now.
  std::function<std::vector<host::CallFile>()> queue;
  // The files new to the caller (from the menu's newSince on) as the database lists them now;
  // nothing when they cannot be read. Asked each time the page opens.
  std::function<std::optional<host::NewFiles>()> newFiles;
  // A line of text on the caller's screen, below what a use wrote (UTF-8).
  std::function<void(const std::string&)> say;
};

// Shows the menu until the call ends: kDone when the caller hung up, otherwise why it ended
// (the connection dropped, the server's stop, idle, a use that ended the call).
host::UseEnd RunMenu(host::CallMenu& menu, host::ScreenPort& port, const MenuOptions& o);

}  // namespace plughost
