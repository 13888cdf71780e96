// Sends files to the caller with ZMODEM: lrzsz's `sz` runs in a pty of its own and the host
// relays its bytes to and from the caller's TransferLink; sz's standard error goes to the log
// and tells, file by file, what became of each.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files/downloads.h"
#include "host/net/transfer_link.h"

namespace host {

enum class TransferOutcome {
  kArrived,       // sent whole and acknowledged by the client
  kSkipped,       // the client declined it (it has the file already, say)
  kFailed,        // sz could not send it
  kNotSent,       // the transfer ended (a cancel, a dropped connection) before it
  kNotAvailable,  // no such file any more, or not one that can be sent
};
const char* OutcomeText(TransferOutcome outcome);

struct FileReport {
  TransferFile file;
  TransferOutcome outcome = TransferOutcome::kNotSent;
  std::uint64_t bytes = 0;  // bytes sz said it sent
  double seconds = 0;
};

struct TransferReport {
  std::vector<FileReport> files;  // in the order given
  bool binary = false;            // the link went binary both ways
  bool cancelled = false;         // the caller sent five CAN bytes in a row
  bool dropped = false;           // the connection went away
  bool noAnswer = false;          // the caller's terminal never answered sz's first header
  bool timeUp = false;            // the caller's time ran out (TransferOptions::deadline)
  std::string error;              // sz could not be started, say
};

struct TransferOptions {
  std::string sender = "sz";  // the program: a path, or a name looked up in PATH
  std::string user;           // for the log
  std::uint16_t node = 0;
  std::function<void(const std::string&)> log;
  // Shows a line of text (code page 1252) on the caller's screen; when empty, the line is
  // sent over the link as it is, with CR LF.
  std::function<void(const std::string&)> say;
  std::chrono::milliseconds binaryWait{3000};
  std::chrono::milliseconds drain{1000};        // input swallowed after sz ends
  std::chrono::milliseconds hangupGrace{5000};  // SIGHUP, then SIGTERM, then SIGKILL
  std::chrono::milliseconds idleLimit{120000};  // no byte either way: the caller is gone
  // A receiver answers sz's first header at once (SyncTERM, rz, C-Kermit with autodownload)
  // or when its user starts it; a terminal that has not answered within this never will
  // (telnet has no ZMODEM), and the transfer ends: the caller is told which clients can.
  std::chrono::milliseconds answerWait{8000};
  // The end of the caller's time, if they have a limit: a transfer still running then is
  // ended as a cancel is, and what was not sent whole is reported not sent.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Where the transfer's private folder is made (empty: TMPDIR, else /tmp); it must lie
  // outside every file area and work folder.
  std::string privateRoot;
};

// "Sending 3 files, 2.6 MB, with ZMODEM." for the files given (their sizes added up,
// host/files/downloads.h's SizeText); the line after it says how to start and cancel.
std::string AnnouncementText(std::span<const TransferFile> files);
inline constexpr const char* kStartLine = "Start your download now; Ctrl-X five times cancels.";

// Sends the files that are available (an open regular file whose names have no control
// characters) in one run of sz, which is handed the open files, never a path it resolves
// again, and reports each file. Blocks until sz has ended. Send and
// Receive of the link are called from this thread only.
TransferReport SendFiles(TransferLink& link, std::span<const TransferFile> files,
                         const TransferOptions& options);

// sz's standard error (run with -vv and LC_ALL=C), read as it comes: which file it is at and
// what became of each. Lines are split at CR and LF; each is bounded in length.
class SenderReport {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SenderReport(std::size_t files) : files_(files) {}

  // Takes the next bytes; calls `line` for every finished line that is not a progress line.
  void Feed(std::span<const std::uint8_t> bytes, Clock::time_point now,
            const std::function<void(const std::string&)>& line);

  struct File {
    bool started = false, completed = false, skipped = false, failed = false;
    std::uint64_t bytes = 0;
    Clock::time_point start{}, end{};
  };
  const std::vector<File>& files() const { return files_; }

 private:
  void Line(const std::string& text, Clock::time_point now);

  std::vector<File> files_;
  std::size_t next_ = 0;     // the file the next "Sending:" names
  std::size_t current_ = 0;  // the file sz is at (valid once one started)
  bool any_ = false;
  std::string line_;
  bool overlong_ = false;
};

}  // namespace host
