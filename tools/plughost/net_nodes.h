// plughost serve's bookkeeping, pure: the nodes in use, the callers logged in (each login an
// id of its own, never reused while the server runs) and who is online for each node, and
// the messages between the server and a caller's process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/config.h"

namespace plughost {

class NodeTable {
 public:
  NodeTable(std::uint16_t first, std::uint16_t last) : first_(first), busy_(last - first + 1) {}
  // The lowest free node, now taken; nothing when all are busy.
  std::optional<std::uint16_t> Take();
  void Release(std::uint16_t node);
  std::size_t inUse() const;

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

// Messages on the socket between the server and a caller's process (one per datagram).
struct NetMessage {
  enum class Kind : std::uint8_t {
    kLogin = 'L',      // caller -> server: userNumber, name, guestFolder (to empty at the end)
    kWelcome = 'W',    // server -> caller: id, broadcast (the kind-1 list of the others)
    kBroadcast = 'B',  // server -> caller: broadcast (an arrival or a departure)
    kCheck = 'C',      // caller -> server: may a password check of `name` run?
    kAnswer = 'A',     // server -> caller: number = the wait in ms first, or kRefused
    kOutcome = 'O',    // caller -> server: number = 1 (logged in) or 0, name, known
  };
  static constexpr std::uint32_t kRefused = 0xFFFFFFFF;
  Kind kind = Kind::kLogin;
  std::uint32_t number = 0;  // kLogin: the user number; kWelcome: the login's id
  std::string name;          // kLogin: the user's name (UTF-8)
  std::string guestFolder;   // kLogin: a path of this system, or empty
  std::string known;         // kCheck, kOutcome: the configured account the name is, or empty
  std::vector<std::uint8_t> broadcast;
};

std::vector<std::uint8_t> EncodeMessage(const NetMessage& m);
// nullopt for bytes that are no message.
std::optional<NetMessage> DecodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace plughost
