/*
 * Turns online users into the byte records and broadcasts the plug-in receives, and reads those
 * bytes back to update or describe a list. The first byte of a broadcast is its kind, and the
 * readers also demand the exact length of that kind before they touch a field. The writers and
 * readers share one record layout, so a change to an offset or a size has to be made on both
 * sides.
 */
#include "host/session/online.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"

namespace host {
namespace {

// Four bytes of id, four of user number, one of node and 104 for the name with its NUL: 4 + 4 + 1
// + 104 = 113.
constexpr std::size_t kRecord = 113;
constexpr std::size_t kMaxName = 103;

// Low byte first. The top byte is widened to unsigned before its shift, as 0x80 or more shifted by
// 24 would not fit an int. The caller makes sure that four bytes are there.
std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

OnlineUser RecordAt(std::span<const std::uint8_t> r) {
  OnlineUser u;
  u.id = GetU32(r, 0);
  u.userNumber = GetU32(r, 4);
  u.node = r[8];
  const auto name = r.subspan(9, kMaxName + 1);
  // The name ends at the first NUL; when there is none, it takes the whole field, and the search
  // does not run past the record.
  const auto end = std::find(name.begin(), name.end(), 0);
  u.name.assign(name.begin(), end);
  return u;
}

std::string Describe(const OnlineUser& u) {
  return "id " + std::to_string(u.id) + " (user " + std::to_string(u.userNumber) + ", node " +
         std::to_string(u.node) + ")";
}

}  // namespace

std::vector<std::uint8_t> OnlineRecord(const OnlineUser& u) {
  // Starting from zeros and copying at most 103 bytes of name leaves the last byte as the NUL,
  // even for a name that had to be cut.
  std::vector<std::uint8_t> r(113, 0);
  platform::StoreU32(r, 0, u.id);
  platform::StoreU32(r, 4, u.userNumber);
  r[8] = u.node;
  // Bytes 9..112 are the host's own: the user's name, NUL-terminated.
  std::memcpy(r.data() + 9, u.name.data(), std::min<std::size_t>(u.name.size(), 103));
  return r;
}

// The list the module is told of at the start of a use: kind 1, the count, the records.
std::vector<std::uint8_t> OnlineList(const std::vector<OnlineUser>& online) {
  std::vector<std::uint8_t> list{1, 0, 0};
  platform::StoreU16(list, 1, static_cast<std::uint16_t>(online.size()));
  for (const auto& u : online) {
    auto r = OnlineRecord(u);
    list.insert(list.end(), r.begin(), r.end());
  }
  return list;
}

std::vector<std::uint8_t> ArrivalBroadcast(const OnlineUser& u) {
  std::vector<std::uint8_t> b{2};
  const auto r = OnlineRecord(u);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

std::vector<std::uint8_t> DepartureBroadcast(std::uint32_t id) {
  // The fill value puts the kind, 3, in byte 0; the id then overwrites the other four.
  std::vector<std::uint8_t> b(5, 3);
  platform::StoreU32(b, 1, id);
  return b;
}

std::optional<std::vector<OnlineUser>> ReadOnlineList(std::span<const std::uint8_t> list) {
  if (list.size() < 3 || list[0] != 1) return std::nullopt;
  const std::size_t count = static_cast<std::size_t>(list[1] | list[2] << 8);
  // Nothing short or trailing is accepted: a count of 2 needs exactly 3 + 2 * 113 = 229 bytes.
  if (list.size() != 3 + count * kRecord) return std::nullopt;
  std::vector<OnlineUser> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(RecordAt(list.subspan(3 + i * kRecord, kRecord)));
  return out;
}

bool ApplyBroadcast(std::vector<OnlineUser>& online, std::span<const std::uint8_t> b) {
  const auto leave = [&](std::uint32_t id) {
    std::erase_if(online, [&](const OnlineUser& u) { return u.id == id; });
  };
  if (b.size() == 1 + kRecord && b[0] == 2) {
    OnlineUser u = RecordAt(b.subspan(1));
    // Any earlier record with this id goes first, so a repeated arrival moves the user to the end
    // instead of listing them twice.
    leave(u.id);
    online.push_back(std::move(u));
    return true;
  }
  if (b.size() == 5 && b[0] == 3) {
    leave(GetU32(b, 1));
    return true;
  }
  // The list is replaced only after the whole broadcast was read, so bytes that fit no kind leave
  // it unchanged.
  std::optional<std::vector<OnlineUser>> list = ReadOnlineList(b);
  if (list) online = std::move(*list);
  return list.has_value();
}

std::string DescribeBroadcast(std::span<const std::uint8_t> b) {
  if (b.empty()) return "empty broadcast";
  if (b[0] == 2 && b.size() == 1 + kRecord) return "arrival of " + Describe(RecordAt(b.subspan(1)));
  if (b[0] == 3 && b.size() == 5) return "departure of id " + std::to_string(GetU32(b, 1));
  if (auto list = ReadOnlineList(b)) {
    std::string s = "online list of " + std::to_string(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) s += (i ? ", " : ": ") + Describe((*list)[i]);
    return s;
  }
  // Also reached by a known kind whose length is wrong, so a malformed broadcast is still logged
  // with its kind and size.
  return "broadcast of kind " + std::to_string(b[0]) + ", " + std::to_string(b.size()) + " bytes";
}

}  // namespace host
