// A plug-in module loaded with dlopen: its entry points and its resources, and the loop that
// drives one use of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/dialog_template.h"
#include "host/session.h"
#include "lorvexf/entry_points.h"
#include "platform/resources.h"

namespace plughost {

struct EntryPoints {
  decltype(&::PLUGTYPE) type = nullptr;
  decltype(&::PLUGPROCESS) process = nullptr;
  decltype(&::PLUGDESTROY) destroy = nullptr;
  decltype(&::PLUGDIALOG) dialog = nullptr;
  decltype(&::PLUGBROADCAST) broadcast = nullptr;
};

class Module {
 public:
  // Loads the module (RTLD_NOW) and reads its resources; an error text on failure.
  static std::optional<Module> Load(const std::string& path, std::string& error);
  Module(Module&& other) noexcept;
  Module& operator=(Module&&) = delete;
  ~Module();

  const EntryPoints& entry() const { return entry_; }
  const std::string& path() const { return path_; }
  // Dialog `number` of the module whose instance (load address) is `instance`.
  host::DialogTemplateResult Template(std::uint32_t number, void* instance) const;

 private:
  Module() = default;
  void* handle_ = nullptr;
  std::string path_;
  EntryPoints entry_;
  std::vector<platform::Resource> resources_;
  bool resourcesOk_ = false;
};

// What a front end does while a use runs.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The module waits for the user: a dialog or a message box is in the session. The answer
  // code, or nullopt to give up the use (the front end has said why).
  virtual std::optional<std::uint16_t> Answer(host::HostSession& s) = 0;
  // After every entry point call: show what the host did (sounds, previews).
  virtual void AfterCall(host::HostSession& s) = 0;
  // Between search steps; true asks to stop the search (the user pressed Esc).
  virtual bool Interrupted() { return false; }
  // An entry point call and its result, for the transcript.
  virtual void Called(const std::string& call, const std::string& result) = 0;
  virtual void Error(const std::string& text) = 0;
};

// The 113-byte record of an online user: id, user number, node, then the name.
std::vector<std::uint8_t> OnlineRecord(const host::OnlineUser& u);
// The broadcasts of the online users: kind 1, the whole list (at the start of a use); kind 2,
// one arrival; kind 3, one departure (by id).
std::vector<std::uint8_t> OnlineList(const std::vector<host::OnlineUser>& online);
std::vector<std::uint8_t> ArrivalBroadcast(const host::OnlineUser& u);
std::vector<std::uint8_t> DepartureBroadcast(std::uint32_t id);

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
  bool ok = true;
  std::vector<std::uint32_t> downloads;
  StepTimes steps;
};

// One use: PLUGTYPE, the online list, PLUGPROCESS / PLUGDIALOG until PLUGPROCESS returns 2,
// PLUGDESTROY.
UseResult RunUse(const Module& m, host::HostCore& core, std::uint32_t handle,
                 const host::HostUser& user, const std::vector<host::OnlineUser>& online,
                 FrontEnd& front);

}  // namespace plughost
