// The host services, exported from the executable for the module to bind to. Each forwards to
// the host core; nothing is thrown back into the module.
#include "tools/plughost/services.h"

#include "lorvexf/host_services.h"

namespace plughost {
namespace {
// Not owned. It is null until SetServiceCore binds a core, and a null core makes every service
// below take its fallback.
host::HostCore* g_core = nullptr;
}  // namespace

// Replaces the earlier binding; null unbinds. The core must outlive its binding, so RunTerminal,
// whose core is a local of an inner block, binds it before RunUse and passes null before that
// block ends.
void SetServiceCore(host::HostCore* core) { g_core = core; }

}  // namespace plughost

using plughost::g_core;

// Returns from the enclosing function in both cases: with the core's answer, or with fallback when
// no core is bound or the call throws. Catching everything keeps C++ exceptions from crossing the
// C interface. A void service passes void() as its fallback, since a void function may return a
// void expression. The last line has no semicolon because each use supplies it.
#define FORWARD(expr, fallback) \
  try {                         \
    if (g_core) return expr;    \
  } catch (...) {               \
  }                             \
  return fallback

// The module binds to these at load time, so they are exported whatever the default.
#pragma GCC visibility push(default)
extern "C" {

void HostSetPluginName(uint32_t h, const char* name) {
  FORWARD(g_core->SetPluginName(h, name), void());
}
void HostSetPluginObject(uint32_t h, void* object) {
  FORWARD(g_core->SetPluginObject(h, object), void());
}
void* HostGetPluginObject(uint32_t h) { FORWARD(g_core->GetPluginObject(h), nullptr); }
void HostReleasePlugin(uint32_t h) { FORWARD(g_core->ReleasePlugin(h), void()); }
void HostCreateDialog(uint32_t h, uint32_t t, void* instance) {
  FORWARD(g_core->CreateDialog(h, t, instance), void());
}
void HostSetItemText(uint32_t h, int16_t c, const char* text) {
  FORWARD(g_core->SetItemText(h, c, text), void());
}
void HostCheckItem(uint32_t h, int16_t c) { FORWARD(g_core->CheckItem(h, c), void()); }
void HostLimitItemText(uint32_t h, int16_t c, uint16_t n) {
  FORWARD(g_core->LimitItemText(h, c, n), void());
}
void HostAddListItem(uint32_t h, int16_t c, const char* text) {
  FORWARD(g_core->AddListItem(h, c, text), void());
}
void HostSetListSelection(uint32_t h, int16_t c, int16_t i) {
  FORWARD(g_core->SetListSelection(h, c, i), void());
}
void HostShowDialog(uint32_t h) { FORWARD(g_core->ShowDialog(h), void()); }
// With no core bound, the buffer stays as the caller filled it, and a void return cannot tell the
// caller so.
void HostGetItemText(uint32_t h, int16_t c, char* buffer, uint16_t size) {
  FORWARD(g_core->GetItemText(h, c, buffer, size), void());
}
uint16_t HostIsItemChecked(uint32_t h, int16_t c) { FORWARD(g_core->IsItemChecked(h, c), 0); }
// The fallback is -1, where the other numeric services fall back to 0, so that a failed call does
// not read as index 0.
int16_t HostGetListSelection(uint32_t h, int16_t c) { FORWARD(g_core->GetListSelection(h, c), -1); }
void HostMessageBox(uint32_t h, const char* text, const char* caption, uint16_t style) {
  FORWARD(g_core->MessageBox(h, text, caption, style), void());
}
void HostPlaySound(uint32_t h, const char* wave) { FORWARD(g_core->PlaySound(h, wave), void()); }
void HostGetWorkDirectory(uint32_t h, char* buffer, uint16_t size) {
  FORWARD(g_core->GetWorkDirectory(h, buffer, size), void());
}
int16_t HostGetUserKey(uint32_t h, char* buffer, int16_t index) {
  FORWARD(g_core->GetUserKey(h, buffer, index), 0);
}
int16_t HostGetUserKeyCount(uint32_t h) { FORWARD(g_core->GetUserKeyCount(h), 0); }
uint32_t HostGetUserNumber(uint32_t h) { FORWARD(g_core->GetUserNumber(h), 0); }
uint16_t HostGetNodeNumber(uint32_t h) { FORWARD(g_core->GetNodeNumber(h), 0); }
void HostQueueDownload(uint32_t h, uint32_t id) { FORWARD(g_core->QueueDownload(h, id), void()); }
void HostPreviewFile(uint32_t h, uint32_t id) { FORWARD(g_core->PreviewFile(h, id), void()); }

}  // extern "C"
#pragma GCC visibility pop
