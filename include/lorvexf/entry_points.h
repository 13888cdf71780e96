/* The module's exported entry points: the only symbols the module defines for a host.
 * Pure C (C11 and C++), fixed-width types only.
 *
 * Calling rules for every entry point:
 * - The host calls them one at a time, never concurrently and never from inside a host
 *   service; the module starts no threads. Each returns before the host's next call.
 * - handle is the host's number for one use of the plug-in (one caller on one node). The
 *   host chooses it, passes it to PLUGTYPE first and to every later call of that use; the
 *   module hands it back as the first argument of every host service.
 * - During an entry point the module calls host services (host_services.h) for the same
 *   handle only; the host must be ready to answer them from PLUGTYPE on.
 * - Pointers passed in are the host's and are used only until the call returns; whatever
 *   the module keeps, it copies.
 * - Nothing is thrown across this boundary: seen from C++ every entry point is noexcept.
 * - A handle with no bound object (no PLUGTYPE yet, or one that could not create the
 *   object) answers with fixed defaults, makes no host call but HostGetPluginObject, and
 *   its PLUGPROCESS returns 2 at once. */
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

/* Starts a use: creates the plug-in object, which calls HostSetPluginName(handle, ...),
 * writes the texts into buffer and binds the object with HostSetPluginObject(handle, obj).
 * The object belongs to the module until PLUGDESTROY(handle).
 * buffer: the host's, or NULL to skip the texts. For a type whose low 12 bits are 3 it
 * receives the file name, its NUL, the type text and its NUL; for any other type the
 * vendor text and its NUL (this module: type 1, "Vintrelsoft", 12 bytes). No size is
 * passed: a buffer of 256 bytes holds the texts of this module.
 * Returns the plug-in type; 0 when the object could not be created (then buffer[0] is NUL,
 * nothing is bound and the handle answers as an unbound one). */
LORVEXF_EXPORT uint16_t PLUGTYPE(uint32_t handle, char *buffer) LORVEXF_NOEXCEPT;

/* One step of the use. Returns 0 when a dialog is shown (HostShowDialog) or a message box
 * asked for (HostMessageBox): the host then waits for the user's answer and passes it to
 * PLUGDIALOG. Returns 1 to be called again at once (a search runs one block per call; the
 * host may interrupt it with PLUGDIALOG(handle, 2)). Returns 2 when the use is over: the
 * host calls PLUGDESTROY next. */
LORVEXF_EXPORT uint16_t PLUGPROCESS(uint32_t handle) LORVEXF_NOEXCEPT;

/* Ends the use: deletes the bound object (nothing for an unbound handle). The host may
 * keep the handle's binding but must call nothing more with it until a new PLUGTYPE; the
 * object pointer it holds is no longer valid. */
LORVEXF_EXPORT void PLUGDESTROY(uint32_t handle) LORVEXF_NOEXCEPT;

/* Needs no object. Returns 1. */
LORVEXF_EXPORT uint16_t PLUGUNIQUE(uint32_t a, uint32_t b, uint32_t c) LORVEXF_NOEXCEPT;

/* The user's answer to the dialog or message box of the last PLUGPROCESS that returned 0:
 * code is the control id of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No for a message
 * box). During this call the module reads the dialog's controls (HostGetItemText,
 * HostIsItemChecked, HostGetListSelection), so the host keeps the dialog's values until it
 * returns. Returns 1 (2 for an unbound handle). */
LORVEXF_EXPORT uint16_t PLUGDIALOG(uint32_t handle, uint16_t code) LORVEXF_NOEXCEPT;

/* Returns 1; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGBUTTON(uint32_t handle, uint16_t a) LORVEXF_NOEXCEPT;

/* Returns 0; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGDATA(uint32_t handle, uint16_t a, uint32_t b) LORVEXF_NOEXCEPT;

/* Returns 1; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGMOUSE(uint32_t handle, uint16_t a, uint16_t b,
                                  uint16_t c) LORVEXF_NOEXCEPT;

/* The size in bytes of the module file the object names, 0 when it names none, when the
 * file cannot be opened or its size does not fit 32 bits. This module names no file: 0. */
