// Flow tests of the state machine through the fake host: every state's step and every answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lorvexfile/message_table.h"
#include "platform/files.h"
#include "support/flow_fixture.h"

namespace flow {
namespace {

const char kDefaultHelp[] = "Sorry... No help text available. Please notify your system operator.";

std::string MessageBoxCall(int index, int style) {
  const MessageEntry& m = Message(index);
  return fakehost::Call{"HostMessageBox",
                        {fakehost::Arg::Number(kHandle), fakehost::Arg::Text(m.text),
                         fakehost::Arg::Text(m.caption), fakehost::Arg::Number(style)}}
      .ToString();
}

const Strings kReadSearchDialog = {"HostGetItemText(7, 110, 64)", "HostIsItemChecked(7, 117)",
                                   "HostIsItemChecked(7, 113)",   "HostIsItemChecked(7, 114)",
                                   "HostIsItemChecked(7, 115)",   "HostIsItemChecked(7, 116)",
                                   "HostIsItemChecked(7, 118)"};

const std::vector<Result> kTwoResults = {
    {.fileId = 501, .name = "GAME.ZIP", .shortDesc = "A game", .fileSize = 1536, .isFree = true},
    {.fileId = 502,
     .name = "TINY.TXT",
     .shortDesc = "Tiny",
     .fileSize = 1023,
     .fileDate = kNoDate}};

// --- State 0: start and the resume prompt. ---

TEST_F(FlowTest, StartWithoutEarlierResultsShowsNoPrompt) {
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty result file" : "no result file");
    if (emptyFile) bbs.Write("work/lfresult.tmp", Bytes{});
    plugin->state = 0;
    Step(1);
    EXPECT_EQ(host.Count("HostMessageBox"), 0u);
    EXPECT_EQ(plugin->state, 2);
    // The settings were loaded and the options reset on the way.
    EXPECT_STREQ(plugin->searchHelpPath, (bbs.Path("prog") + "\\lffhelp1.txt").c_str());
    EXPECT_EQ(plugin->optFileName, 1);
  }
}

TEST_F(FlowTest, ResumePromptAndItsAnswers) {
  struct Case {
    std::uint16_t answer;
    std::uint16_t state;
    bool resultFileKept;
  } cases[] = {{6, 4, true}, {7, 2, false}, {2, 13, true}, {1, 13, true}, {99, 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));
    plugin->state = 0;
    const Strings calls = Step(0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), MessageBoxCall(1, 36));
    EXPECT_EQ(plugin->state, 0);

    plugin->selectedIndex = 3;
    Answer(c.answer);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Exists("work/lfresult.tmp"), c.resultFileKept);
    if (c.answer == 6) {  // resumed: status lines counted, nothing selected
      EXPECT_STREQ(plugin->searchStatus, "Search netted 2 matches.");
      EXPECT_STREQ(plugin->queueStatus, "Download queue is empty.");
      EXPECT_EQ(plugin->selectedIndex, -1);
    }
  }
}

// --- State 2: the search dialog. ---

TEST_F(FlowTest, SearchDialogIsBuiltFromTextAndOptions) {
  StartIn(2);
  plugin->resultCount = 9;
  EXPECT_EQ(Step(0),
            (Strings{DialogCall(100), R"(HostSetItemText(7, 110, ""))",
                     "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 117)",
                     "HostCheckItem(7, 113)", "HostCheckItem(7, 116)", "HostShowDialog(7)"}));
  EXPECT_EQ(plugin->resultCount, 0);

  std::strcpy(plugin->criteria, "zip");
  plugin->optFileName = plugin->optShortDesc = plugin->optLongDesc = 1;
  plugin->optNotifySound = plugin->optIncludeCdrom = plugin->optCaseSensitive = -5;
  EXPECT_EQ(Step(0),
            (Strings{DialogCall(100), R"(HostSetItemText(7, 110, "zip"))",
                     "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 117)",
                     "HostCheckItem(7, 113)", "HostCheckItem(7, 114)", "HostCheckItem(7, 115)",
                     "HostCheckItem(7, 116)", "HostCheckItem(7, 118)", "HostShowDialog(7)"}));
}

