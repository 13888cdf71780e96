/*
 * Runs one module as a door for a caller who is already on another BBS, and returns the exit
 * status. DoorCommand reads the arguments, the configuration and the drop file, installs the
 * signal handlers, opens the caller's channel and hands it all to a Door. Door::Run settles the
 * terminal's shape, turns away callers who cannot start, and Use then runs the module through
 * DoorPort and delivers the downloads. Signal handlers only set flags and write to a wake pipe;
 * the waiting code reads the flags and empties the pipe. DoorPort, the key decoder, the screen
 * encoder and the texts work for the same terminal shape.
 */
#include "tools/plughost/door.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "host/dialog/dialog_model.h"
#include "host/files/download_queue.h"
#include "host/net/terminal_probe.h"
#include "host/session/config.h"
#include "host/session/delivery.h"
#include "host/session/door_user.h"
#include "host/session/drop_file.h"
#include "host/session/ini_file.h"
#include "host/session/module.h"
#include "host/session/node_registry.h"
#include "host/session/online.h"
#include "host/session/screen_use.h"
#include "host/session/use_lock.h"
#include "platform/text_codec.h"
#include "platform/whole_file.h"
#include "tools/plughost/call_common.h"
#include "tools/plughost/door_channel.h"
#include "tools/plughost/net_front.h"
#include "tools/plughost/net_input.h"
#include "tools/plughost/services.h"

namespace plughost {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char kDoorUsage[] =
    "usage: plughost door MODULE DROPFILE --config FILE [--connect HOST:PORT | --socket N]\n"
    "                     [--size COLSxROWS]\n"
    "  runs the file search for the caller of another BBS: DROPFILE is the DOOR32.SYS or\n"
    "  DOOR.SYS the BBS wrote (or the folder that holds it); the caller's channel is the\n"
    "  drop file's socket, --socket N, --connect HOST:PORT, or standard input and output\n";

// The wait for one probe. A terminal that answers neither the size nor the UTF-8 probe holds up
// the start for about two seconds, as Shape waits for them one after the other.
constexpr auto kProbeWait = 1000ms;
constexpr auto kMessageWait = 30s;  // a message before the door ends waits this long for a key

// Set in the signal handler and read in normal code, hence volatile sig_atomic_t. gStop and
// gHangUp stay set once raised; gResized is cleared by DoorPort::TakeResize.
volatile std::sig_atomic_t gStop = 0, gHangUp = 0, gResized = 0;
int gWakeFd = -1;

void OnSignal(int sig) {
  // write may change errno, and the handler can run between a failed call and the code that looks
  // at its errno, so the value is put back at the end.
  const int saved = errno;
  if (sig == SIGWINCH) {
    gResized = 1;
  } else {
    gStop = 1;
    // SIGHUP raises both flags: gStop ends the waits as for the other signals, and gHangUp lets
    // DoorPort::Next report the stop as a hang-up instead.
    if (sig == SIGHUP) gHangUp = 1;
  }
  // The byte's value does not matter, only that the pipe becomes readable. When the pipe is full
  // the write fails without blocking, which loses nothing: the flag is set and unread bytes are
  // already there.
  if (gWakeFd >= 0) (void)!write(gWakeFd, "s", 1);
  errno = saved;
}

// The wake pipe, and the handlers that write to it. Without SA_RESTART, so that a wait ends
// when a signal comes.
bool InstallSignals(int pipeFds[2]) {
  // O_NONBLOCK serves both ends: the handler can never hang on a full pipe, and the loops that
  // empty the pipe stop when nothing is left instead of waiting for more.
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Set before the handlers are installed, so that the first signal already finds a pipe to write
  // to.
  gWakeFd = pipeFds[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGWINCH}) sigaction(sig, &sa, nullptr);
  // A write to a connection the caller has closed then fails with an error instead of killing the
  // process, which still has downloads to put back and a log line to write.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// The command line as ParseArgs accepted it: module, drop and config are given, and reach names a
// socket or an address but not both.
struct DoorArgs {
  std::string module, drop, config;
  DoorReach reach;
  std::optional<std::pair<int, int>> size;
};

// "COLSxROWS"
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  // At most four digits on each side of the x, so std::stoi below cannot overflow. "132x43" has
  // its x at 3 and passes; "12345x50" has it at 5 and is refused, as are "x24", "80x" and
  // "80x24x".
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 4 || text.size() - x > 5 ||
      text.find_first_not_of("0123456789") != x ||
      text.find_first_not_of("0123456789", x + 1) != std::string::npos)
    return std::nullopt;
  const int cols = std::stoi(text.substr(0, x)), rows = std::stoi(text.substr(x + 1));
  if (cols < host::kMinCols || rows < host::kMinRows || cols > 1000 || rows > 1000)
    return std::nullopt;
  return std::pair{cols, rows};
}

