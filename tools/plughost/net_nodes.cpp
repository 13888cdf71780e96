/*
 * Keeps the server's books and the byte form of its messages, with no socket and no clock read
 * here: the time comes in as an argument. A connection counts in LoginSlots by its address until
 * the login, when the server swaps the slot for a node from NodeTable and a record in
 * OnlineCallers; the end of the call gives back whichever it holds. TurnedAway thins out the log
 * lines for refused callers. EncodeMessage and DecodeMessage must change together, as the server
 * and the callers' processes use both.
 */
#include "tools/plughost/net_nodes.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"

namespace plughost {
namespace {

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  // The caller has made sure of 4 bytes from `at`. The top byte is widened before its shift, as
  // 0x80 or more shifted by 24 does not fit an int.
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

std::optional<std::uint16_t> NodeTable::Take(bool guest, std::uint16_t reserved) {
  // With 10 nodes, 8 busy and 2 reserved, a guest gets nothing (2 <= 2), while another caller can
  // still take either of the two.
  if (guest && busy_.size() - inUse() <= reserved) return std::nullopt;
  for (std::size_t i = 0; i < busy_.size(); ++i)
    if (!busy_[i]) {
      busy_[i] = true;
      return static_cast<std::uint16_t>(first_ + i);
    }
  return std::nullopt;
}

// A node outside the table is ignored. A second release is harmless only while nobody has taken
// the node in between.
void NodeTable::Release(std::uint16_t node) {
  if (node >= first_ && node - first_ < static_cast<int>(busy_.size()))
    busy_[node - first_] = false;
}

std::size_t NodeTable::inUse() const {
  return static_cast<std::size_t>(std::count(busy_.begin(), busy_.end(), true));
}

LoginSlots::Take LoginSlots::TryTake(const std::string& address) {
  // The total comes first, so a caller refused for it leaves no entry in the map.
  if (used_ >= total_) return Take::kFull;
  std::uint32_t& mine = byAddress_[address];
  if (mine >= per_) return Take::kAddressFull;
  ++mine;
  ++used_;
  return Take::kTaken;
}

void LoginSlots::Release(const std::string& address) {
  auto it = byAddress_.find(address);
  // An address that holds no slot changes nothing, so used_ stays the sum of the map's counts and
  // cannot wrap below 0.
  if (it == byAddress_.end() || it->second == 0) return;
  --used_;
  // Dropped at 0, so the map does not keep every address that ever called.
  if (--it->second == 0) byAddress_.erase(it);
}

std::optional<std::string> TurnedAway::Note(const std::string& reason, const std::string& address,
                                            Clock::time_point now) {
  Counted& c = reasons_[reason];
  // A default `since` marks a reason the map has just created, whose first caller is logged.
  // Counting does not move `since`, so the minute runs from the logged line.
  if (c.since != Clock::time_point{} && now - c.since < std::chrono::minutes(1)) {
    ++c.unlogged;
    return std::nullopt;
  }
  c.since = now;
  return "a caller from " + address + " was turned away: " + reason;
}

std::optional<std::string> TurnedAway::Summary(Clock::time_point now) {
  std::string text;
  for (auto it = reasons_.begin(); it != reasons_.end();) {
    if (now - it->second.since < std::chrono::minutes(1)) {
      ++it;
      continue;
    }
    // Five callers turned away for one reason within a minute give one full line from Note and a 4
    // here.
    if (it->second.unlogged > 0)
      text +=
          (text.empty() ? "" : "; ") + std::to_string(it->second.unlogged) + " (" + it->first + ")";
    // With its entry gone the reason starts afresh, and its next caller is logged whole.
    it = reasons_.erase(it);
  }
  if (text.empty()) return std::nullopt;
  return "more callers turned away in the last minute: " + text;
}

const host::OnlineUser& OnlineCallers::Login(std::uint32_t userNumber, std::uint16_t node,
                                             std::string name) {
  // A record left on the node goes first, so a node has one at most, which Leave's search for the
  // first match relies on.
  Leave(node);
  host::OnlineUser u;
  u.id = nextId_++;
  u.userNumber = userNumber;
  u.node = static_cast<std::uint8_t>(node);
  u.name = std::move(name);
  callers_.push_back(std::move(u));
  // Good only until the next Login or Leave changes the vector; a caller that needs it longer must
  // copy it.
  return callers_.back();
}

std::optional<host::OnlineUser> OnlineCallers::Leave(std::uint16_t node) {
  auto it = std::find_if(callers_.begin(), callers_.end(),
                         [node](const host::OnlineUser& u) { return u.node == node; });
  if (it == callers_.end()) return std::nullopt;
  host::OnlineUser u = *it;
  callers_.erase(it);
  return u;
}

std::vector<host::OnlineUser> OnlineCallers::Others(std::uint16_t node) const {
  std::vector<host::OnlineUser> out;
  for (const auto& u : callers_)
    if (u.node != node) out.push_back(u);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.node < b.node; });
  return out;
}

std::vector<std::uint8_t> EncodeMessage(const NetMessage& m) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(m.kind)};
  PutU32(out, m.number);
  if (m.kind == NetMessage::Kind::kLogin || m.kind == NetMessage::Kind::kCheck ||
      m.kind == NetMessage::Kind::kOutcome) {
    out.insert(out.end(), m.name.begin(), m.name.end());
    // The 0 parts the two strings, so the name must not contain one; `known` runs to the end of
    // the datagram. Number 7, "ann" and "u1" make 5 + 3 + 1 + 2 = 11 bytes.
    out.push_back(0);
    out.insert(out.end(), m.known.begin(), m.known.end());
  } else {
    if (m.kind == NetMessage::Kind::kWelcome) {
      out.push_back(static_cast<std::uint8_t>(m.node));
      out.push_back(static_cast<std::uint8_t>(m.node >> 8));
    }
    out.insert(out.end(), m.broadcast.begin(), m.broadcast.end());
  }
  return out;
}

std::optional<NetMessage> DecodeMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 5) return std::nullopt;
  NetMessage m;
  // Not checked here: a byte that is no Kind matches no case below and ends in the nullopt after
  // the switch.
  m.kind = static_cast<NetMessage::Kind>(bytes[0]);
  m.number = GetU32(bytes, 1);
  auto rest = bytes.subspan(5);
  switch (m.kind) {
    case NetMessage::Kind::kLogin:
    case NetMessage::Kind::kCheck:
    case NetMessage::Kind::kOutcome: {
      const auto nul = std::find(rest.begin(), rest.end(), 0);
      if (nul == rest.end()) return std::nullopt;
      m.name.assign(rest.begin(), nul);
      m.known.assign(nul + 1, rest.end());
      return m;
    }
    case NetMessage::Kind::kWelcome:
      if (rest.size() < 2) return std::nullopt;
      m.node = static_cast<std::uint16_t>(rest[0] | rest[1] << 8);
      rest = rest.subspan(2);
      // What follows the node is the broadcast, read as for the other kinds; it may be empty.
      [[fallthrough]];
    case NetMessage::Kind::kAnswer:
    case NetMessage::Kind::kNoNode:
    case NetMessage::Kind::kBroadcast:
      m.broadcast.assign(rest.begin(), rest.end());
      return m;
  }
  return std::nullopt;
}

}  // namespace plughost
