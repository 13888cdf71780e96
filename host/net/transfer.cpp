// ZMODEM downloads through lrzsz's sz in a pty of its own.
#include "host/net/transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/unique_fd.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint8_t kCan = 0x18;
constexpr int kCancelRun = 5;               // sz gives up after five CAN bytes in a row
constexpr milliseconds kCancelGrace{2000};  // sz has this long to stop after a cancel
constexpr std::size_t kLineLimit = 1024;    // longer report lines are cut
constexpr milliseconds kSendWait{30000};    // a caller that reads nothing for this long is gone
constexpr int kIdleWait = 2;                // ms the relay waits when the link has nothing to poll
constexpr int kLongestWait = 1000;          // ms of one wait, so that sz's end is seen within it
constexpr std::size_t kTailSize = 32;       // sz's last bytes kept, to see how a session ended
// What a caller whose terminal did not answer reads: clients that receive ZMODEM, C-Kermit's
// commands on lines of their own so that they can be typed as they stand.
constexpr const char* kZmodemClients[] = {
    "Your terminal did not start the download. ZMODEM downloads need a client that receives "
    "them: SyncTERM, NetRunner, qodem and Tera Term start by themselves; C-Kermit (with lrzsz) "
    "after these two commands:",
    "  set protocol zmodem {} {} {sz %s} {sz -a %s} {rz} {rz}", "  set terminal autodownload on"};
constexpr std::string_view kZfinHeader =
    "**\x18"
    "B08";  // ZMODEM's hex header of type ZFIN

bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The size of the open regular file; false when there is none or it cannot be sent (a name
// with control characters would mix with sz's report lines).
bool Sendable(const TransferFile& f, std::uint64_t& size) {
  if (!f.file || !f.file->valid() || HasControl(f.name) || HasControl(f.entryName)) return false;
  if (f.entryName.empty() || f.entryName == "." || f.entryName == ".." ||
      f.entryName.find('/') != std::string::npos)
    return false;
  struct stat st;
  if (fstat(f.file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The descriptor number the first file has in sz's process; the others follow it.
constexpr int kFirstFileFd = 3;

// sz takes paths and announces each file by the last part of its path. So each file gets a
// name in a folder of its own that only this process can write (mode 0700, outside every
// area): a symbolic link NAME -> /proc/self/fd/K, K the open file passed down to sz. Opened
// in sz, the link opens the very file that was checked, whatever the area's names say by then.
// The folder goes when the sender has ended.
class SendFolder {
 public:
  ~SendFolder() { Remove(); }

  // False, with the reason, when the folder cannot be made.
  bool Make(const std::string& root, std::span<const TransferFile> files, std::string& error) {
    if (access("/proc/self/fd", F_OK) != 0) {
      error = "the transfer needs /proc (/proc/self/fd is not there)";
      return false;
    }
    std::string pattern = root + "/lorvexf-send-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "no folder for the transfer in " + root + ": " + std::strerror(errno);
      return false;
    }
    root_ = pattern;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string dir = root_ + "/" + std::to_string(i);
      const std::string link = dir + "/" + files[i].entryName;
      const std::string target = "/proc/self/fd/" + std::to_string(kFirstFileFd + i);
      if (mkdir(dir.c_str(), 0700) != 0 || symlink(target.c_str(), link.c_str()) != 0) {
        error = "the transfer's folder " + root_ + " cannot be filled: " + std::strerror(errno);
        return false;
      }
      made_.push_back(dir);
      paths_.push_back(link);
    }
    return true;
  }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  void Remove() {
    for (const std::string& p : paths_) unlink(p.c_str());
    for (const std::string& d : made_) rmdir(d.c_str());
    if (!root_.empty()) rmdir(root_.c_str());
    paths_.clear();
    made_.clear();
    root_.clear();
  }

  std::string root_;
  std::vector<std::string> made_, paths_;
};

// Where the transfer's folders are made: the option, else TMPDIR, else /tmp.
std::string SendRoot(const TransferOptions& o) {
  if (!o.privateRoot.empty()) return o.privateRoot;
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// The program to run: a path as it is, a bare name found in PATH; empty when none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

struct Sender {
  pid_t pid = -1;
  platform::UniqueFd master;  // the pty's master side: sz's standard input and output
  platform::UniqueFd err;     // the read end of sz's standard error
};

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The child's environment: the host's, with sz's report lines in plain English.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) env.emplace_back(*e);
  env.emplace_back("LC_ALL=C");
  return env;
}

// In the child after the fork (async-signal-safe calls only): its own session with the pty
// as controlling terminal, standard input and output; standard error on the pipe; nothing
// else of the host's (other callers' sockets). A host that ignores or blocks signals
// (SIGHUP, SIGPIPE) must not pass that on: sz is ended by them.
[[noreturn]] void ExecSender(const char* program, char* const* argv, char* const* envp, int slave,
                             int err, const int* files, int fileCount) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(err, 2);
  // The files, as the send folder's links name them; their descriptors lie above every
  // target (StartSender), so no dup2 here overwrites one still to come.
  for (int i = 0; i < fileCount; ++i) dup2(files[i], kFirstFileFd + i);
  close_range(static_cast<unsigned>(kFirstFileFd + fileCount), ~0U, 0);
  execve(program, argv, envp);
  _exit(127);
}

// Starts sz in a pty of its own (raw), standard error on a pipe, the files open as
// descriptors kFirstFileFd, kFirstFileFd + 1, ...
bool StartSender(const std::string& program, const std::vector<std::string>& args,
                 std::span<const TransferFile> files, Sender& s, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int masterFd = -1, slaveFd = -1, errFds[2];
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  if (openpty(&masterFd, &slaveFd, nullptr, &raw, nullptr) != 0) {
    error = std::string("no pty: ") + std::strerror(errno);
    return false;
  }
  platform::UniqueFd master(masterFd), slave(slaveFd);
  if (pipe2(errFds, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  platform::UniqueFd errRead(errFds[0]), errWrite(errFds[1]);
  fcntl(master.get(), F_SETFD, FD_CLOEXEC);
  // Copies of the files' descriptors above every number the child gives them.
  std::vector<platform::UniqueFd> above;
  std::vector<int> fds;
  const int floor = kFirstFileFd + static_cast<int>(files.size());
  for (const TransferFile& f : files) {
    above.emplace_back(fcntl(f.file->get(), F_DUPFD_CLOEXEC, floor));
    if (!above.back()) {
      error = std::string("cannot pass the files to sz: ") + std::strerror(errno);
      return false;
    }
    fds.push_back(above.back().get());
  }
  const pid_t pid = fork();
  if (pid == 0)
    ExecSender(program.c_str(), argv.data(), envp.data(), slave.get(), errWrite.get(), fds.data(),
               static_cast<int>(fds.size()));
  slave.reset();
  errWrite.reset();
  if (pid < 0) {
    error = std::string("cannot start sz: ") + std::strerror(errno);
    return false;
  }
  SetNonBlocking(master.get());
  SetNonBlocking(errRead.get());
  s.pid = pid;
  s.master = std::move(master);
  s.err = std::move(errRead);
  return true;
}

// Waits up to `wait` for the process to end; true once it has (and is reaped).
bool Reap(pid_t pid, milliseconds wait, int* status) {
  const Clock::time_point until = Clock::now() + wait;
  for (;;) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Ends sz: SIGHUP, SIGTERM after the grace time, then SIGKILL.
void EndSender(pid_t pid, milliseconds grace, int* status) {
  kill(pid, SIGHUP);
  if (Reap(pid, grace, status)) return;
  kill(pid, SIGTERM);
  if (Reap(pid, grace, status)) return;
  kill(pid, SIGKILL);
  Reap(pid, milliseconds(60000), status);
}

}  // namespace

const char* OutcomeText(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::kArrived:
      return "arrived";
    case TransferOutcome::kSkipped:
      return "skipped by the client";
    case TransferOutcome::kFailed:
      return "failed";
    case TransferOutcome::kNotSent:
      return "not sent";
    case TransferOutcome::kNotAvailable:
      return "not available";
  }
  return "?";
}

std::string AnnouncementText(std::span<const TransferFile> files) {
  std::uint64_t bytes = 0;
  for (const TransferFile& f : files) bytes += f.size;
  return "Sending " + std::to_string(files.size()) + (files.size() == 1 ? " file, " : " files, ") +
         SizeText(bytes) + ", with ZMODEM.";
}

void SenderReport::Feed(std::span<const std::uint8_t> bytes, Clock::time_point now,
                        const std::function<void(const std::string&)>& line) {
  for (std::uint8_t b : bytes) {
    if (b == '\r' || b == '\n') {
      while (!line_.empty() && line_.back() == ' ') line_.pop_back();
      if (!line_.empty()) {
        const bool progress = line_.find(" ETA ") != std::string::npos;
        Line(line_, now);
        if (!progress && line) line(line_);
      }
      line_.clear();
      overlong_ = false;
    } else if (line_.size() < kLineLimit) {
      line_ += static_cast<char>(b);
    } else {
      overlong_ = true;
    }
  }
}

void SenderReport::Line(const std::string& text, Clock::time_point now) {
  if (text.starts_with("Sending: ")) {
    if (next_ >= files_.size()) return;
    current_ = next_++;
    any_ = true;
    files_[current_].started = true;
    files_[current_].start = now;
    return;
  }
  if (text.find("cannot open ") != std::string::npos) {
    // sz names no "Sending:" for a file it cannot open.
    if (next_ < files_.size()) files_[next_++].failed = true;
    return;
  }
  if (!any_) return;
  File& f = files_[current_];
  if (f.completed || f.skipped || f.failed) return;
  if (text.find("skipped: ") != std::string::npos) {
    f.skipped = true;
    f.end = now;
  } else if (text.starts_with("Bytes Sent:") && text.find(" ETA ") == std::string::npos &&
             text.find("BPS:") != std::string::npos) {
    f.bytes = std::strtoull(text.c_str() + 11, nullptr, 10);
    f.completed = true;
    f.end = now;
  }
}

namespace {

// The relay between sz's pty and the caller's link, until sz ends or the caller goes.
class Relay {
 public:
  Relay(TransferLink& link, const Sender& s, SenderReport& report, const TransferOptions& o)
      : link_(link), s_(s), report_(report), o_(o) {}

  // Runs until sz has ended (its status in `status`); false when the connection went.
  bool Run(int& status);
  bool cancelled() const { return cancelled_; }
  bool noAnswer() const { return noAnswer_; }
  bool timeUp() const { return timeUp_; }
  bool reaped() const { return reaped_; }  // sz has ended and been waited for

 private:
  // One round: sz's output to the caller, its report lines, the caller's bytes to sz.
  // False when the connection is gone.
  bool Step(bool& moved);
  // Nothing moved: waits for the next thing that can, on sz's pty, its report and the
  // caller's link in one poll (bytes to sz that the pty did not take wait for room in it).
  void Wait(Clock::time_point lastMove);
  bool FromSender(bool& moved, bool& senderClosed);
  void FromReport();
  bool FromCaller(bool& moved);
  // After sz has ended: the rest of its output and its report (bounded in time).
  bool Flush();
  bool FinishSession(int status);
  bool EnforceCancel(int& status);
  void NoteCancel(std::span<const std::uint8_t> bytes);
  // A ZMODEM header from the caller (ZPAD ZDLE, "*" CAN): its terminal runs a receiver.
  void NoteAnswer(std::span<const std::uint8_t> bytes);

  TransferLink& link_;
  const Sender& s_;
  SenderReport& report_;
  const TransferOptions& o_;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(65536);
  std::vector<std::uint8_t> in_ = std::vector<std::uint8_t>(16384);
  std::size_t pendingStart_ = 0, pendingEnd_ = 0;  // caller bytes not yet written to sz
  std::string tail_;                               // the last bytes sz sent
  int canRun_ = 0;
  Clock::time_point cancelAt_{};  // when the caller's cancel was seen
  bool cancelled_ = false;
  bool answered_ = false, noAnswer_ = false, timeUp_ = false;
  std::uint8_t lastByte_ = 0;  // the caller's byte before the ones just read
  bool senderClosed_ = false;
  bool errClosed_ = false;
  bool reaped_ = false;
};

bool Relay::FromSender(bool& moved, bool& senderClosed) {
  // A pty gives about 4 KB a read: gather what is there into one Send.
  std::size_t held = 0;
  while (held < out_.size()) {
    const ssize_t n = read(s_.master.get(), out_.data() + held, out_.size() - held);
    if (n > 0) {
      held += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: every holder of the pty's other side has closed it (sz is done).
    if (n == 0 || (n < 0 && errno != EAGAIN)) senderClosed = true;
    break;
  }
  if (held == 0) return true;
  moved = true;
  const std::size_t keep = std::min(held, kTailSize);
  tail_.append(reinterpret_cast<const char*>(out_.data() + held - keep), keep);
  if (tail_.size() > kTailSize) tail_.erase(0, tail_.size() - kTailSize);
  return link_.Send(std::span(out_.data(), held), kSendWait);
}

// sz ends a session with ZFIN and, once the client's ZFIN came, "OO", then flushes its
// terminal (TCIOFLUSH) as it exits; on a pty that flush can drop the "OO" before the host has
// read it, and the client then waits many seconds for it. When sz ended well and the last
// bytes it sent are its ZFIN header, the host sends the "OO".
bool Relay::FinishSession(int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return true;
  const std::size_t zfin = tail_.rfind(kZfinHeader);
  if (zfin == std::string::npos || tail_.find('O', zfin) != std::string::npos) return true;
  if (o_.log) o_.log("transfer: sz's closing OO did not come through its pty; the host sends it");
  static constexpr std::uint8_t kOverAndOut[] = {'O', 'O'};
  return link_.Send(kOverAndOut, kSendWait);
}

void Relay::FromReport() {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(s_.err.get(), buffer, sizeof buffer);
    if (n > 0) {
      report_.Feed(std::span(buffer, static_cast<std::size_t>(n)), Clock::now(),
                   [&](const std::string& line) {
                     if (o_.log) o_.log("  sz: " + line);
                   });
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errClosed_ = true;
    return;
  }
}

// Five CAN bytes in a row are the caller's cancel. While sz streams a file, its look for the
// caller's input takes the first byte, so that five CAN bytes leave it four, too few: it waits
// and sends on. The host adds ZMODEM's whole abort sequence (eight CAN, eight backspaces)
// and ends sz when it has not stopped within kCancelGrace. True once sz has been ended.
bool Relay::EnforceCancel(int& status) {
  const Clock::time_point now = Clock::now();
  if (cancelAt_ == Clock::time_point{}) {
    cancelAt_ = now;
    static constexpr std::uint8_t kAbort[] = {kCan, kCan, kCan, kCan, kCan, kCan, kCan, kCan,
                                              8,    8,    8,    8,    8,    8,    8,    8};
    if (write(s_.master.get(), kAbort, sizeof kAbort) < 0 && o_.log)
      o_.log("transfer: the abort sequence could not be passed to sz");
    return false;
  }
  if (now - cancelAt_ < kCancelGrace) return false;
  if (waitpid(s_.pid, &status, WNOHANG) == s_.pid) return true;
  if (o_.log) o_.log("transfer: sz did not stop after the caller's cancel; it is ended");
  kill(s_.pid, SIGKILL);
  Reap(s_.pid, milliseconds(60000), &status);
  return true;
}

void Relay::NoteAnswer(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    if (lastByte_ == '*' && b == kCan) answered_ = true;
    lastByte_ = b;
  }
}

void Relay::NoteCancel(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    canRun_ = b == kCan ? canRun_ + 1 : 0;
    if (canRun_ >= kCancelRun) cancelled_ = true;
  }
}

bool Relay::FromCaller(bool& moved) {
  if (pendingStart_ == pendingEnd_) {
    const std::ptrdiff_t n = link_.Receive(in_, milliseconds(0));
    if (n < 0) return false;
    if (n == 0) return true;
    moved = true;
    pendingStart_ = 0;
    pendingEnd_ = static_cast<std::size_t>(n);
    NoteCancel(std::span(in_.data(), pendingEnd_));
    if (!answered_) NoteAnswer(std::span(in_.data(), pendingEnd_));
  }
  while (pendingStart_ < pendingEnd_) {
    const ssize_t w =
        write(s_.master.get(), in_.data() + pendingStart_, pendingEnd_ - pendingStart_);
    if (w > 0) {
      pendingStart_ += static_cast<std::size_t>(w);
      moved = true;
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      if (w < 0 && errno != EAGAIN) pendingStart_ = pendingEnd_;  // sz is gone: drop them
      break;
    }
  }
  return true;
}

void Relay::Wait(Clock::time_point lastMove) {
  if (link_.Pending()) return;  // the caller's bytes are there already
  const int linkFd = link_.WaitDescriptor();
  pollfd p[3];
  nfds_t n = 0;
  const bool toSender = pendingStart_ < pendingEnd_;
  p[n++] = {s_.master.get(), static_cast<short>(POLLIN | (toSender ? POLLOUT : 0)), 0};
  if (!errClosed_) p[n++] = {s_.err.get(), POLLIN, 0};
  // The caller's bytes are read only once sz has taken the ones before them.
  if (linkFd >= 0 && !toSender) p[n++] = {linkFd, POLLIN, 0};
  int wait = kIdleWait;
  if (linkFd >= 0) {
    const auto idleLeft =
        std::chrono::duration_cast<milliseconds>(o_.idleLimit - (Clock::now() - lastMove));
    wait = static_cast<int>(std::clamp<std::int64_t>(idleLeft.count() + 1, 1, kLongestWait));
  }
  poll(p, n, wait);
}

bool Relay::Run(int& status) {
  const Clock::time_point start = Clock::now();
  Clock::time_point lastMove = start;
  for (;;) {
    bool moved = false;
    if (!FromSender(moved, senderClosed_)) return false;
    if (!errClosed_) FromReport();
    if (senderClosed_) break;
    if (!FromCaller(moved)) return false;
    if (cancelled_ && EnforceCancel(status)) {
      reaped_ = true;
      return Flush();
    }
    const Clock::time_point now = Clock::now();
    if (moved) lastMove = now;
    if (!moved) Wait(lastMove);
    if (now - lastMove > o_.idleLimit) return false;
    if (!answered_ && !cancelled_ && now - start > o_.answerWait) {
      if (o_.log) o_.log("transfer: the caller's terminal did not answer sz's first header");
      noAnswer_ = true;
      EndSender(s_.pid, o_.hangupGrace, &status);
      reaped_ = true;
      return Flush();
    }
    if (o_.deadline && now >= *o_.deadline) {
      if (o_.log) o_.log("transfer: the caller's time ran out; the transfer is ended");
      timeUp_ = true;
      EndSender(s_.pid, o_.hangupGrace, &status);
      reaped_ = true;
      // The caller's receiver stops as on a cancel of its own: ZMODEM's abort sequence.
      static constexpr std::uint8_t kAbort[] = {kCan, kCan, kCan, kCan, kCan, kCan, kCan, kCan,
                                                8,    8,    8,    8,    8,    8,    8,    8};
      return Flush() && link_.Send(kAbort, kSendWait);
    }
    if (!moved && waitpid(s_.pid, &status, WNOHANG) == s_.pid) {
      // sz ended; its last output (the "OO" that ends the session) may still be on its way
      // through the pty, which reads EIO once all of it has been read.
      reaped_ = true;
      return Flush() && FinishSession(status);
    }
  }
  if (!Reap(s_.pid, o_.hangupGrace, &status)) EndSender(s_.pid, o_.hangupGrace, &status);
  reaped_ = true;
  return Flush() && FinishSession(status);
}

bool Relay::Flush() {
  const Clock::time_point until = Clock::now() + milliseconds(1000);
  while ((!senderClosed_ || !errClosed_) && Clock::now() < until) {
    struct pollfd p[2] = {{s_.err.get(), POLLIN, 0}, {s_.master.get(), POLLIN, 0}};
    poll(p, senderClosed_ ? 1 : 2, 100);
    bool moved = false;
    if (!senderClosed_ && !FromSender(moved, senderClosed_)) return false;
    if (!errClosed_) FromReport();
  }
  return true;
}

void Say(TransferLink& link, const TransferOptions& o, const std::string& text) {
  if (o.say) {
    o.say(text);
    return;
  }
  const std::string line = text + "\r\n";
  link.Send(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), kSendWait);
}

// Swallows what the caller still sends (the rest of a cancel, say) for the drain time.
void Drain(TransferLink& link, milliseconds drain) {
  std::vector<std::uint8_t> buffer(4096);
  const Clock::time_point until = Clock::now() + drain;
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - now);
    if (link.Receive(buffer, std::max(left, milliseconds(1))) < 0) return;
  }
}

