/*
 * Loads a plug-in module, resolves its entry points and dialog resources, and drives one use of it
 * from start to end. RunUse takes the lock on the user's work folder, opens a session, and lets
 * Use call PLUGTYPE, PLUGBROADCAST and then PLUGPROCESS repeatedly, until the module reports its
 * end or something fails; PLUGDESTROY follows in both cases. The session is the shared state:
 * calls into the module leave messages, dialogs and faults there, and Use reads them after the
 * call. The byte builders lay out the online lists and broadcasts, and StepTimes keeps the
 * durations of working steps.
 */
#include "tools/plughost/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/file_preview.h"
#include "host/use_lock.h"
#include "platform/byte_reader.h"

namespace plughost {
namespace {

// A use that never ends is a fault of the module; this many steps is far beyond any search.
constexpr std::uint64_t kMaxSteps = 50'000'000;

// A missing symbol is added to `missing` and `out` stays as it was, so a caller can bind all its
// names and then report the lot, as in "PLUGTYPE, PLUGDIALOG".
template <class F>
bool Bind(void* handle, const char* name, F& out, std::string& missing) {
  void* sym = dlsym(handle, name);
  if (!sym) {
    missing += missing.empty() ? name : std::string(", ") + name;
    return false;
  }
  out = reinterpret_cast<F>(sym);
  return true;
}

}  // namespace

std::optional<Module> Module::Load(const std::string& path, std::string& error) {
  Module m;
  m.path_ = path;
  // A path without a slash would be searched for on the library path; name it as a file.
  std::string open = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here, with a reason, rather than in the middle of a
  // use; RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
  m.handle_ = dlopen(open.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle_) {
    const char* why = dlerror();
    error = "cannot load the module " + path + ": " + (why ? why : "unknown reason");
    return std::nullopt;
  }
  std::string missing;
  Bind(m.handle_, "PLUGTYPE", m.entry_.type, missing);
  Bind(m.handle_, "PLUGPROCESS", m.entry_.process, missing);
  Bind(m.handle_, "PLUGDESTROY", m.entry_.destroy, missing);
  Bind(m.handle_, "PLUGDIALOG", m.entry_.dialog, missing);
  Bind(m.handle_, "PLUGBROADCAST", m.entry_.broadcast, missing);
  if (!missing.empty()) {
    error = "the module " + path + " lacks the entry points " + missing;
    // The handle is closed by m's destructor on this return.
    return std::nullopt;
  }
  // Unreadable resources do not stop the load; Template reports them when a dialog is asked for.
  auto resources = platform::ReadModuleResources(open.c_str());
  if (resources) {
    m.resources_ = std::move(*resources);
    m.resourcesOk_ = true;
  }
  return m;
}

Module::Module(Module&& other) noexcept
    : handle_(other.handle_),
      path_(std::move(other.path_)),
      entry_(other.entry_),
      resources_(std::move(other.resources_)),
      resourcesOk_(other.resourcesOk_) {
  // Ownership of the handle moves along; without this the moved-from object's destructor would
  // close the library while the new one still uses its entry points.
  other.handle_ = nullptr;
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

host::DialogTemplateResult Module::Template(std::uint32_t number, void* instance) const {
  // The instance names the module: its load address, as dladdr reports it.
  Dl_info info{};
  // dladdr accepts an address anywhere inside a loaded library, so the comparison with the base
  // address is what refuses a pointer into the middle of one.
  if (!instance || dladdr(instance, &info) == 0 || info.dli_fbase != instance) {
    return {std::nullopt, "the module instance passed is not the load address of a loaded module"};
  }
  // The base of the library that holds PLUGTYPE is this module's own. If dladdr fails, `own` stays
  // null and cannot equal the instance, which is known to be non-null here.
  void* own = nullptr;
  if (Dl_info mine{}; dladdr(reinterpret_cast<void*>(entry_.type), &mine) != 0)
    own = mine.dli_fbase;
  if (own != instance)
    return {std::nullopt, std::string("the instance names another module: ") + info.dli_fname};
  if (!resourcesOk_) return {std::nullopt, "the module's resources (.rsrc) are missing or damaged"};
  const platform::Resource* r = platform::FindResource(
      resources_, platform::ResourceId::Number(platform::kResourceTypeDialog),
      platform::ResourceId::Number(static_cast<std::uint16_t>(number)));
  if (!r) return {std::nullopt, "the module has no dialog " + std::to_string(number)};
  return host::ParseDialogTemplate(r->data);
}

std::vector<std::uint8_t> OnlineRecord(const host::OnlineUser& u) {
  std::vector<std::uint8_t> r(113, 0);
  platform::StoreU32(r, 0, u.id);
  platform::StoreU32(r, 4, u.userNumber);
  r[8] = u.node;
  // Bytes 9..112 are the host's own: the user's name, NUL-terminated.
  std::memcpy(r.data() + 9, u.name.data(), std::min<std::size_t>(u.name.size(), 103));
  return r;
}

// The list the module is told of at the start of a use: kind 1, the count, the records.
std::vector<std::uint8_t> OnlineList(const std::vector<host::OnlineUser>& online) {
  // The count sits at bytes 1..2 and the records follow from byte 3, 113 bytes apiece: two users
  // give 229 bytes.
  std::vector<std::uint8_t> list{1, 0, 0};
  platform::StoreU16(list, 1, static_cast<std::uint16_t>(online.size()));
  for (const auto& u : online) {
    auto r = OnlineRecord(u);
    list.insert(list.end(), r.begin(), r.end());
  }
  return list;
}

std::vector<std::uint8_t> ArrivalBroadcast(const host::OnlineUser& u) {
  std::vector<std::uint8_t> b{2};
  const auto r = OnlineRecord(u);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

std::vector<std::uint8_t> DepartureBroadcast(std::uint32_t id) {
  // Filling with 3 sets the kind in byte 0; the other four bytes are overwritten by the id.
  std::vector<std::uint8_t> b(5, 3);
  platform::StoreU32(b, 1, id);
  return b;
}

void StepTimes::Add(std::uint64_t us) {
  if (histogram.empty()) histogram.assign(kBuckets, 0);
  // Each bucket is one microsecond wide, except the last, which also takes everything longer;
  // longestUs keeps the exact maximum that this bucket loses.
  ++histogram[std::min<std::uint64_t>(us, kBuckets - 1)];
  ++count;
  longestUs = std::max(longestUs, us);
}

// Walks the buckets until they hold ceil(p * count) steps. For 10, 10, 20, 40 and 900 us with p =
// 0.5, that is 3 steps, and the answer is 20, provided the last bucket lies above it. With no
// steps the histogram is empty and longestUs is returned.
std::uint64_t StepTimes::PercentileUs(double p) const {
  const auto wanted = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(count)));
  std::uint64_t seen = 0;
  for (std::size_t us = 0; us < histogram.size(); ++us) {
    seen += histogram[us];
    // `seen > 0` keeps p = 0 from stopping at an empty first bucket. The last bucket has no single
    // duration, so the longest stands for it.
    if (seen >= wanted && seen > 0) return us == kBuckets - 1 ? longestUs : us;
  }
  return longestUs;
}

namespace {

// One use in progress: the calls into the module, each reported to the front end.
class Use {
 public:
  enum class Step { kGoOn, kDone, kFailed };

