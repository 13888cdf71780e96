// The online user list and the broadcasts that keep it current.
#include "plugin/online_users.h"

#include <algorithm>
#include <new>

#include "lorvexf/host_services.h"
#include "platform/byte_reader.h"
#include "platform/debug.h"
#include "plugin/plugin.h"

namespace {

// The broadcast's bytes come as a bare pointer: the host's layout says how many there are.
std::uint32_t ReadU32le(const std::uint8_t* p) {
  return *platform::LoadU32(std::span<const std::uint8_t>(p, 4), 0);
}
std::uint16_t ReadU16le(const std::uint8_t* p) {
  return *platform::LoadU16(std::span<const std::uint8_t>(p, 2), 0);
}

// Offsets inside one 113-byte record.
constexpr std::size_t kIdAt = 0;
constexpr std::size_t kUserNumberAt = 4;
constexpr std::size_t kNodeAt = 8;

enum BroadcastKind : std::uint8_t { kOnlineUsers = 1, kUserArrived = 2, kUserLeft = 3 };

}  // namespace

std::uint32_t OnlineUserEntry::id() const { return ReadU32le(bytes.data() + kIdAt); }
std::uint32_t OnlineUserEntry::userNumber() const {
  return ReadU32le(bytes.data() + kUserNumberAt);
}
std::uint8_t OnlineUserEntry::node() const { return bytes[kNodeAt]; }

bool OnlineUserList::PushFront(
    std::span<const std::uint8_t, OnlineUserEntry::kSize> record) noexcept {
  try {
    entries_.emplace_front();
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy(record.begin(), record.end(), entries_.front().bytes.begin());
  return true;
}

bool OnlineUserList::RemoveFirst(std::uint32_t id) noexcept {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [id](const OnlineUserEntry& e) { return e.id() == id; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void OnlineUserList::Clear() noexcept { entries_.clear(); }

// The data comes without a length: its layout per kind, and the count of kind 1, are the
// host's contract. Only the bytes that layout gives are read.
std::uint16_t Plugin::OnBroadcast(const void* data, std::uint16_t) {
  if (data == nullptr) return 1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  switch (bytes[0]) {
    case kOnlineUsers: {
      const std::size_t count = ReadU16le(bytes + 1);
      const std::uint8_t* record = bytes + 3;
      // A record that cannot be stored is skipped; the others still are.
      for (std::size_t i = 0; i < count; ++i, record += OnlineUserEntry::kSize) {
        onlineUsers.PushFront(
            std::span<const std::uint8_t, OnlineUserEntry::kSize>(record, OnlineUserEntry::kSize));
      }
      break;
    }
    case kUserArrived: {
      const std::uint8_t* record = bytes + 1;
      // The user whom this instance serves is not listed.
      const bool self = HostGetNodeNumber(hostHandle) == record[kNodeAt] &&
                        HostGetUserNumber(hostHandle) == ReadU32le(record + kUserNumberAt);
      if (!self) {
        onlineUsers.PushFront(
            std::span<const std::uint8_t, OnlineUserEntry::kSize>(record, OnlineUserEntry::kSize));
      }
      break;
    }
    case kUserLeft:
      if (onlineUsers.RemoveFirst(ReadU32le(bytes + 1))) {
        platform::OutputDebugString("opl removing user\r\n");
      }
      break;
    default:
      break;
  }
  return 1;
}
