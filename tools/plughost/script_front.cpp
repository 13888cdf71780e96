/*
 * Plays a list of user actions against a plug-in module and writes a transcript of the screens,
 * calls and errors. RunScript sets up the host core and hands one front end object to host::RunUse
 * for each use. Both sides advance the same position in the list: Answer consumes actions while a
 * screen waits, and RunScript consumes the 'use' actions between uses. Lines logged by the core
 * are held until the call they belong to is printed.
 */
#include "tools/plughost/script_front.h"

#include <algorithm>

#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/message_box.h"
#include "platform/byte_reader.h"
#include "platform/text_codec.h"
#include "tools/plughost/script_actions.h"
#include "tools/plughost/services.h"

namespace plughost {
namespace {

using host::ScriptAction;

constexpr int kMessageWidth = 64;
constexpr const char* kUseAnswer = "a message box waits for an answer; use 'answer'";

// Keeps references to the module, files, actions, stream and online list, so all of them must
// outlive it. One object serves every use of a script: position, handle and failure carry over
// from use to use.
class ScriptFront : public host::FrontEnd {
 public:
  ScriptFront(const host::Module& m, const host::HostFiles& files,
              const std::vector<ScriptAction>& actions, std::string scriptName, std::ostream& out,
              std::vector<host::OnlineUser>& online)
      : module_(m),
        files_(files),
        actions_(actions),
        name_(std::move(scriptName)),
        out_(out),
        online_(online) {}

  // Queued, not printed, so that Called can put the lines below the call during which they were
  // logged.
  void Log(const std::string& line) { pending_.push_back(line); }

  // With nothing queued, call and result share a line, as in "CALL -> 1". Otherwise the queued
  // lines go between them and the result gets a line of its own. An empty result prints no arrow.
  void Called(const std::string& call, const std::string& result) override {
    if (pending_.empty()) {
      out_ << call << (result.empty() ? "" : " -> " + result) << "\n";
      return;
    }
    out_ << call << "\n";
    for (const auto& l : pending_) out_ << l << "\n";
    pending_.clear();
    if (!result.empty()) out_ << "  -> " << result << "\n";
  }

  // Queued lines are printed first to keep the transcript in order. The failed flag is never
  // reset, so RunScript stops after the current use.
  void Error(const std::string& text) override {
    Flush();
    out_ << "*** error: " << text << "\n";
    failed_ = true;
  }

  // Prints the sounds and previews the call left in the session, then clears both lists; otherwise
  // the next call would report them again.
  void AfterCall(host::HostSession& s) override {
    Flush();
    for (const auto& sound : s.pendingSounds)
      out_ << "--- host: played the sound " << platform::Quote(std::string_view(sound)) << "\n";
    s.pendingSounds.clear();
    for (std::uint32_t id : s.pendingPreviews) {
      out_ << "--- host: preview of file " << id << "\n";
      for (const auto& l : files_.Preview(id)) {
        std::string line = "    " + l;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out_ << line << "\n";
      }
    }
    s.pendingPreviews.clear();
  }

  // Plays actions until one yields an answer. An empty return means that an error has been
  // printed: the script ran out, or an action did not fit the screen.
  std::optional<std::uint16_t> Answer(host::HostSession& s) override {
    // Kept for Broadcast, which has no session to take the handle from.
    handle_ = s.handle;
    // Declared outside the branch because screen may refer to it for the whole loop. A pending
    // message takes precedence over the dialog; without a message the session must hold a dialog.
    std::optional<host::Dialog> box;
    if (s.message)
      box = host::MessageBoxDialog(s.message->text, s.message->caption, s.message->style,
                                   kMessageWidth);
    host::Dialog& screen = box ? *box : *s.dialog;
    Show(screen, "");
    bool changed = false;
    for (;;) {
      if (next_ >= actions_.size()) {
        Error(name_ + ": the script ended while the " + What(screen) + " waits for an answer");
        return std::nullopt;
      }
      // The position moves on and the action is echoed before it is played, so an error appears
      // right under the line that caused it.
      const ScriptAction& a = actions_[next_++];
      out_ << "# " << name_ << ":" << a.line << ": " << a.source << "\n";
      const Played played = Play(a, screen, changed);
      if (!played.error.empty()) {
        Error(name_ + ":" + std::to_string(a.line) + ": " + played.error);
        return std::nullopt;
      }
      // An action with neither answer nor error, such as typing or a broadcast, leaves the same
      // screen waiting for the next one.
      if (played.answer) return played.answer;
    }
  }

