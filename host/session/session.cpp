/*
 * Keeps one session per handle and changes or reads it as the module calls the host services from
 * inside its entry points. Nothing is drawn or sent here: a service records what was asked, and
 * RunUse and the front end act on it once the entry point has returned. A dialog is created,
 * filled by the setters, marked as shown, answered by the user, read back through the getters
 * during PLUGDIALOG and then dropped by RunUse. Open must come before any service for a handle; on
 * an unknown handle a service changes no session.
 */
#include "host/session/session.h"

#include <algorithm>
#include <cstring>

#include "host/dialog/dialog_from_template.h"
#include "platform/text_codec.h"

namespace host {
namespace {

// Texts from the module are NUL-terminated; no text it passes is near this long, and the
// bound keeps a missing terminator from running through memory.
constexpr std::size_t kMaxModuleText = 65536;

// A null text becomes an empty one, so the services need no null check before they store it.
std::string FromModule(const char* text) {
  if (!text) return {};
  return std::string(text, strnlen(text, kMaxModuleText));
}

std::string H(std::uint32_t h) { return std::to_string(h); }

// Copies text into buffer, at most size bytes with the NUL included; returns what was copied.
std::string CopyOut(std::string text, char* buffer, std::uint16_t size) {
  if (buffer && size > 0) {
    // The size counts the NUL: for "abcdef" and size 5, n is min(6, 4) = 4, so "abcd" is copied
    // and the NUL goes to buffer[4]. The test for size > 0 above also keeps size - 1u from
    // wrapping round to a huge count.
    std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    // Cut to what fitted, so the log line of the caller shows the text the module really received.
    text.resize(n);
  }
  return text;
}

}  // namespace

std::vector<std::uint32_t> DownloadIds(const std::vector<HandOver>& downloads) {
  std::vector<std::uint32_t> ids;
  ids.reserve(downloads.size());
  for (const HandOver& h : downloads) ids.push_back(h.fileId);
  return ids;
}

std::string QuoteModuleText(const char* cp1252) {
  // Null is told apart here because FromModule would turn it into an empty text.
  if (!cp1252) return "null";
  return platform::Quote(std::string_view(FromModule(cp1252)));
}

// The reference stays good until Close erases the entry, as a std::map does not move its elements
// when others come or go; RunUse holds it for the whole use.
HostSession& HostCore::Open(std::uint32_t handle, const HostUser& user) {
  HostSession& s = sessions_[handle];
  // A handle opened again starts from nothing: no dialog, download, fault or object of an earlier
  // use stays behind.
  s = HostSession{};
  s.handle = handle;
  s.user = user;
  return s;
}

HostSession* HostCore::Find(std::uint32_t handle) {
  auto it = sessions_.find(handle);
  return it == sessions_.end() ? nullptr : &it->second;
}

// Destroys the session with its lists, so RunUse copies the downloads and refusals out first. An
// unknown handle is ignored.
void HostCore::Close(std::uint32_t handle) { sessions_.erase(handle); }

// Both failures leave a note in the log and return null, on which the services skip their work.
// The getters log their own line last, so there the note stands above the call it belongs to.
Control* HostCore::FindControl(HostSession& s, std::int16_t control, const char* service) {
  if (!s.dialog) {
    Log(std::string("    (") + service + ": no dialog is open)");
    return nullptr;
  }
  Control* c = s.dialog->Find(control);
  if (!c)
    Log(std::string("    (") + service + ": dialog " + std::to_string(s.dialog->number) +
        " has no control " + std::to_string(control) + ")");
  return c;
}

// For the services that change something: the note follows the line of the call. The getters use
// Find instead and answer with a neutral value.
HostSession* HostCore::Session(std::uint32_t h, const char* service) {
  HostSession* s = Find(h);
  if (!s) Log(std::string("    (") + service + ": unknown handle " + H(h) + ")");
  return s;
}

void HostCore::SetPluginName(std::uint32_t h, const char* name) {
  Log("  HostSetPluginName(" + H(h) + ", " + QuoteModuleText(name) + ")");
  HostSession* s = Session(h, "HostSetPluginName");
  if (s) s->pluginName = FromModule(name);
}

void HostCore::SetPluginObject(std::uint32_t h, void* object) {
  Log("  HostSetPluginObject(" + H(h) + (object ? ", object)" : ", null)"));
  HostSession* s = Session(h, "HostSetPluginObject");
  // The pointer is only kept and handed back; the session does not own or free it.
  if (s) s->object = object;
}

void* HostCore::GetPluginObject(std::uint32_t h) {
  HostSession* s = Find(h);
  // Every entry point asks for the object; the transcript leaves these calls out.
  return s ? s->object : nullptr;
}

void HostCore::ReleasePlugin(std::uint32_t h) {
  Log("  HostReleasePlugin(" + H(h) + ")");
  HostSession* s = Session(h, "HostReleasePlugin");
  // Only a mark: the session stays open, and its lists readable, until Close.
  if (s) s->released = true;
}

void HostCore::CreateDialog(std::uint32_t h, std::uint32_t dialogTemplate, void* instance) {
  Log("  HostCreateDialog(" + H(h) + ", " + std::to_string(dialogTemplate) +
      (instance ? ", instance)" : ", null)"));
  HostSession* s = Session(h, "HostCreateDialog");
  if (!s) return;
  // The old dialog goes before the new template is checked, so a failed call leaves none open and
  // later setters find no control to change. The new one counts as not shown until ShowDialog is
  // called for it.
  s->dialog.reset();
  s->shown = false;
  if (dialogTemplate > 0xFFFF) {
    // Use::Process looks at the fault as soon as PLUGPROCESS returns and ends the use with it. A
    // later call that succeeds does not clear it; only Open does.
    s->fault = "HostCreateDialog: template " + std::to_string(dialogTemplate) + " has a high word";
    return;
  }
  DialogTemplateResult t = templates_(dialogTemplate, instance);
  if (!t) {
    s->fault = "dialog " + std::to_string(dialogTemplate) + " of the module: " + t.reason();
    return;
  }
  s->dialog = DialogFromTemplate(*t, static_cast<int>(dialogTemplate));
}

void HostCore::SetItemText(std::uint32_t h, std::int16_t control, const char* text) {
  Log("  HostSetItemText(" + H(h) + ", " + std::to_string(control) + ", " + QuoteModuleText(text) +
      ")");
  HostSession* s = Session(h, "HostSetItemText");
  if (!s) return;
  if (Control* c = FindControl(*s, control, "HostSetItemText")) {
    c->text = FromModule(text);
    // The caret goes behind the last character and the scroll back to the start, since positions
    // kept from the old text could lie beyond the end of a shorter new one.
    c->caret = c->text.size();
    c->scroll = 0;
  }
}

void HostCore::CheckItem(std::uint32_t h, std::int16_t control) {
  Log("  HostCheckItem(" + H(h) + ", " + std::to_string(control) + ")");
  HostSession* s = Session(h, "HostCheckItem");
  if (!s) return;
  if (Control* c = FindControl(*s, control, "HostCheckItem")) c->checked = true;
}

void HostCore::LimitItemText(std::uint32_t h, std::int16_t control, std::uint16_t maxLength) {
  Log("  HostLimitItemText(" + H(h) + ", " + std::to_string(control) + ", " +
      std::to_string(maxLength) + ")");
  HostSession* s = Session(h, "HostLimitItemText");
  if (!s) return;
  // 0 asks for the largest limit, as edit controls take it.
  if (Control* c = FindControl(*s, control, "HostLimitItemText"))
    c->limit = maxLength == 0 ? 65535 : maxLength;
}

void HostCore::AddListItem(std::uint32_t h, std::int16_t control, const char* text) {
  Log("  HostAddListItem(" + H(h) + ", " + std::to_string(control) + ", " + QuoteModuleText(text) +
      ")");
  HostSession* s = Session(h, "HostAddListItem");
  if (!s) return;
  // The host:: is needed: inside the class the plain name finds this method, which hides the free
  // function that works on the control.
  if (Control* c = FindControl(*s, control, "HostAddListItem"))
    host::AddListItem(*c, FromModule(text));
}

void HostCore::SetListSelection(std::uint32_t h, std::int16_t control, std::int16_t index) {
  Log("  HostSetListSelection(" + H(h) + ", " + std::to_string(control) + ", " +
      std::to_string(index) + ")");
  HostSession* s = Session(h, "HostSetListSelection");
  if (!s) return;
  if (Control* c = FindControl(*s, control, "HostSetListSelection"))
    host::SetListSelection(*c, index);
}

void HostCore::ShowDialog(std::uint32_t h) {
  Log("  HostShowDialog(" + H(h) + ")");
  HostSession* s = Session(h, "HostShowDialog");
  if (!s) return;
  if (!s->dialog) {
    Log("    (HostShowDialog: no dialog is open)");
    return;
  }
  // Returns to the module at once; the front end is asked for the answer only when PLUGPROCESS
  // returns 0, and a dialog without this mark does not count as one to answer.
  s->shown = true;
}

void HostCore::GetItemText(std::uint32_t h, std::int16_t control, char* buffer,
                           std::uint16_t size) {
  HostSession* s = Find(h);
  std::string text;
  if (s) {
    if (Control* c = FindControl(*s, control, "HostGetItemText")) text = c->text;
  }
  // Runs for an unknown handle or control too, so a buffer with room gets an empty text and not
  // whatever it held before.
  text = CopyOut(std::move(text), buffer, size);
  Log("  HostGetItemText(" + H(h) + ", " + std::to_string(control) + ", " + std::to_string(size) +
      ") -> " + platform::Quote(std::string_view(text)));
}

std::uint16_t HostCore::IsItemChecked(std::uint32_t h, std::int16_t control) {
  HostSession* s = Find(h);
  std::uint16_t r = 0;
  if (s)
    if (Control* c = FindControl(*s, control, "HostIsItemChecked")) r = c->checked ? 1 : 0;
  Log("  HostIsItemChecked(" + H(h) + ", " + std::to_string(control) + ") -> " + std::to_string(r));
  return r;
}

std::int16_t HostCore::GetListSelection(std::uint32_t h, std::int16_t control) {
  HostSession* s = Find(h);
  // Stands for an unknown handle, a missing control and a control that is not a list box alike.
  std::int16_t r = -1;
  if (s)
    if (Control* c = FindControl(*s, control, "HostGetListSelection"))
      r = c->kind == ControlKind::kListBox ? static_cast<std::int16_t>(c->selection) : -1;
  Log("  HostGetListSelection(" + H(h) + ", " + std::to_string(control) + ") -> " +
      std::to_string(r));
  return r;
}

void HostCore::MessageBox(std::uint32_t h, const char* text, const char* caption,
                          std::uint16_t style) {
  Log("  HostMessageBox(" + H(h) + ", " + QuoteModuleText(text) + ", " + QuoteModuleText(caption) +
      ", " + std::to_string(style) + ")");
  HostSession* s = Session(h, "HostMessageBox");
  // There is one slot: a second box before PLUGPROCESS returns replaces the first. The call does
  // not wait for the user; the answer reaches the module through PLUGDIALOG, and RunUse empties
  // the slot before each PLUGPROCESS and after each answer.
  if (s) s->message = MessageRequest{FromModule(text), FromModule(caption), style};
}

void HostCore::PlaySound(std::uint32_t h, const char* waveFile) {
  Log("  HostPlaySound(" + H(h) + ", " + QuoteModuleText(waveFile) + ")");
  HostSession* s = Session(h, "HostPlaySound");
  if (s) s->pendingSounds.push_back(FromModule(waveFile));
}

void HostCore::GetWorkDirectory(std::uint32_t h, char* buffer, std::uint16_t size) {
  HostSession* s = Find(h);
  // The module gets workDirectory, while BeginUse creates and locks workDirectoryHostPath; both
  // must lead to the same folder.
  std::string dir = CopyOut(s ? s->user.workDirectory : std::string(), buffer, size);
  Log("  HostGetWorkDirectory(" + H(h) + ", " + std::to_string(size) + ") -> " +
      platform::Quote(std::string_view(dir)));
}

std::int16_t HostCore::GetUserKey(std::uint32_t h, char* buffer, std::int16_t index) {
  HostSession* s = Find(h);
  std::int16_t r = 0;
  std::string key;
  // With two keys, index 0 and 1 are answered; -1 and 2 return 0 and leave the buffer untouched.
  if (s && buffer && index >= 0 && static_cast<std::size_t>(index) < s->user.keys.size()) {
    // No size comes with the buffer; the configuration bounds every key (kMaxKeyLength).
    key = s->user.keys[static_cast<std::size_t>(index)];
    // The extra byte brings the NUL along.
    std::memcpy(buffer, key.c_str(), key.size() + 1);
    r = 1;
  }
  Log("  HostGetUserKey(" + H(h) + ", " + std::to_string(index) + ") -> " + std::to_string(r) +
      (r ? " " + platform::Quote(std::string_view(key)) : ""));
  return r;
}

std::int16_t HostCore::GetUserKeyCount(std::uint32_t h) {
  HostSession* s = Find(h);
  std::int16_t r = s ? static_cast<std::int16_t>(s->user.keys.size()) : 0;
  Log("  HostGetUserKeyCount(" + H(h) + ") -> " + std::to_string(r));
  return r;
}

std::uint32_t HostCore::GetUserNumber(std::uint32_t h) {
  HostSession* s = Find(h);
  std::uint32_t r = s ? s->user.number : 0;
  Log("  HostGetUserNumber(" + H(h) + ") -> " + std::to_string(r));
  return r;
}

std::uint16_t HostCore::GetNodeNumber(std::uint32_t h) {
  HostSession* s = Find(h);
  std::uint16_t r = s ? s->user.node : 0;
  Log("  HostGetNodeNumber(" + H(h) + ") -> " + std::to_string(r));
  return r;
}

void HostCore::QueueDownload(std::uint32_t h, std::uint32_t fileId) {
  Log("  HostQueueDownload(" + H(h) + ", " + std::to_string(fileId) + ")");
  HostSession* s = Session(h, "HostQueueDownload");
  if (!s) return;
  // An id is handed over once per use, however often the module names it (a queue file
  // that holds it twice).
  for (const HandOver& h : s->downloads)
    if (h.fileId == fileId) {
      Log("    (HostQueueDownload: taken already; handed over once)");
      return;
    }
  // A refused file is not handed over, whatever the module asks.
  if (!gate_) {
    // Without a gate the record carries the id alone; its other fields keep their defaults.
    HandOver h;
    h.fileId = fileId;
    s->downloads.push_back(std::move(h));
    return;
  }
  std::variant<HandOver, Refusal> checked = gate_(s->user, fileId);
  if (Refusal* refused = std::get_if<Refusal>(&checked)) {
    Log("    (HostQueueDownload: refused: " + refused->reason + ")");
    // Refusals are not looked up by the loop above, so an id named again after a refusal goes
    // through the gate again and can be listed twice.
    s->refusedDownloads.push_back(std::move(*refused));
    return;
  }
  s->downloads.push_back(std::move(std::get<HandOver>(checked)));
}

void HostCore::PreviewFile(std::uint32_t h, std::uint32_t fileId) {
  Log("  HostPreviewFile(" + H(h) + ", " + std::to_string(fileId) + ")");
  HostSession* s = Session(h, "HostPreviewFile");
  // Unlike downloads, an id asked for twice is queued twice.
  if (s) s->pendingPreviews.push_back(fileId);
}

}  // namespace host
