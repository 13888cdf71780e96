// The fake host every flow test relies on: its record and its answers.
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lorvexf/host_services.h"

namespace {

using Strings = std::vector<std::string>;

// The calls are made first and their record is checked afterwards, through the text form, the
// typed argument accessors, the name list and the lookup by name. Argument indexes start at 0 with
// the handle, so Text(1) of the message box is its first text.
TEST(FakeHostTest, RecordsCallsInOrderWithCopiedTexts) {
  FakeHost host;
  char text[8] = "abc";
  HostSetItemText(7, 110, text);
  // Overwriting the buffer after the call would turn the recorded "abc" into "xyz" if the record
  // held only the pointer.
  std::strcpy(text, "xyz");  // the record keeps what was passed at the call
  HostMessageBox(7, "a \"b\"\r\n\xE9", nullptr, 0x24);
  int object = 0;
  HostSetPluginObject(7, nullptr);
  HostCreateDialog(7, 100, &object);
  char buffer[16];
  HostGetItemText(7, -1, buffer, sizeof buffer);
  // In the raw strings the backslashes are literal, so quotes, line ends and the byte 0xE9 must
  // appear as escapes, and 0x24 as decimal 36. A null text prints as null, a null object as
  // nullptr. The dialog call contains the address of a local, which no literal can predict, so
  // that entry is compared with itself and checked by its arguments below.
  EXPECT_EQ(host.Strings(), (Strings{R"(HostSetItemText(7, 110, "abc"))",
                                     R"(HostMessageBox(7, "a \"b\"\r\n\xE9", null, 36))",
                                     "HostSetPluginObject(7, nullptr)", host.calls()[3].ToString(),
                                     "HostGetItemText(7, -1, 16)"}));
  EXPECT_EQ(host.calls()[3].Pointer(2), &object);
  EXPECT_EQ(host.calls()[3].Number(1), 100);
  EXPECT_THROW(host.calls()[3].Text(1), std::logic_error);
  EXPECT_THROW(host.calls()[1].Text(2), std::logic_error);  // null text
  // The call has three arguments, indexes 0 to 2, so 3 is out of range.
  EXPECT_THROW(host.calls()[0].Number(3), std::logic_error);
  EXPECT_EQ(host.Names(), (Strings{"HostSetItemText", "HostMessageBox", "HostSetPluginObject",
                                   "HostCreateDialog", "HostGetItemText"}));
  EXPECT_EQ(host.Count("HostSetItemText"), 1u);
  ASSERT_EQ(host.CallsNamed("HostMessageBox").size(), 1u);
  EXPECT_EQ(host.CallsNamed("HostMessageBox")[0].Text(1), "a \"b\"\r\n\xE9");
  host.Clear();
  EXPECT_TRUE(host.calls().empty());
}

// Bounded texts: comfortable size, exact fit, one byte short, one byte, none.
TEST(FakeHostTest, BoundedTextsWriteAtMostSizeBytes) {
  // "C:\W" has four characters and needs 5 bytes with its NUL. With size 4 only three characters
  // fit before the NUL, with size 1 only the NUL.
  struct Case {
    std::uint16_t size;
    std::string written;  // the bytes before the NUL; size 0 writes nothing at all
  } cases[] = {{10, "C:\\W"}, {5, "C:\\W"}, {4, "C:\\"}, {1, ""}, {0, ""}};
  FakeHost host;
  host.workDirectory = "C:\\W";
  host.itemTexts[110] = "C:\\W";
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    for (int service = 0; service < 2; ++service) {
      // Larger than the largest size, 10, so bytes past the limit can be checked in every row.
      char buffer[12];
      std::memset(buffer, 0xCC, sizeof buffer);
      if (service == 0) {
        HostGetWorkDirectory(1, buffer, c.size);
      } else {
        HostGetItemText(1, 110, buffer, c.size);
      }
      // For size 0 this stays empty, and the loop below then requires all 12 bytes to be
      // untouched. For size 10 bytes 5 to 11 must keep the fill, so padding the rest with zeros
      // would fail too.
      std::string expected = c.written;
      if (c.size != 0) expected += '\0';
      EXPECT_EQ(std::string(buffer, expected.size()), expected) << "row " << row;
      for (std::size_t i = expected.size(); i < sizeof buffer; ++i) {
        // The cast matters where char is signed: 0xCC would read as -52 and never equal 204.
        EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << "row " << row << " byte " << i;
      }
    }
  }
}

