// Flow tests of the state machine through the fake host: every state's step and every answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lorvexfile/ids.h"
#include "lorvexfile/message_table.h"
#include "platform/files.h"
#include "support/flow_fixture.h"

namespace flow {
namespace {

// The help list must show exactly this text when the help file is missing, empty or unreadable, so
// a change in the module's wording has to be made here too.
const char kDefaultHelp[] = "Sorry... No help text available. Please notify your system operator.";

// Takes text and caption from the module's own message table and formats them with the same
// Call::ToString as the recorded calls. A reworded message therefore needs no change in the tests,
// and quoting cannot differ. The argument order is the host function's: handle, text, caption,
// style.
std::string MessageBoxCall(int index, int style) {
  const MessageEntry& m = Message(index);
  return fakehost::Call{"HostMessageBox",
                        {fakehost::Arg::Number(kHandle), fakehost::Arg::Text(m.text),
                         fakehost::Arg::Text(m.caption), fakehost::Arg::Number(style)}}
      .ToString();
}

// The comparison is ordered, so this fixes the sequence as well as the set of reads: the search
// text first, with its limit of 64, then the six boxes.
const Strings kReadSearchDialog = {"HostGetItemText(7, 110, 64)", "HostIsItemChecked(7, 117)",
                                   "HostIsItemChecked(7, 113)",   "HostIsItemChecked(7, 114)",
                                   "HostIsItemChecked(7, 115)",   "HostIsItemChecked(7, 116)",
                                   "HostIsItemChecked(7, 118)"};

// The values sit at the edges of the line format: 1536 bytes shows as 1Kb and 1023 as 0Kb, since
// sizes are divided by 1024 and rounded down. The second entry has no date and is not free, so
// both forms of those columns appear. List index 1 is file id 502, which the queue and preview
// checks rely on.
const std::vector<Result> kTwoResults = {
    {.fileId = 501, .name = "GAME.ZIP", .shortDesc = "A game", .fileSize = 1536, .isFree = true},
    {.fileId = 502,
     .name = "TINY.TXT",
     .shortDesc = "Tiny",
     .fileSize = 1023,
     .fileDate = kNoDate}};

// --- State 0: start and the resume prompt. ---

TEST_F(FlowTest, StartWithoutEarlierResultsShowsNoPrompt) {
  // A result file with no bytes counts as no earlier results: there is nothing to resume, so the
  // start goes on as if the file were missing.
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty result file" : "no result file");
    if (emptyFile) bbs.Write("work/lfresult.tmp", Bytes{});
    plugin->state = state::kStart;
    // In these tests 1 goes with a step after which the host just calls again, 0 with one that has
    // put up a dialog or box, and 2 with the end of the use. The start moves to the search
    // dialog's state here, but the dialog itself is shown by the next step.
    Step(1);
    EXPECT_EQ(host.Count("HostMessageBox"), 0u);
    EXPECT_EQ(plugin->state, state::kSearchDialog);
    // The settings were loaded and the options reset on the way.
    EXPECT_STREQ(plugin->searchHelpPath, (bbs.Path("prog") + "\\lffhelp1.txt").c_str());
    EXPECT_EQ(plugin->optFileName, 1);
  }
}

// The prompt and its answer are both handled in kStart. Yes and No are the two answers with a
// meaning of their own; anything else, even an unknown id, leaves the use by way of the queue
// prompt and keeps the results for another time.
TEST_F(FlowTest, ResumePromptAndItsAnswers) {
  struct Case {
    std::uint16_t answer;
    std::uint16_t state;
    bool resultFileKept;
  } cases[] = {{control::kYes, state::kResults, true},
               {control::kNo, state::kSearchDialog, false},
               {control::kCancel, state::kQueuePrompt, true},
               {control::kOk, state::kQueuePrompt, true},
               {99, state::kQueuePrompt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Written anew for each case, because the answer No deletes it.
    bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));
    plugin->state = state::kStart;
    const Strings calls = Step(0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), MessageBoxCall(message::kResumePrompt, message::kStyleYesNo));
    // The state must not move while the box is open, since the next answer is interpreted by the
    // state it arrives in.
    EXPECT_EQ(plugin->state, state::kStart);

    // A leftover selection, to show that resuming resets it to -1 rather than finding it there
    // already.
    plugin->selectedIndex = 3;
    Answer(c.answer);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Exists("work/lfresult.tmp"), c.resultFileKept);
    if (c.answer == control::kYes) {  // resumed: status lines counted, nothing selected
      // No search has run in this use, so the 2 can only come from the two records in the file.
      EXPECT_STREQ(plugin->searchStatus, "Search netted 2 matches.");
      EXPECT_STREQ(plugin->queueStatus, "Download queue is empty.");
      EXPECT_EQ(plugin->selectedIndex, -1);
    }
  }
}

// --- State 2: the search dialog. ---

