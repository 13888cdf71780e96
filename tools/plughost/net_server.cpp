#include "tools/plughost/net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "host/net/login.h"
#include "host/net/ssh_connection.h"
#include "host/session/online.h"
#include "host/session/use_lock.h"
#include "tools/plughost/net_budget.h"
#include "tools/plughost/net_caller.h"
#include "tools/plughost/net_nodes.h"
#include "tools/plughost/net_ssh.h"

namespace plughost {
namespace {

// Ends Run's loop. A child gets its own copy at fork, clears it and hands its address to
// RunCaller.
volatile std::sig_atomic_t gStop = 0;
int gWakeFd = -1;  // the write end of this process's wake pipe
int gLogFd = -1;

// The flag alone would not wake a poll that is just about to start; the byte in the pipe makes
// that poll return at once. errno is put back because the handler can run between a failed call
// and the code that reads its errno.
void OnStop(int) {
  const int saved = errno;
  gStop = 1;
  if (gWakeFd >= 0) (void)!write(gWakeFd, "s", 1);
  errno = saved;
}

// Only wakes Run: the reaping changes the child map and logs, which must not happen inside a
// signal handler.
void OnChild(int) {
  const int saved = errno;
  if (gWakeFd >= 0) (void)!write(gWakeFd, "c", 1);
  errno = saved;
}

// A wake pipe for this process, and the handlers that write to it. Without SA_RESTART, so a
// blocking call returns when a signal comes.
bool InstallSignals(int pipeFds[2], bool server) {
  // Non-blocking, so a handler does not hang on a full pipe and Run can drain it until read fails.
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gWakeFd = pipeFds[1];
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A caller's process goes back to the default action; otherwise it would keep the server's
  // handler across the fork.
  sa.sa_handler = server ? OnChild : SIG_DFL;
  sigaction(SIGCHLD, &sa, nullptr);
  // A write to a connection the peer has closed then fails with EPIPE and does not end the
  // process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void Log(const std::string& text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  // Built whole and written with one call, because the children write to the same log and could
  // otherwise get between the pieces of a line.
  const std::string line = std::string(stamp) + " " + text + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  if (gLogFd >= 0) (void)!write(gLogFd, line.data(), line.size());
}

std::string NodeText(std::uint16_t node) { return "node " + std::to_string(node) + ": "; }

// "ADDR:PORT" as an IPv4 socket address.
bool ParseListen(const std::string& listen, sockaddr_in& out) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = listen.substr(0, colon), port = listen.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int p = std::stoi(port);
  if (p > 65535) return false;
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(p));
  // inet_pton takes dotted numbers, not names, so "localhost:2323" and an empty address are
  // refused.
  return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

// A caller's process. Until its login it holds a login slot and no node, and the log names
// it by its call's number; from its login on it holds a node.
struct Child {
  std::uint32_t call = 0;
  std::uint16_t node = 0;  // 0 until the login
  int control = -1;
  bool overdue = false;     // killed for outliving the login's time
  std::string guestFolder;  // emptied when the call ends
  std::string address;      // the caller's, for the failure budget and the login slots
  std::chrono::steady_clock::time_point started;

