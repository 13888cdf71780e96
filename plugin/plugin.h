// Plugin: the base class that fixes the order and defaults of the plug-in's operations.
#pragma once

#include <cstdint>

#include "plugin/online_users.h"

// A concrete plug-in must define GetType; the other operations have a default to fall back on. The
// numbers beside the operations follow the order of declaration, so a virtual inserted between two
// of them shifts the later ones.
class Plugin {
 public:
  explicit Plugin(std::uint32_t handle);
  // A copy would carry the same handle and releaseFlag, and both destructors could then release
  // the one plug-in.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Virtual operations in slot order.
  virtual ~Plugin();                                                                 // 0
  virtual void Initialize();                                                         // 1
  virtual const char* GetVendor();                                                   // 2
  // GetModuleFileSize and VerifyModule call this to learn which file to read, so an override
  // decides what both report on.
  virtual const char* GetFileName();                                                 // 3
  virtual const char* GetInfoText();                                                 // 4
  virtual void GetTypeText(char* buffer);                                            // 5
  virtual std::uint16_t GetType() = 0;                                               // 6
  virtual std::uint16_t Process();                                                   // 7
  virtual std::uint16_t OnDialog(std::uint16_t code);                                // 8
  virtual std::uint16_t OnData(std::uint32_t b, std::uint16_t a);                    // 9
  virtual std::uint16_t OnMouse(std::uint16_t a, std::uint16_t b, std::uint16_t c);  // 10
  virtual std::uint16_t OnButton(std::uint16_t a);                                   // 11
  virtual std::uint32_t GetModuleFileSize();                                         // 12
  virtual std::uint16_t OnNextDll(std::uint32_t a, std::uint16_t b, std::uint32_t c,
                                  std::uint16_t d);  // 13
  // The expected company is compared before its buffer is overwritten. A return before the texts
  // are looked up leaves the four buffers untouched; past that point a null expectedVersion gives
  // 1 but the texts are still copied.
  virtual std::uint16_t VerifyModule(std::int32_t verifyMode, const void* expectedVersion,
                                     char* company, char* internalName, char* fileVersion,
                                     char* fileDescription);                           // 14
  virtual std::uint16_t OnCommand(std::uint32_t a, std::uint16_t b);                   // 15
  // Returns 1 even for null data or an unknown kind, so the result does not tell whether the list
  // changed.
  virtual std::uint16_t OnBroadcast(const void* data, std::uint16_t b);                // 16
  virtual std::uint16_t OnReceive(std::uint32_t a, std::uint16_t b, std::uint32_t c);  // 17
  virtual void OnActivate(std::uint16_t a);                                            // 18
  virtual void OnPaint(std::uint16_t a, std::uint16_t b, std::uint32_t c);             // 19
  virtual void OnResize(std::uint16_t a, std::uint16_t b);                             // 20

  // Never written by the plug-in; nonzero at destruction makes the destructor call
  // HostReleasePlugin. Starts at 0 so that a host that never sets it gets no release call.
  std::uint16_t releaseFlag = 0;
  // New entries go to the front: records A, B, C of one broadcast are listed as C, B, A.
  OnlineUserList onlineUsers;
  // Identifies this instance in the calls to the host, up to the release in the destructor.
  std::uint32_t hostHandle;
};
