// LorvexFile: creation, destruction and the identity it gives the host.
#include "lorvexfile/lorvex_file.h"

#include "lorvexf/host_services.h"
#include "lorvexfile/ids.h"

// Only state is set here; every other field keeps its initialiser until the first Process
// step reads the settings.
LorvexFile::LorvexFile(std::uint32_t handle) : Plugin(handle) {
  state = state::kStart;
  HostSetPluginName(handle, "Lorvex for File");
}

LorvexFile::~LorvexFile() {}

const char* LorvexFile::GetVendor() { return "Vintrelsoft"; }

std::uint16_t LorvexFile::GetType() { return 1; }