TransferOutcome OutcomeOf(const SenderReport::File& f, std::uint64_t size, bool cancelled) {
  if (f.completed) return f.bytes == size ? TransferOutcome::kArrived : TransferOutcome::kFailed;
  if (f.skipped) return TransferOutcome::kSkipped;
  if (f.failed) return TransferOutcome::kFailed;
  if (f.started && !cancelled) return TransferOutcome::kFailed;
  return TransferOutcome::kNotSent;
}

std::vector<std::string> SenderArguments(const std::string& program, bool escape,
                                         const std::vector<std::string>& paths) {
  std::vector<std::string> args = {program, "-vv", "-b"};
  if (escape) args.push_back("-e");
  args.push_back("--");
  for (const std::string& p : paths) args.push_back(p);
  return args;
}

// Runs sz for the files (all available) and fills their reports; false when sz could not be
// started (said in report.error).
bool RunSender(TransferLink& link, std::span<const TransferFile> files, const TransferOptions& o,
               TransferReport& report, std::vector<FileReport*> out) {
  const std::string program = FindProgram(o.sender);
  Sender s;
  if (program.empty()) {
    report.error = "the transfer program " + o.sender + " is not there";
    return false;
  }
  SendFolder folder;
  if (!folder.Make(SendRoot(o), files, report.error)) return false;
  const std::vector<std::string> args = SenderArguments(program, !report.binary, folder.paths());
  if (o.log) {
    std::string command = "transfer: running";
    for (const std::string& a : args) command += " " + a;
    o.log(command);
  }
  if (!StartSender(program, args, files, s, report.error)) return false;
  SenderReport sz(files.size());
  Relay relay(link, s, sz, o);
  int status = 0;
  if (!relay.Run(status)) {
    report.dropped = true;
    // Closed first, so that sz's cancel on SIGHUP cannot block on a full pty.
    s.master.reset();
    if (!relay.reaped()) EndSender(s.pid, o.hangupGrace, &status);
  }
  s.master.reset();
  s.err.reset();
  report.cancelled = relay.cancelled();
  report.noAnswer = relay.noAnswer();
  report.timeUp = relay.timeUp();
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SenderReport::File& f = sz.files()[i];
    out[i]->outcome = OutcomeOf(
        f, files[i].size, report.cancelled || report.dropped || report.noAnswer || report.timeUp);
    out[i]->bytes = f.bytes;
    if (f.started)
      out[i]->seconds =
          std::chrono::duration<double>((f.end == Clock::time_point{} ? now : f.end) - f.start)
              .count();
  }
  return true;
}

