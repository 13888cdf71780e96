// The module instance, stored once at load for the whole run.
#include "plugin/module_instance.h"

namespace {
void* g_moduleInstance = nullptr;
}

void* ModuleInstance() { return g_moduleInstance; }
void SetModuleInstance(void* instance) { g_moduleInstance = instance; }