// Fills `a` and returns nothing when the door should go on; otherwise the exit status: 0 after
// --help, 2 for a wrong command line. On a status, `a` may be only partly filled.
std::optional<int> ParseArgs(int argc, char** argv, DoorArgs& a) {
  std::string positional[2];
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of its branches and falls through
    // to the one for unexpected arguments, so argv is not read past its end.
    const bool hasValue = i + 1 < argc;
    if (arg == "--config" && hasValue) {
      a.config = argv[++i];
    } else if (arg == "--connect" && hasValue) {
      a.reach.connect = argv[++i];
    } else if (arg == "--socket" && hasValue) {
      const std::string v = argv[++i];
      // Digits only and at most six of them, which keeps std::stoi from throwing and rules out a
      // negative descriptor.
      if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << "plughost door: --socket takes a descriptor number, not " << v << "\n";
        return 2;
      }
      a.reach.socket = std::stoi(v);
    } else if (arg == "--size" && hasValue) {
      a.size = ParseSize(argv[++i]);
      if (!a.size) {
        std::cerr << "plughost door: --size is COLSxROWS, at least " << host::kMinCols << "x"
                  << host::kMinRows << ", not " << argv[i] << "\n";
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kDoorUsage;
      return 0;
    } else if (arg.starts_with("--")) {
      std::cerr << "plughost door: unexpected argument " << arg << "\n" << kDoorUsage;
      return 2;
    } else if (positionals < 2) {
      positional[positionals++] = arg;
    } else {
      std::cerr << "plughost door: unexpected argument " << arg << "\n" << kDoorUsage;
      return 2;
    }
  }
  if (positionals != 2 || a.config.empty()) {
    // The hint about --config comes only when the configuration is the one thing missing; with a
    // wrong number of names the usage text stands alone.
    std::cerr << (a.config.empty() && positionals == 2
                      ? "plughost door: name the configuration with --config FILE (a BBS starts "
                        "doors in folders of its own)\n"
                      : "")
              << kDoorUsage;
    return 2;
  }
  if (a.reach.socket && !a.reach.connect.empty()) {
    std::cerr << "plughost door: give --socket or --connect, not both\n";
    return 2;
  }
  a.module = positional[0];
  a.drop = positional[1];
  return std::nullopt;
}

// The drop file the argument names: the file, one of the same name in another case in its
// folder (a BBS may write door32.sys), or DOOR32.SYS or DOOR.SYS in a folder named.
platform::Result<std::string> FindDropFile(const std::string& named) {
  std::error_code ec;
  // The path of the folder's first entry with that name, upper and lower case taken as equal, or
  // an empty string. A folder that cannot be opened gives an empty listing through `ec`, so it
  // counts as no match.
  const auto match = [&](const fs::path& folder, const std::string& name) -> std::string {
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (host::EqualsNoCase(entry.path().filename().string(), name)) return entry.path().string();
    return {};
  };
  if (fs::is_directory(named, ec)) {
    // The order is the preference: a folder that holds both files gives DOOR32.SYS.
    for (const char* name : {"door32.sys", "door.sys"})
      if (std::string found = match(named, name); !found.empty()) return found;
    return platform::Failure{named + ": the folder holds no DOOR32.SYS or DOOR.SYS"};
  }
  if (fs::exists(named, ec)) return named;
  const fs::path p(named);
  // A bare name such as "door32.sys" has no parent path, so the current folder is searched for it.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (std::string found = match(folder, p.filename().string()); !found.empty()) return found;
  return platform::Failure{named + ": there is no such drop file"};
}