TEST_F(FlowTest, SearchDialogAnswers) {
  struct Case {
    const char* text;
    std::map<std::int16_t, std::uint16_t> ticked;
    std::uint16_t answer;
    std::uint16_t state;
    std::int16_t message;  // when state 10
  } cases[] = {
      {"ab", {{113, 1}}, 1, 10, 4},                       // too short
      {"a b", {{113, 1}}, 1, 3, 0},                       // blanks count
      {"  x", {{114, 1}}, 1, 3, 0},                       //
      {"abc", {{115, 1}}, 1, 3, 0},                       //
      {"abc", {{117, 1}, {118, 1}, {116, 1}}, 1, 10, 5},  // no area to search
      {"", {}, 1, 10, 4},                                 // the length is checked first
      {"abc", {{113, 1}}, 2, 13, 0},                      // Cancel
      {"abc", {{113, 1}}, 998, 9, 0},                     // Help
      {"abc", {{113, 1}}, 555, 13, 0},                    // a control with no meaning here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.answer));
    StartIn(2);
    plugin->scanBlock = 5;
    host.itemTexts[110] = c.text;
    host.checkedItems = c.ticked;
    Answer(c.answer);
    EXPECT_EQ(Calls(), kReadSearchDialog);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_STREQ(plugin->criteria, c.text);
    EXPECT_EQ(plugin->scanBlock, 0);
    EXPECT_EQ(plugin->optFileName, c.ticked.contains(113) ? 1 : 0);
    if (c.state == 10) {
      EXPECT_EQ(plugin->messageIndex, c.message);
      EXPECT_EQ(plugin->messageFlags, 16);
      EXPECT_EQ(plugin->returnState, 2);
    }
    if (c.state == 9) {
      EXPECT_EQ(plugin->returnState, 2);
      EXPECT_EQ(plugin->helpDialogId, 400);
    }
  }
}

// A refused search text comes back in the dialog as entered, boxes included.
TEST_F(FlowTest, MessageFromSearchDialogReturnsToItAsEntered) {
  StartIn(2);
  host.itemTexts[110] = "ab";
  host.checkedItems = {{114, 1}, {118, 1}};
  Answer(1);
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(4, 16)}));
  Answer(1);
  EXPECT_EQ(plugin->state, 2);
  EXPECT_EQ(Step(0), (Strings{DialogCall(100), R"(HostSetItemText(7, 110, "ab"))",
                              "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 114)",
                              "HostCheckItem(7, 118)", "HostShowDialog(7)"}));
}

// --- State 3: the search. ---

TEST_F(FlowTest, SearchOfSeveralBlocksEndsWithResultsAndSound) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    bbs.WriteDatabase({{{.fileId = 11, .name = "ONE.ZIP", .shortDesc = "first zip"}},
                       {{.fileId = 12, .name = "TWO.TXT", .shortDesc = "no match"}},
                       {{.fileId = 13, .name = "THREE.ZIP", .shortDesc = "another zip"}}});
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    StartIn(2);
    host.itemTexts[110] = "zip";
    host.checkedItems = {{114, 1}, {116, sound ? 1 : 0}};
    plugin->Process();  // shows the dialog: no results counted
    Answer(1);
    ASSERT_EQ(plugin->state, 3);

    // One block per step: blocks 0, 1 and 2, then the end of the file.
    for (int block = 0; block < 3; ++block) {
      EXPECT_EQ(Step(1), Strings{});
      EXPECT_EQ(plugin->state, 3);
      EXPECT_EQ(plugin->scanBlock, block + 1);
    }
    const Strings last = Step(1);
    EXPECT_EQ(plugin->state, 4);
    EXPECT_EQ(last, sound ? Strings{R"(HostPlaySound(7, "filedone.wav"))"} : Strings{});
    EXPECT_STREQ(plugin->searchStatus, "Search netted 2 matches.");
    EXPECT_EQ(plugin->selectedIndex, -1);
    EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), 2 * ResultRecord::kSize);
  }
}