LORVEXF_EXPORT uint32_t PLUGDLLSIZE(uint32_t handle) LORVEXF_NOEXCEPT;

/* Returns 0; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGNEXTDLL(uint32_t handle, uint32_t a, uint16_t b, uint32_t c,
                                    uint16_t d) LORVEXF_NOEXCEPT;

/* Checks the version resource of the module file the object names against the host's
 * expectation. verifyMode: only 1 is served. expectedVersion: NULL, or a record laid out
 * like the fixed file information of a version resource, of which only bytes 8 to 15 (the
 * file version, most then least significant 32 bits, little-endian) are read.
 * company: in, the expected company name; out, the module's. internalName, fileVersion,
 * fileDescription: out. Each of the four is the host's buffer of at least 256 bytes, or
 * NULL to skip it; each receives at most 256 bytes, its NUL included (a longer text is
 * cut); a text the resource lacks is written as the empty text. Without a translation
 * table in the resource no buffer is written and 0 is returned.
 * The companies are compared without regard to case.
 * Returns 0 match, 1 no version information (also for a NULL expectedVersion), 2 newer
 * revision, 3 newer version, 4 older version, 5 verifyMode other than 1, 7 other company.
 * This module names no file: 1 for verifyMode 1. */
LORVEXF_EXPORT uint16_t PLUGDLLVERIFY(uint32_t handle, int32_t verifyMode,
                                      const void *expectedVersion, char *company,
                                      char *internalName, char *fileVersion,
                                      char *fileDescription) LORVEXF_NOEXCEPT;

/* Returns 2; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGCOMMAND(uint32_t handle, uint32_t a, uint16_t b) LORVEXF_NOEXCEPT;

/* News from the host about the users online; b is not used. data: NULL (ignored) or the
 * host's bytes, read only during the call; no length is passed, so the layout is the
 * contract, all integers little-endian, a user record 113 bytes (bytes 0-3 its id, 4-7 the
 * user number, 8 the node):
 *   1, count (16 bits), then count records: the users online, added to the list;
 *   2, one record: a user arrived, added unless it is the user this handle serves
 *      (same HostGetNodeNumber and HostGetUserNumber);
 *   3, id (32 bits): a user left, the first entry with that id is removed.
 * Any other first byte is ignored. Returns 1. */
LORVEXF_EXPORT uint16_t PLUGBROADCAST(uint32_t handle, const void *data,
                                      uint16_t b) LORVEXF_NOEXCEPT;

/* Returns 1; nothing else happens. */
LORVEXF_EXPORT uint16_t PLUGRECEIVE(uint32_t handle, uint32_t a, uint16_t b,
                                    uint32_t c) LORVEXF_NOEXCEPT;

/* Nothing happens. */
LORVEXF_EXPORT void PLUGACTIVATE(uint32_t handle, uint16_t a) LORVEXF_NOEXCEPT;

/* Nothing happens. */
LORVEXF_EXPORT void PLUGPAINT(uint32_t handle, uint16_t a, uint16_t b, uint32_t c) LORVEXF_NOEXCEPT;

/* Nothing happens. */
LORVEXF_EXPORT void PLUGRESIZE(uint32_t handle, uint16_t a, uint16_t b) LORVEXF_NOEXCEPT;

/* The module's start-up. The module calls it itself when it is loaded (a load-time
 * constructor, with the module instance: its load address as dladdr reports it); a host
 * need not call it. The instance is stored before, whatever is passed here. Returns 1. */
LORVEXF_EXPORT int LIBMAIN(void *instance, uint16_t dataSegment, uint16_t heapSize,
                           const char *cmdLine) LORVEXF_NOEXCEPT;

/* The module's shut-down, called by the module itself when it is unloaded; a host need not
 * call it. Returns 1. */
LORVEXF_EXPORT int WEP(uint16_t exitType) LORVEXF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
