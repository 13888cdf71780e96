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
  EXPECT_EQ(nodes.inUse(), 2u);
  EXPECT_EQ(nodes.Take(), 4);
}

TEST(NetNodes, LoginIdsAreNeverReusedAndOthersAreListed) {
  OnlineCallers online;
  EXPECT_EQ(online.Login(7, 2, "Ann").id, 1u);
  EXPECT_EQ(online.Login(99, 1, "Guest").id, 2u);
  ASSERT_EQ(online.Leave(1)->id, 2u);
  EXPECT_EQ(online.Leave(1), std::nullopt);
  EXPECT_EQ(online.Login(99, 1, "Guest").id, 3u);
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
  login.guestFolder = "/srv/bbs/WORK/GUEST/N2";
  const auto back = DecodeMessage(EncodeMessage(login));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, login.name);
  EXPECT_EQ(back->guestFolder, login.guestFolder);
  EXPECT_EQ(back->number, 7u);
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
  EXPECT_FALSE(host::ReadOnlineList(cut));
  EXPECT_EQ(host::DescribeBroadcast(list),
            "online list of 2: id 1 (user 7, node 1), id 3 (user 99, node 4)");
  EXPECT_EQ(host::DescribeBroadcast(host::ArrivalBroadcast(users[1])),
            "arrival of id 3 (user 99, node 4)");
  EXPECT_EQ(host::DescribeBroadcast(host::DepartureBroadcast(3)), "departure of id 3");
  EXPECT_EQ(host::ArrivalBroadcast(users[1]).size(), 114u);
}

}  // namespace
}  // namespace plughost
