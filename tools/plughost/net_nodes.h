// plughost serve's bookkeeping, pure: the nodes in use, the connections still logging in, the
// callers logged in (each login an id of its own, never reused while the server runs) and who
// is online for each node, the callers turned away, and the messages between the server and a
// caller's process.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/config.h"

namespace plughost {

class NodeTable {
 public:
  NodeTable(std::uint16_t first, std::uint16_t last) : first_(first), busy_(last - first + 1) {}
  // The lowest free node, now taken; nothing when all are busy, or for a guest when no more
  // than `reserved` are free (those are kept for callers who are not guests).
  std::optional<std::uint16_t> Take(bool guest = false, std::uint16_t reserved = 0);
  void Release(std::uint16_t node);
  std::size_t inUse() const;
  std::size_t size() const { return busy_.size(); }

 private:
  std::uint16_t first_;
  std::vector<bool> busy_;
};

class OnlineCallers {
 public:
  // A caller on `node` has logged in: its online record, with a new id.
  const host::OnlineUser& Login(std::uint32_t userNumber, std::uint16_t node, std::string name);
  // The caller on `node` leaves: its record, if it had logged in.
  std::optional<host::OnlineUser> Leave(std::uint16_t node);
  // Everyone logged in on another node than `node`, lowest node first.
  std::vector<host::OnlineUser> Others(std::uint16_t node) const;

 private:
  std::uint32_t nextId_ = 1;
  std::vector<host::OnlineUser> callers_;
};

// The connections not yet logged in, bounded in all and from one address: they hold no node,
// so callers who never log in cannot make the BBS busy, and one address cannot take them all.
class LoginSlots {
 public:
  LoginSlots(std::uint32_t total, std::uint32_t perAddress) : total_(total), per_(perAddress) {}
  enum class Take { kTaken, kFull, kAddressFull };
  Take TryTake(const std::string& address);
  void Release(const std::string& address);
  std::uint32_t inUse() const { return used_; }

 private:
  std::uint32_t total_, per_, used_ = 0;
  std::map<std::string, std::uint32_t> byAddress_;
};

// The log of callers turned away: the first for each reason in a minute is logged whole, the
// rest are counted and summed up in one line when the minute is over, so a storm of
// connections cannot fill the log.
class TurnedAway {
 public:
  using Clock = std::chrono::steady_clock;
  // The line to log now, if any.
  std::optional<std::string> Note(const std::string& reason, const std::string& address,
                                  Clock::time_point now);
  // The sum of those not logged, once their minute is over.
  std::optional<std::string> Summary(Clock::time_point now);

 private:
  struct Counted {
    Clock::time_point since{};
    std::uint32_t unlogged = 0;
  };
  std::map<std::string, Counted> reasons_;
};

// Messages on the socket between the server and a caller's process (one per datagram).
struct NetMessage {
  enum class Kind : std::uint8_t {
    kLogin = 'L',      // caller -> server: userNumber, name, known (the account): asks a node
    kWelcome = 'W',    // server -> caller: id, node, broadcast (the kind-1 list of the others)
    kNoNode = 'N',     // server -> caller: number = why no node (a NoNode)
    kBroadcast = 'B',  // server -> caller: broadcast (an arrival or a departure)
    kCheck = 'C',      // caller -> server: may a password check of `name` run?
    kAnswer = 'A',     // server -> caller: number = the wait in ms first, or kRefused
    kOutcome = 'O',    // caller -> server: number = 1 (logged in) or 0, name, known
  };
  static constexpr std::uint32_t kRefused = 0xFFFFFFFF;
  enum NoNode : std::uint32_t { kAllBusy = 1, kKeptForMembers = 2 };
  Kind kind = Kind::kLogin;
  std::uint32_t number = 0;  // kLogin: the user number; kWelcome: the login's id
  std::uint16_t node = 0;    // kWelcome: the caller's node
  std::string name;          // kLogin: the user's name (UTF-8)
  std::string known;  // kLogin, kCheck, kOutcome: the configured account the name is, or empty
  std::vector<std::uint8_t> broadcast;
};

std::vector<std::uint8_t> EncodeMessage(const NetMessage& m);
// nullopt for bytes that are no message.
std::optional<NetMessage> DecodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace plughost