TEST(FakeHostTest, AnswersFromSetValues) {
  FakeHost host;
  host.userKeys = {"SYSOP", ""};
  host.userKeyCount = 5;  // independent of the keys
  host.checkedItems[120] = 1;
  host.listSelections[130] = 2;
  host.userNumber = 0x01020304;
  host.nodeNumber = 9;

  char key[16];
  std::memset(key, 0xCC, sizeof key);
  EXPECT_NE(HostGetUserKey(1, key, 0), 0);
  // The explicit length 6 brings the NUL into the comparison.
  EXPECT_EQ(std::string(key, 6), std::string("SYSOP\0", 6));
  EXPECT_EQ(static_cast<unsigned char>(key[6]), 0xCC);
  // An empty key still counts as found: the result is nonzero and an empty text is written. Only
  // an index outside the list, such as 2 or -1, gives 0.
  EXPECT_NE(HostGetUserKey(1, key, 1), 0);
  EXPECT_EQ(key[0], '\0');
  EXPECT_EQ(HostGetUserKey(1, key, 2), 0);
  EXPECT_EQ(HostGetUserKey(1, key, -1), 0);
  EXPECT_EQ(HostGetUserKeyCount(1), 5);

  EXPECT_EQ(HostIsItemChecked(1, 120), 1);
  EXPECT_EQ(HostIsItemChecked(1, 121), 0);
  EXPECT_EQ(HostGetListSelection(1, 130), 2);
  // Without a set value a list answers -1, not 0, while an item answers unchecked.
  EXPECT_EQ(HostGetListSelection(1, 131), -1);
  EXPECT_EQ(HostGetUserNumber(1), 0x01020304u);
  EXPECT_EQ(HostGetNodeNumber(1), 9);
  // The record holds the handle and the index but leaves out the output buffer.
  EXPECT_EQ(host.Strings()[0], "HostGetUserKey(1, 0)");
}

TEST(FakeHostTest, BindsObjectsPerHandle) {
  FakeHost host;
  int a = 0, b = 0;
  HostSetPluginObject(1, &a);
  HostSetPluginObject(2, &b);
  EXPECT_EQ(HostGetPluginObject(1), &a);
  EXPECT_EQ(HostGetPluginObject(2), &b);
  EXPECT_EQ(HostGetPluginObject(3), nullptr);
  // Binding null clears handle 1 only; handle 2 keeps its object.
  HostSetPluginObject(1, nullptr);
  EXPECT_EQ(HostGetPluginObject(1), nullptr);
  EXPECT_EQ(HostGetPluginObject(2), &b);
}

TEST(FakeHostTest, HooksChangeAnswersMidSequence) {
  FakeHost host;
  host.itemTexts[110] = "before";
  host.On("HostShowDialog", [&](const fakehost::Call& call) {
    host.itemTexts[110] = "typed";
    HostPlaySound(call.handle(), "x.wav");  // a hook may call services itself
  });
  std::vector<std::string> seen;
  host.OnAny([&](const fakehost::Call& call) { seen.push_back(call.name); });
  char buffer[16];
  HostGetItemText(4, 110, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "before");
  HostShowDialog(4);
  HostGetItemText(4, 110, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "typed");
  EXPECT_EQ(host.Names(),
            (Strings{"HostGetItemText", "HostShowDialog", "HostPlaySound", "HostGetItemText"}));
  // A call is recorded before its hooks run, and the hook for its name runs before the general
  // one. The sound played inside the dialog hook therefore reaches the general hook first,
  // although the record lists the dialog first.
  EXPECT_EQ(seen,
            (Strings{"HostGetItemText", "HostPlaySound", "HostShowDialog", "HostGetItemText"}));
}

TEST(FakeHostTest, EchoDialogMirrorsTheModulesSettings) {
  FakeHost host;
  char buffer[8];
  HostSetItemText(1, 110, "abc");
  HostCheckItem(1, 120);
  HostSetListSelection(1, 130, 3);
  HostGetItemText(1, 110, buffer, sizeof buffer);
  // By default the setters are only recorded, so the getters still give the unset answers.
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(HostIsItemChecked(1, 120), 0);
  EXPECT_EQ(HostGetListSelection(1, 130), -1);
  host.echoDialog = true;
  HostSetItemText(1, 110, "abc");
  HostCheckItem(1, 120);
  HostSetListSelection(1, 130, 3);
  HostGetItemText(1, 110, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(HostIsItemChecked(1, 120), 1);
  EXPECT_EQ(HostGetListSelection(1, 130), 3);
}

TEST(FakeHostTest, NestedHostsRestoreThePrevious) {
  // Needs a process in which no other FakeHost is alive at this point.
  EXPECT_EQ(FakeHost::Current(), nullptr);
  FakeHost outer;
  {
    FakeHost inner;
    EXPECT_EQ(FakeHost::Current(), &inner);
    HostShowDialog(1);
    EXPECT_EQ(inner.calls().size(), 1u);
  }
  EXPECT_EQ(FakeHost::Current(), &outer);
  HostShowDialog(1);
  // One call, not two: the one made while the inner host existed went to that host alone.
  EXPECT_EQ(outer.calls().size(), 1u);
}

TEST(FakeHostDeathTest, ServiceWithoutHostAborts) {
  // The statement runs in a child process, so the abort does not end the test run, and the message
  // is matched against its stderr.
  EXPECT_DEATH(HostShowDialog(1), "HostShowDialog called while no FakeHost exists");
}

}  // namespace
