// The online user list kept from broadcasts. Each broadcast is built in a buffer of exactly
// its size, so the sanitizer build catches any read past it.
#include "plugin/online_users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;
using Record = std::array<std::uint8_t, OnlineUserEntry::kSize>;

// The smallest plug-in that can be created: it inherits the constructors and leaves broadcast
// handling to Plugin, which is what these tests exercise.
class ListPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  std::uint16_t GetType() override { return 0; }
};

// Writes v with the lowest byte first, so 0x01020304 becomes 04 03 02 01. p must have room for
// four bytes.
void PutU32le(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A record whose bytes 9 to 112 carry tag, then a count up, so whole copies can be told apart.
Record MakeRecord(std::uint32_t id, std::uint32_t userNumber = 0, std::uint8_t node = 0,
                  std::uint8_t tag = 0) {
  Record r{};
  PutU32le(r.data(), id);
  PutU32le(r.data() + 4, userNumber);
  r[8] = node;
  // The sum wraps at 256, which does no harm: the pattern only has to differ between tags. With
  // tag 10, byte 9 holds 19.
  for (std::size_t i = 9; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(tag + i);
  return r;
}

// Builds kind 1, a 16-bit count with the low byte first, then the records back to back. For 257
// records the first three bytes are 1, 1, 1.
std::vector<std::uint8_t> OnlineUsers(const std::vector<Record>& records) {
  std::vector<std::uint8_t> data{1, static_cast<std::uint8_t>(records.size()),
                                 static_cast<std::uint8_t>(records.size() >> 8)};
  for (const Record& r : records) data.insert(data.end(), r.begin(), r.end());
  return data;
}

// Builds kind 2 followed by a single record, without a count.
std::vector<std::uint8_t> Arrived(const Record& r) {
  std::vector<std::uint8_t> data{2};
  data.insert(data.end(), r.begin(), r.end());
  return data;
}

std::vector<std::uint8_t> Left(std::uint32_t id) {
  // Fills all five bytes with 3, then overwrites the last four with the id, which leaves the first
  // one as the kind.
  std::vector<std::uint8_t> data(5, 3);
  PutU32le(data.data() + 1, id);
  return data;
}

std::vector<std::uint32_t> Ids(const Plugin& p) {
  std::vector<std::uint32_t> ids;
  for (const OnlineUserEntry& e : p.onlineUsers) ids.push_back(e.id());
  return ids;
}

std::vector<std::uint8_t> Tags(const Plugin& p) {
  std::vector<std::uint8_t> tags;
  // Byte 9 holds tag + 9, so subtracting 9 gives the tag back: 11 becomes 2.
  for (const OnlineUserEntry& e : p.onlineUsers) tags.push_back(e.bytes[9] - 9);
  return tags;
}

TEST(OnlineUsersTest, OnlineUsersGoToTheFrontInTheirOrder) {
  FakeHost host;
  ListPlugin plugin(1);
  const Record a = MakeRecord(0xA, 1, 1, 10), b = MakeRecord(0xB, 2, 2, 20);
  const auto data = OnlineUsers({a, b});
  EXPECT_EQ(plugin.OnBroadcast(data.data(), 0), 1);
  // Records are put in front one after another, so the last one sent ends up first.
  EXPECT_EQ(Ids(plugin), (std::vector<std::uint32_t>{0xB, 0xA}));
  // The same broadcast again adds to the list: it neither replaces the old entries nor drops
  // duplicates.
  EXPECT_EQ(plugin.OnBroadcast(data.data(), 0), 1);
  EXPECT_EQ(Ids(plugin), (std::vector<std::uint32_t>{0xB, 0xA, 0xB, 0xA}));
  EXPECT_EQ(plugin.onlineUsers.begin()->bytes, b);  // the whole 113 bytes, as received
  EXPECT_EQ(std::next(plugin.onlineUsers.begin())->bytes, a);
  EXPECT_EQ(plugin.onlineUsers.begin()->userNumber(), 2u);
  EXPECT_EQ(plugin.onlineUsers.begin()->node(), 2);

  const auto none = OnlineUsers({});
  EXPECT_EQ(plugin.OnBroadcast(none.data(), 0), 1);
  EXPECT_EQ(plugin.onlineUsers.size(), 4u);
  EXPECT_TRUE(host.calls().empty());  // no record is filtered
}

// 257 is 0x0101, so reading just one byte of the count would add a single record.
TEST(OnlineUsersTest, CountTakesBothBytes) {
  FakeHost host;
  ListPlugin plugin(1);
  std::vector<Record> records;
  for (std::uint32_t id = 0; id < 257; ++id) records.push_back(MakeRecord(id));
  const auto data = OnlineUsers(records);
  plugin.OnBroadcast(data.data(), 0);
  ASSERT_EQ(plugin.onlineUsers.size(), 257u);
  EXPECT_EQ(plugin.onlineUsers.begin()->id(), 256u);
}

// The user this instance serves (same node and user number) is not listed; the user number is
// asked for only when the node matches.
TEST(OnlineUsersTest, ArrivedSkipsOnlyThisInstancesUser) {
  // The rows vary one thing at a time: the lowest and the highest byte of the user number, then
  // the node. The last row sets host node 0x1FF against record node 0xFF, which must not match, so
  // the host's node is compared in full and not cut to a byte.
  struct Case {
    std::uint16_t hostNode;
    std::uint32_t hostUser;
    std::uint8_t node;
    std::uint32_t user;
    bool added;
    Strings calls;
  } cases[] = {
      {3, 0x01020304, 3, 0x01020304, false, {"HostGetNodeNumber(6)", "HostGetUserNumber(6)"}},
      {3, 0x01020304, 3, 0x01020305, true, {"HostGetNodeNumber(6)", "HostGetUserNumber(6)"}},
      {3, 0x01020304, 3, 0xFF020304, true, {"HostGetNodeNumber(6)", "HostGetUserNumber(6)"}},
      {3, 0x01020304, 4, 0x01020304, true, {"HostGetNodeNumber(6)"}},
      {0xFF, 7, 0xFF, 7, false, {"HostGetNodeNumber(6)", "HostGetUserNumber(6)"}},
      {0x1FF, 7, 0xFF, 7, true, {"HostGetNodeNumber(6)"}},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    FakeHost host;
    host.nodeNumber = c.hostNode;
    host.userNumber = c.hostUser;
    ListPlugin plugin(6);
    const Record r = MakeRecord(0x55, c.user, c.node, 1);
    const auto data = Arrived(r);
    EXPECT_EQ(plugin.OnBroadcast(data.data(), 0), 1) << "row " << row;
    // The exact call list also proves the order: the node is asked for first, and a mismatch ends
    // the questions.
    EXPECT_EQ(host.Strings(), c.calls) << "row " << row;
    ASSERT_EQ(plugin.onlineUsers.size(), c.added ? 1u : 0u) << "row " << row;
    if (c.added) {
      EXPECT_EQ(plugin.onlineUsers.begin()->bytes, r) << "row " << row;
    }
  }
}

TEST(OnlineUsersTest, LeftRemovesTheFirstMatchOnly) {
  struct Case {
    // In {5, 6, 5} the front 5 goes and tags 1 and 2 stay. In {0x01000000, 1} the id 1 must pass
    // over the first entry, which shows that the high byte of the id is compared too.
    std::vector<std::uint32_t> ids;  // front first; entry i carries tag i
    std::uint32_t id;
    std::vector<std::uint8_t> tagsAfter;
    bool removed;
  } cases[] = {
      {{1, 2, 3}, 3, {0, 1}, true}, {{1, 2, 3}, 1, {1, 2}, true}, {{5, 6, 5}, 5, {1, 2}, true},
      {{1, 2}, 9, {0, 1}, false},   {{}, 1, {}, false},           {{0x01000000, 1}, 1, {0}, true},
  };
  // Turns on the debug output, whose text tells whether an entry was removed.
  setenv("LORVEXF_DEBUG", "1", 1);
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    FakeHost host;
    ListPlugin plugin(1);
    // Pushes from the last id to the first, because the entry pushed last ends up in front. The
    // decrement inside the condition lets the unsigned index stop at 0, and an empty row pushes
    // nothing.
    for (std::size_t i = c.ids.size(); i-- > 0;) {
      plugin.onlineUsers.PushFront(MakeRecord(c.ids[i], 0, 0, static_cast<std::uint8_t>(i)));
    }
    const auto data = Left(c.id);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin.OnBroadcast(data.data(), 0), 1) << "row " << row;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.removed ? "opl removing user\r\n" : "")
        << "row " << row;
    EXPECT_EQ(Tags(plugin), c.tagsAfter) << "row " << row;
    EXPECT_TRUE(host.calls().empty()) << "row " << row;
  }
  // Cleared again so that later tests in this process do not write debug output.
  unsetenv("LORVEXF_DEBUG");
}

