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
#include "host/net/telnet_connection.h"
#include "host/net/terminal_probe.h"
#include "host/session/delivery.h"
#include "host/session/module.h"
#include "host/session/online.h"
#include "host/session/screen_use.h"
#include "host/session/use_lock.h"
#include "platform/text_codec.h"
#include "tools/plughost/call_common.h"
#include "tools/plughost/net_front.h"
#include "tools/plughost/net_input.h"
#include "tools/plughost/services.h"

namespace plughost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLine = 40;
constexpr unsigned char kCtrlT = 20;
constexpr auto kNegotiationWait = 2000ms;
constexpr auto kProbeWait = 1000ms;

std::chrono::milliseconds Left(Clock::time_point end) {
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

// The caller's call: its connection, keys, screen and what is known of its terminal.
class Call {
 public:
  Call(int fd, const CallerContext& c)
      : c_(c),
        conn_(fd),
        keys_(host::TerminalEncoding::kCp437),
        input_(conn_, keys_, c.control, c.stop),
        screen_(host::TerminalEncoding::kCp437) {
    conn_.Watch(c.control);
    conn_.Watch(c.wake);
  }

  int Run();

 private:
  void Negotiate(host::TerminalFacts& facts);
  std::optional<host::CursorReport> AwaitReport(std::chrono::milliseconds wait);
  void Say(const std::string& utf8) { conn_.Write(host::TerminalText(utf8, shape_.encoding)); }
  void SetEncoding(host::TerminalEncoding e);
  void LoginBanner();
  enum class Line { kDone, kSwitch, kGone };
  Line ReadLine(std::string& text, bool echo, bool canSwitch);
  std::optional<host::HostUser> Login();
  std::optional<std::chrono::milliseconds> AskToCheck(const std::string& name,
                                                      const std::string& known);
  bool Pause(std::chrono::milliseconds wait);
  void Report(const std::string& name, const std::string& known, bool ok);
  std::optional<NetMessage> Welcome(const host::HostUser& u);
  bool Use(const host::HostUser& u, const NetMessage& welcome);
  void Deliver(const host::UseResult& r, const host::HostUser& u, const std::string& ending) {
    texts_.Deliver(r, u, ending);
  }
  void TellDownloads(const host::UseResult& r) { texts_.TellDownloads(r); }
  void Goodbye(const std::string& why) { texts_.Goodbye(why); }

  const CallerContext& c_;
  host::TelnetConnection conn_;
  host::KeyDecoder keys_;
  CallerInput input_;
  host::ScreenEncoder screen_;
  host::TerminalShape shape_;
  CallTexts texts_{conn_, shape_, c_};
  std::string type_ = "unknown";
  Clock::time_point loginEnd_{};
};

// The options offered; up to about 2 s for the client's terminal type and size, then the
// probes for what it did not say.
void Call::Negotiate(host::TerminalFacts& facts) {
  conn_.SendCommands(conn_.parser().Offer());
  const auto end = Clock::now() + kNegotiationWait;
  auto& p = conn_.parser();
  while (Left(end) > 0ms) {
    const bool typeKnown = !conn_.terminalTypes().empty() ||
                           (p.offersAnswered() && !p.Enabled(host::telnet::kTtype, true));
    const bool sizeKnown =
        conn_.size() || (p.offersAnswered() && !p.Enabled(host::telnet::kNaws, true));
    if (typeKnown && sizeKnown) break;
    const auto w = conn_.Poll(Left(end));
    if (w == host::Connection::Wait::kClosed || w == host::Connection::Wait::kWoken) break;
  }
  if (!conn_.terminalTypes().empty()) facts.type = type_ = conn_.terminalTypes().front();
  facts.naws = conn_.size();
  conn_.TakeSizeChange();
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
    if (Clock::now() >= loginEnd_) {
      c_.log("the login's time is up");
      return Line::kGone;
    }
    host::NetInput next;
    const CallerInput::Event e = input_.Next(Left(loginEnd_), next);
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
    } else if (key == host::Key::kChar && ch >= 0x20 && ch < 0x7F && text.size() < kMaxLine) {
      text.push_back(static_cast<char>(ch));
      if (echo) conn_.Write(std::string(1, static_cast<char>(ch)));
    }
  }
}

