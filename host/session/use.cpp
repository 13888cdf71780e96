#include "host/session/use.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "host/session/online.h"
#include "host/session/use_lock.h"
#include "platform/clock.h"

namespace host {
namespace {

// A use that never ends is a fault of the module; this many steps is far beyond any search.
constexpr std::uint64_t kMaxSteps = 50'000'000;

}  // namespace

void StepTimes::Add(std::uint64_t us) {
  if (histogram.empty()) histogram.assign(kBuckets, 0);
  ++histogram[std::min<std::uint64_t>(us, kBuckets - 1)];
  ++count;
  longestUs = std::max(longestUs, us);
}

std::uint64_t StepTimes::PercentileUs(double p) const {
  const auto wanted = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(count)));
  std::uint64_t seen = 0;
  for (std::size_t us = 0; us < histogram.size(); ++us) {
    seen += histogram[us];
    if (seen >= wanted && seen > 0) return us == kBuckets - 1 ? longestUs : us;
  }
  return longestUs;
}

namespace {

// One use in progress: the calls into the module, each reported to the front end.
class Use {
 public:
  enum class Step { kGoOn, kDone, kFailed };

  Use(const EntryPoints& e, std::uint32_t handle, HostSession& session, FrontEnd& front,
      StepTimes& times)
      : e_(e),
        handle_(handle),
        h_(std::to_string(handle)),
        session_(session),
        front_(front),
        times_(times) {}

  void Start(const std::vector<OnlineUser>& online) {
    char buffer[1024] = {};
    std::uint16_t type = e_.type(handle_, buffer);
    buffer[sizeof buffer - 1] = '\0';
    front_.Called("PLUGTYPE(" + h_ + ")", std::to_string(type) + ", buffer " +
                                              QuoteModuleText(static_cast<const char*>(buffer)));
    front_.AfterCall(session_);
    std::vector<std::uint8_t> list = OnlineList(online);
    std::uint16_t b = e_.broadcast(handle_, list.data(), 0);
    front_.Called("PLUGBROADCAST(" + h_ + ", online users: " + std::to_string(online.size()) + ")",
                  std::to_string(b));
  }

  // PLUGPROCESS once, and what its result asks for: the next step, the end, or the answer
  // the module waits for.
  Step Process() {
    session_.message.reset();
    const auto start = platform::SteadyNow();
    std::uint16_t r = e_.process(handle_);
    if (r == 1)
      times_.Add(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(platform::SteadyNow() - start)
              .count()));
    front_.Called("PLUGPROCESS(" + h_ + ")", std::to_string(r));
    if (!session_.fault.empty()) return Fail(session_.fault, UseEnd::kModuleFault);
    front_.AfterCall(session_);
    if (r == 2) return Step::kDone;
    if (r == 1) {
      if (front_.Interrupted()) {
        CallDialog(2);
        front_.AfterCall(session_);
      }
      return Step::kGoOn;
    }
    if (r != 0)
      return Fail("PLUGPROCESS returned " + std::to_string(r) + ", which no host understands",
                  UseEnd::kModuleFault);
    return AnswerDialog();
  }

  void Destroy() {
    e_.destroy(handle_);
    front_.Called("PLUGDESTROY(" + h_ + ")", "");
  }

  Step Fail(const std::string& why, UseEnd end) {
    front_.Error(why);
    end_ = end;
    return Step::kFailed;
  }

  UseEnd end() const { return end_; }

 private:
  Step AnswerDialog() {
    if (!session_.message && !(session_.dialog && session_.shown))
      return Fail("the module waits for an answer but shows neither a dialog nor a message box",
                  UseEnd::kModuleFault);
    std::optional<std::uint16_t> answer = front_.Answer(session_);
    if (!answer) {
      end_ = front_.ending();
      return Step::kFailed;
    }
    CallDialog(*answer);
    // The dialog ends with the answer; the getters have read it during PLUGDIALOG.
    session_.dialog.reset();
    session_.shown = false;
    session_.message.reset();
    front_.AfterCall(session_);
    return Step::kGoOn;
  }

  void CallDialog(std::uint16_t code) {
    std::uint16_t d = e_.dialog(handle_, code);
    front_.Called("PLUGDIALOG(" + h_ + ", " + std::to_string(code) + ")", std::to_string(d));
  }

  const EntryPoints& e_;
  std::uint32_t handle_;
  std::string h_;
  HostSession& session_;
  FrontEnd& front_;
  StepTimes& times_;
  UseEnd end_ = UseEnd::kDone;
};

// The user's work folder made where the module will look for it (the configuration resolved
// it through the drives, as the module resolves it), and the lock that keeps a second use of
// it out for as long as this one runs; a failure says why, and `end` how the use ends then
// (another node's use, or a folder that cannot be used).
platform::Result<UseLock> BeginUse(const HostUser& user, UseEnd& end) {
  using platform::Failure;
  end = UseEnd::kWorkFolder;
  const std::string& folder = user.workDirectoryHostPath;
  std::error_code ec;
  if (std::error_code probe; !std::filesystem::exists(folder, probe))
    std::filesystem::create_directories(folder, ec);
  if (ec) return Failure{"cannot create the work directory " + folder + ": " + ec.message()};
  if (std::error_code probe; !std::filesystem::is_directory(folder, probe))
    return Failure{"the work directory " + folder + " is not a folder"};
  UseLock::Result r = UseLock::TryAcquire(folder, user.node);
  if (r.outcome == UseLock::Outcome::kHeld) {
    end = UseEnd::kInUse;
    return Failure{
        "user " + (user.section.empty() ? user.name : user.section) +
        " is already using the plug-in" +
        (r.heldByNode != 0 ? " on node " + std::to_string(r.heldByNode) : std::string()) +
        " (its work directory " + folder + " is locked); one use per user at a time"};
  }
  if (r.outcome != UseLock::Outcome::kAcquired) return Failure{r.error};
  return std::move(*r.lock);
}

}  // namespace

UseResult RunUse(const Module& m, HostCore& core, std::uint32_t handle, const HostUser& user,
                 const std::vector<OnlineUser>& online, FrontEnd& front) {
  UseResult result;
  platform::Result<UseLock> lock = BeginUse(user, result.end);
  if (!lock) {
    front.Error(lock.reason());
    return result;
  }
  HostSession& session = core.Open(handle, user);
  Use use(m.entry(), handle, session, front, result.steps);
  use.Start(online);
  for (std::uint64_t steps = 1;; ++steps) {
    Use::Step step = steps > kMaxSteps ? use.Fail("the module did not finish its use after " +
                                                      std::to_string(kMaxSteps) + " steps",
                                                  UseEnd::kModuleFault)
                                       : use.Process();
    if (step == Use::Step::kGoOn) continue;
    result.end = use.end();
    break;
  }
  use.Destroy();
  result.downloads = session.downloads;
  result.refused = session.refusedDownloads;
  result.lock = std::move(*lock);
  core.Close(handle);
  return result;
}

}  // namespace host
