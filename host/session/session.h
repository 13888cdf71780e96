// The reference host's side of the host services: one session per host handle (bound object,
// current dialog and its values, message box, the user, downloads and previews asked for),
// each service as the plug-in relies on it, and a log line per call. The exported C
// functions of plughost only forward here; tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog/dialog_model.h"
#include "host/dialog/dialog_template.h"
#include "host/files/file_access.h"
#include "host/session/config.h"
#include "platform/text_codec.h"

namespace host {

struct MessageRequest {
  std::string text;     // code page 1252
  std::string caption;  // code page 1252
  std::uint16_t style = 0;
};

struct HostSession {
  std::uint32_t handle = 0;
  HostUser user;
  void* object = nullptr;
  std::string pluginName;
  bool released = false;

  std::optional<Dialog> dialog;  // from HostCreateDialog until the user's answer is handled
  bool shown = false;            // HostShowDialog was called for it
  std::optional<MessageRequest> message;

  // Every file the host took through HostQueueDownload, in order, each once, as it was
  // checked: the record the delivery sends and counts.
  std::vector<HandOver> downloads;
  // Every HostQueueDownload the host refused, in order, with the reason; the front end says
  // so in the user's words.
  std::vector<Refusal> refusedDownloads;
  std::vector<std::uint32_t> pendingPreviews;  // not yet shown by the front end
  std::vector<std::string> pendingSounds;      // not yet announced by the front end
  std::string fault;  // a damaged or missing dialog resource: the use cannot go on
};

class HostCore {
 public:
  // Finds dialog `number` for the module instance; an error text when it cannot.
  using TemplateSource = std::function<DialogTemplateResult(std::uint32_t number, void* instance)>;
  using LogSink = std::function<void(const std::string&)>;

  // Checks one id handed over as a download for the session's user: the file as checked, or
  // its refusal (see FileAccess::CheckDownload).
  using DownloadGate =
      std::function<std::variant<HandOver, Refusal>(const HostUser& user, std::uint32_t fileId)>;

  HostCore(TemplateSource templates, LogSink log)
      : templates_(std::move(templates)), log_(std::move(log)) {}

  // Every front end that hands files over sets the gate; without one every id is taken (a
  // core that only records the calls, as tests use it).
  void SetDownloadGate(DownloadGate gate) { gate_ = std::move(gate); }

  HostSession& Open(std::uint32_t handle, const HostUser& user);
  HostSession* Find(std::uint32_t handle);
  void Close(std::uint32_t handle);

  // The services, with the semantics the plug-in relies on.
  void SetPluginName(std::uint32_t h, const char* name);
  void SetPluginObject(std::uint32_t h, void* object);
  void* GetPluginObject(std::uint32_t h);
  void ReleasePlugin(std::uint32_t h);
  void CreateDialog(std::uint32_t h, std::uint32_t dialogTemplate, void* instance);
  void SetItemText(std::uint32_t h, std::int16_t control, const char* text);
  void CheckItem(std::uint32_t h, std::int16_t control);
  void LimitItemText(std::uint32_t h, std::int16_t control, std::uint16_t maxLength);
  void AddListItem(std::uint32_t h, std::int16_t control, const char* text);
  void SetListSelection(std::uint32_t h, std::int16_t control, std::int16_t index);
  void ShowDialog(std::uint32_t h);
  void GetItemText(std::uint32_t h, std::int16_t control, char* buffer, std::uint16_t size);
  std::uint16_t IsItemChecked(std::uint32_t h, std::int16_t control);
  std::int16_t GetListSelection(std::uint32_t h, std::int16_t control);
  void MessageBox(std::uint32_t h, const char* text, const char* caption, std::uint16_t style);
  void PlaySound(std::uint32_t h, const char* waveFile);
  void GetWorkDirectory(std::uint32_t h, char* buffer, std::uint16_t size);
  std::int16_t GetUserKey(std::uint32_t h, char* buffer, std::int16_t index);
  std::int16_t GetUserKeyCount(std::uint32_t h);
  std::uint32_t GetUserNumber(std::uint32_t h);
  std::uint16_t GetNodeNumber(std::uint32_t h);
  void QueueDownload(std::uint32_t h, std::uint32_t fileId);
  void PreviewFile(std::uint32_t h, std::uint32_t fileId);

  void Log(const std::string& line) {
    if (log_) log_(line);
  }

 private:
  // The session of handle h; logs the service's call on an unknown handle.
  HostSession* Session(std::uint32_t h, const char* service);
  Control* FindControl(HostSession& s, std::int16_t control, const char* service);

  TemplateSource templates_;
  LogSink log_;
  DownloadGate gate_;
  std::map<std::uint32_t, HostSession> sessions_;
};

// The ids of the files handed over, in order.
std::vector<std::uint32_t> DownloadIds(const std::vector<HandOver>& downloads);

// A text from the module as the transcript shows it (platform::Quote); null shows as
// null.
std::string QuoteModuleText(const char* cp1252);

}  // namespace host
