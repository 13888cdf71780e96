/*
 * Drives HostCore directly through the calls a module makes, with handle 1 opened for a user with
 * two keys. Calls that concern the screen change the HostSession found by handle, where the tests
 * read back the dialog, the message and the queued requests. Text goes out through caller-supplied
 * buffers, whose bounds are checked with filler bytes. Calls that cannot be carried out leave a
 * fault or a log line instead of a result.
 */
#include "host/session/session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the template served as dialog 100: an edit, item 110, and a list box, item 210, which
// starts as a copy of the edit and so shares its position and size.
host::DialogTemplate OneEdit() {
  host::DialogTemplate t;
  t.cx = 100;
  t.cy = 40;
  host::DialogItem edit;
  edit.id = 110;
  edit.windowClass.name = u"EDIT";
  edit.style = 0x50810010;
  edit.cx = 80;
  edit.cy = 12;
  t.items.push_back(edit);
  host::DialogItem list = edit;
  list.id = 210;
  list.windowClass.name = u"LISTBOX";
  list.style = 0x50A11081;
  t.items.push_back(list);
  return t;
}

// The core gets a template loader, which knows only number 100 and fails for others, and a log
// sink. The log is declared before the core because the sink writes to it, so it is built first
// and destroyed last.
struct Fixture : ::testing::Test {
  std::vector<std::string> log;
  host::HostCore core{[](std::uint32_t n, void*) -> host::DialogTemplateResult {
                        if (n == 100) return OneEdit();
                        return platform::Failure{"no dialog " + std::to_string(n)};
                      },
                      [this](const std::string& l) { log.push_back(l); }};
  host::HostUser user;
  Fixture() {
    user.keys = {"USER", "SYSOP"};
    user.number = 7;
    user.node = 2;
    user.workDirectory = "C:\\WORK\\ANN";
    core.Open(1, user);
  }
};

TEST_F(Fixture, ItemTextIsBoundedAndTerminated) {
  core.CreateDialog(1, 100, this);
  core.SetItemText(1, 110, "abcdef");
  struct Row {
    std::uint16_t size;
    const char* expected;
  };
  // The size counts the NUL: 7 just holds the six letters, 6 cuts the text to five, and 1 leaves
  // room for the NUL alone.
  const Row rows[] = {{64, "abcdef"}, {7, "abcdef"}, {6, "abcde"}, {1, ""}};
  for (const auto& row : rows) {
    char buffer[80];
    std::memset(buffer, 0xCC, sizeof buffer);
    core.GetItemText(1, 110, buffer, row.size);
    EXPECT_STREQ(buffer, row.expected) << "size " << row.size;
    // Nothing after the NUL is written.
    EXPECT_EQ(static_cast<unsigned char>(buffer[std::strlen(row.expected) + 1]), 0xCC)
        << "size " << row.size;
  }
  // With size 0 there is no room even for the NUL, so the buffer must stay as it was.
  char untouched = 'x';
  core.GetItemText(1, 110, &untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(Fixture, SelectionKeysAndWorkDirectory) {
  core.CreateDialog(1, 100, this);
  // -1 means that nothing is selected; an unknown item such as 999 gives the same answer.
  EXPECT_EQ(core.GetListSelection(1, 210), -1);
  core.AddListItem(1, 210, "a");
  core.AddListItem(1, 210, "b");
  core.SetListSelection(1, 210, 1);
  EXPECT_EQ(core.GetListSelection(1, 210), 1);
  core.SetListSelection(1, 210, 5);  // out of range selects nothing
  EXPECT_EQ(core.GetListSelection(1, 210), -1);
  EXPECT_EQ(core.GetListSelection(1, 999), -1);

  char key[40];
  EXPECT_EQ(core.GetUserKey(1, key, 0), 1);
  EXPECT_STREQ(key, "USER");
  EXPECT_EQ(core.GetUserKey(1, key, 1), 1);
  EXPECT_STREQ(key, "SYSOP");
  // Keys are numbered from 0, so with two keys both 2 and -1 are outside the range and return 0.
  EXPECT_EQ(core.GetUserKey(1, key, 2), 0);
  EXPECT_EQ(core.GetUserKey(1, key, -1), 0);
  EXPECT_EQ(core.GetUserKeyCount(1), 2);
  EXPECT_EQ(core.GetUserNumber(1), 7u);
  EXPECT_EQ(core.GetNodeNumber(1), 2);

  char dir[8];
  std::memset(dir, 0xCC, sizeof dir);
  // Size 5 gives four characters and the NUL in dir[0] to dir[4], so dir[5] must still hold the
  // filler.
  core.GetWorkDirectory(1, dir, 5);
  EXPECT_STREQ(dir, "C:\\W");
  EXPECT_EQ(static_cast<unsigned char>(dir[5]), 0xCC);
}

TEST_F(Fixture, BindingMessagesAndRequests) {
  int object = 0;
  EXPECT_EQ(core.GetPluginObject(1), nullptr);
  core.SetPluginObject(1, &object);
  EXPECT_EQ(core.GetPluginObject(1), &object);
  EXPECT_EQ(core.GetPluginObject(2), nullptr);  // another handle has its own session
  core.MessageBox(1, "Resume?\r", "Found", 36);
  core.PlaySound(1, "filedone.wav");
  core.QueueDownload(1, 17);
  core.QueueDownload(1, 18);
  core.PreviewFile(1, 19);
  host::HostSession& s = *core.Find(1);
  ASSERT_TRUE(s.message);
  EXPECT_EQ(s.message->style, 36);
  EXPECT_EQ(host::DownloadIds(s.downloads), (std::vector<std::uint32_t>{17, 18}));
  EXPECT_EQ(s.pendingPreviews, (std::vector<std::uint32_t>{19}));
  EXPECT_EQ(s.pendingSounds, (std::vector<std::string>{"filedone.wav"}));
  // Five requests were made and each logs one line, so the message box is fifth from the end. Its
  // carriage return is logged as an escape, keeping the entry on one line.
  EXPECT_EQ(log[log.size() - 5], "  HostMessageBox(1, \"Resume?\\r\", \"Found\", 36)");
}

TEST_F(Fixture, MissingDialogIsAFaultAndItemsAreIgnored) {
  // The loader's failure text ends up in the session's fault behind the dialog's number, and no
  // dialog is set.
  core.CreateDialog(1, 300, this);
  host::HostSession& s = *core.Find(1);
  EXPECT_FALSE(s.dialog);
  EXPECT_EQ(s.fault, "dialog 300 of the module: no dialog 300");
  core.SetItemText(1, 110, "x");  // no dialog: logged, nothing else
  EXPECT_EQ(log.back(), "    (HostSetItemText: no dialog is open)");
  core.ShowDialog(1);
  EXPECT_FALSE(s.shown);
  core.CheckItem(9, 110);
  EXPECT_EQ(log.back(), "    (HostCheckItem: unknown handle 9)");
}

TEST(HostCoreQuote, EscapesAndConverts) {
  // Control characters, quotes and backslashes become escapes, and the byte E9 becomes C3 A9, the
  // UTF-8 form of é. A null pointer gives the bare word null, without quotes.
  EXPECT_EQ(host::QuoteModuleText("a\r\n\t\"\\\x01\xE9"), "\"a\\r\\n\\t\\\"\\\\\\x01\xC3\xA9\"");
  EXPECT_EQ(host::QuoteModuleText(static_cast<const char*>(nullptr)), "null");
}

}  // namespace
