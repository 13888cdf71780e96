// Who is online, as the plug-in is told: the 113-byte record of an online user (id, user
// number, node, then the name) and the broadcasts built of them, and their readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/config.h"

namespace host {

// The 113-byte record of an online user: id, user number, node, then the name.
std::vector<std::uint8_t> OnlineRecord(const OnlineUser& u);
// The broadcasts of the online users: kind 1, the whole list (at the start of a use); kind 2,
// one arrival; kind 3, one departure (by id).
std::vector<std::uint8_t> OnlineList(const std::vector<OnlineUser>& online);
std::vector<std::uint8_t> ArrivalBroadcast(const OnlineUser& u);
std::vector<std::uint8_t> DepartureBroadcast(std::uint32_t id);

// The online users of a kind-1 list (OnlineList's layout); nullopt when the bytes are not one.
std::optional<std::vector<OnlineUser>> ReadOnlineList(std::span<const std::uint8_t> list);

// The list kept up to date by a broadcast: a kind-1 list replaces it, an arrival joins it (in
// place of a record with its id), a departure leaves it. False for bytes that are none of them.
bool ApplyBroadcast(std::vector<OnlineUser>& online, std::span<const std::uint8_t> b);

// A broadcast as the server's log shows it: "online list of 2: id 1 (user 7, node 1), ...",
// "arrival of id 3 (user 99, node 2)", "departure of id 3".
std::string DescribeBroadcast(std::span<const std::uint8_t> b);

}  // namespace host