platform::Result<host::DropFile> ReadDropFile(const std::string& path, host::TextEncoding names) {
  const platform::WholeFile text = platform::ReadWholeFile(path);
  if (!text.bytes) return platform::Failure{text.error};
  // The layout is taken from the file's own name, without its folder, so a drop file must keep the
  // name the BBS gave it. `names` is the encoding in which the names in the file are read.
  const std::string name = fs::path(path).filename().string();
  return host::ParseDropFile(*text.bytes, path, host::LayoutOfName(name), names);
}

// The door's log: one line per event, in the [door] log file when there is one.
class DoorLog {
 public:
  explicit DoorLog(const std::string& path) {
    // A failed open leaves fd_ at -1, and logging then does nothing; the door runs without a log
    // rather than not at all.
    if (!path.empty()) fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  }
  ~DoorLog() {
    if (fd_ >= 0) close(fd_);
  }
  // The destructor closes the descriptor, so a copy would close it a second time.
  DoorLog(const DoorLog&) = delete;
  DoorLog& operator=(const DoorLog&) = delete;
  // An empty path means that no log was asked for, which is not a failure.
  bool failed(const std::string& path) const { return !path.empty() && fd_ < 0; }

  // Lines logged before this call begin with "door: ", later ones with, for node 3, "door node 3:
  // ".
  void SetNode(std::uint16_t node) { prefix_ = "door node " + std::to_string(node) + ": "; }
  void operator()(const std::string& text) const {
    if (fd_ < 0) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The whole line goes out in a single write to a descriptor opened with O_APPEND, so it lands
    // at the end of the file even when doors on other nodes log to the same one.
    const std::string line = std::string(stamp) + " " + prefix_ + text + "\n";
    (void)!write(fd_, line.data(), line.size());
  }

 private:
  int fd_ = -1;
  std::string prefix_ = "door: ";
};

// The network port over the door's channel, with what only a door has: the window size of a
// terminal on standard input, read again on SIGWINCH; SIGHUP as the caller's hang-up.
class DoorPort : public host::ScreenPort {
 public:
  DoorPort(CallerInput& input, host::ScreenEncoder& encoder, host::TerminalShape& shape,
           const DoorChannel& channel, int wake)
      : inner_(input, encoder, shape), shape_(shape), channel_(channel), wake_(wake) {}

  // A resize that is still waiting is taken in first, so the size given out is that of the window
  // as it is now.
  std::pair<int, int> Size() override {
    TakeResize();
    return inner_.Size();
  }
  void Present(const host::Grid& g, std::optional<std::pair<int, int>> caret) override {
    inner_.Present(g, caret);
  }
  host::PortEvent Next(std::optional<std::chrono::milliseconds> wait) override {
    host::PortEvent e = inner_.Next(wait);
    // inner_ reports a stop whenever gStop is set; gHangUp tells the caller's hang-up from a
    // request to end the door.
    if (e.kind == host::PortEvent::Kind::kStop && gHangUp) e.kind = host::PortEvent::Kind::kHangUp;
    if (e.kind == host::PortEvent::Kind::kMessages) {
      // The wake pipe: a signal came. There are no broadcasts without a server.
      char drain[64];
      // Emptied to the last byte, as several signals may have come since the last wait; a byte
      // left behind would end the next wait at once.
      while (read(wake_, drain, sizeof drain) > 0) {
      }
      e.kind = TakeResize() ? host::PortEvent::Kind::kResize : host::PortEvent::Kind::kNone;
    }
    return e;
  }
  void Bell() override { inner_.Bell(); }

 private:
  bool TakeResize() {
    if (!gResized) return false;
    // Cleared before the size is read: a SIGWINCH that comes in between sets it again and leads to
    // another reading. Clearing it afterwards could lose the last resize.
    gResized = 0;
    host::TerminalFacts facts;
    facts.naws = WindowSize(channel_.terminal);
    if (!facts.naws) return false;
    const host::TerminalShape s = host::DecideTerminal(facts);
    // Only the size is taken over. These facts hold no answer about the encoding, so the one that
    // Shape settled must stay.
    shape_.cols = s.cols, shape_.rows = s.rows;
    return true;
  }

