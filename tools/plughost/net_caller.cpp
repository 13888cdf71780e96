#include "tools/plughost/net_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "host/dialog/dialog_model.h"
#include "host/files/download_count.h"
#include "host/files/download_queue.h"
#include "host/files/downloads.h"
#include "host/files/file_access.h"
#include "host/net/login.h"
#include "host/net/screen_diff.h"
#include "host/net/ssh_connection.h"
#include "host/net/telnet_connection.h"
#include "host/net/terminal_probe.h"
#include "host/session/delivery.h"
#include "host/session/last_call.h"
#include "host/session/module.h"
#include "host/session/online.h"
#include "host/session/screen_use.h"
#include "host/session/use_lock.h"
#include "platform/text_codec.h"
#include "platform/whole_file.h"
#include "tools/plughost/call_common.h"
#include "tools/plughost/net_front.h"
#include "tools/plughost/net_input.h"
#include "tools/plughost/net_login.h"
#include "tools/plughost/net_menu.h"
#include "tools/plughost/net_ssh.h"
#include "tools/plughost/services.h"
#include "util/host_stamp.h"

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned char kCtrlT = 20;
constexpr auto kNegotiationWait = 2000ms;
// Applies to each probe on its own: a client that answers nothing costs 2 s of negotiation and two
// probes of 1 s, about 4 s in all.
constexpr auto kProbeWait = 1000ms;

