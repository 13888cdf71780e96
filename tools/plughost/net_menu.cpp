/*
 * Runs the menu as one loop: draw, wait for one input, give it to the menu's logic, then act on
 * the outcome. The port is used through an OnlineWatch, and the file search gets that same watch,
 * so broadcasts taken during a search still update the menu's list. NextInput does the waiting for
 * both the menu and the key prompt after a search, and keeps the idle state between calls. An
 * ending travels up as a UseEnd; an empty optional means the call goes on.
 */
#include "tools/plughost/net_menu.h"

#include "host/session/online.h"

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The endings of a use after which there is no call to come back to.
bool EndsTheCall(host::UseEnd e) {
  return e == host::UseEnd::kHangUp || e == host::UseEnd::kStopping ||
         e == host::UseEnd::kServerGone || e == host::UseEnd::kIdle || e == host::UseEnd::kTimeUp;
}

class MenuLoop {
 public:
  MenuLoop(host::CallMenu& menu, host::ScreenPort& port, const MenuOptions& o)
      : menu_(menu), watch_(port, menu.online), o_(o), lastActive_(Clock::now()) {}

  host::UseEnd Run();

 private:
  // Waits for the caller's next input, keeping the idle limit: the ending when the call ends,
  // otherwise nothing, with `in` of kind kNone when the screen is to be drawn again.
  std::optional<host::UseEnd> NextInput(host::InputEvent& in);
  // After a use that wrote lines: a key brings the menu back.
  std::optional<host::UseEnd> AwaitKey();
  void Log(const std::string& line) const {
    if (o_.log) o_.log(line);
  }

  host::CallMenu& menu_;
  OnlineWatch watch_;
  const MenuOptions& o_;
  Clock::time_point lastActive_;
  bool idleWarned_ = false;
  bool warnedNow_ = false;  // the last NextInput gave the idle warning
};

std::optional<host::UseEnd> MenuLoop::NextInput(host::InputEvent& in) {
  in = {};
  warnedNow_ = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // With the default times the warning comes after 300 s without input and the end 60 s after
    // the warning.
    const auto limit = o_.idle + (idleWarned_ ? o_.idleGrace : 0ms);
    if (now >= lastActive_ + limit) {
      if (idleWarned_) {
        Log("the menu ends: idle for too long");
        return host::UseEnd::kIdle;
      }
      idleWarned_ = warnedNow_ = true;
      // By the defaults this is 300 s ago against a limit of 360 s from now on, which leaves
      // exactly 60 s, however late the warning came.
      lastActive_ = now - o_.idle;  // the grace counts from the warning
      menu_.note = host::IdleWarningText(o_.idleGrace);
      watch_.Bell();
      Log("idle: warned");
      return std::nullopt;
    }
    // Rounded up: rounded down, the last part of a millisecond would be a wait of 0, and the loop
    // would spin until the limit.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(lastActive_ + limit - now);
    const host::PortEvent e = watch_.Next(wait);
    switch (e.kind) {
      case host::PortEvent::Kind::kInput:
        lastActive_ = Clock::now();
        idleWarned_ = false;
        in = e.input;
        return std::nullopt;
      case host::PortEvent::Kind::kResize:
        // `in` is still kNone, so Run draws again at the new size; a resize does not count as the
        // caller being active, and neither do messages.
        return std::nullopt;
      case host::PortEvent::Kind::kMessages: {
        bool gone = false;
        // Taking them through the watch has already changed menu_.online, so the redraw after the
        // return shows the new list.
        for (const std::vector<std::uint8_t>& b : watch_.TakeBroadcasts(gone))
          Log("the menu takes the " + host::DescribeBroadcast(b));
        // Looked at after the loop, so broadcasts that came before the server's side closed are
        // still applied and logged.
        if (gone) {
          Log("the menu ends: the server has gone");
          return host::UseEnd::kServerGone;
        }
        return std::nullopt;
      }
      case host::PortEvent::Kind::kHangUp:
        Log("the menu ends: the caller's connection dropped");
        return host::UseEnd::kHangUp;
      case host::PortEvent::Kind::kStop:
        Log("the menu ends: the server is stopping");
        return host::UseEnd::kStopping;
      case host::PortEvent::Kind::kNone:
        break;
    }
  }
}

std::optional<host::UseEnd> MenuLoop::AwaitKey() {
  o_.say("Press a key to return to the menu.");
  for (;;) {
    host::InputEvent in;
    if (const std::optional<host::UseEnd> end = NextInput(in)) return end;
    // The menu is not on the screen here, so the warning NextInput put in its note is written as a
    // line instead.
    if (warnedNow_) o_.say(menu_.note);
    if (in.kind != host::InputEvent::Kind::kNone) return std::nullopt;
  }
}

host::UseEnd MenuLoop::Run() {
  menu_.queued = o_.queue();
  host::StartMenu(menu_);
  for (;;) {
    const auto [w, h] = watch_.Size();
    watch_.Present(host::DrawCallMenu(menu_, w, h), std::nullopt);
    host::InputEvent in;
    if (const std::optional<host::UseEnd> end = NextInput(in)) return *end;
    // Kept to tell entering a page from staying on it: the lists below are fetched on entry, not
    // again for each key.
    const host::MenuPage before = menu_.page;
    const host::MenuOutcome out = host::MenuInput(menu_, in, w, h);
    if (out.refused) watch_.Bell();
    if (menu_.page == host::MenuPage::kDownloads && before != host::MenuPage::kDownloads)
      menu_.queued = o_.queue();
    if (menu_.page == host::MenuPage::kNewFiles && before != host::MenuPage::kNewFiles)
      menu_.newFiles = o_.newFiles ? o_.newFiles() : std::nullopt;
    if (out.hangUp) {
      Log("the caller hangs up");
      return host::UseEnd::kDone;
    }
    if (!out.search) continue;
    Log("the caller chose the file search");
    MenuUse use = o_.search(watch_, menu_.online);
    // Added before the ending is looked at, so the files that arrived are kept in the menu's
    // record even when the search ended the call.
    menu_.sent.insert(menu_.sent.end(), use.sent.begin(), use.sent.end());
    if (EndsTheCall(use.end)) return use.end;
    // Time spent in the search is not idle time here; without this, a search longer than the limit
    // would bring the warning at once.
    lastActive_ = Clock::now();
    idleWarned_ = false;
    if (use.said)
      if (const std::optional<host::UseEnd> end = AwaitKey()) return *end;
    // Set after AwaitKey, because an idle warning there writes to the same note and would
    // otherwise remain on the status line.
    menu_.note = use.note;
    menu_.queued = o_.queue();
    menu_.page = host::MenuPage::kMenu;
    Log("back in the menu");
  }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> OnlineWatch::TakeBroadcasts(bool& gone) {
  std::vector<std::vector<std::uint8_t>> taken = port_.TakeBroadcasts(gone);
  for (const std::vector<std::uint8_t>& b : taken) host::ApplyBroadcast(online_, b);
  return taken;
}

host::UseEnd RunMenu(host::CallMenu& menu, host::ScreenPort& port, const MenuOptions& o) {
  return MenuLoop(menu, port, o).Run();
}

}  // namespace plughost
