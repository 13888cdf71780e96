// The fake host's record and its implementation of every host service.
#include "support/fake_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// The services are exported from a test host executable, so they must stay visible even
// though the project builds with hidden visibility by default.
#pragma GCC visibility push(default)
#include "lorvexf/host_services.h"
#pragma GCC visibility pop

namespace fakehost {

namespace {

// The services are plain C functions that receive no host object, so they find the one to record
// in through this pointer. The constructor of FakeHost sets it and the destructor puts the
// previous one back.
FakeHost* g_current = nullptr;

// Aborts when no host is alive, so the services can use the result without a check.
FakeHost& Host(const char* service) {
  if (g_current == nullptr) {
    std::fprintf(stderr, "fake host: %s called while no FakeHost exists\n", service);
    std::abort();
  }
  return *g_current;
}

// Copies text into buffer, at most size bytes with the NUL; nothing at all when size is 0.
void CopyBounded(const std::string& text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  // size is at least 1 here, so size - 1 cannot wrap. With size 4, "abcdef" becomes "abc" and the
  // NUL.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

Arg Arg::Number(std::int64_t value) {
  Arg a;
  a.kind = Kind::kNumber;
  a.number = value;
  return a;
}

Arg Arg::Text(const char* value) {
  Arg a;
  if (value == nullptr) {
    // A null pointer has a kind of its own, so a record tells it apart from an empty text: null
    // against "".
    a.kind = Kind::kNullText;
  } else {
    a.kind = Kind::kText;
    a.text = value;
  }
  return a;
}

Arg Arg::Pointer(const void* value) {
  Arg a;
  a.kind = Kind::kPointer;
  a.pointer = value;
  return a;
}

// The kinds stay distinct in print: the number 7 gives 7 and the text 7 gives "7" in quotes.
// Quotes, backslashes and bytes outside printable ASCII are escaped, so a call always stays on one
// line.
std::string Arg::ToString() const {
  switch (kind) {
    case Kind::kNumber:
      return std::to_string(number);
    case Kind::kNullText:
      return "null";
    case Kind::kPointer: {
      if (pointer == nullptr) return "nullptr";
      char out[32];
      std::snprintf(out, sizeof out, "%p", pointer);
      return out;
    }
    case Kind::kText:
      break;
  }
  std::string out = "\"";
  // Read as unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened to int
  // and print more than two digits.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace {
// Throws std::logic_error for a missing argument or a wrong kind, so a mistaken index in a test
// does not pass as a value. A null text is let through when text is asked for, and Call::Text then
// reports it with its own message.
const Arg& ArgAt(const Call& call, std::size_t index, Arg::Kind kind) {
  if (index >= call.args.size()) {
    throw std::logic_error(call.name + " has no argument " + std::to_string(index));
  }
  const Arg& a = call.args[index];
  if (a.kind != kind && !(kind == Arg::Kind::kText && a.kind == Arg::Kind::kNullText)) {
    throw std::logic_error(call.name + " argument " + std::to_string(index) + " is " +
                           a.ToString() + ", not of the kind asked for");
  }
  return a;
}
}  // namespace

std::int64_t Call::Number(std::size_t index) const {
  return ArgAt(*this, index, Arg::Kind::kNumber).number;
}

// The reference points into this Call, so it must not outlive it; take care with the copies that
// CallsNamed returns.
const std::string& Call::Text(std::size_t index) const {
  const Arg& a = ArgAt(*this, index, Arg::Kind::kText);
  if (a.kind == Arg::Kind::kNullText) {
    throw std::logic_error(name + " argument " + std::to_string(index) + " is a null text");
  }
  return a.text;
}

const void* Call::Pointer(std::size_t index) const {
  return ArgAt(*this, index, Arg::Kind::kPointer).pointer;
}

// Gives the form that Strings() lists, for example HostIsItemChecked(7, 3).
std::string Call::ToString() const {
  std::string out = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) out += ", ";
    out += args[i].ToString();
  }
  out += ")";
  return out;
}

// Hosts can be nested: the newest receives the calls, and the one before it takes over again when
// the newest is destroyed. Destroy them in the reverse order of their creation.
FakeHost::FakeHost() : previous_(g_current) { g_current = this; }

FakeHost::~FakeHost() {
  if (g_current == this) g_current = previous_;
}

FakeHost* FakeHost::Current() { return g_current; }

std::vector<std::string> FakeHost::Names() const {
  std::vector<std::string> out;
  for (const Call& c : calls_) out.push_back(c.name);
  return out;
}

std::vector<std::string> FakeHost::Strings() const {
  std::vector<std::string> out;
  for (const Call& c : calls_) out.push_back(c.ToString());
  return out;
}

std::vector<Call> FakeHost::CallsNamed(const std::string& name) const {
  std::vector<Call> out;
  for (const Call& c : calls_) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

std::size_t FakeHost::Count(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; }));
}

// Appends the call first and then runs the matching hooks in the order they were added. The
// services record before they touch the host's fields, so a hook on HostGetUserNumber can still
// change userNumber for that very call, while a hook on HostSetPluginObject sees the objects as
// they were.
void FakeHost::Record(const char* name, std::vector<Arg> args) {
  calls_.push_back(Call{name, std::move(args)});
  // A copy: a hook may call services itself, which appends to calls_.
  const Call call = calls_.back();
  // By index: a hook may add hooks.
  for (std::size_t i = 0; i < hooks_.size(); ++i) {
    // A hook with an empty name runs for every call. The size is read anew on each pass, so a hook
    // added by another hook can already run for the current call.
    if (hooks_[i].first.empty() || hooks_[i].first == call.name) {
      // Run from a copy: if the hook adds another, hooks_ may reallocate and destroy the function
      // object being executed.
      Hook hook = hooks_[i].second;
      hook(call);
    }
  }
}

}  // namespace fakehost