  ConnectionPort inner_;
  host::TerminalShape& shape_;
  const DoorChannel& channel_;
  int wake_;
};

// Refuses a missing size, one below the smallest screen the host supports, and one above 1000
// either way. These are the bounds ParseSize sets for --size.
bool Believable(const std::optional<std::pair<int, int>>& size) {
  return size && size->first >= host::kMinCols && size->second >= host::kMinRows &&
         size->first <= 1000 && size->second <= 1000;
}

// What the caller reads after a use that ended so.
std::string EndingWords(host::UseEnd end) {
  switch (end) {
    case host::UseEnd::kTimeUp:
      return "Your time is up.";
    case host::UseEnd::kIdle:
      return "The file search ended: you were idle for too long.";
    case host::UseEnd::kInUse:
      return "You are already using the file search on another node.";
    case host::UseEnd::kWorkFolder:
      return "Your work folder cannot be used just now.";
    case host::UseEnd::kModuleFault:
      return "The file search ran into a fault and ended.";
    case host::UseEnd::kStopping:
      return "The BBS ended the file search.";
    // The other endings, a normal quit among them, need no explanation: Leave skips an empty text
    // and says just that the caller is back at the BBS.
    default:
      return "";
  }
}

// One caller's visit, from the terminal's shape to the last text. It keeps references to what
// DoorCommand owns, so the channel, the log and the settings must outlive it.
class Door {
 public:
  Door(const DoorArgs& args, const host::HostConfig& config, const host::DoorSettings& door,
       const host::DropFile& drop, DoorChannel& channel, DoorLog& log, int wake)
      : args_(args),
        config_(config),
        door_(door),
        drop_(drop),
        channel_(channel),
        log_(log),
        wake_(wake),
        keys_(host::TerminalEncoding::kCp437),
        input_(*channel.conn, keys_, -1, &gStop),
        screen_(host::TerminalEncoding::kCp437),
        texts_(*channel.conn, shape_, config) {
    // A signal's byte in the wake pipe now also ends a wait for the caller's input. DoorPort::Next
    // and Message empty the pipe afterwards.
    channel.conn->Watch(wake);
    texts_.node = drop.node;
    texts_.log = [this](const std::string& text) { log_(text); };
  }

  // The exit status; `why` says what went wrong when it is not 0.
  int Run(std::string& why);

 private:
  void Say(const std::string& utf8) { texts_.Say(utf8); }
  void Shape();
  std::optional<host::CursorReport> AwaitReport(std::chrono::milliseconds wait);
  // A text on a clean screen, then up to kMessageWait for a key, so that it is read before
  // the BBS draws its own screen again.
  void Message(const std::string& utf8);
  void Leave(const std::string& why);
  bool Sendable() const;
  int Use(host::HostUser& u, std::string& why);

  const DoorArgs& args_;
  const host::HostConfig& config_;
  const host::DoorSettings& door_;
  const host::DropFile& drop_;
  DoorChannel& channel_;
  DoorLog& log_;
  int wake_;
  // The order of the members matters, since they are built in the order declared: input_ is made
  // from keys_, and texts_ keeps a reference to shape_, so that a later change of shape reaches
  // the texts.
  host::KeyDecoder keys_;
  CallerInput input_;
  host::ScreenEncoder screen_;
  host::TerminalShape shape_;
  CallTexts texts_;
};

std::optional<host::CursorReport> Door::AwaitReport(std::chrono::milliseconds wait) {
  // One end for the whole wait, not a new wait for each input: after a key at 300 ms of 1000, 700
  // ms remain.
  const auto end = Clock::now() + wait;
  host::NetInput in;
  const auto left = [&] {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
  };
  // Input that is not a cursor report, such as a key pressed early, is dropped. An event other
  // than input ends the wait without a report.
  while (left() > 0ms && input_.Next(left(), in) == CallerInput::Event::kInput)
    if (const auto* r = std::get_if<host::CursorReport>(&in)) return *r;
  return std::nullopt;
}