// The cap ends the search at the step that reaches it, later blocks unscanned; a cap of 0
// ends it after the first step.
TEST_F(FlowTest, SearchEndsAtTheResultCap) {
  struct Case {
    const char* maxResults;
    std::size_t records;
  } cases[] = {{"1", 1}, {"0", 0}, {"-3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxResults);
    bbs.WriteSettings(std::string("MaxResults=") + c.maxResults + "\r\n");
    bbs.WriteDatabase({{{.fileId = 11, .name = "A.ZIP", .shortDesc = "zip"},
                        {.fileId = 12, .name = "B.ZIP", .shortDesc = "zip"}},
                       {{.fileId = 13, .name = "C.ZIP", .shortDesc = "zip"}}});
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    StartIn(2);
    plugin->Process();
    host.itemTexts[110] = "zip";
    host.checkedItems = {{114, 1}, {116, 1}};
    Answer(1);
    EXPECT_EQ(Step(1), (Strings{R"(HostPlaySound(7, "filedone.wav"))"}));
    EXPECT_EQ(plugin->state, 4);
    EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), c.records * ResultRecord::kSize);
  }
}

TEST_F(FlowTest, AnyAnswerWhileSearchingStopsTheSearch) {
  for (std::uint16_t id : {1, 2, 6, 220}) {
    StartIn(3);
    Answer(id);
    EXPECT_EQ(Calls(), Strings{});
    EXPECT_EQ(plugin->state, 13);
  }
}

// --- State 4: the results dialog. ---

TEST_F(FlowTest, ResultsDialogListsEveryRecordOfTheResultFile) {
  Bytes file = ResultFile(kTwoResults);
  file.resize(file.size() + 50, 0xEE);  // a trailing piece shorter than a record is not listed
  bbs.Write("work/lfresult.tmp", file);
  StartIn(4);
  std::strcpy(plugin->searchStatus, "Search netted 2 matches.");
  std::strcpy(plugin->queueStatus, "Download queue is empty.");
  plugin->selectedIndex = 1;
  EXPECT_EQ(
      Step(0),
      (Strings{
          DialogCall(200),
          R"(HostAddListItem(7, 210, "GAME.ZIP    \t09/05/96\t        1Kb     \ty    A game"))",
          R"(HostAddListItem(7, 210, "TINY.TXT    \t<no date avail>\t        0Kb     \tn    Tiny"))",
          R"(HostSetItemText(7, 227, "Search netted 2 matches."))",
          R"(HostSetItemText(7, 228, "Download queue is empty."))",
          "HostSetListSelection(7, 210, 1)", "HostShowDialog(7)"}));
}

TEST_F(FlowTest, ResultsLineFieldsAtTheirWidths) {
  bbs.Write(
      "work/lfresult.tmp",
      ResultFile({{.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",  // 32 characters: no cut
                   .shortDesc = "012345678901234567890123456789012345678901234567890123456789",
                   .fileSize = 0xFFFFFFFFu}}));
  StartIn(4);
  Step(0);
  EXPECT_EQ(ListItems(210),
            (Strings{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\t09/05/96\t        4194303Kb     \tn    "
                     "012345678901234567890123456789012345678901234567890123456789"}));
}

