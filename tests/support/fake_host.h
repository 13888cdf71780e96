// The fake host: implements every host service, records each call, answers from set values.
//
// Use:
//   FakeHost host;                      // installs itself as the current host
//   host.userKeys = {"A", "SYSOP"};     // answers come from public fields
//   host.itemTexts[110] = "*.zip";
//   host.checkedItems[120] = 1;
//   host.listSelections[130] = 2;       // a control not listed answers -1
//   PLUGTYPE(7, buffer);                // code under test calls the services
//   EXPECT_EQ(host.Strings(), (std::vector<std::string>{
//       R"(HostSetPluginName(7, "Lorvex for File"))", "HostSetPluginObject(7, 0x...)"}));
//   EXPECT_EQ(host.Names(), ...);       // just the service names, in order
//   auto adds = host.CallsNamed("HostAddListItem");
//   EXPECT_EQ(adds[0].Text(2), "line"); // arguments by position, the handle is 0
//   host.Clear();                       // forget the calls so far, keep the answers
//
// Every call is recorded with the handle first and then the arguments of its service, except
// that an output buffer is recorded as its size (HostGetItemText, HostGetWorkDirectory) or
// left out (HostGetUserKey, which passes no size). Texts are copied at the call, so a caller
// may reuse its buffer; a null text is recorded as null.
//
// Answers:
//   userKeys        HostGetUserKey(i) writes userKeys[i] and its NUL and returns 1; 0 after the
//                   last or for a negative index. The buffer must hold the key (no size).
//   userKeyCount    HostGetUserKeyCount, set separately from userKeys.
//   workDirectory   HostGetWorkDirectory: at most size bytes, NUL included.
//   itemTexts       HostGetItemText per control ("" when not set): at most size bytes, NUL
//                   included.
//   checkedItems    HostIsItemChecked per control (0 when not set).
//   listSelections  HostGetListSelection per control (-1 when not set).
//   userNumber, nodeNumber.
//   objects         HostSetPluginObject / HostGetPluginObject, by handle (null when none);
//                   several handles can hold objects at once. A test may preset entries.
//
// Hooks: On("HostGetItemText", fn) runs fn(call) after the call is recorded and before it is
// answered, so a flow test can change answers mid-sequence (e.g. the user's typing appears
// once the dialog is shown). OnAny(fn) runs for every call. Hooks run in the order added.
//
// With echoDialog set, HostSetItemText, HostCheckItem and HostSetListSelection also update
// itemTexts, checkedItems and listSelections, as a real dialog would.
//
// A host service called while no FakeHost exists aborts the test program with a message.
// FakeHosts nest: the newest is current, and the previous one is current again when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakehost {

// One recorded argument: a number (any integer type), a text (or null text), or a pointer.
struct Arg {
  enum class Kind { kNumber, kText, kNullText, kPointer };
  Kind kind = Kind::kNumber;
  std::int64_t number = 0;
  std::string text;
  const void* pointer = nullptr;

  static Arg Number(std::int64_t value);
  static Arg Text(const char* value);  // null becomes kNullText
  static Arg Pointer(const void* value);

  // 42, "text" (C escapes for quotes, backslashes and bytes outside 0x20..0x7E), null,
  // 0x5589ab (a pointer), nullptr (a null pointer).
  std::string ToString() const;
  bool operator==(const Arg&) const = default;
};

struct Call {
  std::string name;
  std::vector<Arg> args;  // args[0] is the handle

  // The argument at index as a number / text / pointer; a mismatched kind or a missing index
  // throws std::logic_error, so a test that looks at the wrong argument fails loudly.
  std::int64_t Number(std::size_t index) const;
  const std::string& Text(std::size_t index) const;
  const void* Pointer(std::size_t index) const;
  std::uint32_t handle() const { return static_cast<std::uint32_t>(Number(0)); }

  // HostSetItemText(7, 110, "abc")
  std::string ToString() const;
  bool operator==(const Call&) const = default;
};

class FakeHost {
 public:
  using Hook = std::function<void(const Call&)>;

  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The installed host, or null.
  static FakeHost* Current();

  // --- Answers (set by the test, read by the services). ---
  std::vector<std::string> userKeys;
  std::int16_t userKeyCount = 0;
  std::string workDirectory;
  std::map<std::int16_t, std::string> itemTexts;
  std::map<std::int16_t, std::uint16_t> checkedItems;
  std::map<std::int16_t, std::int16_t> listSelections;
  std::uint32_t userNumber = 0;
  std::uint16_t nodeNumber = 0;
  std::map<std::uint32_t, void*> objects;
  bool echoDialog = false;

  // --- The record. ---
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::string> Names() const;
  std::vector<std::string> Strings() const;  // ToString of every call
  std::vector<Call> CallsNamed(const std::string& name) const;
  std::size_t Count(const std::string& name) const;
  // Forgets the calls recorded so far; answers and hooks stay.
  void Clear() { calls_.clear(); }

  void On(std::string name, Hook hook) { hooks_.emplace_back(std::move(name), std::move(hook)); }
  void OnAny(Hook hook) { hooks_.emplace_back(std::string(), std::move(hook)); }

  // Used by the services: records the call, then runs its hooks.
  void Record(const char* name, std::vector<Arg> args);

 private:
  std::vector<Call> calls_;
  std::vector<std::pair<std::string, Hook>> hooks_;  // empty name: every call
  FakeHost* previous_ = nullptr;
};

}  // namespace fakehost

using fakehost::FakeHost;