// The caller's screen: the size from the command line, the terminal's window or the drop
// file's rows, else a probe, else 80 x 24; the characters as [door] says, else a probe.
void Door::Shape() {
  host::TerminalFacts facts;
  // The first source that holds wins. The drop file gives rows but no columns, so a page length of
  // 50 becomes 80 x 50.
  if (args_.size)
    facts.naws = args_.size;
  else if (Believable(channel_.windowSize))
    facts.naws = channel_.windowSize;
  else if (drop_.pageLength && *drop_.pageLength >= host::kMinRows)
    facts.naws = std::pair{80, *drop_.pageLength};
  if (!facts.naws) {
    // Both probes are answered with a cursor report, so the first answer is awaited before the
    // second probe goes out; sent together, one could be taken for the other.
    channel_.conn->Write(host::kSizeProbe);
    facts.sizeReport = AwaitReport(kProbeWait);
  }
  if (!door_.output) {
    channel_.conn->Write(host::kUtf8Probe);
    facts.utf8Report = AwaitReport(kProbeWait);
  }
  // A reported size counts only within the bounds of Believable. An answer of column 5, row 3
  // leaves this false, and 80 x 24 replaces whatever DecideTerminal made of it.
  const bool sized =
      facts.naws ||
      (facts.sizeReport && Believable(std::pair{facts.sizeReport->col, facts.sizeReport->row}));
  host::TerminalShape s = host::DecideTerminal(facts);
  if (!sized) s.cols = 80, s.rows = 24;
  if (door_.output)
    s.encoding = *door_.output == host::TextEncoding::kUtf8 ? host::TerminalEncoding::kUtf8
                                                            : host::TerminalEncoding::kCp437;
  shape_ = s;
  // Both started out as CP437, before the terminal was known. Keys and screen must follow the
  // shape's encoding, or letters beyond ASCII would be read or drawn wrongly.
  keys_.SetEncoding(s.encoding);
  screen_.SetEncoding(s.encoding);
  log_("terminal " + std::to_string(s.cols) + " x " + std::to_string(s.rows) + ", " +
       host::EncodingName(s.encoding) + ", over " + DoorChannelName(channel_.kind));
}

void Door::Message(const std::string& utf8) {
  channel_.conn->Write("\r\n");
  // The text is split first, so that its own line breaks stay and just the longer lines are
  // wrapped to the screen.
  for (const std::string& line : platform::SplitLines(utf8)) texts_.SayWrapped(line);
  Say("\r\nPress a key to go back to the BBS.\r\n");
  const auto end = Clock::now() + kMessageWait;
  host::NetInput in;
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const CallerInput::Event e = input_.Next(std::max(left, 0ms), in);
    // Only a control event, such as a signal's wake-up, keeps the wait going, for what is left of
    // the 30 seconds. A key, a time-out or a lost connection ends it.
    if (e != CallerInput::Event::kControl) break;
    char drain[64];
    while (read(wake_, drain, sizeof drain) > 0) {
    }
  }
}

void Door::Leave(const std::string& why) {
  // Puts the terminal back for the BBS: automatic wrapping on, cursor visible, colours and
  // attributes at their defaults.
  channel_.conn->Write("\x1b[?7h\x1b[?25h\x1b[0m\r\n");
  if (!why.empty()) Say(why + "\r\n");
  Say("Back to the BBS.\r\n");
}

// Whether the channel carries the bytes of a transfer unchanged: a telnet socket (the
// transfer asks for BINARY), a raw channel that [door] says is binary-clean.
bool Door::Sendable() const { return door_.downloads && (channel_.telnet || door_.binaryClean); }