using fakehost::Arg;
using fakehost::CopyBounded;
using fakehost::Host;

namespace {
Arg N(std::int64_t value) { return Arg::Number(value); }
Arg T(const char* value) { return Arg::Text(value); }
Arg P(const void* value) { return Arg::Pointer(value); }
}  // namespace

#pragma GCC visibility push(default)

extern "C" {

// __func__ is the plain function name, so it is also the name to give to CallsNamed, Count and
// hooks.
void HostSetPluginName(uint32_t handle, const char* name) {
  Host(__func__).Record(__func__, {N(handle), T(name)});
}

void HostSetPluginObject(uint32_t handle, void* object) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), P(object)});
  // Setting null removes the entry, after which HostGetPluginObject answers null just as for a
  // handle that was never set.
  if (object == nullptr) {
    h.objects.erase(handle);
  } else {
    h.objects[handle] = object;
  }
}

void* HostGetPluginObject(uint32_t handle) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle)});
  auto it = h.objects.find(handle);
  return it == h.objects.end() ? nullptr : it->second;
}

void HostReleasePlugin(uint32_t handle) { Host(__func__).Record(__func__, {N(handle)}); }

void HostCreateDialog(uint32_t handle, uint32_t dialogTemplate, void* moduleInstance) {
  Host(__func__).Record(__func__, {N(handle), N(dialogTemplate), P(moduleInstance)});
}

void HostSetItemText(uint32_t handle, int16_t control, const char* text) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(control), T(text)});
  // With echoDialog on, what is written to a control can be read back through HostGetItemText;
  // with it off, the texts put there by the test stay. Null is stored as an empty text, since a
  // std::string cannot be made from a null pointer. Checks and list selections follow the same
  // switch.
  if (h.echoDialog) h.itemTexts[control] = text != nullptr ? text : "";
}

void HostCheckItem(uint32_t handle, int16_t control) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(control)});
  if (h.echoDialog) h.checkedItems[control] = 1;
}

void HostLimitItemText(uint32_t handle, int16_t control, uint16_t maxLength) {
  Host(__func__).Record(__func__, {N(handle), N(control), N(maxLength)});
}

void HostAddListItem(uint32_t handle, int16_t control, const char* text) {
  Host(__func__).Record(__func__, {N(handle), N(control), T(text)});
}

void HostSetListSelection(uint32_t handle, int16_t control, int16_t index) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(control), N(index)});
  if (h.echoDialog) h.listSelections[control] = index;
}

void HostShowDialog(uint32_t handle) { Host(__func__).Record(__func__, {N(handle)}); }

void HostGetItemText(uint32_t handle, int16_t control, char* buffer, uint16_t size) {
  FakeHost& h = Host(__func__);
  // The output buffer is not recorded, so the size is argument 2 of the call, not 3.
  h.Record(__func__, {N(handle), N(control), N(size)});
  auto it = h.itemTexts.find(control);
  // A control without a text reads as empty. A longer text is cut to size - 1 bytes and the NUL.
  CopyBounded(it == h.itemTexts.end() ? std::string() : it->second, buffer, size);
}

uint16_t HostIsItemChecked(uint32_t handle, int16_t control) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(control)});
  auto it = h.checkedItems.find(control);
  return it == h.checkedItems.end() ? 0 : it->second;
}

int16_t HostGetListSelection(uint32_t handle, int16_t control) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(control)});
  auto it = h.listSelections.find(control);
  // -1 stands for no selection, since 0 is a valid index.
  return it == h.listSelections.end() ? static_cast<int16_t>(-1) : it->second;
}

void HostMessageBox(uint32_t handle, const char* text, const char* caption, uint16_t style) {
  Host(__func__).Record(__func__, {N(handle), T(text), T(caption), N(style)});
}

void HostPlaySound(uint32_t handle, const char* waveFile) {
  Host(__func__).Record(__func__, {N(handle), T(waveFile)});
}

void HostGetWorkDirectory(uint32_t handle, char* buffer, uint16_t size) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(size)});
  CopyBounded(h.workDirectory, buffer, size);
}

int16_t HostGetUserKey(uint32_t handle, char* buffer, int16_t index) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle), N(index)});
  // An index outside the list returns 0 and leaves the buffer as it was.
  if (index < 0 || static_cast<std::size_t>(index) >= h.userKeys.size()) return 0;
  const std::string& key = h.userKeys[static_cast<std::size_t>(index)];
  // The service takes no size, so the caller's buffer must hold the whole key and its NUL: 6 bytes
  // for "SYSOP".
  if (buffer != nullptr) std::memcpy(buffer, key.c_str(), key.size() + 1);
  return 1;
}

int16_t HostGetUserKeyCount(uint32_t handle) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle)});
  // A separate field, not the size of userKeys, so a test sets both, and may let them differ.
  return h.userKeyCount;
}

uint32_t HostGetUserNumber(uint32_t handle) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle)});
  return h.userNumber;
}

uint16_t HostGetNodeNumber(uint32_t handle) {
  FakeHost& h = Host(__func__);
  h.Record(__func__, {N(handle)});
  return h.nodeNumber;
}

// Only recorded, like the preview below: a test finds the file id as argument 1 of the call.
void HostQueueDownload(uint32_t handle, uint32_t fileId) {
  Host(__func__).Record(__func__, {N(handle), N(fileId)});
}

void HostPreviewFile(uint32_t handle, uint32_t fileId) {
  Host(__func__).Record(__func__, {N(handle), N(fileId)});
}

}  // extern "C"

#pragma GCC visibility pop