  Use(const EntryPoints& e, std::uint32_t handle, host::HostSession& session, FrontEnd& front,
      StepTimes& times)
      : e_(e),
        handle_(handle),
        h_(std::to_string(handle)),
        session_(session),
        front_(front),
        times_(times) {}

  void Start(const std::vector<host::OnlineUser>& online) {
    char buffer[1024] = {};
    std::uint16_t type = e_.type(handle_, buffer);
    // A module that fills the whole buffer leaves no NUL, and the text is read as a C string next.
    buffer[sizeof buffer - 1] = '\0';
    front_.Called("PLUGTYPE(" + h_ + ")",
                  std::to_string(type) + ", buffer " +
                      host::QuoteModuleText(static_cast<const char*>(buffer)));
    front_.AfterCall(session_);
    std::vector<std::uint8_t> list = OnlineList(online);
    std::uint16_t b = e_.broadcast(handle_, list.data(), 0);
    front_.Called("PLUGBROADCAST(" + h_ + ", online users: " + std::to_string(online.size()) + ")",
                  std::to_string(b));
  }

  // PLUGPROCESS once, and what its result asks for: the next step, the end, or the answer
  // the module waits for.
  Step Process() {
    // A message left from before this call must not count as the one the module now waits on;
    // AnswerDialog tests it.
    session_.message.reset();
    const auto start = std::chrono::steady_clock::now();
    std::uint16_t r = e_.process(handle_);
    // Just steps with result 1 are timed, and the clock is read before the front is told, so its
    // reporting does not count.
    if (r == 1)
      times_.Add(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count()));
    front_.Called("PLUGPROCESS(" + h_ + ")", std::to_string(r));
    // A fault recorded during the call outranks the result, even a 2 that would otherwise end the
    // use well.
    if (!session_.fault.empty()) return Fail(session_.fault);
    front_.AfterCall(session_);
    if (r == 2) return Step::kDone;
    if (r == 1) {
      // An interruption is passed on as dialog code 2 and the loop goes on, leaving the module to
      // finish through its own later results.
      if (front_.Interrupted()) {
        CallDialog(2);
        front_.AfterCall(session_);
      }
      return Step::kGoOn;
    }
    if (r != 0)
      return Fail("PLUGPROCESS returned " + std::to_string(r) + ", which no host understands");
    return AnswerDialog();
  }