TEST_F(FlowTest, SearchDialogIsBuiltFromTextAndOptions) {
  StartIn(state::kSearchDialog);
  // Building the dialog is the step that sets the count back to 0. The search tests below call
  // Process() once before they answer for this reason.
  plugin->resultCount = 9;
  // A ticked option gives one HostCheckItem call and a cleared one gives none. The three boxes
  // here are the defaults that ResetCriteria sets: CD-ROM, file name and sound. The text is set
  // even when it is empty.
  EXPECT_EQ(Step(0),
            (Strings{DialogCall(dialog::kSearch), R"(HostSetItemText(7, 110, ""))",
                     "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 117)",
                     "HostCheckItem(7, 113)", "HostCheckItem(7, 116)", "HostShowDialog(7)"}));
  EXPECT_EQ(plugin->resultCount, 0);

  std::strcpy(plugin->criteria, "zip");
  plugin->optFileName = plugin->optShortDesc = plugin->optLongDesc = 1;
  // Options are numbers, not bools: a value other than 0 ticks the box, so -5 must act like 1.
  plugin->optNotifySound = plugin->optIncludeCdrom = plugin->optCaseSensitive = -5;
  EXPECT_EQ(Step(0),
            (Strings{DialogCall(dialog::kSearch), R"(HostSetItemText(7, 110, "zip"))",
                     "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 117)",
                     "HostCheckItem(7, 113)", "HostCheckItem(7, 114)", "HostCheckItem(7, 115)",
                     "HostCheckItem(7, 116)", "HostCheckItem(7, 118)", "HostShowDialog(7)"}));
}

// OK checks the text before the areas. The text needs three characters, counted as typed: "a b"
// and "  x" pass with 3, while "*?" fails with 2. Then at least one of file name, short or long
// description must be ticked; the CD-ROM, case and sound boxes do not count as areas. Cancel, Help
// and unknown ids skip both checks.
TEST_F(FlowTest, SearchDialogAnswers) {
  struct Case {
    const char* text;
    std::map<std::int16_t, std::uint16_t> ticked;
    std::uint16_t answer;
    std::uint16_t state;
    std::int16_t message;  // when state 10
  } cases[] = {
      {"ab",
       {{control::kSearchFileName, 1}},
       control::kOk,
       state::kMessage,
       message::kTooObscure},                                                        // too short
      {"a b", {{control::kSearchFileName, 1}}, control::kOk, state::kSearching, 0},  // blanks count
      {"\"a\"", {{control::kSearchFileName, 1}}, control::kOk, state::kSearching, 0},  // quotes too
      {"*?", {{control::kSearchFileName, 1}}, control::kOk, state::kMessage, message::kTooObscure},
      {"  x", {{control::kSearchShortDesc, 1}}, control::kOk, state::kSearching, 0},  //
      {"abc", {{control::kSearchLongDesc, 1}}, control::kOk, state::kSearching, 0},   //
      {"abc",
       {{control::kIncludeCdrom, 1}, {control::kCaseSensitive, 1}, {control::kNotifySound, 1}},
       control::kOk,
       state::kMessage,
       message::kNoArea},                                             // no area to search
      {"", {}, control::kOk, state::kMessage, message::kTooObscure},  // the length is checked first
      {"abc", {{control::kSearchFileName, 1}}, control::kCancel, state::kQueuePrompt, 0},  // Cancel
      {"abc", {{control::kSearchFileName, 1}}, control::kHelp, state::kHelp, 0},           // Help
      {"abc",
       {{control::kSearchFileName, 1}},
       555,
       state::kQueuePrompt,
       0},  // a control with no meaning here
  };
  // The same by the smart rules: the length still counts the whole text.
  for (const bool smart : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.answer) +
                   (smart ? " smart" : ""));
      StartIn(state::kSearchDialog);
      plugin->smartSearch = smart;
      // Left over from an earlier search. If an answer did not reset it, the next search would
      // begin at block 5 and miss blocks 0 to 4.
      plugin->scanBlock = 5;
      host.itemTexts[control::kCriteria] = c.text;
      host.checkedItems = c.ticked;
      Answer(c.answer);
      // The dialog is read in full whatever the answer, Cancel and Help included, and the answer
      // makes no other host call. Help depends on this, because the dialog is later rebuilt from
      // the stored values.
      EXPECT_EQ(Calls(), kReadSearchDialog);
      EXPECT_EQ(plugin->state, c.state);
      // The text is stored before it is judged, so even a refused one is there to be shown again.
      EXPECT_STREQ(plugin->criteria, c.text);
      EXPECT_EQ(plugin->scanBlock, 0);
      EXPECT_EQ(plugin->optFileName, c.ticked.contains(control::kSearchFileName) ? 1 : 0);
      // The answer just records which box to show, its style and where to go afterwards. The box
      // itself appears with the next step.
      if (c.state == state::kMessage) {
        EXPECT_EQ(plugin->messageIndex, c.message);
        EXPECT_EQ(plugin->messageFlags, message::kStyleStop);
        EXPECT_EQ(plugin->returnState, state::kSearchDialog);
      }
      if (c.state == state::kHelp) {
        EXPECT_EQ(plugin->returnState, state::kSearchDialog);
        EXPECT_EQ(plugin->helpDialogId, dialog::kHelp);
      }
    }
  }
}