  bool loggedIn() const { return node != 0; }
};

std::string CallText(std::uint32_t call) { return "call " + std::to_string(call) + ": "; }
std::string Label(const Child& c) { return c.node ? NodeText(c.node) : CallText(c.call); }

// The peer address, "a.b.c.d"; "unknown" when it cannot be told.
std::string AddressText(const sockaddr_in& peer, socklen_t size) {
  char text[INET_ADDRSTRLEN] = {};
  if (size < sizeof peer || peer.sin_family != AF_INET ||
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr)
    return "unknown";
  return text;
}

LoginBudgetSettings BudgetSettings(const host::ServerSettings& server) {
  LoginBudgetSettings s;
  s.summaryEvery = server.loginSummary;
  return s;
}

constexpr char kAllBusy[] = "All nodes are busy, please call back later.";
// A process still logging in this long after the login's time is killed: the caller's process
// ends its login itself, this is for one that cannot (stuck on a write, say).
constexpr auto kOverdue = std::chrono::seconds(10);

class Server {
 public:
  Server(const std::string& modulePath, const host::HostConfig& cfg)
      : modulePath_(modulePath),
        cfg_(cfg),
        nodes_(cfg.server.firstNode, cfg.server.lastNode),
        slots_(cfg.server.loginSlots, cfg.server.loginSlotsPerAddress),
        budget_(BudgetSettings(cfg.server)) {}
  // The SSH listener beside the telnet one: its socket and its state (keys, algorithms).
  void ListenForSsh(int fd, std::unique_ptr<host::SshServer> ssh) {
    sshListen_ = fd;
    ssh_ = std::move(ssh);
  }
  int Run(int listenFd, int wakeRead);

 private:
  void Accept(int listenFd, bool ssh);
  void TurnAway(int fd, const std::string& address, const char* words, const std::string& why);
  void StartCall(int fd, const std::string& address, bool ssh);
  void OnMessage(pid_t pid, Child& c);
  void OnLogin(pid_t pid, const NetMessage& m, Child& c);
  void OnLoginTry(const NetMessage& m, Child& c);
  void Send(Child& to, const NetMessage& m);
  void SendPlain(Child& to, const NetMessage& m);
  void Reap();
  void Ended(pid_t pid, int status);
  void EndOverdueLogins();
  void Stop();

  std::string modulePath_;
  const host::HostConfig& cfg_;
  NodeTable nodes_;
  LoginSlots slots_;
  TurnedAway turnedAway_;
  OnlineCallers online_;
  std::map<pid_t, Child> children_;
  LoginBudget budget_;
  std::uint32_t nextCall_ = 1;
  int listen_ = -1, wakeRead_ = -1;
  int sshListen_ = -1;
  std::unique_ptr<host::SshServer> ssh_;
};

// Takes every connection waiting (up to a bound, so the callers' messages are not kept
// waiting), each in a login slot: a node comes with the login. A connection its caller has
// already dropped costs no process: a storm of opened and dropped connections must not hold
// up the real callers. An SSH caller turned away reads the same line, before the protocol's
// first (clients may show it or not).
void Server::Accept(int listenFd, bool ssh) {
  for (int i = 0; i < 64; ++i) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) return;
    char peek = 0;
    const ssize_t n = recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      close(fd);
      continue;
    }
    const std::string address = AddressText(peer, size);
    if (nodes_.inUse() == nodes_.size()) {
      TurnAway(fd, address, kAllBusy, "all nodes are busy");
      continue;
    }
    switch (slots_.TryTake(address)) {
      case LoginSlots::Take::kTaken:
        StartCall(fd, address, ssh);
        break;
      case LoginSlots::Take::kFull:
        TurnAway(fd, address, "Too many callers are logging in just now, please call back soon.",
                 "too many callers logging in");
        break;
      case LoginSlots::Take::kAddressFull:
        TurnAway(fd, address,
                 "Too many calls from your address are logging in; please finish one first.",
                 "too many logins from its address");
        break;
    }
  }
}

void Server::TurnAway(int fd, const std::string& address, const char* words,
                      const std::string& why) {
  const std::string text = std::string("\r\n") + words + "\r\n";
  (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
  if (std::optional<std::string> line =
          turnedAway_.Note(why, address, std::chrono::steady_clock::now()))
    Log(*line);
}

void Server::StartCall(int fd, const std::string& address, bool ssh) {
  const std::uint32_t call = nextCall_++;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    close(fd);
    slots_.Release(address);
    Log("a caller was turned away: no socket pair (" + std::string(std::strerror(errno)) + ")");
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The caller's process: nothing of the server's but its own connection stays open.
    close(listen_);
    if (sshListen_ >= 0) close(sshListen_);
    close(wakeRead_);
    close(gWakeFd);
    close(pair[0]);
    for (auto& [p, c] : children_) close(c.control);
    int wake[2];
    gStop = 0;
    if (!InstallSignals(wake, false)) _exit(1);
    CallerContext c;
    c.config = &cfg_;
    c.modulePath = modulePath_;
    c.call = call;
    c.control = pair[1];
    c.wake = wake[0];
    c.stop = &gStop;
    c.log = [](const std::string& text) { Log(text); };
    if (ssh) c.ssh = ssh_.get();
    _exit(RunCaller(fd, c));
  }
  close(pair[1]);
  close(fd);
  if (pid < 0) {
    close(pair[0]);
    slots_.Release(address);
    Log("a caller was turned away: cannot fork (" + std::string(std::strerror(errno)) + ")");
    return;
  }
  Child child;
  child.call = call;
  child.control = pair[0];
  child.address = address;
  child.started = std::chrono::steady_clock::now();
  children_[pid] = child;
  Log(CallText(call) + "a caller connected from " + address + " (process " + std::to_string(pid) +
      ")" + (ssh ? " over SSH" : ""));
}

void Server::Send(Child& to, const NetMessage& m) {
  Log("broadcast to " + NodeText(to.node) + host::DescribeBroadcast(m.broadcast));
  SendPlain(to, m);
}

