// The module instance: the module's load address, handed to HostCreateDialog.
#pragma once

void* ModuleInstance();
void SetModuleInstance(void* instance);
