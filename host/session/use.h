// One use of a loaded module: PLUGTYPE, the online list, PLUGPROCESS / PLUGDIALOG until
// PLUGPROCESS returns 2, PLUGDESTROY; what a front end does meanwhile; the step timing; how
// the use ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session/config.h"
#include "host/session/module.h"
#include "host/session/session.h"
#include "host/session/use_lock.h"

namespace host {

// How a use ended: normally, or why not.
enum class UseEnd {
  kDone,         // PLUGPROCESS returned 2
  kInUse,        // the user's work folder is locked by a use on another node
  kWorkFolder,   // the work folder cannot be made or used
  kModuleFault,  // the module broke the host's contract (a damaged dialog, an unknown result)
  kGivenUp,      // the front end gave the use up and said why (a script that ended)
  kQuit,         // the user gave the use up (Ctrl-C)
  kHangUp,       // the caller's connection dropped
  kStopping,     // the server is stopping
  kServerGone,   // the server's side went away
  kIdle,         // the caller was idle past the warning
  kTimeUp,       // the caller's time ran out
};

// What a front end does while a use runs.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The module waits for the user: a dialog or a message box is in the session. The answer
  // code, or nullopt to give up the use (the front end has said why, and ending() tells).
  virtual std::optional<std::uint16_t> Answer(HostSession& s) = 0;
  // After every entry point call: show what the host did (sounds, previews).
  virtual void AfterCall(HostSession& s) = 0;
  // Between search steps; true asks to stop the search (the user pressed Esc).
  virtual bool Interrupted() { return false; }
  // An entry point call and its result, for the transcript.
  virtual void Called(const std::string& call, const std::string& result) = 0;
  virtual void Error(const std::string& text) = 0;
  // Why Answer gave the use up.
  virtual UseEnd ending() const { return UseEnd::kGivenUp; }
};

// The times of the PLUGPROCESS calls that returned 1 (the steps of a search): a histogram of
// 1 us buckets, so that a long search costs no more memory than a short one.
struct StepTimes {
  static constexpr std::size_t kBuckets = 10000;  // longer steps count in the last bucket
  std::vector<std::uint32_t> histogram;           // allocated at the first step
  std::uint64_t count = 0, longestUs = 0;
  void Add(std::uint64_t us);
  // The step time that p (0 to 1) of the steps take at most, in microseconds.
  std::uint64_t PercentileUs(double p) const;
};

struct UseResult {
  UseEnd end = UseEnd::kDone;
  std::vector<HandOver> downloads;  // as the gate checked them
  std::vector<Refusal> refused;     // the files the gate refused
  StepTimes steps;
  // The user's use lock, still held: a front that works in the user's folder after the use
  // (the network front puts downloads that did not arrive back into the queue) keeps it for
  // as long as it does; it goes with the result.
  std::optional<UseLock> lock;
  bool ok() const { return end == UseEnd::kDone; }
};

// One use, the user's work folder made and locked for as long as it runs.
UseResult RunUse(const Module& m, HostCore& core, std::uint32_t handle, const HostUser& user,
                 const std::vector<OnlineUser>& online, FrontEnd& front);

}  // namespace host
