// Broadcasts of the online user list: a sequence of announcements, arrivals and departures
// (and other kinds), each laid out as the host lays it out, applied to one object; the list
// must end as a plain model of the rules says.
//   input: host answers (node 2 bytes, user number 4 bytes) #LVX# broadcast #LVX# ...
// Broadcast data carries no length: a kind-1 count is made to fit the records present, so
// every call stays within the host's layout.
#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include "fuzz/support/fuzz_support.h"
#include "plugin/plugin.h"
#include "support/fake_host.h"

namespace {

constexpr std::size_t kRecord = OnlineUserEntry::kSize;
constexpr std::size_t kMaxBroadcasts = 64;

class ListPlugin final : public Plugin {
 public:
  ListPlugin() : Plugin(7) {}
  std::uint16_t GetType() override { return 1; }
};

using Record = std::array<std::uint8_t, kRecord>;

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

Record RecordAt(const std::uint8_t* p) {
  Record r;
  std::copy(p, p + kRecord, r.begin());
  return r;
}

// The message's bytes in a buffer of `size` bytes, zeros past the message.
std::vector<std::uint8_t> Padded(fuzz::Bytes message, std::size_t size) {
  std::vector<std::uint8_t> exact(size, 0);
  std::copy(message.begin(), message.begin() + std::min(message.size(), exact.size()),
            exact.begin());
  return exact;
}

// Kind 1, the whole list: a count and the records; the count made to fit the records
// present. The records join the front of the model, each in front of the one before.
std::vector<std::uint8_t> Announce(fuzz::Bytes message, std::deque<Record>& model) {
  const std::size_t present = message.size() < 3 ? 0 : (message.size() - 3) / kRecord;
  const std::size_t said = message.size() < 3 ? 0 : message[1] | message[2] << 8;
  const std::size_t n = std::min(present, said);
  std::vector<std::uint8_t> exact = Padded(message, 3 + n * kRecord);
  exact[1] = static_cast<std::uint8_t>(n);
  exact[2] = static_cast<std::uint8_t>(n >> 8);
  for (std::size_t k = 0; k < n; ++k) model.push_front(RecordAt(exact.data() + 3 + k * kRecord));
  return exact;
}

// Kind 2, one arrival: its record joins the front unless it is this user on this node.
std::vector<std::uint8_t> Arrive(fuzz::Bytes message, const FakeHost& host,
                                 std::deque<Record>& model) {
  std::vector<std::uint8_t> exact = Padded(message, 1 + kRecord);
  const bool self = exact[1 + 8] == host.nodeNumber && U32(exact.data() + 1 + 4) == host.userNumber;
  if (!self) model.push_front(RecordAt(exact.data() + 1));
  return exact;
}

// Kind 3, one departure: the first entry of its id leaves.
std::vector<std::uint8_t> Leave(fuzz::Bytes message, std::deque<Record>& model) {
  std::vector<std::uint8_t> exact = Padded(message, 5);
  const std::uint32_t id = U32(exact.data() + 1);
  const auto it = std::find_if(model.begin(), model.end(),
                               [id](const Record& r) { return U32(r.data()) == id; });
  if (it != model.end()) model.erase(it);
  return exact;
}

// The bytes the host would pass for the message's kind, the model updated as the rules say.
std::vector<std::uint8_t> Apply(fuzz::Bytes message, const FakeHost& host,
                                std::deque<Record>& model) {
  switch (message[0]) {
    case 1:
      return Announce(message, model);
    case 2:
      return Arrive(message, host, model);
    case 3:
      return Leave(message, model);
    default:
      return std::vector<std::uint8_t>(message.begin(), message.end());
  }
}

void CheckListIsModel(const ListPlugin& plugin, const std::deque<Record>& model) {
  fuzz::Check(plugin.onlineUsers.size() == model.size(), "the list holds the model's entries");
  auto expected = model.begin();
  for (const OnlineUserEntry& entry : plugin.onlineUsers) {
    fuzz::Check(std::equal(entry.bytes.begin(), entry.bytes.end(), expected->begin()),
                "the list holds the model's entries in order");
    ++expected;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, kMaxBroadcasts + 1);
  fuzz::OptionReader answers(parts[0]);
  FakeHost host;
  host.nodeNumber = answers.U16();
  host.userNumber = answers.U32();

  ListPlugin plugin;
  std::deque<Record> model;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const fuzz::Bytes message = parts[i];
    if (message.empty()) continue;
    const std::vector<std::uint8_t> exact = Apply(message, host, model);
    // A buffer of exactly the layout's size, so a read past it is caught.
    const std::unique_ptr<std::uint8_t[]> call(new std::uint8_t[exact.size()]);
    std::copy(exact.begin(), exact.end(), call.get());
    fuzz::Check(plugin.OnBroadcast(call.get(), 0) == 1, "a broadcast answers 1");
  }
  CheckListIsModel(plugin, model);
  return 0;
}