// A refused search text comes back in the dialog as entered, boxes included.
TEST_F(FlowTest, MessageFromSearchDialogReturnsToItAsEntered) {
  StartIn(state::kSearchDialog);
  host.itemTexts[control::kCriteria] = "ab";
  host.checkedItems = {{control::kSearchShortDesc, 1}, {control::kCaseSensitive, 1}};
  Answer(control::kOk);
  // This step shows the box and stays in kMessage; the answer to it, whichever dialog was refused,
  // leads to returnState.
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kTooObscure, message::kStyleStop)}));
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kSearchDialog);
  // The boxes 117, 113 and 116, ticked by default, are absent: coming back from a message must not
  // reset the options.
  EXPECT_EQ(Step(0), (Strings{DialogCall(dialog::kSearch), R"(HostSetItemText(7, 110, "ab"))",
                              "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 114)",
                              "HostCheckItem(7, 118)", "HostShowDialog(7)"}));
}

// --- State 3: the search. ---

TEST_F(FlowTest, SearchOfSeveralBlocksEndsWithResultsAndSound) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    // Each inner brace pair is one block of the file database. The block without a match lies
    // between two with one, so a search that stopped at an empty block would find 1 instead of 2.
    bbs.WriteDatabase({{{.fileId = 11, .name = "ONE.ZIP", .shortDesc = "first zip"}},
                       {{.fileId = 12, .name = "TWO.TXT", .shortDesc = "no match"}},
                       {{.fileId = 13, .name = "THREE.ZIP", .shortDesc = "another zip"}}});
    // The first pass leaves its two records behind, and the size check at the end of the loop must
    // see those of this pass alone.
    std::filesystem::remove(bbs.Path("work/lfresult.tmp"));
    StartIn(state::kSearchDialog);
    host.itemTexts[control::kCriteria] = "zip";
    host.checkedItems = {{control::kSearchShortDesc, 1}, {control::kNotifySound, sound ? 1 : 0}};
    plugin->Process();  // shows the dialog: no results counted
    Answer(control::kOk);
    ASSERT_EQ(plugin->state, state::kSearching);

    // One block per step: blocks 0, 1 and 2, then the end of the file.
    for (int block = 0; block < 3; ++block) {
      // Scanning makes no host calls. Returning after each block gives the host a chance to
      // deliver an answer that stops the search.
      EXPECT_EQ(Step(1), Strings{});
      EXPECT_EQ(plugin->state, state::kSearching);
      // scanBlock is the next block to read: 1 after block 0, and 3 after the last one.
      EXPECT_EQ(plugin->scanBlock, block + 1);
    }
    // Reaching the end of the file takes a step of its own, so three blocks need four steps. That
    // step returns 1 and not 0, because the results dialog is shown by the step after it.
    const Strings last = Step(1);
    EXPECT_EQ(plugin->state, state::kResults);
    EXPECT_EQ(last, sound ? Strings{R"(HostPlaySound(7, "filedone.wav"))"} : Strings{});
    EXPECT_STREQ(plugin->searchStatus, "Search netted 2 matches.");
    EXPECT_EQ(plugin->selectedIndex, -1);
    EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), 2 * ResultRecord::kSize);
  }
}

// The cap ends the search at the step that reaches it, later blocks unscanned; a cap of 0
// ends it after the first step.
TEST_F(FlowTest, SearchEndsAtTheResultCap) {
  // With a cap of 1, block 0 holds two matches and A.ZIP alone is written, so the cap also counts
  // within a block. With 0 or -3 nothing is written, yet the search still ends normally, with the
  // sound and the results state.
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
    StartIn(state::kSearchDialog);
    plugin->Process();
    host.itemTexts[control::kCriteria] = "zip";
    host.checkedItems = {{control::kSearchShortDesc, 1}, {control::kNotifySound, 1}};
    Answer(control::kOk);
    // One step is enough, where an uncapped search of these two blocks would need three: C.ZIP in
    // block 1 is not reached.
    EXPECT_EQ(Step(1), (Strings{R"(HostPlaySound(7, "filedone.wav"))"}));
    EXPECT_EQ(plugin->state, state::kResults);
    EXPECT_EQ(bbs.Read("work/lfresult.tmp").size(), c.records * ResultRecord::kSize);
  }
}

// The ids have different meanings in other states, but here they are all treated alike. A stopped
// search goes to the queue prompt, not to the results, and plays no sound.
TEST_F(FlowTest, AnyAnswerWhileSearchingStopsTheSearch) {
  for (std::uint16_t id : {control::kOk, control::kCancel, control::kYes, control::kNewSearch}) {
    StartIn(state::kSearching);
    Answer(id);
    EXPECT_EQ(Calls(), Strings{});
    EXPECT_EQ(plugin->state, state::kQueuePrompt);
  }
}

