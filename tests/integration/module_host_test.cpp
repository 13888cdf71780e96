// The built module loaded with dlopen by this executable, which exports the fake host's
// services: the entry points driven through the real module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;

// The module is loaded once for the whole suite, while each test gets a new FakeHost with an empty
// call log. The handle is static because SetUpTestSuite runs before a fixture object exists.
class ModuleHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW: every symbol the module needs must resolve against this executable.
    module_ = dlopen(LORVEXF_MODULE, RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    // The suite's teardown also runs after a failed load, when there is no handle to close.
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
  }
  // A fatal failure in SetUp skips the test body, so no test looks up symbols with a null handle.
  void SetUp() override { ASSERT_NE(module_, nullptr) << dlerror(); }

  // F is a function type, such as void(std::uint32_t), not a pointer type. A missing symbol is
  // recorded as a failure but a null pointer is still returned, so the caller has to check before
  // calling it.
  template <typename F>
  F* Entry(const char* name) {
    void* symbol = dlsym(module_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }

  static void* module_;
  FakeHost host;
};

void* ModuleHostTest::module_ = nullptr;

TEST_F(ModuleHostTest, ExportsEveryEntryPoint) {
  for (const char* name : {"PLUGTYPE", "PLUGPROCESS", "PLUGDESTROY", "PLUGUNIQUE", "PLUGDIALOG",
                           "PLUGBUTTON", "PLUGDATA", "PLUGMOUSE", "PLUGDLLSIZE", "PLUGNEXTDLL",
                           "PLUGDLLVERIFY", "PLUGCOMMAND", "PLUGBROADCAST", "PLUGRECEIVE",
                           "PLUGACTIVATE", "PLUGPAINT", "PLUGRESIZE", "LIBMAIN", "WEP"}) {
    EXPECT_NE(dlsym(module_, name), nullptr) << name;
  }
  // Only the entry points: the module's own functions stay inside it.
  EXPECT_EQ(dlsym(module_, "_ZN6PluginC2Ej"), nullptr);
  // dlsym looks for the linker's names, so C++ functions are given in mangled form.
  EXPECT_EQ(dlsym(module_, "_Z14RegisterPluginjP6PluginPc"), nullptr);
}

TEST_F(ModuleHostTest, OneUseFromTypeToDestroy) {
  auto plugType = Entry<std::uint16_t(std::uint32_t, char*)>("PLUGTYPE");
  auto plugUnique = Entry<std::uint16_t(std::uint32_t, std::uint32_t, std::uint32_t)>("PLUGUNIQUE");
  auto plugData = Entry<std::uint16_t(std::uint32_t, std::uint16_t, std::uint32_t)>("PLUGDATA");
  auto plugMouse =
      Entry<std::uint16_t(std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t)>("PLUGMOUSE");
  auto plugCommand =
      Entry<std::uint16_t(std::uint32_t, std::uint32_t, std::uint16_t)>("PLUGCOMMAND");
  auto plugDllSize = Entry<std::uint32_t(std::uint32_t)>("PLUGDLLSIZE");
  auto plugDllVerify =
      Entry<std::uint16_t(std::uint32_t, std::int32_t, const void*, char*, char*, char*, char*)>(
          "PLUGDLLVERIFY");
  auto plugBroadcast =
      Entry<std::uint16_t(std::uint32_t, const void*, std::uint16_t)>("PLUGBROADCAST");
  auto plugDestroy = Entry<void(std::uint32_t)>("PLUGDESTROY");
  // Stops here if a lookup above failed, before a null pointer is called.
  ASSERT_FALSE(HasFailure());

  // This answer needs no bound object: nothing is registered yet and the host is not asked.
  EXPECT_EQ(plugUnique(1, 2, 3), 1);
  EXPECT_TRUE(host.calls().empty());

  char buffer[32];
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(plugType(7, buffer), 1);
  // The explicit length of 12 takes in the 11 letters and the terminating zero. Byte 12 still
  // holding the 0xCC fill shows that nothing was written past it.
  EXPECT_EQ(std::string(buffer, 12), std::string("Vintrelsoft\0", 12));
  EXPECT_EQ(static_cast<unsigned char>(buffer[12]), 0xCC);
  ASSERT_NE(host.objects[7], nullptr);
  EXPECT_EQ(host.Names(), (Strings{"HostSetPluginName", "HostSetPluginObject"}));
  EXPECT_EQ(host.calls()[0].ToString(), R"(HostSetPluginName(7, "Lorvex for File"))");

  // Operations LorvexFile keeps from Plugin, reached through the real module.
  host.Clear();
  EXPECT_EQ(plugData(7, 1, 2), 0);
  EXPECT_EQ(plugMouse(7, 1, 2, 3), 1);
  EXPECT_EQ(plugCommand(7, 1, 2), 2);
  EXPECT_EQ(plugDllSize(7), 0u);
  EXPECT_EQ(plugDllVerify(7, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 5);
  // Five calls give five lookups of the object and no other host service.
  EXPECT_EQ(host.Strings(), Strings(5, "HostGetPluginObject(7)"));

  // Broadcasts: another user arrives, then this instance's own user, then the other leaves.
  host.Clear();
  host.nodeNumber = 2;
  host.userNumber = 77;
  // Byte 0 is the kind of broadcast, bytes 1 to 4 the entry's id with the low byte first, bytes 5
  // to 8 the user number and byte 9 the node. Both arrivals name the host's own node 2, so the
  // user number, 78 against 77, is what tells them apart.
  std::uint8_t other[114] = {2, 0x10, 0, 0, 0, 78, 0, 0, 0, 2};
  std::uint8_t self[114] = {2, 0x11, 0, 0, 0, 77, 0, 0, 0, 2};
  const std::uint8_t left[5] = {3, 0x10, 0, 0, 0};
  EXPECT_EQ(plugBroadcast(7, other, 0), 1);
  EXPECT_EQ(plugBroadcast(7, self, 0), 1);
  setenv("LORVEXF_DEBUG", "1", 1);
  // Capturing starts after the arrivals, so the text compared below can come only from the two
  // departures.
  testing::internal::CaptureStderr();
  EXPECT_EQ(plugBroadcast(7, left, 0), 1);
  EXPECT_EQ(plugBroadcast(7, left, 0), 1);  // gone already: nothing written
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "opl removing user\r\n");
  unsetenv("LORVEXF_DEBUG");
  // An arrival costs three host calls, a departure just the lookup: 3 + 3 + 1 + 1 makes the eight
  // listed.
  EXPECT_EQ(host.Strings(),
            (Strings{"HostGetPluginObject(7)", "HostGetNodeNumber(7)", "HostGetUserNumber(7)",
                     "HostGetPluginObject(7)", "HostGetNodeNumber(7)", "HostGetUserNumber(7)",
                     "HostGetPluginObject(7)", "HostGetPluginObject(7)"}));

  host.Clear();
  plugDestroy(7);
  EXPECT_EQ(host.Strings(), Strings{"HostGetPluginObject(7)"});
  host.Clear();
  // The lookup is still made for an unknown handle, and the call ends there without another
  // service.
  plugDestroy(8);  // nothing bound
  EXPECT_EQ(host.Strings(), Strings{"HostGetPluginObject(8)"});
}

}  // namespace
