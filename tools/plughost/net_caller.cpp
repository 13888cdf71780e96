#include "tools/plughost/net_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "host/dialog/dialog_model.h"
#include "host/files/download_queue.h"
#include "host/files/downloads.h"
#include "host/files/file_access.h"
#include "host/net/login.h"
#include "host/net/screen_diff.h"
#include "host/net/ssh_connection.h"
#include "host/net/telnet_connection.h"
#include "host/net/terminal_probe.h"
#include "host/session/delivery.h"
#include "host/session/module.h"
#include "host/session/online.h"
#include "host/session/screen_use.h"
#include "host/session/use_lock.h"
#include "platform/text_codec.h"
#include "tools/plughost/net_front.h"
#include "tools/plughost/net_input.h"
#include "tools/plughost/net_login.h"
#include "tools/plughost/net_ssh.h"
#include "tools/plughost/services.h"

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned char kCtrlT = 20;
constexpr auto kNegotiationWait = 2000ms;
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
        owned_(Connect(fd, c)),
        conn_(*owned_),
        telnet_(dynamic_cast<host::TelnetConnection*>(owned_.get())),
        ssh_(dynamic_cast<host::SshConnection*>(owned_.get())),
        keys_(host::TerminalEncoding::kCp437),
        input_(conn_, keys_, c.control, c.stop),
        screen_(host::TerminalEncoding::kCp437),
        checks_(c) {
    conn_.Watch(c.control);
    conn_.Watch(c.wake);
  }

  int Run();

 private:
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
  bool Use(const host::HostUser& u, const NetMessage& welcome);
  void Deliver(const host::UseResult& r, const host::HostUser& u, const std::string& ending);
  void TellDownloads(const host::UseResult& r);
  // A text that may be longer than the caller's screen, wrapped at its words.
  void SayWrapped(const std::string& utf8);
  void Goodbye(const std::string& why);

  const CallerContext& c_;
  std::unique_ptr<host::Connection> owned_;
  host::Connection& conn_;
  host::TelnetConnection* telnet_;  // the connection as its kind, for the login
  host::SshConnection* ssh_;
  host::KeyDecoder keys_;
  CallerInput input_;
  host::ScreenEncoder screen_;
  host::TerminalShape shape_;
  std::string type_ = "unknown";
  LoginChecks checks_;
};

// The options offered; up to about 2 s for the client's terminal type and size, then the
// probes for what it did not say.
void Call::Negotiate(host::TerminalFacts& facts) {
  host::TelnetConnection& t = *telnet_;
  t.SendCommands(t.parser().Offer());
  const auto end = Clock::now() + kNegotiationWait;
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
  const auto end = Clock::now() + wait;
  host::NetInput in;
  // Bounded by the time too: input that keeps coming (a flood) must not hold the wait open.
  while (Left(end) > 0ms && input_.Next(Left(end), in) == CallerInput::Event::kInput)
    if (const auto* r = std::get_if<host::CursorReport>(&in)) return *r;
  return std::nullopt;
}

void Call::SetEncoding(host::TerminalEncoding e) {
  shape_.encoding = e;
  keys_.SetEncoding(e);
  screen_.SetEncoding(e);
}

void Call::LoginBanner() {
  const bool utf8 = shape_.encoding == host::TerminalEncoding::kUtf8;
  conn_.Write("\x1b[0m\x1b[2J\x1b[H");
  Say("LORVEXF file search, node " + std::to_string(c_.node) + "\r\n\r\n");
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
      c_.log("the login's time is up");
      return Line::kGone;
    }
    host::NetInput next;
    const CallerInput::Event e = input_.Next(Left(checks_.end()), next);
    if (e == CallerInput::Event::kControl) continue;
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
  // The whole login (name, password, every try) must be done within its limit, however the
  // caller sends: keys trickled in or flooded do not prolong it.
  checks_.Start();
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