// --- State 4: the results dialog. ---

TEST_F(FlowTest, ResultsDialogListsEveryRecordOfTheResultFile) {
  Bytes file = ResultFile(kTwoResults);
  // After two whole records the next read yields 50 bytes. The list has to end there, or it would
  // show a line made partly of bytes that were not read.
  file.resize(file.size() + 50, 0xEE);  // a trailing piece shorter than a record is not listed
  bbs.Write("work/lfresult.tmp", file);
  StartIn(state::kResults);
  std::strcpy(plugin->searchStatus, "Search netted 2 matches.");
  std::strcpy(plugin->queueStatus, "Download queue is empty.");
  plugin->selectedIndex = 1;
  EXPECT_EQ(
      Step(0),
      (Strings{
          DialogCall(dialog::kResults),
          R"(HostAddListItem(7, 210, "GAME.ZIP    \t09/05/96\t        1Kb     \ty    A game"))",
          R"(HostAddListItem(7, 210, "TINY.TXT    \t<no date avail>\t        0Kb     \tn    Tiny"))",
          R"(HostSetItemText(7, 227, "Search netted 2 matches."))",
          R"(HostSetItemText(7, 228, "Download queue is empty."))",
          "HostSetListSelection(7, 210, 1)", "HostShowDialog(7)"}));
}

TEST_F(FlowTest, ResultsLineFieldsAtTheirWidths) {
  // The 12 characters of the name column are a minimum, so a longer name pushes the rest along
  // instead of being cut. The size is the largest 32-bit value and must be treated as unsigned:
  // 4294967295 / 1024 gives 4194303, where a signed reading would give a negative number or 0.
  bbs.Write(
      "work/lfresult.tmp",
      ResultFile({{.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",  // 32 characters: no cut
                   .shortDesc = "012345678901234567890123456789012345678901234567890123456789",
                   .fileSize = 0xFFFFFFFFu}}));
  StartIn(state::kResults);
  Step(0);
  EXPECT_EQ(ListItems(control::kResultsList),
            (Strings{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\t09/05/96\t        4194303Kb     \tn    "
                     "012345678901234567890123456789012345678901234567890123456789"}));

  // A date from 2000 on: years since 1900, or the last two digits when the sysop says so.
  bbs.Write("work/lfresult.tmp", ResultFile({{.name = "A", .fileDate = 1051920510}}));
  // The year is 2001: 101 years since 1900 in the first form, and 101 modulo 100, written as 01,
  // in the second. The flag is read each time the list is built, so no new start is needed between
  // the two.
  for (const auto& [twoDigits, date] : {std::pair{false, "01/15/101"}, {true, "01/15/01"}}) {
    plugin->twoDigitYears = twoDigits;
    Step(0);
    EXPECT_EQ(ListItems(control::kResultsList),
              Strings{std::string("A           \t") + date + "\t        0Kb     \tn    "});
  }
}

