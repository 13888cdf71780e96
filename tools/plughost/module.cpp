#include "tools/plughost/module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "host/file_preview.h"

namespace plughost {
namespace {

// A use that never ends is a fault of the module; this many steps is far beyond any search.
constexpr std::uint64_t kMaxSteps = 50'000'000;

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
    return std::nullopt;
  }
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
  other.handle_ = nullptr;
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

host::DialogTemplateResult Module::Template(std::uint32_t number, void* instance) const {
  // The instance names the module: its load address, as dladdr reports it.
  Dl_info info{};
  if (!instance || dladdr(instance, &info) == 0 || info.dli_fbase != instance) {
    return {std::nullopt, "the module instance passed is not the load address of a loaded module"};
  }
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
  for (int i = 0; i < 4; ++i) {
    r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u.id >> (8 * i));
    r[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(u.userNumber >> (8 * i));
  }
  r[8] = u.node;
  // Bytes 9..112 are the host's own: the user's name, NUL-terminated.
  std::memcpy(r.data() + 9, u.name.data(), std::min<std::size_t>(u.name.size(), 103));
  return r;
}

UseResult RunUse(const Module& m, host::HostCore& core, std::uint32_t handle,
                 const host::HostUser& user, const std::vector<host::OnlineUser>& online,
                 FrontEnd& front) {
  const EntryPoints& e = m.entry();
  UseResult result;
  // The host gives every user a work directory that outlives the use.
  std::error_code ec;
  // (The configuration resolved the folder through the drives, as the module resolves it.)
  if (std::error_code probe; !std::filesystem::exists(user.workDirectoryHostPath, probe))
    std::filesystem::create_directories(user.workDirectoryHostPath, ec);
  if (ec) {
    front.Error("cannot create the work directory " + user.workDirectoryHostPath + ": " +
                ec.message());
    result.ok = false;
    return result;
  }
  host::HostSession& session = core.Open(handle, user);
  const std::string h = std::to_string(handle);

  char buffer[1024] = {};
  std::uint16_t type = e.type(handle, buffer);
  buffer[sizeof buffer - 1] = '\0';
  front.Called("PLUGTYPE(" + h + ")", std::to_string(type) + ", buffer " +
                                          host::QuoteModuleText(static_cast<const char*>(buffer)));
  front.AfterCall(session);

  std::vector<std::uint8_t> list{1, static_cast<std::uint8_t>(online.size()),
                                 static_cast<std::uint8_t>(online.size() >> 8)};
  for (const auto& u : online) {
    auto r = OnlineRecord(u);
    list.insert(list.end(), r.begin(), r.end());
  }
  std::uint16_t b = e.broadcast(handle, list.data(), 0);
  front.Called("PLUGBROADCAST(" + h + ", online users: " + std::to_string(online.size()) + ")",
               std::to_string(b));

  std::uint64_t steps = 0;
  for (;;) {
    if (++steps > kMaxSteps) {
      front.Error("the module did not finish its use after " + std::to_string(kMaxSteps) +
                  " steps");
      result.ok = false;
      break;
    }
    session.message.reset();
    std::uint16_t r = e.process(handle);
    front.Called("PLUGPROCESS(" + h + ")", std::to_string(r));
    if (!session.fault.empty()) {
      front.Error(session.fault);
      result.ok = false;
      break;
    }
    front.AfterCall(session);
    if (r == 2) break;
    if (r == 1) {
      if (front.Interrupted()) {
        std::uint16_t d = e.dialog(handle, 2);
        front.Called("PLUGDIALOG(" + h + ", 2)", std::to_string(d));
        front.AfterCall(session);
      }
      continue;
    }
    if (r != 0) {
      front.Error("PLUGPROCESS returned " + std::to_string(r) + ", which no host understands");
      result.ok = false;
      break;
    }
    if (!session.message && !(session.dialog && session.shown)) {
      front.Error("the module waits for an answer but shows neither a dialog nor a message box");
      result.ok = false;
      break;
    }
    std::optional<std::uint16_t> answer = front.Answer(session);
    if (!answer) {
      result.ok = false;
      break;
    }
    std::uint16_t d = e.dialog(handle, *answer);
    front.Called("PLUGDIALOG(" + h + ", " + std::to_string(*answer) + ")", std::to_string(d));
    // The dialog ends with the answer; the getters have read it during PLUGDIALOG.
    session.dialog.reset();
    session.shown = false;
    session.message.reset();
    front.AfterCall(session);
  }
  e.destroy(handle);
  front.Called("PLUGDESTROY(" + h + ")", "");
  result.downloads = session.downloads;
  core.Close(handle);
  return result;
}

}  // namespace plughost