TEST_F(FlowTest, ResultsDialogWithoutResultFileBeepsAndShowsAnEmptyList) {
  StartIn(4);
  plugin->selectedIndex = -1;
  testing::internal::CaptureStderr();
  const Strings calls = Step(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");
  EXPECT_EQ(calls, (Strings{DialogCall(200), R"(HostSetItemText(7, 227, ""))",
                            R"(HostSetItemText(7, 228, ""))", "HostSetListSelection(7, 210, -1)",
                            "HostShowDialog(7)"}));
}

TEST_F(FlowTest, ResultsDialogAnswers) {
  struct Case {
    std::uint16_t answer;
    std::int16_t selection;
    std::uint16_t state;
    std::int16_t message;  // when state 10
  } cases[] = {
      {1, -1, 13, 0}, {1, 0, 13, 0},   {223, -1, 10, 6}, {224, -1, 10, 10}, {226, -1, 10, 11},
      {223, 1, 4, 0}, {224, 1, 4, 0},  {226, 1, 7, 0},   {998, -1, 9, 0},   {998, 1, 9, 0},
      {220, 1, 2, 0}, {220, -1, 2, 0}, {4711, 1, 13, 0}, {2, 0, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " with selection " + std::to_string(c.selection));
    bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));
    std::filesystem::remove(bbs.Path("work/lfqueue.tmp"));
    StartIn(4);
    std::strcpy(plugin->criteria, "old");
    plugin->optShortDesc = 1;
    if (c.selection >= 0)
      host.listSelections[210] = c.selection;
    else
      host.listSelections.erase(210);
    Answer(c.answer);
    const Strings calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "HostGetListSelection(7, 210)");
    EXPECT_EQ(plugin->selectedIndex, c.selection);
    EXPECT_EQ(plugin->state, c.state);
    if (c.state == 10) {
      EXPECT_EQ(plugin->messageIndex, c.message);
      EXPECT_EQ(plugin->messageFlags, 16);
      EXPECT_EQ(plugin->returnState, 4);
    }
    if (c.state == 9) {
      EXPECT_EQ(plugin->returnState, 4);
    }
    // Only New Lorvex deletes the results and resets the search.
    EXPECT_EQ(bbs.Exists("work/lfresult.tmp"), c.answer != 220);
    EXPECT_STREQ(plugin->criteria, c.answer == 220 ? "" : "old");
    EXPECT_EQ(plugin->optShortDesc, c.answer == 220 ? 0 : 1);
    // The file actions, for the selected line only.
    const bool queued = c.answer == 223 && c.selection >= 0;
    EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), queued ? QueueFile({502}) : Bytes{});
    if (queued) {
      EXPECT_STREQ(plugin->queueStatus, "There is 1 file in the download queue.");
    }
    const bool previewed = c.answer == 224 && c.selection >= 0;
    EXPECT_EQ(calls.back(), previewed ? "HostPreviewFile(7, 502)" : "HostGetListSelection(7, 210)");
  }
}

// After a message from the results dialog it is built again: list and selection restored.
TEST_F(FlowTest, MessagesFromResultsReturnToTheRebuiltList) {
  struct Case {
    std::uint16_t answer;
    std::int16_t selection;
    std::int16_t accessDownload;
    std::string box;
  } cases[] = {
      {226, -1, 1, MessageBoxCall(11, 16)},
      {224, -1, 1, MessageBoxCall(10, 16)},
      {223, -1, 1, MessageBoxCall(6, 16)},
      {223, 0, 0, MessageBoxCall(9, 16)},  // refused by QueueResult
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<Result> results = kTwoResults;
    results[0].accessDownload = c.accessDownload;
    bbs.Write("work/lfresult.tmp", ResultFile(results));
    StartIn(4);
    host.listSelections[210] = c.selection;
    Answer(c.answer);
    ASSERT_EQ(plugin->state, 10);
    EXPECT_EQ(Step(0), (Strings{c.box}));
    Answer(1);
    EXPECT_EQ(plugin->state, 4);
    const Strings calls = Step(0);
    EXPECT_EQ(ListItems(210).size(), 2u);
    EXPECT_EQ(calls.back(), "HostShowDialog(7)");
    EXPECT_EQ(calls[calls.size() - 2],
              "HostSetListSelection(7, 210, " + std::to_string(c.selection) + ")");
  }
}

// --- State 7: the full description. ---

class FullDescriptionTest : public FlowTest {
 protected:
  void Write(const FileEntry& entry, std::uint32_t resultFileId) {
    std::vector<std::uint32_t> offsets;
    bbs.Write("data/file.hgd", FileDatabase({{FileRecordBytes({.fileId = 1, .name = "FIRST.TXT"})},
                                             {FileRecordBytes(entry)}},
                                            &offsets));
    bbs.Write("work/lfresult.tmp",
              ResultFile({{.fileId = resultFileId, .name = "X", .recordOffset = offsets.at(1)}}));
  }
};

