/* Services that the host offers the plug-in. The module leaves these undefined; a host
 * exports them (from its executable, or from a library loaded RTLD_GLOBAL before the
 * module). Pure C (C11 and C++), fixed-width types only.
 *
 * Rules for every service:
 * - The module calls them only from inside an entry point (entry_points.h), on the thread
 *   that called it, with the handle of that call as the first argument. A service must not
 *   call back into the module, and must return (a message box or dialog is not waited for
 *   here: its answer comes through PLUGDIALOG).
 * - Texts are NUL-terminated code page 1252 strings, owned by the module and valid only for
 *   the call: a host that keeps one copies it. \r starts a new line in a text shown.
 * - A buffer to fill is the module's; the host writes only within the size given, and
 *   nothing outside it.
 * - control is a control id of the dialog last created with HostCreateDialog; the module
 *   addresses only controls that its templates have.
 * - Nothing may be thrown into the module: a host in C++ catches everything here. */
#ifndef LORVEXF_HOST_HOST_SERVICES_H
#define LORVEXF_HOST_HOST_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's name for this use ("Lorvex for File"), during PLUGTYPE. */
void HostSetPluginName(uint32_t handle, const char *name);

/* Binds the module's object to handle, at the end of PLUGTYPE. The object belongs to the
 * module: the host only keeps the pointer, never frees or reads through it, and answers it
 * from HostGetPluginObject until the use ends with PLUGDESTROY. */
void HostSetPluginObject(uint32_t handle, void *object);

/* The object bound to handle, or NULL when none is. Called first by every entry point that
 * takes a handle, PLUGTYPE excepted; NULL makes it answer for an unbound handle. */
void *HostGetPluginObject(uint32_t handle);

/* Called from PLUGDESTROY when the object's release flag is set, before the object is
 * gone. This module never sets the flag, so it never calls it; a host provides it all the
 * same. */
void HostReleasePlugin(uint32_t handle);

/* Creates a dialog from the module's template, replacing any dialog of the handle, without
 * showing it; the calls that fill its controls follow, then HostShowDialog. Called during
 * PLUGPROCESS. dialogTemplate: the template's number in the low word (a dialog resource,
 * type 5), high word 0. moduleInstance: the module instance, the module's load address as
 * dladdr reports it (dli_fbase); the host finds the module file from it and reads the
 * template from the file's .rsrc section. */
void HostCreateDialog(uint32_t handle, uint32_t dialogTemplate, void *moduleInstance);

/* Sets the text of an edit box or a static text. */
void HostSetItemText(uint32_t handle, int16_t control, const char *text);

/* Ticks a check box (controls start unticked). */
void HostCheckItem(uint32_t handle, int16_t control);

/* The most characters the user may type into an edit box; 0 means no limit of its own. */
void HostLimitItemText(uint32_t handle, int16_t control, uint16_t maxLength);

/* Appends one line to a list box; tabs in text move to the list's tab stops. */
void HostAddListItem(uint32_t handle, int16_t control, const char *text);

/* Selects line index (from 0) of a list box; -1, or an index past the last line, selects
 * none. */
void HostSetListSelection(uint32_t handle, int16_t control, int16_t index);

/* Shows the dialog last created; PLUGPROCESS then returns 0 and the host passes the
 * control id of the button the user pressed to PLUGDIALOG. */
void HostShowDialog(uint32_t handle);

/* Copies the control's current text into buffer: at most size bytes, the NUL included,
 * a longer text cut; with size 0 nothing is written. The module passes the size of its
 * buffer (64 for the search text). Called during PLUGDIALOG, while the dialog still holds
 * the user's values. */
void HostGetItemText(uint32_t handle, int16_t control, char *buffer, uint16_t size);

/* 0 when the check box is not ticked, nonzero when it is. Called during PLUGDIALOG. */
uint16_t HostIsItemChecked(uint32_t handle, int16_t control);

/* The selected line of a list box, from 0; -1 for none or for a control that is not a
 * list box. Called during PLUGDIALOG. */
int16_t HostGetListSelection(uint32_t handle, int16_t control);

/* Asks for a message box with text and caption (either may be empty), shown after
 * PLUGPROCESS returns 0; the host passes the id of the button pressed to PLUGDIALOG
 * (1 OK, 2 Cancel, 6 Yes, 7 No). style: the message-box style bits; this module passes
 * 16 (OK, stop icon), 35 (Yes/No/Cancel, question), 36 (Yes/No, question) and
 * 64 (OK, information icon). Called during PLUGPROCESS. */
void HostMessageBox(uint32_t handle, const char *text, const char *caption, uint16_t style);

/* Plays a wave file (a bare file name such as "filedone.wav") for the user, when the host
 * can; nothing is returned and nothing waits for it. */
void HostPlaySound(uint32_t handle, const char *waveFile);

/* The host's directory for this user's work files, as a DOS path, into buffer: at most
 * size bytes, the NUL included; with size 0 nothing is written. Trailing backslashes are
 * allowed. The module passes 128 bytes and takes a path that fills them (127 characters)
 * as cut: it then has no result or queue file. The directory outlives the use: the module
 * keeps its result and queue files there (lfresult.tmp, lfqueue.tmp) from one use to the
 * next. Called during PLUGPROCESS. */
void HostGetWorkDirectory(uint32_t handle, char *buffer, uint16_t size);

/* The module's store of a user's access keys: the buffer HostGetUserKey fills, the keys it
 * keeps, and its pool, whose last byte stays NUL, so that the keys with their NULs must fit
 * in LORVEXF_KEY_POOL_BYTES - 1 bytes. A key that does not fit is left out (the user then
 * lacks it). A host that wants every key taken keeps within these. */
#define LORVEXF_KEY_BUFFER_BYTES 4096
#define LORVEXF_MAX_USER_KEYS 51
#define LORVEXF_KEY_POOL_BYTES 1024

/* Writes the user's access key number index (from 0) and its NUL into buffer and returns
 * nonzero; returns 0, writing nothing, for an index past the last key. No size is passed:
 * the module's buffer holds LORVEXF_KEY_BUFFER_BYTES, so a key must be shorter than that.
 * The module asks for index 0, 1, ... until the first 0 or until it holds
 * LORVEXF_MAX_USER_KEYS keys. Called during PLUGPROCESS. */
int16_t HostGetUserKey(uint32_t handle, char *buffer, int16_t index);

/* The number of the user's access keys; the module keeps a count within 0 to
 * LORVEXF_MAX_USER_KEYS. Called during PLUGPROCESS. */
int16_t HostGetUserKeyCount(uint32_t handle);

/* The number of the user this handle serves. Called during PLUGBROADCAST. */
uint32_t HostGetUserNumber(uint32_t handle);

/* The node (line) of the user this handle serves. Called during PLUGBROADCAST. */
uint16_t HostGetNodeNumber(uint32_t handle);

/* Queues the file with id fileId (its id in the host database's file.hgd) for download
 * by the user. The module queued it only after checking the library's download rule; the
 * host checks the user's download right itself before it sends anything. Called during
 * PLUGDIALOG. */
void HostQueueDownload(uint32_t handle, uint32_t fileId);

/* Shows the user a preview of the file with id fileId (an id as for HostQueueDownload).
 * Called during PLUGDIALOG. */
void HostPreviewFile(uint32_t handle, uint32_t fileId);

#ifdef __cplusplus
}
#endif

#endif