std::chrono::milliseconds Left(Clock::time_point end) {
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

// The connection on the accepted socket: SSH's when it came to the SSH listener.
std::unique_ptr<host::Connection> Connect(int fd, const CallerContext& c) {
  if (c.ssh) return std::make_unique<host::SshConnection>(fd, *c.ssh);
  return std::make_unique<host::TelnetConnection>(fd);
}

// The caller's call: its connection, keys, screen and what is known of its terminal. The
// login is the connection kind's (the telnet options and the login screen, or the SSH
// authentication); everything after it is the same for both.
class Call {
 public:
  Call(int fd, const CallerContext& c)
      : c_(c),
        label_("call " + std::to_string(c.call) + ": "),
        owned_(Connect(fd, c)),
        conn_(*owned_),
        telnet_(dynamic_cast<host::TelnetConnection*>(owned_.get())),
        ssh_(dynamic_cast<host::SshConnection*>(owned_.get())),
        keys_(host::TerminalEncoding::kCp437),
        input_(conn_, keys_, c.control, c.stop),
        screen_(host::TerminalEncoding::kCp437),
        checks_(c_) {
    c_.log = [this, raw = c.log](const std::string& text) { raw(label_ + text); };
    conn_.Watch(c.control);
    conn_.Watch(c.wake);
    texts_.log = Logger();
    texts_.callGoesOn = true;  // the menu comes back after each use
  }

  int Run();

 private:
  // One event of this call for the log, named by the call until the login and by the node
  // from then on (c_.log, the call's own copy of the context's, adds the name).
  void Log(const std::string& text) const { c_.log(text); }
  std::function<void(const std::string&)> Logger() const {
    return [this](const std::string& text) { Log(text); };
  }
  std::optional<host::HostUser> TelnetLogin();
  std::optional<host::HostUser> SshLogin();
  bool SshBanner();
  void Negotiate(host::TerminalFacts& facts);
  void Probe(host::TerminalFacts& facts);
  void UseTerminal(const host::TerminalFacts& facts);
  std::optional<host::CursorReport> AwaitReport(std::chrono::milliseconds wait);
  void Say(const std::string& utf8) { conn_.Write(host::TerminalText(utf8, shape_.encoding)); }
  void SetEncoding(host::TerminalEncoding e);
  void LoginBanner();
  enum class Line { kDone, kSwitch, kGone };
  Line ReadLine(std::string& text, bool echo, bool canSwitch);
  std::optional<host::HostUser> Login();
  std::optional<NetMessage> Welcome(const host::HostUser& u);
  std::optional<host::HostUser> TakeNode(const host::HostUser& user, NetMessage& welcome);
  std::optional<int> LookAtLock(const host::HostUser& u);
  int Menu(const host::HostUser& u, const NetMessage& welcome);
  MenuUse Use(const host::HostUser& u, host::ScreenPort& port,
              const std::vector<host::OnlineUser>& online);
  std::vector<host::CallFile> Deliver(const host::UseResult& r, const host::HostUser& u,
                                      const std::string& ending) {
    return texts_.Deliver(r, u, ending);
  }
  bool TellDownloads(const host::UseResult& r) { return texts_.TellDownloads(r); }
  void SayWrapped(const std::string& utf8) { texts_.SayWrapped(utf8); }
  void Goodbye(const std::string& why) { texts_.Goodbye(why); }

  CallerContext c_;  // the context, its log naming the call
  std::string label_;
  std::uint16_t node_ = 0;  // from the login on
  std::unique_ptr<host::Connection> owned_;
  host::Connection& conn_;
  host::TelnetConnection* telnet_;  // the connection as its kind, for the login
  host::SshConnection* ssh_;
  host::KeyDecoder keys_;
  CallerInput input_;
  host::ScreenEncoder screen_;
  host::TerminalShape shape_;
  CallTexts texts_{conn_, shape_, *c_.config};
  std::string type_ = "unknown";
  bool loginTimeUp_ = false;
  bool failed_ = false;  // a use could not start or broke off through a fault
  LoginChecks checks_;
};

// The options offered; up to about 2 s for the client's terminal type and size, then the
// probes for what it did not say.
void Call::Negotiate(host::TerminalFacts& facts) {
  host::TelnetConnection& t = *telnet_;
  t.SendCommands(t.parser().Offer());
  const auto end = std::min(Clock::now() + kNegotiationWait, checks_.end());
  auto& p = t.parser();
  while (Left(end) > 0ms) {
    const bool typeKnown = !t.terminalTypes().empty() ||
                           (p.offersAnswered() && !p.Enabled(host::telnet::kTtype, true));
    const bool sizeKnown =
        t.size() || (p.offersAnswered() && !p.Enabled(host::telnet::kNaws, true));
    if (typeKnown && sizeKnown) break;
    const auto w = t.Poll(Left(end));
    if (w == host::Connection::Wait::kClosed || w == host::Connection::Wait::kWoken) break;
  }
  if (!t.terminalTypes().empty()) facts.type = t.terminalTypes().front();
  facts.naws = t.size();
  t.TakeSizeChange();
  Probe(facts);
}

// Cursor reports for what the client did not say: the size, and UTF-8 or not.
void Call::Probe(host::TerminalFacts& facts) {
  if (facts.type) type_ = *facts.type;
  if (!facts.naws) {
    conn_.Write(host::kSizeProbe);
    facts.sizeReport = AwaitReport(kProbeWait);
  }
  if (!facts.type || !host::EncodingForTerminalType(*facts.type)) {
    conn_.Write(host::kUtf8Probe);
    facts.utf8Report = AwaitReport(kProbeWait);
  }
}

std::optional<host::CursorReport> Call::AwaitReport(std::chrono::milliseconds wait) {
  const auto end = std::min(Clock::now() + wait, checks_.end());
  host::NetInput in;
  // Bounded by the time too: input that keeps coming (a flood) must not hold the wait open.
  while (Left(end) > 0ms && input_.Next(Left(end), in) == CallerInput::Event::kInput)
    if (const auto* r = std::get_if<host::CursorReport>(&in)) return *r;
  return std::nullopt;
}

// The encoding is held in three places: the shape for Say, the key decoder for input and the
// screen encoder for dialogs. They must change together, or the caller would type in one encoding
// and read in another.
void Call::SetEncoding(host::TerminalEncoding e) {
  shape_.encoding = e;
  keys_.SetEncoding(e);
  screen_.SetEncoding(e);
}

void Call::LoginBanner() {
  const bool utf8 = shape_.encoding == host::TerminalEncoding::kUtf8;
  conn_.Write("\x1b[0m\x1b[2J\x1b[H");
  Say("LORVEXF file search\r\n\r\n");
  Say("Your terminal: " + type_ + ", " + std::to_string(shape_.cols) + " x " +
      std::to_string(shape_.rows) + ", characters in " + host::EncodingName(shape_.encoding) +
      ".\r\n");
  Say("These should be a frame and blocks: \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 "
      "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88\r\n");
  Say(std::string("If they are not, press Ctrl-T to switch to ") +
      (utf8 ? "code page 437" : "UTF-8") + ".\r\n\r\n");
}

// A line typed by the caller, echoed (or not, for a password) as it is typed.
Call::Line Call::ReadLine(std::string& text, bool echo, bool canSwitch) {
  text.clear();
  for (;;) {
    if (Clock::now() >= checks_.end()) {
      Log("the login's time is up");
      loginTimeUp_ = true;
      return Line::kGone;
    }
    host::NetInput next;
    const CallerInput::Event e = input_.Next(Left(checks_.end()), next);
    // A wait cut to whole milliseconds may end just before the login's end: look again.
    if (e == CallerInput::Event::kControl || e == CallerInput::Event::kTimeout) continue;
    if (e != CallerInput::Event::kInput) return Line::kGone;
    const auto* in = std::get_if<host::InputEvent>(&next);
    if (!in) continue;
    if (in->kind == host::InputEvent::Kind::kQuit) return Line::kGone;  // Ctrl-C
    if (in->kind != host::InputEvent::Kind::kKey) continue;
    const host::Key key = in->key.key;
    const unsigned char ch = in->key.ch;
    if (key == host::Key::kEnter) {
      conn_.Write("\r\n");
      return Line::kDone;
    }
    if (key == host::Key::kChar && ch == kCtrlT && canSwitch) return Line::kSwitch;
    if (key == host::Key::kBackspace && !text.empty()) {
      text.pop_back();
      if (echo) conn_.Write("\b \b");
    } else if (key == host::Key::kChar && ch >= 0x20 && ch < 0x7F && text.size() < kMaxLoginText) {
      text.push_back(static_cast<char>(ch));
      if (echo) conn_.Write(std::string(1, static_cast<char>(ch)));
    }
  }
}

// The login screen: three tries of name and password, a growing wait after each failure.
std::optional<host::HostUser> Call::Login() {
  LoginBanner();
  for (int failures = 0; failures < host::kLoginTries;) {
    Say("User name: ");
    std::string name, password;
    const Line l = ReadLine(name, true, true);
    if (l == Line::kGone) return std::nullopt;
    if (l == Line::kSwitch) {
      SetEncoding(shape_.encoding == host::TerminalEncoding::kUtf8 ? host::TerminalEncoding::kCp437
                                                                   : host::TerminalEncoding::kUtf8);
      LoginBanner();
      continue;
    }
    if (name.empty()) continue;
    const host::LoginCheck check = host::CheckName(*c_.config, name);
    if (check.needsPassword) {
      Say("Password: ");
      if (ReadLine(password, false, false) == Line::kGone) return std::nullopt;
    }
    const host::HostUser* u = nullptr;
    switch (checks_.Check(name, check, password, u)) {
      case LoginChecks::Verdict::kAccepted:
        return *u;
      case LoginChecks::Verdict::kRefused:
        Say("Too many failed logins from your address; please call again later.\r\n");
        return std::nullopt;
      case LoginChecks::Verdict::kTimeUp:
        Say("\r\nToo many failed logins; please call again later.\r\n");
        return std::nullopt;
      case LoginChecks::Verdict::kStopped:
        return std::nullopt;
      case LoginChecks::Verdict::kRejected:
        break;
    }
    failures = checks_.Failed();
    Say("Login incorrect.\r\n\r\n");
  }
  Say("Too many tries.\r\n");
  return std::nullopt;
}

// The server's answer to the login: the login's id, its node and the list of the others
// online, or why there is no node for it.
std::optional<NetMessage> Call::Welcome(const host::HostUser& u) {
  NetMessage login;
  login.number = u.number;
  login.name = u.name;
  login.known = u.section;
  const auto bytes = EncodeMessage(login);
  if (send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (int i = 0; i < 100; ++i) {
    pollfd fd{c_.control, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) return std::nullopt;  // no answer in 10 s: the server is gone
    const ssize_t n = recv(c_.control, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) return std::nullopt;
    auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (m && (m->kind == NetMessage::Kind::kWelcome || m->kind == NetMessage::Kind::kNoNode))
      return m;
  }
  return std::nullopt;
}

// The use of the module, its dialogs on the caller's screen; then the downloads handed over.
MenuUse Call::Use(const host::HostUser& u, host::ScreenPort& port,
                  const std::vector<host::OnlineUser>& online) {
  MenuUse out;
  platform::Result<host::Module> module = host::Module::Load(c_.modulePath);
  if (!module) {
    Log(module.reason());
    failed_ = true;
    out.end = host::UseEnd::kModuleFault;
    out.note = "The file search cannot start just now.";
    return out;
  }
  Log("the use starts with the " + host::DescribeBroadcast(host::OnlineList(online)));
  host::HostFiles files = host::HostFiles::From(*c_.config);
  host::ScreenUseOptions o;
  o.idle = std::chrono::seconds(c_.config->server.idleSeconds);
  o.idleGrace = c_.config->server.idleGrace;
  o.who = "caller";
  o.log = Logger();
  o.listEnter = c_.config->listEnter;
  o.askBeforeLeaving = true;  // a slip of Esc would lose the search's results
  host::ScreenUse use(port, files, module->entry(), node_, std::move(o));
  host::HostCore core(
      [&](std::uint32_t n, void* instance) { return module->Template(n, instance); }, nullptr);
  core.SetDownloadGate(host::DownloadGateFor(*c_.config));
  SetServiceCore(&core);
  host::UseResult r = host::RunUse(*module, core, node_, u, online, use);
  SetServiceCore(nullptr);
  Log("the use ended through PLUGDESTROY; downloads handed over: " +
      std::to_string(r.downloads.size()));
  if (r.steps.count > 0)
    Log("search steps: " + std::to_string(r.steps.count) + ", longest " +
        std::to_string(r.steps.longestUs) + " us, 99th percentile " +
        std::to_string(r.steps.PercentileUs(0.99)) + " us");
  conn_.Write("\x1b[?7h\x1b[?25h\x1b[0m\x1b[2J\x1b[H");
  screen_.Forget();
  out.end = r.end;
  out.said = TellDownloads(r);
  if (!r.downloads.empty()) out.sent = Deliver(r, u, use.endingText());
  if (r.end == host::UseEnd::kInUse)
    out.note = "You are already using the file search on another node.";
  if (r.end == host::UseEnd::kModuleFault || r.end == host::UseEnd::kWorkFolder) {
    failed_ = true;
    out.note = "The file search cannot go on just now.";
  }
  return out;
}

// After the login: the menu around the file search until the call ends.
int Call::Menu(const host::HostUser& u, const NetMessage& welcome) {
  Log("login id " + std::to_string(welcome.number) + "; the call starts with the " +
      host::DescribeBroadcast(welcome.broadcast));
  const host::FileLookup lookup = host::FileLookup::From(*c_.config);
  host::CallMenu menu;
  menu.bbsName = lookup.SystemName();
  if (menu.bbsName.empty()) menu.bbsName = "LORVEXF file search";
  menu.userName = u.name.empty() ? u.section : u.name;
  menu.node = node_;
  menu.online = host::ReadOnlineList(welcome.broadcast).value_or(std::vector<host::OnlineUser>{});
  if (!c_.config->server.motd.empty()) {
    // The message of the day is read at each call, so that the sysop's changes show at once.
    const platform::WholeFile text = platform::ReadWholeFile(c_.config->server.motd, 64 * 1024);
    if (text.bytes)
      menu.welcome = host::ReadSysopText(*text.bytes);
    else
      Log("no message of the day: " + text.error);
  }
  ConnectionPort port(input_, screen_, shape_);
  MenuOptions o;
  o.idle = std::chrono::seconds(c_.config->server.idleSeconds);
  o.idleGrace = c_.config->server.idleGrace;
  o.log = Logger();
  o.search = [&](host::ScreenPort& p, const std::vector<host::OnlineUser>& online) {
    return Use(u, p, online);
  };
  o.queue = [&] {
    std::vector<host::CallFile> files;
    for (std::uint32_t id : host::ReadQueue(host::QueueFilePath(*c_.config, u))) {
      const std::optional<host::FileInfo> f = lookup.File(id);
      files.push_back(f ? host::CallFile{f->name, f->fileSize}
                        : host::CallFile{"file " + std::to_string(id) + " (no longer listed)", 0});
    }
    return files;
  };
  o.say = [&](const std::string& utf8) { SayWrapped(utf8); };
  o.newFiles = [&]() -> std::optional<host::NewFiles> {
    platform::Result<host::NewFiles> found = host::NewFilesFor(lookup, u, menu.newSince);
    if (!found) {
      Log("no list of new files: " + found.reason());
      return std::nullopt;
    }
    Log("new files from " + FormatHostStamp(menu.newSince) + ": " +
        std::to_string(found->files.size() + found->more));
    return std::move(*found);
  };
  // The new files are those since the last call began; this call's start is written when it
  // ends, however it ends. A guest's folder is emptied at each call, so a guest always sees
  // the first call's span and writes nothing.
  const std::optional<std::int32_t> now = host::NowHostStamp();
  const std::optional<std::int32_t> last =
      u.guest ? std::nullopt : host::ReadLastCall(u.workDirectoryHostPath);
  menu.sinceLastCall = last.has_value();
  menu.newSince = host::NewFilesSince(last, now.value_or(last.value_or(0)));
  const host::UseEnd end = RunMenu(menu, port, o);
  if (now && !u.guest) {
    if (const platform::Status written = host::WriteLastCall(u.workDirectoryHostPath, *now);
        !written)
      Log("the last call's stamp is not written: " + written.reason());
  }
  if (end == host::UseEnd::kStopping)
    Goodbye("The BBS is shutting down.");
  else
    Goodbye(end == host::UseEnd::kDone
                ? "Thank you for calling " + platform::Utf8FromCp1252(menu.bbsName) + "."
                : "");
  return failed_ ? 1 : 0;
}

void Call::UseTerminal(const host::TerminalFacts& facts) {
  const host::TerminalShape shape = host::DecideTerminal(facts);
  shape_.cols = shape.cols, shape_.rows = shape.rows;
  SetEncoding(shape.encoding);
  c_.log("terminal " + platform::LogText(type_) + ", " + std::to_string(shape_.cols) + " x " +
         std::to_string(shape_.rows) + ", " + host::EncodingName(shape_.encoding));
}

std::optional<host::HostUser> Call::TelnetLogin() {
  host::TerminalFacts facts;
  Negotiate(facts);
  UseTerminal(facts);
  return Login();
}

// The SSH authentication stands in for the login screen; the login banner follows it, where
// Ctrl-T switches the character set as it does on the login screen.
std::optional<host::HostUser> Call::SshLogin() {
  std::optional<SshArrival> a = OpenSsh(*ssh_, c_, checks_);
  if (!a) return std::nullopt;
  Probe(a->facts);
  UseTerminal(a->facts);
  if (!SshBanner()) return std::nullopt;
  return *a->user;
}

bool Call::SshBanner() {
  for (;;) {
    LoginBanner();
    Say("Press Enter to begin.");
    std::string ignored;
    const Line l = ReadLine(ignored, false, true);
    if (l == Line::kDone) return true;
    if (l == Line::kGone) return false;
    SetEncoding(shape_.encoding == host::TerminalEncoding::kUtf8 ? host::TerminalEncoding::kCp437
                                                                 : host::TerminalEncoding::kUtf8);
  }
}

int Call::Run() {
  // The whole login (the terminal's negotiation or the SSH authentication, name, password,
  // every try) must be done within its time from the connection, however the caller sends:
  // keys trickled in or flooded do not prolong it.
  checks_.Start();
  std::optional<host::HostUser> user = ssh_ ? SshLogin() : TelnetLogin();
  if (!user) {
    Goodbye(input_.stopping() ? "The BBS is shutting down."
            : loginTimeUp_    ? "The time to log in is up."
                              : "");
    Log("the call ends without a login");
    return 0;
  }
  // A user's folder does not depend on the node: a second login of a user already on is
  // refused before it takes a node or counts as online.
  if (!user->guest) {
    if (std::optional<int> refused = LookAtLock(*user)) return *refused;
  }
  NetMessage welcome;
  std::optional<host::HostUser> onNode = TakeNode(*user, welcome);
  if (!onNode) return 0;
  host::HostUser& u = *onNode;
  // A guest starts with an empty folder of its node's, whatever an earlier call left (a crash
  // of the server leaves it as it was); a folder a use still holds is left to the lock.
  if (u.guest) {
    if (!host::UseLock::EmptyUnlessHeld(u.workDirectoryHostPath))
      Log("the guest folder of node " + std::to_string(node_) + " could not be emptied");
    if (std::optional<int> refused = LookAtLock(u)) return *refused;
  }
  return Menu(u, welcome);
}

// The server's node for the logged-in user (the user as on that node), or nothing when there
// is none, the caller told why.
std::optional<host::HostUser> Call::TakeNode(const host::HostUser& user, NetMessage& welcome) {
  std::optional<NetMessage> answer = Welcome(user);
  if (!answer) {
    Goodbye("The BBS is shutting down.");
    return std::nullopt;
  }
  if (answer->kind == NetMessage::Kind::kNoNode) {
    const bool kept = answer->number == NetMessage::kKeptForMembers;
    Log(kept ? "no node: the nodes left are kept for callers who are not guests"
             : "no node: all nodes are busy");
    Goodbye(kept ? "The nodes left are kept for members, please call back later."
                 : "All nodes are busy, please call back later.");
    return std::nullopt;
  }
  welcome = std::move(*answer);
  node_ = welcome.node;
  label_ = "node " + std::to_string(node_) + ": ";
  texts_.node = node_;
  host::HostUser u = user.guest ? host::GuestOnNode(user, node_) : user;
  u.node = node_;
  return u;
}

// A look at the per-user lock before the use: the use takes the lock itself (RunUse) once this
// look has let it go. The exit status when the call is refused.
std::optional<int> Call::LookAtLock(const host::HostUser& u) {
  std::error_code ec;
  std::filesystem::create_directories(u.workDirectoryHostPath, ec);
  host::UseLock::Result lock = host::UseLock::TryAcquire(u.workDirectoryHostPath, node_);
  lock.lock.reset();
  if (lock.outcome == host::UseLock::Outcome::kHeld) {
    Log("refused: user " + u.section + " is already on node " + std::to_string(lock.heldByNode));
    Goodbye("You are already on node " + std::to_string(lock.heldByNode) + ".");
    return 0;
  }
  if (lock.outcome == host::UseLock::Outcome::kFailed) {
    Log("refused: " + lock.error);
    Goodbye("Your work folder cannot be used just now.");
    return 1;
  }
  return std::nullopt;
}

}  // namespace

// The connection is a member of call, so its destructor closes fd after Run has said goodbye.
int RunCaller(int fd, const CallerContext& c) {
  Call call(fd, c);
  return call.Run();
}

}  // namespace plughost