  void Destroy() {
    e_.destroy(handle_);
    front_.Called("PLUGDESTROY(" + h_ + ")", "");
  }

  Step Fail(const std::string& why) {
    front_.Error(why);
    return Step::kFailed;
  }

 private:
  Step AnswerDialog() {
    // A dialog that exists but was not shown is not enough, since the user could not answer it.
    if (!session_.message && !(session_.dialog && session_.shown))
      return Fail("the module waits for an answer but shows neither a dialog nor a message box");
    std::optional<std::uint16_t> answer = front_.Answer(session_);
    // No answer from the front ends the use as failed, without an error text from here.
    if (!answer) return Step::kFailed;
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
  host::HostSession& session_;
  FrontEnd& front_;
  StepTimes& times_;
};

// The user's work folder made where the module will look for it (the configuration resolved
// it through the drives, as the module resolves it), and the lock that keeps a second use of
// it out for as long as this one runs; nothing, with the reason in `error`, when either fails.
std::optional<host::UseLock> BeginUse(const host::HostUser& user, std::string& error) {
  const std::string& folder = user.workDirectoryHostPath;
  std::error_code ec;
  // The probe's error is dropped: if existence cannot be determined, creation is tried and `ec`
  // carries the reason.
  if (std::error_code probe; !std::filesystem::exists(folder, probe))
    std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create the work directory " + folder + ": " + ec.message();
    return std::nullopt;
  }
  // A plain file of that name passes the existence test above and is caught here.
  if (std::error_code probe; !std::filesystem::is_directory(folder, probe)) {
    error = "the work directory " + folder + " is not a folder";
    return std::nullopt;
  }
  host::UseLock::Result r = host::UseLock::TryAcquire(folder, user.node);
  if (r.outcome == host::UseLock::Outcome::kHeld) {
    error = "user " + (user.section.empty() ? user.name : user.section) +
            " is already using the plug-in" +
            (r.heldByNode != 0 ? " on node " + std::to_string(r.heldByNode) : std::string()) +
            " (its work directory " + folder + " is locked); one use per user at a time";
    return std::nullopt;
  }
  if (r.outcome != host::UseLock::Outcome::kAcquired) {
    error = r.error;
    return std::nullopt;
  }
  // A member of a local is not moved implicitly on return, hence std::move.
  return std::move(r.lock);
}

}  // namespace

UseResult RunUse(const Module& m, host::HostCore& core, std::uint32_t handle,
                 const host::HostUser& user, const std::vector<host::OnlineUser>& online,
                 FrontEnd& front) {
  UseResult result;
  std::string error;
  // The lock comes before the session, so a refused use opens nothing in the core. It is held in
  // this scope until after Close.
  std::optional<host::UseLock> lock = BeginUse(user, error);
  if (!lock) {
    front.Error(error);
    result.ok = false;
    return result;
  }
  host::HostSession& session = core.Open(handle, user);
  Use use(m.entry(), handle, session, front, result.steps);
  use.Start(online);
  for (std::uint64_t steps = 1;; ++steps) {
    // Waits that were answered count as steps too. The limit is tested before the call, so step
    // 50,000,001 fails without entering the module.
    Use::Step step = steps > kMaxSteps ? use.Fail("the module did not finish its use after " +
                                                  std::to_string(kMaxSteps) + " steps")
                                       : use.Process();
    if (step == Use::Step::kGoOn) continue;
    result.ok = step == Use::Step::kDone;
    break;
  }
  use.Destroy();
  // `session` is a reference into the core, so the downloads are copied out before Close.
  result.downloads = session.downloads;
  core.Close(handle);
  return result;
}

}  // namespace plughost