TEST_F(FullDescriptionTest, ShowsTheFileRecord) {
  FileEntry entry{.fileId = 77,
                  .name = "GAME.ZIP",
                  .shortDesc = "A game",
                  .imageSize = "21234",
                  .longDesc = std::string(300, 'L'),
                  .downloadCount = 5,
                  .uploadDate = 1051920510,
                  .fileSize = 1234321,
                  .isNewUpload = true,
                  .isFree = false};
  Write(entry, 77);
  StartIn(7);
  plugin->selectedIndex = 0;
  EXPECT_EQ(
      Step(0),
      (Strings{DialogCall(300), R"(HostSetItemText(7, 323, "*New Upload"))",
               R"(HostSetItemText(7, 320, "GAME.ZIP"))", R"(HostSetItemText(7, 321, "A game"))",
               R"(HostSetItemText(7, 322, ")" + std::string(248, 'L') + R"("))",
               R"(HostSetItemText(7, 325, "Image Size:\r21234"))",
               R"(HostSetItemText(7, 324, "File Date: 09/05/96  14:07"))",
               R"(HostSetItemText(7, 326, "1234321"))",
               R"(HostSetItemText(7, 327, "01/15/101\r5\ryes"))", "HostShowDialog(7)"}));

  entry.isNewUpload = false;
  entry.isFree = true;
  entry.longDesc = "short";
  Write(entry, 77);
  const Strings calls = Step(0);
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[1], R"(HostSetItemText(7, 323, ""))");
  EXPECT_EQ(calls[4], R"(HostSetItemText(7, 322, "short"))");
  EXPECT_EQ(calls[8], R"(HostSetItemText(7, 327, "01/15/101\r5\rno"))");
}

TEST_F(FullDescriptionTest, ChangedRecordShowsTheErrorText) {
  Write({.fileId = 78, .name = "OTHER.ZIP"}, 77);  // the record now holds another file
  StartIn(7);
  plugin->selectedIndex = 0;
  const Strings calls = Step(0);
  EXPECT_EQ(calls, (Strings{DialogCall(300),
                            fakehost::Call{"HostSetItemText",
                                           {fakehost::Arg::Number(7), fakehost::Arg::Number(322),
                                            fakehost::Arg::Text(Message(2).text)}}
                                .ToString(),
                            "HostShowDialog(7)"}));
}

TEST_F(FullDescriptionTest, Answers) {
  struct Case {
    std::uint16_t answer;
    std::int16_t accessDownload;
    std::uint16_t state;
    bool beep;
    Strings calls;
    std::vector<std::uint32_t> queue;
  } cases[] = {
      {1, 1, 4, false, {}, {}},
      {2, 1, 7, false, {"HostPreviewFile(7, 77)"}, {}},
      {6, 1, 7, true, {}, {77}},
      {6, 0, 10, true, {}, {}},  // refused: message 9, then back to the full description
      {7, 1, 4, true, {}, {}},
      {42, 1, 4, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    bbs.Write("work/lfresult.tmp",
              ResultFile({{.fileId = 77, .accessDownload = c.accessDownload}}));
    std::filesystem::remove(bbs.Path("work/lfqueue.tmp"));
    StartIn(7);
    plugin->selectedIndex = 0;
    testing::internal::CaptureStderr();
    Answer(c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.beep ? "\a" : "");
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), QueueFile(c.queue));
    if (c.state == 10) {
      EXPECT_EQ(plugin->messageIndex, 9);
      EXPECT_EQ(plugin->returnState, 7);
      Answer(1);
      EXPECT_EQ(plugin->state, 7);
    }
  }
}

// --- State 9: help. ---