void LogFile(const TransferOptions& o, const FileReport& r) {
  if (!o.log) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", r.seconds);
  o.log("transfer: user " + o.user + ", node " + std::to_string(o.node) + ", file " +
        std::to_string(r.file.fileId) + " " + r.file.name + ", " + std::to_string(r.bytes) +
        " bytes, " + seconds + " s, " + OutcomeText(r.outcome) +
        (r.file.reason.empty() ? "" : " (" + r.file.reason + ")"));
}

}  // namespace

TransferReport SendFiles(TransferLink& link, std::span<const TransferFile> files,
                         const TransferOptions& o) {
  TransferReport report;
  std::vector<TransferFile> sendable;
  std::vector<FileReport*> sendableReports;
  report.files.reserve(files.size());
  for (const TransferFile& f : files) {
    FileReport& r = report.files.emplace_back();
    r.file = f;
    std::uint64_t size = 0;
    if (Sendable(f, size)) {
      r.file.size = size;
      sendable.push_back(r.file);
      sendableReports.push_back(&r);
    } else {
      r.outcome = TransferOutcome::kNotAvailable;
    }
  }
  for (const FileReport& r : report.files)
    if (r.outcome == TransferOutcome::kNotAvailable)
      Say(link, o, r.file.name + " is not available at the moment.");
  if (!sendable.empty()) {
    Say(link, o, AnnouncementText(sendable));
    Say(link, o, kStartLine);
    report.binary = link.EnterBinary(o.binaryWait);
    if (!RunSender(link, sendable, o, report, sendableReports)) {
      for (FileReport* r : sendableReports) r->outcome = TransferOutcome::kFailed;
      if (o.log) o.log("transfer: " + report.error);
    }
    if (!report.dropped) {
      Drain(link, o.drain);
      link.LeaveBinary();
    }
  }
  if (report.noAnswer) {
    Say(link, o, "");
    for (const char* line : kZmodemClients) Say(link, o, line);
  }
  for (const FileReport& r : report.files) {
    LogFile(o, r);
    if (!report.dropped && r.outcome != TransferOutcome::kNotAvailable)
      Say(link, o, r.file.name + ": " + OutcomeText(r.outcome) + ".");
  }
  return report;
}

}  // namespace host