TEST_F(FlowTest, ResultsDialogWithoutResultFileBeepsAndShowsAnEmptyList) {
  StartIn(state::kResults);
  plugin->selectedIndex = -1;
  // The beep is the character \a on stderr, so the capture encloses this one step.
  testing::internal::CaptureStderr();
  const Strings calls = Step(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");
  // A missing file does not keep the dialog from opening, as New Search and Help must stay within
  // reach. The selection call is made even for -1, which means no line.
  EXPECT_EQ(calls, (Strings{DialogCall(dialog::kResults), R"(HostSetItemText(7, 227, ""))",
                            R"(HostSetItemText(7, 228, ""))", "HostSetListSelection(7, 210, -1)",
                            "HostShowDialog(7)"}));
}

// The selection is fetched and stored first, whatever the answer. Queue, Preview and Full
// Description need a selected line and otherwise lead to a message, each with its own text; the
// other answers work without one. Queue and Preview stay in kResults, so the next step shows the
// list again.
TEST_F(FlowTest, ResultsDialogAnswers) {
  struct Case {
    std::uint16_t answer;
    std::int16_t selection;
    std::uint16_t state;
    std::int16_t message;  // when state 10
  } cases[] = {
      {control::kOk, -1, state::kQueuePrompt, 0},
      {control::kOk, 0, state::kQueuePrompt, 0},
      {control::kQueue, -1, state::kMessage, message::kNoSelectionQueue},
      {control::kPreview, -1, state::kMessage, message::kNoSelectionPreview},
      {control::kFullDesc, -1, state::kMessage, message::kNoSelectionFullDesc},
      {control::kQueue, 1, state::kResults, 0},
      {control::kPreview, 1, state::kResults, 0},
      {control::kFullDesc, 1, state::kFullDescription, 0},
      {control::kHelp, -1, state::kHelp, 0},
      {control::kHelp, 1, state::kHelp, 0},
      {control::kNewSearch, 1, state::kSearchDialog, 0},
      {control::kNewSearch, -1, state::kSearchDialog, 0},
      {4711, 1, state::kQueuePrompt, 0},
      {control::kCancel, 0, state::kQueuePrompt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " with selection " + std::to_string(c.selection));
    // Rebuilt for each case, since New Search deletes the result file and the queue must hold
    // nothing from the case before.
    WriteFoundResults(kTwoResults);
    std::filesystem::remove(bbs.Path("work/lfqueue.tmp"));
    StartIn(state::kResults);
    std::strcpy(plugin->criteria, "old");
    plugin->optShortDesc = 1;
    if (c.selection >= 0)
      host.listSelections[control::kResultsList] = c.selection;
    else
      host.listSelections.erase(control::kResultsList);
    Answer(c.answer);
    const Strings calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "HostGetListSelection(7, 210)");
    EXPECT_EQ(plugin->selectedIndex, c.selection);
    EXPECT_EQ(plugin->state, c.state);
    if (c.state == state::kMessage) {
      EXPECT_EQ(plugin->messageIndex, c.message);
      EXPECT_EQ(plugin->messageFlags, message::kStyleStop);
      EXPECT_EQ(plugin->returnState, state::kResults);
    }
    if (c.state == state::kHelp) {
      EXPECT_EQ(plugin->returnState, state::kResults);
    }
    // Only New Lorvex deletes the results and resets the search.
    EXPECT_EQ(bbs.Exists("work/lfresult.tmp"), c.answer != 220);
    EXPECT_STREQ(plugin->criteria, c.answer == control::kNewSearch ? "" : "old");
    EXPECT_EQ(plugin->optShortDesc, c.answer == control::kNewSearch ? 0 : 1);
    // The file actions, for the selected line only.
    const bool queued = c.answer == control::kQueue && c.selection >= 0;
    // Index 1 in the list is the second record, so its id 502 is what gets queued, not the index.
    // A missing queue file reads as empty bytes here.
    EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), queued ? QueueFile({502}) : Bytes{});
    if (queued) {
      EXPECT_STREQ(plugin->queueStatus, "There is 1 file in the download queue.");
    }
    const bool previewed = c.answer == control::kPreview && c.selection >= 0;
    // When nothing is previewed, the selection read is the first call and also the last. Queueing
    // in particular does not tell the host: the downloads are handed over at the queue prompt.
    EXPECT_EQ(calls.back(), previewed ? "HostPreviewFile(7, 502)" : "HostGetListSelection(7, 210)");
  }
}

// After a message from the results dialog it is built again: list and selection restored.
TEST_F(FlowTest, MessagesFromResultsReturnToTheRebuiltList) {
  // The last case has a valid selection but a record without download access, so it is turned down
  // by the queueing itself. It must take the same way back as the missing selections.
  struct Case {
    std::uint16_t answer;
    std::int16_t selection;
    std::int16_t accessDownload;
    std::string box;
  } cases[] = {
      {control::kFullDesc, -1, 1,
       MessageBoxCall(message::kNoSelectionFullDesc, message::kStyleStop)},
      {control::kPreview, -1, 1, MessageBoxCall(message::kNoSelectionPreview, message::kStyleStop)},
      {control::kQueue, -1, 1, MessageBoxCall(message::kNoSelectionQueue, message::kStyleStop)},
      {control::kQueue, 0, 0,
       MessageBoxCall(message::kNoDownload, message::kStyleStop)},  // refused by QueueResult
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<Result> results = kTwoResults;
    results[0].accessDownload = c.accessDownload;
    WriteFoundResults(results);
    StartIn(state::kResults);
    host.listSelections[control::kResultsList] = c.selection;
    Answer(c.answer);
    ASSERT_EQ(plugin->state, state::kMessage);
    EXPECT_EQ(Step(0), (Strings{c.box}));
    Answer(control::kOk);
    EXPECT_EQ(plugin->state, state::kResults);
    const Strings calls = Step(0);
    EXPECT_EQ(ListItems(control::kResultsList).size(), 2u);
    EXPECT_EQ(calls.back(), "HostShowDialog(7)");
    EXPECT_EQ(calls[calls.size() - 2],
              "HostSetListSelection(7, 210, " + std::to_string(c.selection) + ")");
  }
}

// --- State 7: the full description. ---

class FullDescriptionTest : public FlowTest {
 protected:
  // Puts the entry in the second block and points the result record at its offset, so that a read
  // from the start of the file would show FIRST.TXT. The id in the result record is passed
  // separately, which lets a test make it disagree with the record at that offset.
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
  // The values differ from those of the results list on purpose: the long description of 300
  // characters is cut to 248, the size appears in bytes and not in Kb, and the last word of item
  // 327 is the reverse of isFree.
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
  StartIn(state::kFullDescription);
  plugin->selectedIndex = 0;
  EXPECT_EQ(
      Step(0),
      (Strings{DialogCall(dialog::kFullDescription), R"(HostSetItemText(7, 323, "*New Upload"))",
               R"(HostSetItemText(7, 320, "GAME.ZIP"))", R"(HostSetItemText(7, 321, "A game"))",
               R"(HostSetItemText(7, 322, ")" + std::string(248, 'L') + R"("))",
               R"(HostSetItemText(7, 325, "Image Size:\r21234"))",
               R"(HostSetItemText(7, 324, "File Date: 09/05/96  14:07"))",
               R"(HostSetItemText(7, 326, "1234321"))",
               R"(HostSetItemText(7, 327, "01/15/101\r5\ryes"))", "HostShowDialog(7)"}));