  // An arrival is sent as byte 2 followed by the user's online record, a departure as byte 3
  // followed by the id in the four bytes from offset 1. The online list is changed before the
  // module is called.
  void Broadcast(const ScriptAction& a) {
    std::vector<std::uint8_t> data;
    std::string what;
    if (a.kind == ScriptAction::Kind::kArrive) {
      data.push_back(2);
      auto r = host::OnlineRecord(a.user);
      data.insert(data.end(), r.begin(), r.end());
      online_.push_back(a.user);
      what = "user " + std::to_string(a.user.id) + " arrives";
    } else {
      data = {3, 0, 0, 0, 0};
      platform::StoreU32(data, 1, a.user.id);
      online_.erase(std::remove_if(online_.begin(), online_.end(),
                                   [&](const host::OnlineUser& u) { return u.id == a.user.id; }),
                    online_.end());
      what = "user " + std::to_string(a.user.id) + " leaves";
    }
    std::uint16_t r = module_.entry().broadcast(handle_, data.data(), 0);
    // Reported like any other call, so lines logged during the broadcast are listed beneath it.
    Called("PLUGBROADCAST(" + std::to_string(handle_) + ", " + what + ")", std::to_string(r));
  }

  // Actions left after a use: the next must start a use.
  bool AtEnd() const { return next_ >= actions_.size(); }
  // Valid only while AtEnd() is false, since the position is not checked here.
  const ScriptAction& Peek() const { return actions_[next_]; }
  void Skip() { ++next_; }
  bool failed() const { return failed_; }

 private:
  // What an action did: the answer that ends the screen, or an error text.
  struct Played {
    std::optional<std::uint16_t> answer;
    std::string error;
  };

  // One action on the screen; `changed` tells whether the picture has changed since shown.
  Played Play(const ScriptAction& a, host::Dialog& screen, bool& changed) {
    switch (a.kind) {
      case ScriptAction::Kind::kUse:
        return {std::nullopt, "'use' while the " + What(screen) + " waits for an answer"};
      case ScriptAction::Kind::kType:
      case ScriptAction::Kind::kTick:
      case ScriptAction::Kind::kUntick:
      case ScriptAction::Kind::kSelect:
        return Change(a, screen, changed);
      case ScriptAction::Kind::kPress:
        return Press(a, screen, changed);
      case ScriptAction::Kind::kAnswer:
        return AnswerBox(a, screen);
      case ScriptAction::Kind::kArrive:
      case ScriptAction::Kind::kLeave:
        Broadcast(a);
        return {};
    }
    return {};
  }

  // Edits dialog controls only; a message box accepts nothing but 'answer' and broadcasts. A
  // failed edit leaves `changed` as it was, and a later selection cannot reset it once it is true.
  static Played Change(const ScriptAction& a, host::Dialog& screen, bool& changed) {
    if (screen.messageBox) return {std::nullopt, kUseAnswer};
    std::string error;
    if (a.kind == ScriptAction::Kind::kType)
      error = host::TypeInto(screen, a.control, platform::Cp1252FromUtf8(a.text));
    if (a.kind == ScriptAction::Kind::kTick) error = host::SetChecked(screen, a.control, true);
    if (a.kind == ScriptAction::Kind::kUntick) error = host::SetChecked(screen, a.control, false);
    if (a.kind == ScriptAction::Kind::kSelect) error = host::SelectLine(screen, a.control, a.index);
    // A new selection shows in the state line; typed text and ticks in the picture.
    if (error.empty()) changed = changed || a.kind != ScriptAction::Kind::kSelect;
    return {std::nullopt, error};
  }

  Played Press(const ScriptAction& a, host::Dialog& screen, bool changed) {
    if (screen.messageBox) return {std::nullopt, kUseAnswer};
    std::string error;
    auto code = host::PressButton(screen, a.control, error);
    if (!code) return {std::nullopt, error};
    // An edited screen is drawn once more so the transcript holds what the user submitted;
    // otherwise the state line is enough.
    if (changed)
      Show(screen, ", as the user leaves it");
    else
      out_ << "--- " << host::DescribeState(screen) << "\n";
    return {code, {}};
  }

  static Played AnswerBox(const ScriptAction& a, host::Dialog& screen) {
    if (!screen.messageBox)
      return {std::nullopt, "dialog " + std::to_string(screen.number) + " waits; use 'press'"};
    std::string error;
    auto code = host::PressButton(screen, a.answer, error);
    // PressButton's own text, which gives the number of the button, is dropped in favour of one
    // with the answer's name.
    if (!code)
      return {std::nullopt, "the message box has no " + host::AnswerName(a.answer) + " button"};
    return {code, {}};
  }

