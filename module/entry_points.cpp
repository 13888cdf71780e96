// The exported entry points: each finds the object bound to the handle and forwards to one
// operation. Operations report by their results and never throw; noexcept makes sure nothing
// unwinds into the host's C frames.
//
// Ownership: PLUGTYPE creates the object on the heap and gives it to the host through
// HostSetPluginObject; it is owned by the module and lives until PLUGDESTROY with the same
// handle deletes it. Texts and buffers passed in belong to the host for the duration of the
// call only.
#include "lorvexf/entry_points.h"

#include <cstring>
#include <new>

#include "lorvexf/host_services.h"
#include "lorvexfile/lorvex_file.h"
#include "module/registration.h"

namespace {

// Answers for a handle with no bound object, which the host only has after a PLUGTYPE that
// could not create one: the defaults of Plugin, except that the use is over at once. It keeps
// no list and makes no host call.
class UnboundPlugin final : public Plugin {
 public:
  UnboundPlugin() : Plugin(0) {}
  std::uint16_t GetType() override { return 0; }
  std::uint16_t Process() override { return 2; }
  std::uint16_t OnBroadcast(const void*, std::uint16_t) override { return 1; }
};

Plugin& Bound(std::uint32_t handle) {
  static UnboundPlugin unbound;
  void* object = HostGetPluginObject(handle);
  return object != nullptr ? *static_cast<Plugin*>(object) : unbound;
}

}  // namespace

std::uint16_t RegisterPlugin(std::uint32_t handle, Plugin* object, char* buffer) noexcept {
  const std::uint16_t type = object->GetType();
  if (buffer != nullptr) {
    if ((type & 0x0FFF) == 3) {
      // Two texts one behind the other: the file name, then the type text after its NUL.
      const char* fileName = object->GetFileName();
      if (fileName == nullptr) fileName = "";
      std::strcpy(buffer, fileName);
      object->GetTypeText(buffer + std::strlen(buffer) + 1);
    } else {
      const char* vendor = object->GetVendor();
      std::strcpy(buffer, vendor != nullptr ? vendor : "");
    }
  }
  object->Initialize();
  HostSetPluginObject(handle, object);
  return type;
}

extern "C" {

// buffer: the host's, with room for the texts; written before the call returns.
uint16_t PLUGTYPE(uint32_t handle, char* buffer) noexcept {
  // Without memory for the object nothing is named or bound: the host gets type 0 and the
  // empty text, and the handle answers as an unbound one.
  Plugin* object = new (std::nothrow) LorvexFile(handle);
  if (object == nullptr) {
    if (buffer != nullptr) buffer[0] = '\0';
    return 0;
  }
  return RegisterPlugin(handle, object, buffer);
}

uint16_t PLUGPROCESS(uint32_t handle) noexcept { return Bound(handle).Process(); }

// Deletes the object; the host keeps the handle's binding and calls nothing more with it.
void PLUGDESTROY(uint32_t handle) noexcept {
  delete static_cast<Plugin*>(HostGetPluginObject(handle));
}

uint16_t PLUGUNIQUE(uint32_t, uint32_t, uint32_t) noexcept { return 1; }

uint16_t PLUGDIALOG(uint32_t handle, uint16_t code) noexcept {
  return Bound(handle).OnDialog(code);
}

uint16_t PLUGBUTTON(uint32_t handle, uint16_t a) noexcept { return Bound(handle).OnButton(a); }

uint16_t PLUGDATA(uint32_t handle, uint16_t a, uint32_t b) noexcept {
  return Bound(handle).OnData(b, a);  // the operation takes them the other way round
}

uint16_t PLUGMOUSE(uint32_t handle, uint16_t a, uint16_t b, uint16_t c) noexcept {
  return Bound(handle).OnMouse(a, b, c);
}

uint32_t PLUGDLLSIZE(uint32_t handle) noexcept { return Bound(handle).GetModuleFileSize(); }

uint16_t PLUGNEXTDLL(uint32_t handle, uint32_t a, uint16_t b, uint32_t c, uint16_t d) noexcept {
  return Bound(handle).OnNextDll(a, b, c, d);
}

// company is read and overwritten; the other three are the host's buffers to fill.
uint16_t PLUGDLLVERIFY(uint32_t handle, int32_t verifyMode, const void* expectedVersion,
                       char* company, char* internalName, char* fileVersion,
                       char* fileDescription) noexcept {
  return Bound(handle).VerifyModule(verifyMode, expectedVersion, company, internalName, fileVersion,
                                    fileDescription);
}

uint16_t PLUGCOMMAND(uint32_t handle, uint32_t a, uint16_t b) noexcept {
  return Bound(handle).OnCommand(a, b);
}

// data: the host's bytes for this call only; whatever is kept is copied.
uint16_t PLUGBROADCAST(uint32_t handle, const void* data, uint16_t b) noexcept {
  return Bound(handle).OnBroadcast(data, b);
}

uint16_t PLUGRECEIVE(uint32_t handle, uint32_t a, uint16_t b, uint32_t c) noexcept {
  return Bound(handle).OnReceive(a, b, c);
}

void PLUGACTIVATE(uint32_t handle, uint16_t a) noexcept { Bound(handle).OnActivate(a); }

void PLUGPAINT(uint32_t handle, uint16_t a, uint16_t b, uint32_t c) noexcept {
  Bound(handle).OnPaint(a, b, c);
}

void PLUGRESIZE(uint32_t handle, uint16_t a, uint16_t b) noexcept { Bound(handle).OnResize(a, b); }

// The module instance is stored by the load hook before this runs.
int LIBMAIN(void*, uint16_t, uint16_t, const char*) noexcept { return 1; }

int WEP(uint16_t) noexcept { return 1; }

}  // extern "C"
