/* The public headers compile as C (C11, pedantic) and as C++ (public_headers_check.cpp
 * includes this file), and declare exactly the signatures of the module's contract: each
 * entry point and host service is assigned to a pointer of the contract's type, which
 * fails to compile on any difference. Built, never run. */
#include "lorvexf/entry_points.h"
#include "lorvexf/host_services.h"
#include "lorvexf/entry_points.h" /* the include guards hold */
#include "lorvexf/host_services.h"

/* Entry points. */
uint16_t (*check_plugtype)(uint32_t, char *) = PLUGTYPE;
/* In C a function's name is an address constant, so these initializers are valid at file scope and
   no code has to run. In C++ a noexcept function still converts to a plain pointer such as these,
   so the assignments alone would not notice a missing noexcept. */
uint16_t (*check_plugprocess)(uint32_t) = PLUGPROCESS;
void (*check_plugdestroy)(uint32_t) = PLUGDESTROY;
uint16_t (*check_plugunique)(uint32_t, uint32_t, uint32_t) = PLUGUNIQUE;
uint16_t (*check_plugdialog)(uint32_t, uint16_t) = PLUGDIALOG;
uint16_t (*check_plugbutton)(uint32_t, uint16_t) = PLUGBUTTON;
uint16_t (*check_plugdata)(uint32_t, uint16_t, uint32_t) = PLUGDATA;
uint16_t (*check_plugmouse)(uint32_t, uint16_t, uint16_t, uint16_t) = PLUGMOUSE;
uint32_t (*check_plugdllsize)(uint32_t) = PLUGDLLSIZE;
/* A call would convert integer arguments silently, but an assignment between function pointers
   does not. Places 1, 2 and 4 are 32 bits wide, 3 and 5 are 16, so swapping the last two in the
   header stops the build. */
uint16_t (*check_plugnextdll)(uint32_t, uint32_t, uint16_t, uint32_t,
                                    uint16_t) = PLUGNEXTDLL;
/* The second parameter is signed, and of the five pointers just the first is to const; adding
   const to one of the char pointers would already be a mismatch. */
uint16_t (*check_plugdllverify)(uint32_t, int32_t, const void *, char *, char *, char *,
                                      char *) = PLUGDLLVERIFY;
uint16_t (*check_plugcommand)(uint32_t, uint32_t, uint16_t) = PLUGCOMMAND;
uint16_t (*check_plugbroadcast)(uint32_t, const void *, uint16_t) = PLUGBROADCAST;
uint16_t (*check_plugreceive)(uint32_t, uint32_t, uint16_t, uint32_t) = PLUGRECEIVE;
void (*check_plugactivate)(uint32_t, uint16_t) = PLUGACTIVATE;
void (*check_plugpaint)(uint32_t, uint16_t, uint16_t, uint32_t) = PLUGPAINT;
void (*check_plugresize)(uint32_t, uint16_t, uint16_t) = PLUGRESIZE;
int (*check_libmain)(void *, uint16_t, uint16_t, const char *) = LIBMAIN;
int (*check_wep)(uint16_t) = WEP;

/* Host services. */
void (*check_set_plugin_name)(uint32_t, const char *) = HostSetPluginName;
void (*check_set_plugin_object)(uint32_t, void *) = HostSetPluginObject;
/* The same untyped pointer goes in through HostSetPluginObject and comes out here, so C++ callers
   have to cast it back. */
void *(*check_get_plugin_object)(uint32_t) = HostGetPluginObject;
void (*check_release_plugin)(uint32_t) = HostReleasePlugin;
void (*check_create_dialog)(uint32_t, uint32_t, void *) = HostCreateDialog;
void (*check_set_item_text)(uint32_t, int16_t, const char *) = HostSetItemText;
void (*check_check_item)(uint32_t, int16_t) = HostCheckItem;
void (*check_limit_item_text)(uint32_t, int16_t, uint16_t) = HostLimitItemText;
void (*check_add_list_item)(uint32_t, int16_t, const char *) = HostAddListItem;
void (*check_set_list_selection)(uint32_t, int16_t, int16_t) = HostSetListSelection;
void (*check_show_dialog)(uint32_t) = HostShowDialog;
void (*check_get_item_text)(uint32_t, int16_t, char *, uint16_t) = HostGetItemText;
uint16_t (*check_is_item_checked)(uint32_t, int16_t) = HostIsItemChecked;
/* The signed result leaves room for -1, which the dialog tests expect when nothing is selected. */
int16_t (*check_get_list_selection)(uint32_t, int16_t) = HostGetListSelection;
void (*check_message_box)(uint32_t, const char *, const char *, uint16_t) = HostMessageBox;
void (*check_play_sound)(uint32_t, const char *) = HostPlaySound;
void (*check_get_work_directory)(uint32_t, char *, uint16_t) = HostGetWorkDirectory;
/* The last parameter is signed here but unsigned in HostGetItemText and HostGetWorkDirectory; the
   types are not interchangeable. */
int16_t (*check_get_user_key)(uint32_t, char *, int16_t) = HostGetUserKey;
int16_t (*check_get_user_key_count)(uint32_t) = HostGetUserKeyCount;
uint32_t (*check_get_user_number)(uint32_t) = HostGetUserNumber;
uint16_t (*check_get_node_number)(uint32_t) = HostGetNodeNumber;
void (*check_queue_download)(uint32_t, uint32_t) = HostQueueDownload;
void (*check_preview_file)(uint32_t, uint32_t) = HostPreviewFile;
