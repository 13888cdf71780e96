// The plug-in frame when memory runs out: this program replaces the global operator new
// (support/counting_new.cpp) so that a chosen allocation fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lorvexf/entry_points.h"
#include "plugin/plugin.h"
#include "support/counting_new.h"
#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;

class ListPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  std::uint16_t GetType() override { return 0; }
};

std::vector<std::uint8_t> OnlineUsers(std::uint8_t count) {
  std::vector<std::uint8_t> data(3 + count * OnlineUserEntry::kSize, 0);
  data[0] = 1;
  data[1] = count;
  for (std::uint8_t i = 0; i < count; ++i) data[3 + i * OnlineUserEntry::kSize] = i + 1;  // id
  return data;
}

std::vector<std::uint32_t> Ids(const Plugin& p) {
  std::vector<std::uint32_t> ids;
  for (const OnlineUserEntry& e : p.onlineUsers) ids.push_back(e.id());
  return ids;
}

// The entry that finds no memory is left out; those before and after it are stored.
TEST(FrameAllocFailureTest, BroadcastSkipsTheEntryWithoutMemory) {
  struct Case {
    int failAt;
    std::vector<std::uint32_t> ids;
  } cases[] = {{1, {3, 2}}, {2, {3, 1}}, {3, {2, 1}}, {4, {3, 2, 1}}};
  FakeHost host;
  for (const Case& c : cases) {
    ListPlugin plugin(1);
    const auto data = OnlineUsers(3);
    std::uint16_t result;
    {
      testalloc::FailAllocation fail(c.failAt);
      result = plugin.OnBroadcast(data.data(), 0);
    }
    EXPECT_EQ(result, 1) << "fail at " << c.failAt;
    EXPECT_EQ(Ids(plugin), c.ids) << "fail at " << c.failAt;
  }

  // An arriving user: the allocation right after the host's answer (the record's) fails.
  ListPlugin plugin(1);
  std::vector<std::uint8_t> arrived(1 + OnlineUserEntry::kSize, 0);
  arrived[0] = 2;
  arrived[9] = 1;  // another node than the host's 0
  host.On("HostGetNodeNumber", [](const fakehost::Call&) { testalloc::FailAt(1); });
  EXPECT_EQ(plugin.OnBroadcast(arrived.data(), 0), 1);
  testalloc::FailAt(0);
  EXPECT_TRUE(plugin.onlineUsers.empty());
}

TEST(FrameAllocFailureTest, PlugTypeWithoutMemoryCreatesAndBindsNothing) {
  FakeHost host;
  char buffer[16];
  std::memset(buffer, 0xCC, sizeof buffer);
  std::uint16_t type;
  {
    testalloc::FailAllocation fail(1);
    type = PLUGTYPE(5, buffer);
  }
  EXPECT_EQ(type, 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(static_cast<unsigned char>(buffer[1]), 0xCC);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(host.objects.empty());
  // The host may go on with the handle: the use ends at once and nothing is left to destroy.
  EXPECT_EQ(PLUGPROCESS(5), 2);
  PLUGDESTROY(5);
  EXPECT_EQ(host.Strings(), (Strings{"HostGetPluginObject(5)", "HostGetPluginObject(5)"}));
}

}  // namespace