void Server::SendPlain(Child& to, const NetMessage& m) {
  const auto bytes = EncodeMessage(m);
  if (send(to.control, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
    Log(Label(to) + "a message could not be passed on: " + std::strerror(errno));
}

void Server::OnMessage(pid_t pid, Child& c) {
  std::vector<std::uint8_t> buffer(4096);
  const ssize_t n = recv(c.control, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n <= 0) return;
  const auto m = DecodeMessage(std::span(buffer.data(), static_cast<std::size_t>(n)));
  if (m && !c.loggedIn() &&
      (m->kind == NetMessage::Kind::kCheck || m->kind == NetMessage::Kind::kOutcome)) {
    OnLoginTry(*m, c);
    return;
  }
  if (!m || m->kind != NetMessage::Kind::kLogin || c.loggedIn()) {
    Log(Label(c) + "an unexpected message from process " + std::to_string(pid));
    return;
  }
  OnLogin(pid, *m, c);
}

// A caller's login: a node for it, or the reason there is none; its id, node and the others
// online go to it, its arrival to the others. Whether it is a guest, and so its folder, is the
// configuration's word for the account it names, not the caller's.
void Server::OnLogin(pid_t pid, const NetMessage& m, Child& c) {
  const host::HostUser* account = nullptr;
  for (const host::HostUser& u : cfg_.users)
    if (u.section == m.known) account = &u;
  const bool guest = account && account->guest;
  const std::optional<std::uint16_t> node = nodes_.Take(guest, cfg_.server.reservedNodes);
  if (!node) {
    NetMessage none;
    none.kind = NetMessage::Kind::kNoNode;
    const bool allBusy = nodes_.inUse() == nodes_.size();
    none.number = allBusy ? NetMessage::kAllBusy : NetMessage::kKeptForMembers;
    Log(Label(c) + "no node for the login: " +
        (allBusy ? "all nodes are busy" : "the nodes left are kept for callers not guests"));
    SendPlain(c, none);
    return;
  }
  slots_.Release(c.address);
  c.node = *node;
  if (guest) c.guestFolder = host::GuestOnNode(*account, *node).workDirectoryHostPath;
  const host::OnlineUser& u = online_.Login(m.number, c.node, m.name);
  const host::OnlineUser arrived = u;
  Log(NodeText(c.node) + "login id " + std::to_string(u.id) + ", user " +
      std::to_string(u.userNumber) + " (call " + std::to_string(c.call) + ", process " +
      std::to_string(pid) + ")");
  NetMessage welcome;
  welcome.kind = NetMessage::Kind::kWelcome;
  welcome.number = arrived.id;
  welcome.node = c.node;
  welcome.broadcast = host::OnlineList(online_.Others(c.node));
  Send(c, welcome);
  NetMessage arrival;
  arrival.kind = NetMessage::Kind::kBroadcast;
  arrival.broadcast = host::ArrivalBroadcast(arrived);
  for (auto& [p, other] : children_)
    if (p != pid && other.loggedIn()) Send(other, arrival);
}

// A caller's password check: asked before it runs (the answer is the wait, or a refusal), and
// its outcome, which the budget keeps across calls.
void Server::OnLoginTry(const NetMessage& m, Child& c) {
  const auto now = LoginBudget::Clock::now();
  if (m.kind == NetMessage::Kind::kOutcome) {
    budget_.Outcome(c.address, m.name, m.number == 1, m.known, now);
    return;
  }
  const std::optional<std::chrono::milliseconds> wait = budget_.Ask(c.address, m.name, now);
  NetMessage answer;
  answer.kind = NetMessage::Kind::kAnswer;
  answer.number =
      wait ? static_cast<std::uint32_t>(std::min<std::int64_t>(wait->count(), 0xFFFFFFFE))
           : NetMessage::kRefused;
  const auto bytes = EncodeMessage(answer);
  (void)!send(c.control, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Server::Ended(pid_t pid, int status) {
  auto it = children_.find(pid);
  if (it == children_.end()) return;
  Child c = it->second;
  children_.erase(it);
  if (WIFSIGNALED(status))
    Log(Label(c) + "the caller's process was ended by signal " + std::to_string(WTERMSIG(status)) +
        (c.node ? "; the node is free" : ""));
  else
    Log(Label(c) + "the call ended (status " + std::to_string(WEXITSTATUS(status)) + ")");
  close(c.control);
  if (c.loggedIn())
    nodes_.Release(c.node);
  else
    slots_.Release(c.address);
  if (!c.guestFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(c.guestFolder, ec);
  }
  if (std::optional<host::OnlineUser> left = online_.Leave(c.node)) {
    NetMessage departure;
    departure.kind = NetMessage::Kind::kBroadcast;
    departure.broadcast = host::DepartureBroadcast(left->id);
    for (auto& [p, other] : children_)
      if (other.loggedIn()) Send(other, departure);
  }
}

void Server::Reap() {
  // Several SIGCHLD can merge into one, so it collects until waitpid reports no more ended
  // children.
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    Ended(pid, status);
  }
}

void Server::EndOverdueLogins() {
  const auto now = std::chrono::steady_clock::now();
  for (auto& [pid, c] : children_)
    if (!c.loggedIn() && !c.overdue && now - c.started > cfg_.server.loginTime + kOverdue) {
      c.overdue = true;
      Log(Label(c) + "the login outlived its time; the caller's process is killed");
      kill(pid, SIGKILL);
    }
}

// Every caller's process is asked to end its use; those still there after 15 s are killed.
void Server::Stop() {
  Log("stopping: " + std::to_string(children_.size()) + " caller(s) on line");
  close(listen_);
  if (sshListen_ >= 0) close(sshListen_);
  for (auto& [pid, c] : children_) kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!children_.empty() && std::chrono::steady_clock::now() < end) {
    Reap();
    if (!children_.empty()) usleep(20000);
  }
  for (auto& [pid, c] : children_) {
    Log(Label(c) + "the caller's process did not end; killed");
    kill(pid, SIGKILL);
  }
  while (!children_.empty()) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) break;
    Ended(pid, status);
  }
  Log("stopped");
}

