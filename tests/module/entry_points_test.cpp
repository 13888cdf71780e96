// The entry points: registration in PLUGTYPE, forwarding, destruction, and those that need no
// object.
#include "lorvexf/entry_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "module/registration.h"
#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;

// Traces are compared as text, so the result must match the way the fake host's ToString prints a
// pointer, as in "HostSetPluginObject(7, ...)".
std::string Ptr(const void* p) {
  char out[32];
  std::snprintf(out, sizeof out, "%p", p);
  return out;
}

// Logs each operation with its arguments into a trace that the host's calls also go to.
class TracingPlugin : public Plugin {
 public:
  // The trace is held by reference and the destructor still logs to it, so the trace must outlive
  // the object.
  TracingPlugin(std::uint32_t handle, Strings& trace) : Plugin(handle), trace_(trace) {}
  ~TracingPlugin() override { Log("~TracingPlugin"); }

  // Answers for RegisterPlugin to find, set between construction and registration. With the
  // defaults, type 1 leads to GetVendor, whose null gives a single zero byte in the buffer.
  std::uint16_t type = 1;
  const char* fileName = "";
  const char* typeText = "";
  const char* vendor = nullptr;
  const char* bufferStart = nullptr;  // to log where GetTypeText is asked to write

  void Initialize() override { Log("Initialize"); }
  // The comma operator logs first and then yields the value, a pattern the other operations with a
  // result share.
  const char* GetVendor() override { return Log("GetVendor"), vendor; }
  const char* GetFileName() override { return Log("GetFileName"), fileName; }
  // Logs the distance from bufferStart rather than an address, so the expected text is fixed:
  // after "F.DLL" and its terminator it reads +6. The strcpy then writes typeText with its own
  // terminator at that place.
  void GetTypeText(char* buffer) override {
    Log("GetTypeText(+" + std::to_string(buffer - bufferStart) + ")");
    std::strcpy(buffer, typeText);
  }
  std::uint16_t GetType() override { return Log("GetType"), type; }
  // The results 101 to 110 differ from one operation to the next, so an entry point that forwards
  // to the wrong operation or drops the result is noticed.
  std::uint16_t Process() override { return Log("Process()"), 101; }
  std::uint16_t OnDialog(std::uint16_t code) override {
    return Log("OnDialog(" + N(code) + ")"), 102;
  }
  // The 32-bit value comes first here, while PLUGDATA takes it last: PLUGDATA(40, 0x1234,
  // 0xDEADBEEF) must log "OnData(3735928559, 4660)".
  std::uint16_t OnData(std::uint32_t b, std::uint16_t a) override {
    return Log("OnData(" + N(b) + ", " + N(a) + ")"), 103;
  }
  std::uint16_t OnMouse(std::uint16_t a, std::uint16_t b, std::uint16_t c) override {
    return Log("OnMouse(" + N(a) + ", " + N(b) + ", " + N(c) + ")"), 104;
  }
  std::uint16_t OnButton(std::uint16_t a) override { return Log("OnButton(" + N(a) + ")"), 105; }
  // A value wider than 16 bits, so a result cut to the width of the other operations would show.
  std::uint32_t GetModuleFileSize() override { return Log("GetModuleFileSize()"), 0x12345678; }
  std::uint16_t OnNextDll(std::uint32_t a, std::uint16_t b, std::uint32_t c,
                          std::uint16_t d) override {
    return Log("OnNextDll(" + N(a) + ", " + N(b) + ", " + N(c) + ", " + N(d) + ")"), 106;
  }
  // The pointers are logged as addresses and not followed, so a test may pass uninitialised
  // buffers. The mode is printed as a signed number, which keeps -2 readable as -2.
  std::uint16_t VerifyModule(std::int32_t mode, const void* expected, char* company,
                             char* internalName, char* fileVersion,
                             char* fileDescription) override {
    Log("VerifyModule(" + std::to_string(mode) + ", " + Ptr(expected) + ", " + Ptr(company) + ", " +
        Ptr(internalName) + ", " + Ptr(fileVersion) + ", " + Ptr(fileDescription) + ")");
    return 107;
  }
  std::uint16_t OnCommand(std::uint32_t a, std::uint16_t b) override {
    return Log("OnCommand(" + N(a) + ", " + N(b) + ")"), 108;
  }
  std::uint16_t OnBroadcast(const void* data, std::uint16_t b) override {
    return Log("OnBroadcast(" + Ptr(data) + ", " + N(b) + ")"), 109;
  }
  std::uint16_t OnReceive(std::uint32_t a, std::uint16_t b, std::uint32_t c) override {
    return Log("OnReceive(" + N(a) + ", " + N(b) + ", " + N(c) + ")"), 110;
  }
  void OnActivate(std::uint16_t a) override { Log("OnActivate(" + N(a) + ")"); }
  void OnPaint(std::uint16_t a, std::uint16_t b, std::uint32_t c) override {
    Log("OnPaint(" + N(a) + ", " + N(b) + ", " + N(c) + ")");
  }
  void OnResize(std::uint16_t a, std::uint16_t b) override {
    Log("OnResize(" + N(a) + ", " + N(b) + ")");
  }