  // Showing the dialog leaves the state unchanged, and each build reads the record from the file
  // again. Another Step is therefore enough to see the changed entry.
  entry.isNewUpload = false;
  entry.isFree = true;
  entry.longDesc = "short";
  Write(entry, 77);
  const Strings calls = Step(0);
  // Checked with ASSERT because the lines below index into the calls: the dialog, eight texts and
  // the final show make 10.
  ASSERT_EQ(calls.size(), 10u);
  // The mark is set to an empty text rather than left out, so the item keeps the same place in the
  // sequence.
  EXPECT_EQ(calls[1], R"(HostSetItemText(7, 323, ""))");
  EXPECT_EQ(calls[4], R"(HostSetItemText(7, 322, "short"))");
  EXPECT_EQ(calls[8], R"(HostSetItemText(7, 327, "01/15/101\r5\rno"))");

  // The sysop's two-digit years, in both dates.
  entry.fileDate = 1051920510;
  Write(entry, 77);
  plugin->twoDigitYears = true;
  const Strings twoDigits = Step(0);
  ASSERT_EQ(twoDigits.size(), 10u);
  EXPECT_EQ(twoDigits[6], R"(HostSetItemText(7, 324, "File Date: 01/15/01  08:30"))");
  EXPECT_EQ(twoDigits[8], R"(HostSetItemText(7, 327, "01/15/01\r5\rno"))");
}

TEST_F(FullDescriptionTest, ChangedRecordShowsTheErrorText) {
  // Results outlive a use, so the database may have changed since the search. The offset then
  // leads to a readable record with id 78 where 77 was found; the ids are compared, and none of
  // the other file's fields may appear.
  Write({.fileId = 78, .name = "OTHER.ZIP"}, 77);  // the record now holds another file
  StartIn(state::kFullDescription);
  plugin->selectedIndex = 0;
  const Strings calls = Step(0);
  EXPECT_EQ(calls, (Strings{DialogCall(dialog::kFullDescription),
                            fakehost::Call{"HostSetItemText",
                                           {fakehost::Arg::Number(7), fakehost::Arg::Number(322),
                                            fakehost::Arg::Text(Message(2).text)}}
                                .ToString(),
                            "HostShowDialog(7)"}));
}

// In this dialog the ids carry other meanings than their names: Cancel previews the file and
// stays, Yes queues it and stays, and No beeps and goes back to the list. OK and unknown ids go
// back without a beep. For Yes the beep comes even when the download is refused.
TEST_F(FullDescriptionTest, Answers) {
  struct Case {
    std::uint16_t answer;
    std::int16_t accessDownload;
    std::uint16_t state;
    bool beep;
    Strings calls;
    std::vector<std::uint32_t> queue;
  } cases[] = {
      {control::kOk, 1, state::kResults, false, {}, {}},
      {control::kCancel, 1, state::kFullDescription, false, {"HostPreviewFile(7, 77)"}, {}},
      {control::kYes, 1, state::kFullDescription, true, {}, {77}},
      {control::kYes, 0, state::kMessage, true, {}, {}},  // refused: kNoDownload, then back to the
                                                          // full description
      {control::kNo, 1, state::kResults, true, {}, {}},
      {42, 1, state::kResults, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteFoundResults({{.fileId = 77, .accessDownload = c.accessDownload}});
    std::filesystem::remove(bbs.Path("work/lfqueue.tmp"));
    StartIn(state::kFullDescription);
    plugin->selectedIndex = 0;
    testing::internal::CaptureStderr();
    Answer(c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.beep ? "\a" : "");
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Read("work/lfqueue.tmp"), QueueFile(c.queue));
    if (c.state == state::kMessage) {
      // The refusal is the same as from the results list, but returnState differs: the user comes
      // back to the description and not to the list.
      EXPECT_EQ(plugin->messageIndex, 9);
      EXPECT_EQ(plugin->returnState, state::kFullDescription);
      Answer(control::kOk);
      EXPECT_EQ(plugin->state, state::kFullDescription);
    }
  }
}

// --- State 9: help. ---

