/*
 * Checks how callers get a node or a login slot, how refusals are logged, who is listed as online,
 * and how messages and broadcasts turn into bytes and back. Each test builds its own objects and
 * calls them in a fixed order, so an expectation rests on the calls above it, and a call added in
 * the middle can change the results below. Times are passed in, so nothing waits.
 */
#include "tools/plughost/net_nodes.h"

#include <gtest/gtest.h>

#include "host/session/online.h"

namespace plughost {
namespace {

TEST(NetNodes, CallersGetTheLowestFreeNode) {
  NodeTable nodes(3, 5);
  EXPECT_EQ(nodes.Take(), 3);
  EXPECT_EQ(nodes.Take(), 4);
  EXPECT_EQ(nodes.Take(), 5);
  EXPECT_EQ(nodes.Take(), std::nullopt);  // all busy
  nodes.Release(4);
  nodes.Release(9);  // not a node of this server: nothing happens
  // Nodes 3 and 5 are still out; releasing 9 did not lower the count.
  EXPECT_EQ(nodes.inUse(), 2u);
  EXPECT_EQ(nodes.Take(), 4);
}

TEST(NetNodes, GuestsLeaveTheReservedNodesToOthers) {
  // The second argument of Take is the number of nodes kept from guests. A guest is let in only
  // while more than that many are free: the three guest calls see 4, 3 and then 2 free nodes, with
  // 2 kept.
  NodeTable nodes(1, 4);
  EXPECT_EQ(nodes.Take(true, 2), 1);
  EXPECT_EQ(nodes.Take(true, 2), 2);
  EXPECT_EQ(nodes.Take(true, 2), std::nullopt);  // two free, both kept
  EXPECT_EQ(nodes.Take(false, 2), 3);            // a member takes a kept one
  nodes.Release(1);
  EXPECT_EQ(nodes.Take(true, 2), std::nullopt);  // nodes 1 and 4 free: still both kept
  // The same two nodes are free, but with one kept the guest gets the lower.
  EXPECT_EQ(nodes.Take(true, 1), 1);
  EXPECT_EQ(nodes.Take(false, 2), 4);
  EXPECT_EQ(nodes.Take(false, 0), std::nullopt);
}

TEST(NetNodes, LoginSlotsAreBoundedInAllAndPerAddress) {
  // Three slots in all, two for any one address.
  LoginSlots slots(3, 2);
  EXPECT_EQ(slots.TryTake("10.0.0.1"), LoginSlots::Take::kTaken);
  EXPECT_EQ(slots.TryTake("10.0.0.1"), LoginSlots::Take::kTaken);
  EXPECT_EQ(slots.TryTake("10.0.0.1"), LoginSlots::Take::kAddressFull);
  EXPECT_EQ(slots.TryTake("10.0.0.2"), LoginSlots::Take::kTaken);
  EXPECT_EQ(slots.TryTake("10.0.0.3"), LoginSlots::Take::kFull);
  EXPECT_EQ(slots.inUse(), 3u);
  slots.Release("10.0.0.9");  // holds none: nothing happens
  slots.Release("10.0.0.1");
  EXPECT_EQ(slots.inUse(), 2u);
  EXPECT_EQ(slots.TryTake("10.0.0.3"), LoginSlots::Take::kTaken);
  // This address holds one slot, below its own limit, but all three are taken, so the answer is
  // kFull and not kAddressFull.
  EXPECT_EQ(slots.TryTake("10.0.0.1"), LoginSlots::Take::kFull);
  slots.Release("10.0.0.2");
  EXPECT_EQ(slots.TryTake("10.0.0.1"), LoginSlots::Take::kTaken);
}

TEST(NetNodes, TurnedAwayCallersAreLoggedOnceAMinutePerReasonThenSummedUp) {
  using namespace std::chrono_literals;
  TurnedAway log;
  const TurnedAway::Clock::time_point t0{1h};
  EXPECT_EQ(log.Note("all nodes are busy", "10.0.0.1", t0),
            "a caller from 10.0.0.1 was turned away: all nodes are busy");
  EXPECT_EQ(log.Note("all nodes are busy", "10.0.0.2", t0 + 1s), std::nullopt);
  EXPECT_EQ(log.Note("all nodes are busy", "10.0.0.2", t0 + 2s), std::nullopt);
  EXPECT_TRUE(log.Note("too many callers logging in", "10.0.0.3", t0 + 30s));
  EXPECT_EQ(log.Summary(t0 + 59s), std::nullopt);
  // Three callers met this reason; the first was logged at once, so 2 are left to sum up.
  EXPECT_EQ(log.Summary(t0 + 61s),
            "more callers turned away in the last minute: 2 (all nodes are busy)");
  EXPECT_EQ(log.Summary(t0 + 62s), std::nullopt);                     // nothing left of that minute
  EXPECT_TRUE(log.Note("all nodes are busy", "10.0.0.2", t0 + 63s));  // a new minute
  // The minute that began at 63 s is also still running.
  EXPECT_EQ(log.Summary(t0 + 95s), std::nullopt);  // the other reason had no more
}

TEST(NetNodes, LoginIdsAreNeverReusedAndOthersAreListed) {
  OnlineCallers online;
  EXPECT_EQ(online.Login(7, 2, "Ann").id, 1u);
  EXPECT_EQ(online.Login(99, 1, "Guest").id, 2u);
  // Leave takes a node, not a login id: node 1 holds Guest, whose id is 2.
  ASSERT_EQ(online.Leave(1)->id, 2u);
  EXPECT_EQ(online.Leave(1), std::nullopt);
  EXPECT_EQ(online.Login(99, 1, "Guest").id, 3u);
  // Others takes a node as well. Ann is on node 2, so Others(1) leaves out Guest; nobody is on
  // node 3, so Others(3) lists both.
  const auto others = online.Others(1);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].userNumber, 7u);
  EXPECT_EQ(online.Others(3).size(), 2u);
  EXPECT_EQ(online.Others(3)[0].node, 1);  // lowest node first
}