 private:
  // Widening to 64 bits prints 16-bit and 32-bit unsigned arguments alike as plain decimals.
  static std::string N(std::uint64_t v) { return std::to_string(v); }
  void Log(const std::string& s) { trace_.push_back(s); }
  Strings& trace_;
};

// Host calls and TracingPlugin operations go to the same trace, so one comparison checks both what
// was called and the order between the two sides. Each test gets a new fixture and thus starts
// with an empty trace.
class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.OnAny([this](const fakehost::Call& call) { trace.push_back(call.ToString()); });
  }
  FakeHost host;
  Strings trace;
};

TEST_F(EntryPointTest, PlugTypeNamesBindsAndGivesTheVendor) {
  char buffer[32];
  // The sentinel shows how far the entry point writes: "Vintrelsoft" and its terminator take 12
  // bytes, and from byte 12 on 0xCC must remain.
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(PLUGTYPE(7, buffer), 1);
  // Checked before the indexing below, since operator[] on a map would add an entry for a missing
  // handle.
  ASSERT_EQ(host.objects.count(7), 1u);
  EXPECT_EQ(trace, (Strings{R"(HostSetPluginName(7, "Lorvex for File"))",
                            "HostSetPluginObject(7, " + Ptr(host.objects[7]) + ")"}));
  EXPECT_EQ(std::string(buffer, 12), std::string("Vintrelsoft\0", 12));
  for (std::size_t i = 12; i < sizeof buffer; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << "byte " << i;
  }
  trace.clear();
  PLUGDESTROY(7);
  EXPECT_EQ(trace, Strings{"HostGetPluginObject(7)"});  // releaseFlag stays 0: no release
}

TEST_F(EntryPointTest, EachPlugTypeCreatesItsOwnObject) {
  char buffer[32];
  PLUGTYPE(1, buffer);
  PLUGTYPE(2, buffer);
  ASSERT_NE(host.objects[1], nullptr);
  ASSERT_NE(host.objects[2], nullptr);
  EXPECT_NE(host.objects[1], host.objects[2]);
  // The two messages differ in the first byte, 2 for arrive and 3 for leave, and agree in the four
  // after it, so the second removes the user the first added.
  const std::uint8_t leave[5] = {3, 1, 0, 0, 0};
  std::uint8_t arrive[114] = {2, 1, 0, 0, 0};
  arrive[9] = 1;  // node 1, which the host's node 0 does not match
  EXPECT_EQ(PLUGBROADCAST(1, arrive, 0), 1);
  EXPECT_EQ(static_cast<Plugin*>(host.objects[1])->onlineUsers.size(), 1u);
  // The broadcast went to handle 1 only; a list shared between objects would show one user here as
  // well.
  EXPECT_EQ(static_cast<Plugin*>(host.objects[2])->onlineUsers.size(), 0u);
  EXPECT_EQ(PLUGBROADCAST(1, leave, 0), 1);
  EXPECT_EQ(static_cast<Plugin*>(host.objects[1])->onlineUsers.size(), 0u);
  PLUGDESTROY(1);
  PLUGDESTROY(2);
}

