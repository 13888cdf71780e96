// Load and unload hooks of the module: find the module instance, then call LIBMAIN / WEP.
#include <dlfcn.h>

#include "lorvexf/entry_points.h"
#include "plugin/module_instance.h"

namespace {

__attribute__((constructor)) void OnModuleLoad() {
  Dl_info info{};
  void* instance = nullptr;
  if (dladdr(reinterpret_cast<void*>(&OnModuleLoad), &info) != 0) instance = info.dli_fbase;
  SetModuleInstance(instance);
  LIBMAIN(instance, 0, 0, "");
}

__attribute__((destructor)) void OnModuleUnload() { WEP(0); }

}  // namespace