TEST_F(FlowTest, HelpFilesAreSplitAndListed) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no help file
    Strings lines;
  } cases[] = {
      {"missing", std::nullopt, {kDefaultHelp, "", "", "", "", ""}},
      {"empty", "", {kDefaultHelp, "", "", "", "", ""}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", "", "", "", "", ""}},
      {"LF only", "one\ntwo\n", {"onetwo", "", "", "", "", ""}},
      {"CR only, no end", "a\rb", {"a", "b", "", "", "", "", ""}},
      {"five empty lines", "a\r\n\r\n\r\n\r\n\r\n\r\nb\r\n", {"a", "", "", "", "", ""}},
      {"four empty lines",
       "a\r\n\r\n\r\n\r\n\r\nb\r\n",
       {"a", "", "", "", "", "b", "", "", "", "", ""}},
      {"NUL ends the text", std::string("a\r\nb\0c\r\n", 8), {"a", "b", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bbs.Path("prog/lffhelp1.txt"));
    if (c.file) bbs.Write("prog/lffhelp1.txt", *c.file);
    StartIn(2);
    Answer(998);
    ASSERT_EQ(plugin->state, 9);
    const Strings calls = Step(0);
    EXPECT_EQ(calls.front(), DialogCall(400));
    EXPECT_EQ(calls.back(), "HostShowDialog(7)");
    EXPECT_EQ(calls.size(), c.lines.size() + 2);
    EXPECT_EQ(ListItems(401), c.lines);
  }
}

// A help text that fills the buffer: the listing stays inside its 2048 bytes and ends there.
TEST_F(FlowTest, HelpTextFillingTheBufferEndsAtItsEnd) {
  struct Case {
    const char* name;
    std::string file;
    Strings lines;
  } cases[] = {
      {"3000 bytes, one line", std::string(3000, 'x'), {std::string(2048, 'x')}},
      {"2048 bytes, CR last", std::string(2047, 'x') + "\r", {std::string(2047, 'x')}},
      {"three NULs left", std::string(2045, 'x') + "\r\r\r", {std::string(2045, 'x'), "", ""}},
      {"dropped LFs leave four NULs",
       std::string(2043, 'x') + "\n\n\n\n\n" + "tail",
       {std::string(2043, 'x'), "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Write("prog/lffhelp1.txt", c.file);
    StartIn(2);
    Answer(998);
    Step(0);
    EXPECT_EQ(ListItems(401), c.lines);
  }
}

TEST_F(FlowTest, HelpReturnsToTheDialogItCameFrom) {
  bbs.Write("prog/lffhelp1.txt", "search help\r\n");
  bbs.Write("prog/lffhelp2.txt", "results help\r\n");
  bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));

  StartIn(2);
  host.itemTexts[110] = "game";
  host.checkedItems = {{115, 1}};
  Answer(998);
  Step(0);
  EXPECT_EQ(ListItems(401).front(), "search help");
  Answer(1);
  EXPECT_EQ(plugin->state, 2);
  EXPECT_EQ(Step(0), (Strings{DialogCall(100), R"(HostSetItemText(7, 110, "game"))",
                              "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 115)",
                              "HostShowDialog(7)"}));

  plugin->state = 4;
  host.listSelections[210] = 1;
  Answer(998);
  Step(0);
  EXPECT_EQ(ListItems(401).front(), "results help");
  Answer(1);
  EXPECT_EQ(plugin->state, 4);
  Step(0);
  EXPECT_EQ(ListItems(210).size(), 2u);
  EXPECT_EQ(host.CallsNamed("HostSetListSelection").at(0).Number(2), 1);
}

// Reads that fail: the help keeps its default text rather than showing nothing, and the
// results list ends at the failed read while the dialog is still shown.
TEST_F(FlowTest, FailedReadsOfHelpAndResults) {
  struct FailingReads : platform::FileFaults {
    bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t) override { return -1; }
    std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
    bool FailDelete(std::string_view) override { return false; }
  } faults;
  bbs.Write("prog/lffhelp1.txt", "search help\r\n");
  bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));
  StartIn(2);
  platform::SetFileFaults(&faults);
  Answer(998);
  Step(0);
  EXPECT_EQ(ListItems(401), (Strings{kDefaultHelp, "", "", "", "", ""}));

  plugin->state = 4;
  const Strings calls = Step(0);
  platform::SetFileFaults(nullptr);
  EXPECT_EQ(ListItems(210), Strings{});
  EXPECT_EQ(calls.front(), DialogCall(200));
  EXPECT_EQ(calls.back(), "HostShowDialog(7)");
}