TEST_F(FlowTest, HelpFilesAreSplitAndListed) {
  // A CR ends a line and LFs are dropped, so "one\ntwo\n" becomes the single line "onetwo". The
  // list ends after five empty lines in a row, which are themselves listed: after four, "b" still
  // appears, after five it does not. A NUL in the file cuts the text before it is split, so "c" is
  // not listed.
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
    // Removed first, so the missing case does not find a file from an earlier test case.
    std::filesystem::remove(bbs.Path("prog/lffhelp1.txt"));
    if (c.file) bbs.Write("prog/lffhelp1.txt", *c.file);
    StartIn(state::kSearchDialog);
    Answer(control::kHelp);
    ASSERT_EQ(plugin->state, state::kHelp);
    const Strings calls = Step(0);
    EXPECT_EQ(calls.front(), DialogCall(dialog::kHelp));
    EXPECT_EQ(calls.back(), "HostShowDialog(7)");
    // The two extra calls are the dialog's creation and its showing; each of the others adds one
    // line.
    EXPECT_EQ(calls.size(), c.lines.size() + 2);
    EXPECT_EQ(ListItems(control::kHelpList), c.lines);
  }
}

// A help text that fills the buffer: the listing stays inside its 2048 bytes and ends there.
TEST_F(FlowTest, HelpTextFillingTheBufferEndsAtItsEnd) {
  // The buffer may have no NUL at its end, so the listing has to stop by position as well. With
  // 2045 characters and three CRs, the first CR ends the text and the other two give two empty
  // lines. With 2043 characters and five LFs, the read stops before "tail"; the five freed bytes
  // are NULs, one ending the text and four listed as empty lines.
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
    StartIn(state::kSearchDialog);
    Answer(control::kHelp);
    Step(0);
    EXPECT_EQ(ListItems(control::kHelpList), c.lines);
  }
}

// The state in which Help is chosen decides both the file, lffhelp1.txt or lffhelp2.txt, and the
// dialog to return to. What was entered or selected there must survive the visit.
TEST_F(FlowTest, HelpReturnsToTheDialogItCameFrom) {
  bbs.Write("prog/lffhelp1.txt", "search help\r\n");
  bbs.Write("prog/lffhelp2.txt", "results help\r\n");
  bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));

  StartIn(state::kSearchDialog);
  host.itemTexts[control::kCriteria] = "game";
  host.checkedItems = {{control::kSearchLongDesc, 1}};
  Answer(control::kHelp);
  Step(0);
  EXPECT_EQ(ListItems(control::kHelpList).front(), "search help");
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kSearchDialog);
  EXPECT_EQ(Step(0), (Strings{DialogCall(dialog::kSearch), R"(HostSetItemText(7, 110, "game"))",
                              "HostLimitItemText(7, 110, 64)", "HostCheckItem(7, 115)",
                              "HostShowDialog(7)"}));

  // The state is set directly and the same object goes on, so a return state or help path left
  // from the first visit would show up here.
  plugin->state = state::kResults;
  host.listSelections[control::kResultsList] = 1;
  Answer(control::kHelp);
  Step(0);
  EXPECT_EQ(ListItems(control::kHelpList).front(), "results help");
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kResults);
  Step(0);
  EXPECT_EQ(ListItems(control::kResultsList).size(), 2u);
  // The selection was stored when Help was answered, and the rebuilt list gets it back; argument 2
  // is the list index.
  EXPECT_EQ(host.CallsNamed("HostSetListSelection").at(0).Number(2), 1);
}

// Reads that fail: the help keeps its default text rather than showing nothing, and the
// results list ends at the failed read while the dialog is still shown.
TEST_F(FlowTest, FailedReadsOfHelpAndResults) {
  // Opens, writes and deletes go through as usual, and each read reports an error with -1. The
  // files are thus found but cannot be read, which is a different path from a missing file.
  struct FailingReads : platform::FileFaults {
    bool FailOpen(std::string_view, platform::OpenMode) override { return false; }
    std::int64_t LimitRead(std::size_t) override { return -1; }
    std::int64_t LimitWrite(std::size_t size) override { return static_cast<std::int64_t>(size); }
    bool FailDelete(std::string_view) override { return false; }
  } faults;
  bbs.Write("prog/lffhelp1.txt", "search help\r\n");
  bbs.Write("work/lfresult.tmp", ResultFile(kTwoResults));
  StartIn(state::kSearchDialog);
  // Installed after the files are written and the object is started, so that the fault touches
  // just the reads under test.
  platform::SetFileFaults(&faults);
  Answer(control::kHelp);
  Step(0);
  EXPECT_EQ(ListItems(control::kHelpList), (Strings{kDefaultHelp, "", "", "", "", ""}));

  plugin->state = state::kResults;
  const Strings calls = Step(0);
  // The pointer refers to a local object and must be taken back before the test returns. An ASSERT
  // between the two calls could leave early and keep it installed for later tests.
  platform::SetFileFaults(nullptr);
  EXPECT_EQ(ListItems(control::kResultsList), Strings{});
  EXPECT_EQ(calls.front(), DialogCall(dialog::kResults));
  EXPECT_EQ(calls.back(), "HostShowDialog(7)");
}

// --- States 13 and 14: the queue prompt and the end. ---

