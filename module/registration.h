// The registration step of PLUGTYPE, apart from the creation of the object, so that any
// Plugin can be registered the way the entry point registers its LorvexFile.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"

// Asks object for its type and texts, writes them into buffer, initialises the object and binds
// it to handle with the host. Returns the type unchanged. The host now holds object until
// PLUGDESTROY(handle) deletes it.
std::uint16_t RegisterPlugin(std::uint32_t handle, Plugin* object, char* buffer) noexcept;
