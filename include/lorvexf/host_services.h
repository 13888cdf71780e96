/* Services that the host offers the plug-in. The module leaves these undefined; a host
 * exports them (from its executable, or from a library loaded RTLD_GLOBAL before the
 * module). Every service takes the host handle that the host passed to PLUGTYPE first.
 * Texts are NUL-terminated code page 1252 strings owned by the caller for the duration
 * of the call. Pure C, fixed-width types only. */
#ifndef LORVEXF_HOST_HOST_SERVICES_H
#define LORVEXF_HOST_HOST_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void HostSetPluginName(uint32_t handle, const char *name);
void HostSetPluginObject(uint32_t handle, void *object);
void *HostGetPluginObject(uint32_t handle);
void HostReleasePlugin(uint32_t handle);
/* dialogTemplate: dialog number in the low word, high word 0. */
void HostCreateDialog(uint32_t handle, uint32_t dialogTemplate, void *moduleInstance);
void HostSetItemText(uint32_t handle, int16_t control, const char *text);
void HostCheckItem(uint32_t handle, int16_t control);
void HostLimitItemText(uint32_t handle, int16_t control, uint16_t maxLength);
void HostAddListItem(uint32_t handle, int16_t control, const char *text);
void HostSetListSelection(uint32_t handle, int16_t control, int16_t index);
void HostShowDialog(uint32_t handle);
/* Writes at most size bytes into buffer, NUL included. */
void HostGetItemText(uint32_t handle, int16_t control, char *buffer, uint16_t size);
uint16_t HostIsItemChecked(uint32_t handle, int16_t control);
/* Selected line from 0, -1 for none. */
int16_t HostGetListSelection(uint32_t handle, int16_t control);
/* style: message-box style bits; the answer comes back through PLUGDIALOG. */
void HostMessageBox(uint32_t handle, const char *text, const char *caption, uint16_t style);
void HostPlaySound(uint32_t handle, const char *waveFile);
void HostGetWorkDirectory(uint32_t handle, char *buffer, uint16_t size);
/* Nonzero when key number index (from 0) was written into buffer; 0 after the last.
 * No size is passed: the caller's buffer must hold the key and its NUL. */
int16_t HostGetUserKey(uint32_t handle, char *buffer, int16_t index);
int16_t HostGetUserKeyCount(uint32_t handle);
uint32_t HostGetUserNumber(uint32_t handle);
uint16_t HostGetNodeNumber(uint32_t handle);
void HostQueueDownload(uint32_t handle, uint32_t fileId);
void HostPreviewFile(uint32_t handle, uint32_t fileId);

#ifdef __cplusplus
}
#endif

#endif