// The server's answer to the login: the login's id and the list of the others online.
std::optional<NetMessage> Call::Welcome(const host::HostUser& u) {
  NetMessage login;
  login.number = u.number;
  login.name = u.name;
  if (u.guest) login.guestFolder = u.workDirectoryHostPath;
  const auto bytes = EncodeMessage(login);
  if (send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (int i = 0; i < 100; ++i) {
    pollfd fd{c_.control, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) return std::nullopt;  // no answer in 10 s: the server is gone
    const ssize_t n = recv(c_.control, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) return std::nullopt;
    auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (m && m->kind == NetMessage::Kind::kWelcome) return m;
  }
  return std::nullopt;
}

void Call::Goodbye(const std::string& why) {
  conn_.Write("\x1b[?7h\x1b[?25h\x1b[0m\r\n");
  if (!why.empty()) Say(why + "\r\n");
  Say("Goodbye.\r\n");
}

void Call::SayWrapped(const std::string& utf8) {
  const std::string cp1252 = platform::Cp1252FromUtf8(utf8);
  for (const std::string& line : host::WrapLine(cp1252, std::max(20, shape_.cols - 1)))
    Say(platform::Utf8FromCp1252(line) + "\r\n");
  if (cp1252.empty()) Say("\r\n");
}

// What the use handed over, in the caller's words (names, sizes); the ids go to the log.
void Call::TellDownloads(const host::UseResult& r) {
  for (const host::Refusal& refused : r.refused) SayWrapped(host::RefusalText(refused));
  std::uint64_t bytes = 0;
  for (const host::HandOver& h : r.downloads) {
    bytes += h.size;
    c_.log("download: " + host::DownloadLine(h));
  }
  if (r.downloads.empty()) {
    Say("Your downloads: none\r\n");
    return;
  }
  Say("Your downloads: " + std::to_string(r.downloads.size()) +
      (r.downloads.size() == 1 ? " file, " : " files, ") + host::SizeText(bytes) + "\r\n");
  for (const host::HandOver& h : r.downloads)
    Say("  " + platform::Utf8FromCp1252(h.record.name) + " (" + host::SizeText(h.size) + ")\r\n");
}

// Sends the downloads handed over with ZMODEM, unless the call is ending anyway, and says
// what became of each; those that did not arrive go back into the caller's queue (the use
// lock, which the result holds, keeps the module's own uses out meanwhile).
void Call::Deliver(const host::UseResult& r, const host::HostUser& u, const std::string& ending) {
  std::optional<host::TransferReport> t;
  if (!ending.empty()) {
    c_.log("downloads not sent: " + ending);
    Say("The downloads are not sent: " + ending + ".\r\n");
  } else {
    host::TransferOptions o;
    o.user = u.section;
    o.node = c_.node;
    o.log = c_.log;
    o.say = [&](const std::string& cp1252) { SayWrapped(platform::Utf8FromCp1252(cp1252)); };
    const host::FileAccess access(*c_.config);
    t = host::DeliverDownloads(conn_, access, r.downloads, o, &u);
    if (!t->dropped) {
      if (!t->error.empty()) Say("The download could not start just now.\r\n");
      // SendFiles has said what became of each file; the sum follows.
      std::size_t arrived = 0;
      for (const host::FileReport& f : t->files)
        arrived += f.outcome == host::TransferOutcome::kArrived;
      Say(std::to_string(arrived) + " of " + std::to_string(t->files.size()) +
          (t->files.size() == 1 ? " file" : " files") + " arrived" +
          (t->cancelled ? " (the transfer was cancelled)" : "") + ".\r\n");
    }
  }
  const std::vector<std::uint32_t> back = host::NotDelivered(r.downloads, t ? &*t : nullptr);
  if (back.empty()) return;
  const platform::Result<std::size_t> added =
      host::ReturnToQueue(host::QueueFilePath(*c_.config, u), back);
  std::string ids;
  for (std::uint32_t id : back) ids += " " + std::to_string(id);
  c_.log(added ? "downloads back in the queue:" + ids + " (" + std::to_string(*added) + " added)"
               : "downloads not put back in the queue:" + ids + ": " + added.reason());
  if (!added || (t && t->dropped)) return;
  Say(back.size() == 1
          ? std::string("The file not sent stays in your download queue for your next call.\r\n")
          : "The " + std::to_string(back.size()) +
                " files not sent stay in your download queue for your next call.\r\n");
}

// The use of the module, its dialogs on the caller's screen; then the downloads handed over.
bool Call::Use(const host::HostUser& u, const NetMessage& welcome) {
  platform::Result<host::Module> module = host::Module::Load(c_.modulePath);
  if (!module) {
    c_.log(module.reason());
    Goodbye("The file search cannot start just now.");
    return false;
  }
  const std::vector<host::OnlineUser> online =
      host::ReadOnlineList(welcome.broadcast).value_or(std::vector<host::OnlineUser>{});
  c_.log("login id " + std::to_string(welcome.number) + "; the use starts with the " +
         host::DescribeBroadcast(welcome.broadcast));
  host::HostFiles files = host::HostFiles::From(*c_.config);
  ConnectionPort port(input_, screen_, shape_);
  host::ScreenUseOptions o;
  o.idle = std::chrono::seconds(c_.config->server.idleSeconds);
  o.idleGrace = c_.config->server.idleGrace;
  o.who = "caller";
  o.log = c_.log;
  o.listEnter = c_.config->listEnter;
  o.askBeforeLeaving = true;  // the call ends with the use
  host::ScreenUse use(port, files, module->entry(), c_.node, std::move(o));
  host::HostCore core(
      [&](std::uint32_t n, void* instance) { return module->Template(n, instance); }, nullptr);
  core.SetDownloadGate(host::DownloadGateFor(*c_.config));
  SetServiceCore(&core);
  host::UseResult r = host::RunUse(*module, core, c_.node, u, online, use);
  SetServiceCore(nullptr);
  c_.log("the use ended through PLUGDESTROY; downloads handed over: " +
         std::to_string(r.downloads.size()));
  if (r.steps.count > 0)
    c_.log("search steps: " + std::to_string(r.steps.count) + ", longest " +
           std::to_string(r.steps.longestUs) + " us, 99th percentile " +
           std::to_string(r.steps.PercentileUs(0.99)) + " us");
  conn_.Write("\x1b[?7h\x1b[?25h\x1b[0m\x1b[2J\x1b[H");
  screen_.Forget();
  TellDownloads(r);
  if (!r.downloads.empty()) Deliver(r, u, use.endingText());
  if (r.end == host::UseEnd::kStopping)
    Goodbye("The BBS is shutting down.");
  else if (r.end == host::UseEnd::kInUse)
    Goodbye("You are already using the file search on another node.");
  else
    Goodbye("");
  return r.ok();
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
  checks_.Start();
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
  std::optional<host::HostUser> user = ssh_ ? SshLogin() : TelnetLogin();
  if (!user) {
    Goodbye(input_.stopping() ? "The BBS is shutting down." : "");
    c_.log("the call ends without a login");
    return 0;
  }
  host::HostUser u = user->guest ? host::GuestOnNode(*user, c_.node) : *user;
  // A guest starts with an empty folder, whatever an earlier call left (a crash of the server
  // leaves it as it was); a folder a use still holds is left to the lock's refusal below.
  if (u.guest && !host::UseLock::EmptyUnlessHeld(u.workDirectoryHostPath))
    c_.log("the guest folder of node " + std::to_string(c_.node) + " could not be emptied");
  u.node = c_.node;
  std::error_code ec;
  std::filesystem::create_directories(u.workDirectoryHostPath, ec);
  // A look at the per-user lock before the caller counts as online; the use takes the lock
  // itself (RunUse) once this look has let it go.
  host::UseLock::Result lock = host::UseLock::TryAcquire(u.workDirectoryHostPath, c_.node);
  lock.lock.reset();
  if (lock.outcome == host::UseLock::Outcome::kHeld) {
    c_.log("refused: user " + u.section + " is already on node " + std::to_string(lock.heldByNode));
    Goodbye("You are already on node " + std::to_string(lock.heldByNode) + ".");
    return 0;
  }
  if (lock.outcome == host::UseLock::Outcome::kFailed) {
    c_.log("refused: " + lock.error);
    Goodbye("Your work folder cannot be used just now.");
    return 1;
  }
  std::optional<NetMessage> welcome = Welcome(u);
  if (!welcome) {
    Goodbye("The BBS is shutting down.");
    return 0;
  }
  return Use(u, *welcome) ? 0 : 1;
}

}  // namespace

int RunCaller(int fd, const CallerContext& c) {
  Call call(fd, c);
  return call.Run();
}

}  // namespace plughost