TEST_F(FlowTest, QueuePromptAnswers) {
  // Yes hands the entries to the host in file order and then deletes the queue. No keeps it for
  // another use, and Cancel throws it away. OK, which the box does not offer, acts like No, so an
  // unexpected answer loses nothing.
  struct Case {
    std::uint16_t answer;
    std::uint16_t state;
    Strings calls;
    bool queueKept;
  } cases[] = {
      {control::kYes,
       state::kQueuePrompt,
       {"HostQueueDownload(7, 31)", "HostQueueDownload(7, 32)"},
       false},
      {control::kNo, state::kFinished, {}, true},
      {control::kCancel, state::kFinished, {}, false},
      {control::kOk, state::kFinished, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    bbs.Write("work/lfqueue.tmp", QueueFile({31, 32}));
    StartIn(state::kQueuePrompt);
    EXPECT_EQ(Step(0),
              (Strings{MessageBoxCall(message::kQueuePrompt, message::kStyleYesNoCancel)}));
    EXPECT_EQ(plugin->state, state::kQueuePrompt);
    Answer(c.answer);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(plugin->state, c.state);
    EXPECT_EQ(bbs.Exists("work/lfqueue.tmp"), c.queueKept);
    // After Yes the state is still kQueuePrompt, but the queue is gone, so the step ends the use
    // instead of asking again. The other answers end it through kFinished, even where the queue
    // file remains.
    EXPECT_EQ(Step(2), Strings{});  // the use is over: no prompt again
  }
}

TEST_F(FlowTest, UseEndsWithoutPromptWhenTheQueueIsEmpty) {
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty queue file" : "no queue file");
    // An empty queue file is treated like a missing one, since a prompt about no files would have
    // nothing to hand over.
    if (emptyFile) bbs.Write("work/lfqueue.tmp", Bytes{});
    StartIn(state::kQueuePrompt);
    EXPECT_EQ(Step(2), Strings{});
  }
  StartIn(state::kFinished);
  EXPECT_EQ(Step(2), Strings{});
  // The end is not a dead state: an answer that still arrives leads back to the queue prompt,
  // which decides again from the queue file.
  Answer(control::kOk);
  EXPECT_EQ(plugin->state, state::kQueuePrompt);
}

// --- One whole use, through the steps a host makes. ---

TEST_F(FlowTest, WholeUseFromSearchToDownload) {
  // One file in each block, so the search has to continue past its first match to list both.
  bbs.WriteDatabase(
      {{{.fileId = 21, .name = "DOOM.ZIP", .shortDesc = "A game", .fileSize = 4096}},
       {{.fileId = 22, .name = "DOOM2.ZIP", .shortDesc = "Another game", .fileSize = 8192}}});
  plugin->state = state::kStart;
  EXPECT_EQ(RunUntilWait(), 0);  // the search dialog
  host.itemTexts[control::kCriteria] = "doom";
  host.checkedItems = {{control::kSearchFileName, 1}, {control::kSearchShortDesc, 1}};
  Answer(control::kOk);
  // Drops the calls of the search dialog, so that the list read below comes from the results
  // dialog alone.
  host.Clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunUntilWait(), 0);                             // searched, then the results dialog
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");  // no match: no result file
  EXPECT_EQ(ListItems(control::kResultsList).size(),
            0u);  // names are upper case: "doom" is no substring of them
  EXPECT_EQ(plugin->state, state::kResults);

  Answer(control::kNewSearch);  // New Lorvex
  EXPECT_EQ(RunUntilWait(), 0);
  host.itemTexts[control::kCriteria] = "game";
  // The boxes ticked for the first search are still set in the fake host, so this one looks in the
  // file names and short descriptions too. "game" occurs in both descriptions.
  Answer(control::kOk);
  host.Clear();
  EXPECT_EQ(RunUntilWait(), 0);
  EXPECT_EQ(ListItems(control::kResultsList),
            (Strings{"DOOM.ZIP    \t09/05/96\t        4Kb     \tn    A game",
                     "DOOM2.ZIP   \t09/05/96\t        8Kb     \tn    Another game"}));
  host.listSelections[control::kResultsList] = 1;
  Answer(control::kQueue);  // queue DOOM2.ZIP
  EXPECT_EQ(plugin->state, state::kResults);
  host.Clear();
  EXPECT_EQ(RunUntilWait(), 0);
  // The dialog sets the search status first and the queue status second, so index 1 is the queue
  // line. It shows the file that was queued just before.
  EXPECT_EQ(host.CallsNamed("HostSetItemText").at(1).Text(2),
            "There is 1 file in the download queue.");
  Answer(control::kOk);  // leave
  EXPECT_EQ(Step(0), (Strings{MessageBoxCall(message::kQueuePrompt, message::kStyleYesNoCancel)}));
  Answer(control::kYes);
  EXPECT_EQ(Calls(), (Strings{"HostQueueDownload(7, 22)"}));
  EXPECT_EQ(Step(2), Strings{});
  // The next start finds this file and offers to resume, although the queue has been handed over
  // and deleted.
  EXPECT_TRUE(bbs.Exists("work/lfresult.tmp"));  // kept for the next use
}

}  // namespace
}  // namespace flow