// --- States 13 and 14: the queue prompt and the end. ---

TEST_F(FlowTest, QueuePromptAnswers) {
  struct Case {
    std::uint16_t answer;
    std::uint16_t state;
    Strings calls;
    bool queueKept;
  } cases[] = {
      {6, 13, {"HostQueueDownload(7, 31)", "HostQueueDownload(7, 32)"}, false},
      {7, 14, {}, true},
      {2, 14, {}, false},
      {1, 14, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    bbs.Write("work/lfqueue.tmp", QueueFile({31, 32}));
    StartIn(13);
    EXPECT_EQ(Step(0), (Strings{MessageBoxCall(3, 35)}));
    EXPECT_EQ(plugin->state, 13);
    Answer(c.answer);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Exists("work/lfqueue.tmp"), c.queueKept);
    EXPECT_EQ(Step(2), Strings{});  // the use is over: no prompt again
  }
}

TEST_F(FlowTest, UseEndsWithoutPromptWhenTheQueueIsEmpty) {
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty queue file" : "no queue file");
    if (emptyFile) bbs.Write("work/lfqueue.tmp", Bytes{});
    StartIn(13);
    EXPECT_EQ(Step(2), Strings{});
  }
  StartIn(14);
  EXPECT_EQ(Step(2), Strings{});
  Answer(1);
  EXPECT_EQ(plugin->state, 13);
}

// --- One whole use, through the steps a host makes. ---

TEST_F(FlowTest, WholeUseFromSearchToDownload) {
  bbs.WriteDatabase(
      {{{.fileId = 21, .name = "DOOM.ZIP", .shortDesc = "A game", .fileSize = 4096}},
       {{.fileId = 22, .name = "DOOM2.ZIP", .shortDesc = "Another game", .fileSize = 8192}}});
  plugin->state = 0;
  EXPECT_EQ(RunUntilWait(), 0);  // the search dialog
  host.itemTexts[110] = "doom";
  host.checkedItems = {{113, 1}, {114, 1}};
  Answer(1);
  host.Clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunUntilWait(), 0);                             // searched, then the results dialog
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");  // no match: no result file
  EXPECT_EQ(ListItems(210).size(), 0u);  // names are upper case: "doom" is no substring of them
  EXPECT_EQ(plugin->state, 4);

  Answer(220);  // New Lorvex
  EXPECT_EQ(RunUntilWait(), 0);
  host.itemTexts[110] = "game";
  Answer(1);
  host.Clear();
  EXPECT_EQ(RunUntilWait(), 0);
  EXPECT_EQ(ListItems(210),
            (Strings{"DOOM.ZIP    \t09/05/96\t        4Kb     \tn    A game",
                     "DOOM2.ZIP   \t09/05/96\t        8Kb     \tn    Another game"}));
  host.listSelections[210] = 1;
  Answer(223);  // queue DOOM2.ZIP
  EXPECT_EQ(plugin->state, 4);
  host.Clear();
  EXPECT_EQ(RunUntilWait(), 0);
  EXPECT_EQ(host.CallsNamed("HostSetItemText").at(1).Text(2),
            "There is 1 file in the download queue.");
  Answer(1);  // leave
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(3, 35)}));
  Answer(6);
  EXPECT_EQ(Calls(), (Strings{"HostQueueDownload(7, 22)"}));
  EXPECT_EQ(Step(2), Strings{});
  EXPECT_TRUE(bbs.Exists("work/lfresult.tmp"));  // kept for the next use
}

}  // namespace
}  // namespace flow