TEST(NetNodes, MessagesAndBroadcastsReadBackAsSent) {
  NetMessage login;
  login.number = 7;
  login.name = "Ann Baker";
  login.known = "ann";
  const auto back = DecodeMessage(EncodeMessage(login));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, login.name);
  EXPECT_EQ(back->known, login.known);
  EXPECT_EQ(back->number, 7u);
  NetMessage welcome;
  welcome.kind = NetMessage::Kind::kWelcome;
  welcome.number = 3;
  // 258 is 0x0102: its two bytes differ, so a lost or swapped byte shows.
  welcome.node = 258;
  welcome.broadcast = {1, 2, 3};
  const auto w = DecodeMessage(EncodeMessage(welcome));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->node, 258);
  EXPECT_EQ(w->broadcast, welcome.broadcast);
  EXPECT_FALSE(DecodeMessage(std::vector<std::uint8_t>{'W', 3, 0, 0, 0, 1}));    // node cut
  EXPECT_FALSE(DecodeMessage(std::vector<std::uint8_t>{'L', 0, 0, 0, 0, 'x'}));  // no NUL
  EXPECT_FALSE(DecodeMessage(std::vector<std::uint8_t>{'W', 0}));
  EXPECT_FALSE(DecodeMessage(std::vector<std::uint8_t>{'?', 0, 0, 0, 0}));

  const std::vector<host::OnlineUser> users{{1, 7, 1, "Ann Baker"}, {3, 99, 4, "Guest"}};
  const auto list = host::OnlineList(users);
  const auto read = host::ReadOnlineList(list);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].name, "Guest");
  EXPECT_EQ((*read)[1].node, 4);
  auto cut = list;
  cut.pop_back();
  // A list short by one byte is refused whole, not read as far as it goes.
  EXPECT_FALSE(host::ReadOnlineList(cut));
  EXPECT_EQ(host::DescribeBroadcast(list),
            "online list of 2: id 1 (user 7, node 1), id 3 (user 99, node 4)");
  EXPECT_EQ(host::DescribeBroadcast(host::ArrivalBroadcast(users[1])),
            "arrival of id 3 (user 99, node 4)");
  EXPECT_EQ(host::DescribeBroadcast(host::DepartureBroadcast(3)), "departure of id 3");
  // Pins the size in bytes, so an arrival that grows or shrinks fails here.
  EXPECT_EQ(host::ArrivalBroadcast(users[1]).size(), 114u);
}

}  // namespace
}  // namespace plughost