// The login screen: three tries of name and password, a growing wait after each failure.
std::optional<host::HostUser> Call::Login() {
  // The whole login (name, password, every try) must be done within its limit, however the
  // caller sends: keys trickled in or flooded do not prolong it.
  loginEnd_ = Clock::now() + host::LoginLimit(c_.config->server);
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
    const std::string known = check.user ? check.user->section : std::string();
    if (check.needsPassword) {
      Say("Password: ");
      if (ReadLine(password, false, false) == Line::kGone) return std::nullopt;
      // The server's failure budget says when this check may run.
      const std::optional<std::chrono::milliseconds> wait = AskToCheck(name, known);
      if (!wait) {
        c_.log("login refused: too many failures from the caller's address");
        Say("Too many failed logins from your address; please call again later.\r\n");
        return std::nullopt;
      }
      if (!Pause(*wait)) return std::nullopt;
    }
    const host::HostUser* u = host::CheckPassword(check, password);
    if (check.needsPassword) Report(name, known, u != nullptr);
    if (u) {
      c_.log("login: user " + u->section + " (number " + std::to_string(u->number) + ")");
      return *u;
    }
    // The server sums up the failures in its log, a line a minute under an attack.
    ++failures;
    std::this_thread::sleep_for(host::FailureDelay(c_.config->server, failures));
    Say("Login incorrect.\r\n\r\n");
  }
  Say("Too many tries.\r\n");
  return std::nullopt;
}

// Asks the server whether a password check may run now: the wait first, or nothing when the
// server refuses it. Without an answer within 10 s the server is gone: refused.
std::optional<std::chrono::milliseconds> Call::AskToCheck(const std::string& name,
                                                          const std::string& known) {
  if (c_.control < 0) return 0ms;
  NetMessage ask;
  ask.kind = NetMessage::Kind::kCheck;
  ask.name = name;
  ask.known = known;
  const auto bytes = EncodeMessage(ask);
  if (send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(4096);
  const auto end = Clock::now() + 10s;
  while (Left(end) > 0ms) {
    pollfd fd{c_.control, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(Left(end).count())) <= 0) break;
    const ssize_t n = recv(c_.control, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    const auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (!m || m->kind != NetMessage::Kind::kAnswer) continue;
    if (m->number == NetMessage::kRefused) return std::nullopt;
    return std::chrono::milliseconds(m->number);
  }
  return std::nullopt;
}

// Waits before a check the budget delayed; false when the login's time or the server's stop
// comes first.
bool Call::Pause(std::chrono::milliseconds wait) {
  if (wait <= 0ms) return true;
  if (Clock::now() + wait > loginEnd_) {
    c_.log("the login's time is up (a check was delayed past it)");
    Say("\r\nToo many failed logins; please call again later.\r\n");
    return false;
  }
  pollfd fd{c_.wake, POLLIN, 0};
  if (c_.wake >= 0 && poll(&fd, 1, static_cast<int>(wait.count())) > 0 && input_.stopping())
    return false;
  if (c_.wake < 0) std::this_thread::sleep_for(wait);
  return !input_.stopping();
}

void Call::Report(const std::string& name, const std::string& known, bool ok) {
  if (c_.control < 0) return;
  NetMessage outcome;
  outcome.kind = NetMessage::Kind::kOutcome;
  outcome.number = ok ? 1 : 0;
  outcome.name = name;
  outcome.known = known;
  const auto bytes = EncodeMessage(outcome);
  (void)!send(c_.control, bytes.data(), bytes.size(), MSG_NOSIGNAL);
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

int Call::Run() {
  host::TerminalFacts facts;
  Negotiate(facts);
  const host::TerminalShape shape = host::DecideTerminal(facts);
  shape_.cols = shape.cols, shape_.rows = shape.rows;
  SetEncoding(shape.encoding);
  c_.log("terminal " + platform::LogText(type_) + ", " + std::to_string(shape_.cols) + " x " +
         std::to_string(shape_.rows) + ", " + host::EncodingName(shape_.encoding));
  std::optional<host::HostUser> user = Login();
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