// Runs the module once for the caller and returns the exit status, with the reason in `why` when
// it is 1. Whatever the outcome, the caller reads a parting text from Leave.
int Door::Use(host::HostUser& u, std::string& why) {
  platform::Result<host::Module> module = host::Module::Load(args_.module);
  if (!module) {
    why = module.reason();
    Leave("The file search cannot start just now.");
    return 1;
  }
  const std::string nodes = door_.workRootHostPath + "/NODES";
  host::OnlineUser self{static_cast<std::uint32_t>(getpid()), u.number,
                        static_cast<std::uint8_t>(u.node), u.name};
  // Declared out here so that the entry lives until Use returns, past the module's run and the
  // transfer, and not just to the end of the if below.
  std::optional<host::NodeRegistry> registered;
  // Three outcomes: a registry that cannot be used is logged and the use goes on without an entry;
  // a node held by another door turns the caller away; otherwise the entry is kept.
  if (auto entered = host::NodeRegistry::Enter(nodes, self); !entered) {
    log_("not in the node registry: " + entered.reason());
  } else if (auto* taken = std::get_if<host::NodeRegistry::Taken>(&*entered)) {
    why = "node " + std::to_string(u.node) + " is in use by another door" +
          (taken->by ? " (user " + std::to_string(taken->by->userNumber) + ")" : "");
    Leave("The file search is in use on this node.");
    return 1;
  } else {
    registered.emplace(std::move(std::get<host::NodeRegistry>(*entered)));
  }
  const std::vector<host::OnlineUser> online = host::NodeRegistry::Others(nodes, u.node);
  log_("user " + std::to_string(u.number) + " (" + platform::LogText(u.name) + "), level " +
       std::to_string(drop_.securityLevel) + (u.guest ? ", a guest" : "") +
       "; the use starts with the " + host::DescribeBroadcast(host::OnlineList(online)));

  // One deadline for the search and the transfer together: with 600 seconds left in the drop file
  // and 540 spent searching, the transfer has 60.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(drop_.secondsLeft);
  host::HostFiles files = host::HostFiles::From(config_);
  DoorPort port(input_, screen_, shape_, channel_, wake_);
  host::ScreenUseOptions o;
  if (door_.idleSeconds > 0) o.idle = std::chrono::seconds(door_.idleSeconds);
  o.deadline = deadline;
  o.who = "caller";
  o.log = texts_.log;
  o.listEnter = config_.listEnter;
  o.askBeforeLeaving = true;  // the door ends with the use
  // Said up front, because files picked without a usable channel will not be sent but put back
  // into the queue after the use.
  if (!Sendable()) o.notice = "Downloads are not offered through this BBS's door connection.";
  host::ScreenUse use(port, files, module->entry(), u.node, std::move(o));
  host::HostCore core(
      [&](std::uint32_t n, void* instance) { return module->Template(n, instance); }, nullptr);
  core.SetDownloadGate(host::DownloadGateFor(config_));
  // The services can reach the core only while the module runs. The pointer is cleared right
  // after, as `core` is a local that goes away when Use returns.
  SetServiceCore(&core);
  host::UseResult r = host::RunUse(*module, core, u.node, u, online, use);
  SetServiceCore(nullptr);
  log_("the use ended through PLUGDESTROY; downloads handed over: " +
       std::to_string(r.downloads.size()));

  // Undoes the module's screen modes, clears the screen and puts the cursor at the top. This goes
  // past screen_, which must therefore forget what it last drew.
  channel_.conn->Write("\x1b[?7h\x1b[?25h\x1b[0m\x1b[2J\x1b[H");
  screen_.Forget();
  texts_.TellDownloads(r);
  if (!r.downloads.empty()) {
    // An empty `ending` means that the files are sent. With a reason, Deliver sends nothing, tells
    // the caller why and puts the files back into the queue; a use that ran out of time reads "The
    // downloads are not sent: your time is up."
    std::string ending = use.endingText();
    if (r.end == host::UseEnd::kTimeUp) ending = "your time is up";
    if (ending.empty() && !Sendable())
      ending = "downloads are not offered through this BBS's door connection";
    texts_.deadline = deadline;
    texts_.Deliver(r, u, ending);
  }
  // Leaving the search by choice is as good an end as a finished one; all others give status 1 and
  // need a reason in `why` for the log.
  const bool normal = r.ok() || r.end == host::UseEnd::kQuit;
  if (!normal) why = use.endingText().empty() ? "the use did not end normally" : use.endingText();
  Leave(EndingWords(r.end));
  return normal ? 0 : 1;
}

