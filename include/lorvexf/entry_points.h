/* The module's exported entry points: the only symbols the module defines for a host.
 * Pure C, fixed-width types only. The host calls them one at a time on its own thread. */
#ifndef LORVEXF_PLUGIN_ENTRY_POINTS_H
#define LORVEXF_PLUGIN_ENTRY_POINTS_H

#include <stdint.h>

#if defined(__GNUC__)
#define LORVEXF_EXPORT __attribute__((visibility("default")))
#else
#define LORVEXF_EXPORT
#endif

/* Seen from C++ the entry points are noexcept: no exception crosses into the host. */
#ifdef __cplusplus
#define LORVEXF_NOEXCEPT noexcept
#else
#define LORVEXF_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

LORVEXF_EXPORT uint16_t PLUGTYPE(uint32_t handle, char *buffer) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGPROCESS(uint32_t handle) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT void PLUGDESTROY(uint32_t handle) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGUNIQUE(uint32_t a, uint32_t b, uint32_t c) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGDIALOG(uint32_t handle, uint16_t code) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGBUTTON(uint32_t handle, uint16_t a) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGDATA(uint32_t handle, uint16_t a, uint32_t b) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGMOUSE(uint32_t handle, uint16_t a, uint16_t b,
                                  uint16_t c) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint32_t PLUGDLLSIZE(uint32_t handle) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGNEXTDLL(uint32_t handle, uint32_t a, uint16_t b, uint32_t c,
                                    uint16_t d) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGDLLVERIFY(uint32_t handle, int32_t verifyMode,
                                      const void *expectedVersion, char *company,
                                      char *internalName, char *fileVersion,
                                      char *fileDescription) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGCOMMAND(uint32_t handle, uint32_t a, uint16_t b) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGBROADCAST(uint32_t handle, const void *data,
                                      uint16_t b) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT uint16_t PLUGRECEIVE(uint32_t handle, uint32_t a, uint16_t b,
                                    uint32_t c) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT void PLUGACTIVATE(uint32_t handle, uint16_t a) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT void PLUGPAINT(uint32_t handle, uint16_t a, uint16_t b, uint32_t c) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT void PLUGRESIZE(uint32_t handle, uint16_t a, uint16_t b) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT int LIBMAIN(void *instance, uint16_t dataSegment, uint16_t heapSize,
                           const char *cmdLine) LORVEXF_NOEXCEPT;
LORVEXF_EXPORT int WEP(uint16_t exitType) LORVEXF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