TEST(OnlineUsersTest, OtherKindsChangeNothing) {
  FakeHost host;
  ListPlugin plugin(1);
  plugin.onlineUsers.PushFront(MakeRecord(1));
  for (std::uint8_t kind : {0, 4, 0xFF}) {
    const std::vector<std::uint8_t> data{kind};  // nothing beyond the kind is read
    // One byte is the whole buffer, so looking for a count or a record here would read past its
    // end.
    EXPECT_EQ(plugin.OnBroadcast(data.data(), 0xFFFF), 1) << int{kind};
    EXPECT_EQ(Ids(plugin), std::vector<std::uint32_t>{1}) << int{kind};
  }
  // Null data is accepted like an unknown kind: the result is 1 and the list stays as it was.
  EXPECT_EQ(plugin.OnBroadcast(nullptr, 0), 1);
  EXPECT_EQ(plugin.onlineUsers.size(), 1u);
  EXPECT_TRUE(host.calls().empty());
}

TEST(OnlineUsersTest, ListOperations) {
  OnlineUserList list;
  // Removing from an empty list reports false and is not an error.
  EXPECT_FALSE(list.RemoveFirst(1));
  EXPECT_TRUE(list.PushFront(MakeRecord(1)));
  EXPECT_TRUE(list.PushFront(MakeRecord(2)));
  // Id 1 was pushed first and so sits behind 2; this removes an entry that is not at the front.
  EXPECT_TRUE(list.RemoveFirst(1));
  EXPECT_EQ(list.size(), 1u);
  list.Clear();
  EXPECT_TRUE(list.empty());
}

}  // namespace