int Server::Run(int listenFd, int wakeRead) {
  listen_ = listenFd;
  wakeRead_ = wakeRead;
  while (!gStop) {
    // A negative descriptor (no SSH listener) is one poll leaves out.
    std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}, {sshListen_, POLLIN, 0}};
    std::vector<pid_t> order;
    for (auto& [pid, c] : children_) {
      fds.push_back({c.control, POLLIN, 0});
      order.push_back(pid);
    }
    const int r = poll(fds.data(), fds.size(), 1000);
    if (r < 0 && errno != EINTR) break;
    char drain[64];
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
    Reap();
    EndOverdueLogins();
    if (std::optional<std::string> summary = budget_.Summary(LoginBudget::Clock::now()))
      Log(*summary);
    if (std::optional<std::string> summary = turnedAway_.Summary(std::chrono::steady_clock::now()))
      Log(*summary);
    if (r <= 0) continue;
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto it = children_.find(order[i]);
      if (it != children_.end() && (fds[i + 3].revents & POLLIN)) OnMessage(order[i], it->second);
    }
    if (fds[0].revents & POLLIN) Accept(listen_, false);
    if (fds[2].revents & POLLIN) Accept(sshListen_, true);
  }
  Stop();
  return 0;
}

}  // namespace

// A listening socket on `listen` (ADDRESS:PORT); -1, logged, when there is none. `bad` is
// set when the address is no IPv4 ADDRESS:PORT.
int ListenOn(const std::string& listen, bool& bad) {
  sockaddr_in addr{};
  bad = !ParseListen(listen, addr);
  if (bad) {
    Log("plughost serve: cannot listen on '" + listen + "': give ADDRESS:PORT (IPv4)");
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    Log("plughost serve: cannot listen on " + listen + ": " + std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int RunServer(const std::string& modulePath, const host::HostConfig& config,
              const std::string& listen, const std::string& sshListen) {
  if (!config.server.logFile.empty()) {
    gLogFd = open(config.server.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0640);
    if (gLogFd < 0) Log("plughost serve: " + config.server.logFile + ": cannot be written");
  }
  bool bad = false;
  const int fd = ListenOn(listen, bad);
  if (fd < 0) return bad ? 2 : 1;
  Server server(modulePath, config);
  if (!sshListen.empty()) {
    sockaddr_in addr{};
    if (!ParseListen(sshListen, addr)) {
      Log("plughost serve: cannot listen for SSH on '" + sshListen + "': give ADDRESS:PORT (IPv4)");
      return 2;
    }
    platform::Result<std::unique_ptr<host::SshServer>> ssh = MakeSshServer(config.server, Log);
    if (!ssh) {
      Log("plughost serve: no SSH listener: " + ssh.reason());
      return 1;
    }
    const int sshFd = ListenOn(sshListen, bad);
    if (sshFd < 0) return 1;
    server.ListenForSsh(sshFd, std::move(*ssh));
  }
  int wake[2];
  if (!InstallSignals(wake, true)) return 1;
  Log("plughost serve: listening on " + listen +
      (sshListen.empty() ? std::string() : " and for SSH on " + sshListen) + ", nodes " +
      std::to_string(config.server.firstNode) + "-" + std::to_string(config.server.lastNode) +
      ", module " + modulePath);
  // Every guest's folder on every node starts empty: a server that ended without ending its
  // calls (killed, crashed) left them as they were.
  for (const host::HostUser& u : config.users) {
    if (!u.guest) continue;
    for (unsigned n = config.server.firstNode; n <= config.server.lastNode; ++n) {
      const std::string folder =
          host::GuestOnNode(u, static_cast<std::uint16_t>(n)).workDirectoryHostPath;
      if (!host::UseLock::EmptyUnlessHeld(folder))
        Log("plughost serve: the guest folder " + folder + " is in use or cannot be emptied");
    }
  }
  // The decoy hash before the first caller's process: each of them checks an unknown name's
  // password against it, one hash check as for a known name.
  Log("plughost serve: unknown names are checked against a decoy hash made with " +
      host::PrepareDecoy(config));
  return server.Run(fd, wake[0]);
}

}  // namespace plughost
