/*
 * Opens a plug-in's shared object, collects its five entry points and its resources, and hands out
 * parsed dialog templates by number. Load fills a local Module step by step and returns a Failure
 * as soon as a step cannot be used; the local's destructor then closes whatever was opened.
 * Missing or damaged resources do not fail the load: the flag they leave unset is reported when
 * Template is asked for a dialog.
 */
#include "host/session/module.h"

#include <dlfcn.h>

#include "host/dialog/dialog_template.h"

namespace host {
namespace {

// A symbol not found is appended to the list instead of ending the search, so one failure names
// them all, as in "PLUGTYPE, PLUGDIALOG".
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

platform::Result<Module> Module::Load(const std::string& path) {
  Module m;
  m.path_ = path;
  // A path without a slash would be searched for on the library path; name it as a file.
  std::string open = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here, not in the middle of a call; RTLD_LOCAL keeps
  // the module's symbols from serving libraries loaded later.
  m.handle_ = dlopen(open.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle_) {
    const char* why = dlerror();
    return platform::Failure{"cannot load the module " + path + ": " +
                             (why ? why : "unknown reason")};
  }
  std::string missing;
  Bind(m.handle_, "PLUGTYPE", m.entry_.type, missing);
  Bind(m.handle_, "PLUGPROCESS", m.entry_.process, missing);
  Bind(m.handle_, "PLUGDESTROY", m.entry_.destroy, missing);
  Bind(m.handle_, "PLUGDIALOG", m.entry_.dialog, missing);
  Bind(m.handle_, "PLUGBROADCAST", m.entry_.broadcast, missing);
  if (!missing.empty()) {
    return platform::Failure{"the module " + path + " lacks the entry points " + missing};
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
  // The source gives up the handle, so the library is closed once, by the last owner; the copied
  // entry pointers stay valid until then.
  other.handle_ = nullptr;
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

DialogTemplateResult Module::Template(std::uint32_t number, void* instance) const {
  // The instance names the module: its load address, as dladdr reports it.
  Dl_info info{};
  if (!instance || dladdr(instance, &info) == 0 || info.dli_fbase != instance) {
    return platform::Failure{
        "the module instance passed is not the load address of a loaded module"};
  }
  // This module's own base is found through one of its entry points, since the dlopen handle is
  // not a load address.
  void* own = nullptr;
  if (Dl_info mine{}; dladdr(reinterpret_cast<void*>(entry_.type), &mine) != 0)
    own = mine.dli_fbase;
  if (own != instance)
    return platform::Failure{std::string("the instance names another module: ") + info.dli_fname};
  if (!resourcesOk_)
    return platform::Failure{"the module's resources (.rsrc) are missing or damaged"};
  const platform::Resource* r = platform::FindResource(
      resources_, platform::ResourceId::Number(platform::kResourceTypeDialog),
      platform::ResourceId::Number(static_cast<std::uint16_t>(number)));
  if (!r) return platform::Failure{"the module has no dialog " + std::to_string(number)};
  return ParseDialogTemplate(r->data);
}

}  // namespace host
