// A plug-in module loaded with dlopen: its entry points and its resources, and the online
// broadcasts a host passes to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/dialog_template.h"
#include "host/session/config.h"
#include "lorvexf/entry_points.h"
#include "platform/resources.h"
#include "platform/result.h"

namespace host {

struct EntryPoints {
  decltype(&::PLUGTYPE) type = nullptr;
  decltype(&::PLUGPROCESS) process = nullptr;
  decltype(&::PLUGDESTROY) destroy = nullptr;
  decltype(&::PLUGDIALOG) dialog = nullptr;
  decltype(&::PLUGBROADCAST) broadcast = nullptr;
};

class Module {
 public:
  // Loads the module (RTLD_NOW) and reads its resources; a failure says why not.
  static platform::Result<Module> Load(const std::string& path);
  Module(Module&& other) noexcept;
  Module& operator=(Module&&) = delete;
  ~Module();

  const EntryPoints& entry() const { return entry_; }
  const std::string& path() const { return path_; }
  // Dialog `number` of the module whose instance (load address) is `instance`.
  DialogTemplateResult Template(std::uint32_t number, void* instance) const;

 private:
  Module() = default;
  void* handle_ = nullptr;
  std::string path_;
  EntryPoints entry_;
  std::vector<platform::Resource> resources_;
  bool resourcesOk_ = false;
};

}  // namespace host
