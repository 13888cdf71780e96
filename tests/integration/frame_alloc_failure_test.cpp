// The plug-in frame when memory runs out: this program replaces the global operator new so
// that a chosen allocation fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lorvexf/entry_points.h"
#include "plugin/plugin.h"
#include "support/fake_host.h"

namespace {
// 0: every allocation succeeds; n: the n-th allocation from now fails, the others succeed.
int g_failAt = 0;

void* Allocate(std::size_t size) {
  if (g_failAt > 0 && --g_failAt == 0) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

// Makes the n-th allocation from now fail, for the lifetime of this object.
struct FailAllocation {
  explicit FailAllocation(int n) { g_failAt = n; }
  ~FailAllocation() { g_failAt = 0; }
};
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
      FailAllocation fail(c.failAt);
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
  host.On("HostGetNodeNumber", [](const fakehost::Call&) { g_failAt = 1; });
  EXPECT_EQ(plugin.OnBroadcast(arrived.data(), 0), 1);
  g_failAt = 0;
  EXPECT_TRUE(plugin.onlineUsers.empty());
}

TEST(FrameAllocFailureTest, PlugTypeWithoutMemoryCreatesAndBindsNothing) {
  FakeHost host;
  char buffer[16];
  std::memset(buffer, 0xCC, sizeof buffer);
  std::uint16_t type;
  {
    FailAllocation fail(1);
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