  static std::string What(const host::Dialog& d) {
    return d.messageBox ? std::string("message box") : "dialog " + std::to_string(d.number);
  }

  void Flush() {
    for (const auto& l : pending_) out_ << l << "\n";
    pending_.clear();
  }

  void Show(host::Dialog& d, const std::string& when) {
    // The layout comes before the grid because the grid is sized from the dialog's frame.
    host::LayoutDialog(d, 0, 0, true);
    host::Grid g(d.frame.w, d.frame.h);
    host::RenderDialog(d, g, true);
    out_ << "--- screen: " << What(d) << " " << platform::Quote(std::string_view(d.caption)) << when
         << " (" << host::DescribeState(d) << ")\n";
    out_ << g.ToText();
  }

  const host::Module& module_;
  const host::HostFiles& files_;
  const std::vector<ScriptAction>& actions_;
  std::string name_;
  std::ostream& out_;
  std::vector<host::OnlineUser>& online_;
  std::vector<std::string> pending_;
  std::size_t next_ = 0;
  std::uint32_t handle_ = 0;
  bool failed_ = false;
};

}  // namespace

void PrintDownloads(std::ostream& out, const std::vector<host::HandOver>& downloads) {
  if (downloads.empty()) {
    out << "--- host: no downloads were handed over\n";
    return;
  }
  out << "--- host: downloads handed over: " << downloads.size() << "\n";
  for (const host::HandOver& h : downloads) out << "    " << host::DownloadLine(h) << "\n";
}

// Returns false for an unknown user, a failed use or an action other than 'use' after a use has
// ended.
bool RunScript(const host::Module& m, const host::HostConfig& config,
               const host::HostUser& firstUser, const std::vector<ScriptAction>& actions,
               const std::string& scriptName, std::ostream& out) {
  host::HostFiles files = host::HostFiles::From(config);
  // A copy, because arrivals and departures change the list while the configuration stays
  // constant.
  std::vector<host::OnlineUser> online = config.online;
  ScriptFront front(m, files, actions, scriptName, out, online);
  host::HostCore core([&](std::uint32_t n, void* instance) { return m.Template(n, instance); },
                      [&](const std::string& line) { front.Log(line); });
  core.SetDownloadGate(host::DownloadGateFor(config));
  // The core is a local object, so each way out below must unbind it again with a null pointer.
  SetServiceCore(&core);

  const host::HostUser* user = &firstUser;
  // A leading 'use' only chooses the user of the first use. Without it, or with no name after it,
  // that use runs as firstUser.
  if (!front.AtEnd() && front.Peek().kind == ScriptAction::Kind::kUse) {
    const ScriptAction& a = front.Peek();
    if (!a.text.empty()) user = config.FindUser(a.text);
    if (!user) {
      out << "*** error: " << scriptName << ":" << a.line << ": the configuration has no [user "
          << a.text << "]\n";
      SetServiceCore(nullptr);
      return false;
    }
    front.Skip();
  }
  bool ok = true;
  // Handles count up from 1, one for each use; the loop ends only through the breaks in it.
  for (std::uint32_t handle = 1;; ++handle) {
    out << "=== use " << handle << ": user "
        << platform::Quote(std::string_view(platform::Cp1252FromUtf8(user->name))) << " (number "
        << user->number << ", node " << user->node << ")\n";
    host::UseResult r = host::RunUse(m, core, handle, *user, online, front);
    PrintDownloads(out, r.downloads);
    // The front end's flag is tested as well, so an error it printed fails the run even if the use
    // reports success.
    if (!r.ok() || front.failed()) {
      ok = false;
      break;
    }
    if (front.AtEnd()) break;
    const ScriptAction& a = front.Peek();
    if (a.kind != ScriptAction::Kind::kUse) {
      out << "*** error: " << scriptName << ":" << a.line
          << ": the use has ended; start another with 'use' (" << a.source << ")\n";
      ok = false;
      break;
    }
    // A bare 'use' goes back to firstUser, not to the user of the use before.
    user = a.text.empty() ? &firstUser : config.FindUser(a.text);
    if (!user) {
      out << "*** error: " << scriptName << ":" << a.line << ": the configuration has no [user "
          << a.text << "]\n";
      ok = false;
      break;
    }
    front.Skip();
  }
  SetServiceCore(nullptr);
  return ok;
}

}  // namespace plughost