// The checks go from the terminal to the time left to the user, and each refusal shows the caller
// a Message and returns 1. `why` is worded for the log, the Message for the caller.
int Door::Run(std::string& why) {
  // A plain-text terminal gets no probe: its escape sequences would show as text.
  if (drop_.emulation != host::DropEmulation::kAscii) Shape();
  if (drop_.emulation == host::DropEmulation::kAscii) {
    why =
        "the caller's terminal shows plain text only (ASCII in the drop file); told that the "
        "search needs ANSI";
    Message(
        "The file search needs an ANSI terminal, and your BBS says yours shows plain text "
        "only. Switch your terminal to ANSI in the BBS's settings to use the file search.");
    return 1;
  }
  if (drop_.secondsLeft == 0) {
    why = "the caller has no time left";
    Message("Your time for this call is used up; the file search cannot start.");
    return 1;
  }
  platform::Result<host::HostUser> user = host::DoorUser(door_, config_, drop_);
  if (!user) {
    why = user.reason();
    Message("The file search is not open to you yet; please tell the sysop.");
    return 1;
  }
  // Refers into `user`, which lives until Run returns and so outlasts the use.
  host::HostUser& u = *user;
  // A guest starts with an empty folder, whatever an earlier guest on the node left.
  if (u.guest && !host::UseLock::EmptyUnlessHeld(u.workDirectoryHostPath))
    log_("the guest folder " + u.workDirectoryHostPath + " could not be emptied");
  return Use(u, why);
}

}  // namespace

int DoorCommand(int argc, char** argv) {
  DoorArgs args;
  if (std::optional<int> status = ParseArgs(argc, argv, args)) return *status;
  // For failures before the door runs: the reason goes to standard error, and the exit status is
  // 1.
  const auto fail = [](const std::string& why) {
    std::cerr << "plughost door: " << why << "\n";
    return 1;
  };
  host::HostConfigResult config = host::LoadHostConfig(args.config);
  if (!config) return fail(config.reason());
  if (!config->door) return fail(args.config + ": there is no [door] section; see docs/door.md");
  const host::DoorSettings& door = *config->door;
  platform::Result<std::string> dropPath = FindDropFile(args.drop);
  if (!dropPath) return fail(dropPath.reason());
  // The configuration has to be loaded by now, since [door] says in which encoding the drop file's
  // names are written.
  platform::Result<host::DropFile> drop = ReadDropFile(*dropPath, door.names);
  if (!drop) return fail(drop.reason());
  // Checked while the caller's channel is still unopened, so that a wrong module path is reported
  // to whoever set up the door. Use loads the module later and handles a failure there itself.
  if (access(args.module.c_str(), R_OK) != 0)
    return fail("the module " + args.module + " cannot be read");
  DoorLog log(door.logFile);
  if (log.failed(door.logFile))
    std::cerr << "plughost door: " << door.logFile << ": cannot be written\n";
  log.SetNode(drop->node);
  int wake[2];
  // Installed before the channel is opened, so that a hang-up during the opening sets the flags
  // instead of ending the process.
  if (!InstallSignals(wake)) return fail("no wake pipe");
  platform::Result<std::unique_ptr<DoorChannel>> channel =
      OpenDoorChannel(*drop, *dropPath, args.reach);
  if (!channel) {
    log(channel.reason());
    return fail(channel.reason());
  }
  config->ExportEnvironment();
  log("started for " + platform::LogText(drop->shownName()) + " from " + *dropPath);
  std::string why;
  int status = 0;
  {
    // In a block of its own because the Door refers to the channel: it must be gone before the
    // channel is released below.
    Door d(args, *config, door, *drop, **channel, log, wake[0]);
    status = d.Run(why);
  }
  channel->reset();  // the terminal's own mode back before the last line
  log(status == 0 ? "the door ends" : "the door ends: " + why);
  if (status != 0) std::cerr << "plughost door: node " << drop->node << ": " << why << "\n";
  return status;
}

}  // namespace plughost