// The buffer as RegisterPlugin leaves it, and the order of the object's and host's calls.
TEST_F(EntryPointTest, RegisterPluginWritesTheTextsOfTheTypesBranch) {
  // The rows show which types write file name and type text: 0x1003, 0x0003 and 0xF003 do, so the
  // top four bits do not count, but 0x0013 gives the vendor although it also ends in 3. For
  // "F.DLL" and "T" the name fills bytes 0 to 5 and the type text bytes 6 and 7, eight in all.
  struct Case {
    std::uint16_t type;
    const char* fileName;
    const char* typeText;
    const char* vendor;
    // Built with an explicit length, because the terminators inside the text would otherwise end
    // it early. A null vendor and an empty one both leave one zero byte.
    std::string buffer;  // the bytes written; the rest keeps the sentinel
    Strings calls;       // between GetType and the binding
  } cases[] = {
      {0x1003, "", "TYPE", "V", std::string("\0TYPE\0", 6), {"GetFileName", "GetTypeText(+1)"}},
      {0x0003, "F.DLL", "T", "V", std::string("F.DLL\0T\0", 8), {"GetFileName", "GetTypeText(+6)"}},
      {0xF003, "A", "", nullptr, std::string("A\0\0", 3), {"GetFileName", "GetTypeText(+2)"}},
      {0x0013, "F", "T", "VEND", std::string("VEND\0", 5), {"GetVendor"}},
      {0x0001, "F", "T", nullptr, std::string("\0", 1), {"GetVendor"}},
      {0x1004, "F", "T", "", std::string("\0", 1), {"GetVendor"}},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    trace.clear();
    // PLUGDESTROY at the end of the row deletes this object, so the test must not delete it
    // itself.
    auto* plugin = new TracingPlugin(30, trace);
    plugin->type = c.type;
    plugin->fileName = c.fileName;
    plugin->typeText = c.typeText;
    plugin->vendor = c.vendor;
    char buffer[24];
    std::memset(buffer, 0xCC, sizeof buffer);
    // Must be set before RegisterPlugin, which calls GetTypeText on the types of the first branch.
    plugin->bufferStart = buffer;

    EXPECT_EQ(RegisterPlugin(30, plugin, buffer), c.type) << "row " << row;
    EXPECT_EQ(std::string(buffer, c.buffer.size()), c.buffer) << "row " << row;
    for (std::size_t i = c.buffer.size(); i < sizeof buffer; ++i) {
      EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << "row " << row << " byte " << i;
    }
    // GetType comes first because it selects the branch, and Initialize has run before the host is
    // given the object.
    Strings expected{"GetType"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.push_back("Initialize");
    // The host must receive the address as a Plugin pointer, since that is the type its stored
    // pointer is cast back to.
    expected.push_back("HostSetPluginObject(30, " + Ptr(static_cast<Plugin*>(plugin)) + ")");
    EXPECT_EQ(trace, expected) << "row " << row;

    trace.clear();
    PLUGDESTROY(30);
    EXPECT_EQ(trace, (Strings{"HostGetPluginObject(30)", "~TracingPlugin"})) << "row " << row;
  }
}

// Every forwarding entry point asks for the object, then hands its parameters on unchanged
// (PLUGDATA swapped) and returns the operation's result.
TEST_F(EntryPointTest, ForwardingEntryPointsPassParametersUnchanged) {
  // The default type 1 never reaches GetTypeText, so bufferStart can stay null here.
  auto* plugin = new TracingPlugin(40, trace);
  char buffer[16];
  RegisterPlugin(40, plugin, buffer);
  const char data[4] = {9, 0, 0, 0};
  char company[8], internalName[8], fileVersion[8], fileDescription[8];
  const int expectedVersion[13] = {};
  struct Case {
    // Widens the 16-bit and 32-bit results to one type; the entry points that return nothing are
    // wrapped to give 0.
    std::function<unsigned()> call;
    std::string operation;
    unsigned result;
  } cases[] = {
      {[] { return PLUGPROCESS(40); }, "Process()", 101},
      {[] { return PLUGDIALOG(40, 0xFFFE); }, "OnDialog(65534)", 102},
      {[] { return PLUGDATA(40, 0x1234, 0xDEADBEEF); }, "OnData(3735928559, 4660)", 103},
      {[] { return PLUGMOUSE(40, 0xFFFF, 2, 0x8000); }, "OnMouse(65535, 2, 32768)", 104},
      {[] { return PLUGBUTTON(40, 998); }, "OnButton(998)", 105},
      {[] { return PLUGDLLSIZE(40); }, "GetModuleFileSize()", 0x12345678},
      {[] { return PLUGNEXTDLL(40, 0xFFFFFFFF, 0xABCD, 7, 0xFFFF); },
       "OnNextDll(4294967295, 43981, 7, 65535)", 106},
      {[&] {
         // A negative mode shows that the sign survives forwarding, and five different addresses
         // show that no two pointers are exchanged.
         return PLUGDLLVERIFY(40, -2, expectedVersion, company, internalName, fileVersion,
                              fileDescription);
       },
       "VerifyModule(-2, " + Ptr(expectedVersion) + ", " + Ptr(company) + ", " + Ptr(internalName) +
           ", " + Ptr(fileVersion) + ", " + Ptr(fileDescription) + ")",
       107},
      {[] { return PLUGCOMMAND(40, 0x80000000, 3); }, "OnCommand(2147483648, 3)", 108},
      {[&] { return PLUGBROADCAST(40, data, 0xBEEF); }, "OnBroadcast(" + Ptr(data) + ", 48879)",
       109},
      {[] { return PLUGRECEIVE(40, 1, 0xFFFF, 0xFFFFFFFE); }, "OnReceive(1, 65535, 4294967294)",
       110},
      {[] { return PLUGACTIVATE(40, 0xFFFF), 0u; }, "OnActivate(65535)", 0},
      {[] { return PLUGPAINT(40, 1, 0xFFFF, 0xCAFEBABE), 0u; }, "OnPaint(1, 65535, 3405691582)", 0},
      {[] { return PLUGRESIZE(40, 640, 0xFFFF), 0u; }, "OnResize(640, 65535)", 0},
  };
  for (const Case& c : cases) {
    trace.clear();
    EXPECT_EQ(c.call(), c.result) << c.operation;
    // Exactly two entries: the object is looked up once per call, and the operation runs once,
    // after the lookup.
    EXPECT_EQ(trace, (Strings{"HostGetPluginObject(40)", c.operation}));
  }
  PLUGDESTROY(40);
}

TEST_F(EntryPointTest, PlugDestroyWithoutObjectOnlyAsks) {
  PLUGDESTROY(9);
  EXPECT_EQ(trace, Strings{"HostGetPluginObject(9)"});
}

// A handle without an object (after a PLUGTYPE that had no memory) gets Plugin's defaults,
// ends the use at once and keeps no list.
TEST_F(EntryPointTest, UnboundHandleGetsDefaultsAndEndsTheUse) {
  const std::uint8_t arrive[114] = {2};
  // The "X" is a marker, checked at the end, that the mode 1 verification leaves the company
  // buffer alone.
  char company[8] = "X", internalName[8] = "", fileVersion[8] = "", fileDescription[8] = "";
  struct Case {
    std::function<unsigned()> call;
    // Names the row in failures, as no operation is logged without a TracingPlugin.
    const char* entry;
    unsigned result;
  } cases[] = {
      {[] { return PLUGPROCESS(50); }, "PLUGPROCESS", 2},
      {[] { return PLUGDIALOG(50, 1); }, "PLUGDIALOG", 2},
      {[] { return PLUGDATA(50, 1, 2); }, "PLUGDATA", 0},
      {[] { return PLUGMOUSE(50, 1, 2, 3); }, "PLUGMOUSE", 1},
      {[] { return PLUGBUTTON(50, 1); }, "PLUGBUTTON", 1},
      {[] { return PLUGDLLSIZE(50); }, "PLUGDLLSIZE", 0},
      {[] { return PLUGNEXTDLL(50, 1, 2, 3, 4); }, "PLUGNEXTDLL", 0},
      {[] { return PLUGDLLVERIFY(50, 2, nullptr, nullptr, nullptr, nullptr, nullptr); },
       "PLUGDLLVERIFY", 5},
      {[&] {
         return PLUGDLLVERIFY(50, 1, nullptr, company, internalName, fileVersion, fileDescription);
       },
       "PLUGDLLVERIFY", 1},
      {[] { return PLUGCOMMAND(50, 1, 2); }, "PLUGCOMMAND", 2},
      {[&] { return PLUGBROADCAST(50, arrive, 0); }, "PLUGBROADCAST", 1},
      {[] { return PLUGRECEIVE(50, 1, 2, 3); }, "PLUGRECEIVE", 1},
      {[] { return PLUGACTIVATE(50, 1), 0u; }, "PLUGACTIVATE", 0},
      {[] { return PLUGPAINT(50, 1, 2, 3), 0u; }, "PLUGPAINT", 0},
      {[] { return PLUGRESIZE(50, 1, 2), 0u; }, "PLUGRESIZE", 0},
  };
  for (const Case& c : cases) {
    trace.clear();
    EXPECT_EQ(c.call(), c.result) << c.entry;
    // The lookup is the only host call, so no object gets bound to the handle along the way.
    EXPECT_EQ(trace, Strings{"HostGetPluginObject(50)"}) << c.entry;
  }
  EXPECT_STREQ(company, "X");
}

TEST_F(EntryPointTest, EntryPointsWithoutObjectAnswerOneAndCallNothing) {
  // Zeros, small values and all bits set give the same answer, so the parameters do not matter.
  const std::uint32_t params[][3] = {{0, 0, 0}, {1, 2, 3}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& p : params) EXPECT_EQ(PLUGUNIQUE(p[0], p[1], p[2]), 1) << p[0];
  EXPECT_EQ(LIBMAIN(nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(LIBMAIN(this, 0xFFFF, 0xFFFF, "x"), 1);
  EXPECT_EQ(WEP(0), 1);
  EXPECT_EQ(WEP(0xFFFF), 1);
  // The trace is not cleared in between, so this covers all the calls above at once.
  EXPECT_TRUE(trace.empty());
}

}  // namespace
