// Plugin: construction, destruction and the default of every operation but the module file
// queries (module_query.cpp) and the broadcasts (online_users.cpp).
#include "plugin/plugin.h"

#include "lorvexf/host_services.h"

Plugin::Plugin(std::uint32_t handle) : hostHandle(handle) {}

Plugin::~Plugin() {
  // The flag is read only now, so a value set at any time during the object's life still counts.
  if (releaseFlag != 0) HostReleasePlugin(hostHandle);
  onlineUsers.Clear();
}

void Plugin::Initialize() {}
// Null here, while the two defaults below return an empty text, so a caller has to test this one
// before reading it.
const char* Plugin::GetVendor() { return nullptr; }
const char* Plugin::GetFileName() { return ""; }
const char* Plugin::GetInfoText() { return ""; }

void Plugin::GetTypeText(char* buffer) {
  // The buffer comes without a size, so the default writes a single byte.
  if (buffer != nullptr) buffer[0] = '\0';
}

// The defaults differ: OnDialog and OnCommand answer 2, OnMouse, OnButton and OnReceive 1,
// Process, OnData and OnNextDll 0.
std::uint16_t Plugin::Process() { return 0; }
std::uint16_t Plugin::OnDialog(std::uint16_t) { return 2; }
std::uint16_t Plugin::OnData(std::uint32_t, std::uint16_t) { return 0; }
std::uint16_t Plugin::OnMouse(std::uint16_t, std::uint16_t, std::uint16_t) { return 1; }
std::uint16_t Plugin::OnButton(std::uint16_t) { return 1; }
std::uint16_t Plugin::OnNextDll(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t) {
  return 0;
}
std::uint16_t Plugin::OnCommand(std::uint32_t, std::uint16_t) { return 2; }
std::uint16_t Plugin::OnReceive(std::uint32_t, std::uint16_t, std::uint32_t) { return 1; }
void Plugin::OnActivate(std::uint16_t) {}
void Plugin::OnPaint(std::uint16_t, std::uint16_t, std::uint32_t) {}
void Plugin::OnResize(std::uint16_t, std::uint16_t) {}
