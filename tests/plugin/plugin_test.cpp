// Plugin: the defaults of its operations, its destruction, and LorvexFile's identity.
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;

// Builds plug-in objects against a FakeHost that records each host call, then compares the
// recorded calls and the returned values with fixed expectations. MinimalPlugin overrides nothing
// but GetType, so the other operations it answers are the base class's own. Each test creates its
// FakeHost before the object under test, so that calls from construction through destruction can
// be recorded.
class MinimalPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  std::uint16_t GetType() override { return 0; }
};

TEST(PluginTest, DefaultOperationsAnswerWithoutHostCalls) {
  FakeHost host;
  MinimalPlugin plugin(5);
  EXPECT_EQ(plugin.hostHandle, 5u);
  EXPECT_EQ(plugin.releaseFlag, 0);
  EXPECT_TRUE(plugin.onlineUsers.empty());

  struct Case {
    const char* operation;
    std::function<unsigned()> call;
    unsigned expected;
  } cases[] = {
      {"Process", [&] { return plugin.Process(); }, 0},
      {"OnDialog", [&] { return plugin.OnDialog(1); }, 2},
      {"OnData", [&] { return plugin.OnData(7, 8); }, 0},
      {"OnMouse", [&] { return plugin.OnMouse(1, 2, 3); }, 1},
      {"OnButton", [&] { return plugin.OnButton(4); }, 1},
      {"OnNextDll", [&] { return plugin.OnNextDll(1, 2, 3, 4); }, 0},
      {"OnCommand", [&] { return plugin.OnCommand(1, 2); }, 2},
      {"OnReceive", [&] { return plugin.OnReceive(1, 2, 3); }, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.operation;

  EXPECT_EQ(plugin.GetVendor(), nullptr);
  EXPECT_STREQ(plugin.GetFileName(), "");
  EXPECT_STREQ(plugin.GetInfoText(), "");
  // The nonzero fill shows which bytes get written: only the first may become 0, and the other
  // three must keep 0xCC. The comparison passes the length 4 because the text begins with a null
  // byte.
  char buffer[4] = {'\xCC', '\xCC', '\xCC', '\xCC'};
  plugin.GetTypeText(buffer);
  EXPECT_EQ(std::string(buffer, 4), std::string("\0\xCC\xCC\xCC", 4));
  plugin.Initialize();
  plugin.OnActivate(1);
  plugin.OnPaint(1, 2, 3);
  plugin.OnResize(1, 2);
  EXPECT_TRUE(host.calls().empty());
}

// The release call comes for any nonzero flag, once, while the list still holds its entries.
TEST(PluginTest, DestructorReleasesOnlyWhenTheFlagIsSet) {
  // 0x8000 and 0xFFFF have the top bit set, so a check for a positive signed 16-bit value, or for
  // exactly 1, would fail here.
  for (std::uint16_t flag : {0, 1, 0x8000, 0xFFFF}) {
    FakeHost host;
    auto* plugin = new MinimalPlugin(9);
    std::array<std::uint8_t, OnlineUserEntry::kSize> record{};
    plugin->onlineUsers.PushFront(record);
    plugin->onlineUsers.PushFront(record);
    plugin->releaseFlag = flag;
    std::size_t entriesAtRelease = 0;
    // This callback runs inside the delete below and reads the list through the pointer, so it
    // depends on the release call coming before the members are destroyed.
    host.On("HostReleasePlugin",
            [&](const fakehost::Call&) { entriesAtRelease = plugin->onlineUsers.size(); });
    delete plugin;
    if (flag == 0) {
      EXPECT_TRUE(host.calls().empty()) << "flag " << flag;
    } else {
      EXPECT_EQ(host.Strings(), Strings{"HostReleasePlugin(9)"}) << "flag " << flag;
      EXPECT_EQ(entriesAtRelease, 2u) << "flag " << flag;
    }
  }
}

TEST(LorvexFileTest, NamesItselfAndGivesItsIdentity) {
  FakeHost host;
  auto* file = new LorvexFile(3);
  EXPECT_EQ(host.Strings(), Strings{R"(HostSetPluginName(3, "Lorvex for File"))"});
  EXPECT_EQ(file->state, state::kStart);
  EXPECT_EQ(file->hostHandle, 3u);
  EXPECT_EQ(file->releaseFlag, 0);
  EXPECT_STREQ(file->GetVendor(), "Vintrelsoft");
  EXPECT_EQ(file->GetType(), 1);
  // Drops the naming call made by the constructor, so the last check sees only what destruction
  // does.
  host.Clear();
  // Deleting through the base pointer relies on Plugin having a virtual destructor. The flag is
  // still 0, so no release call is expected.
  delete static_cast<Plugin*>(file);
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace
