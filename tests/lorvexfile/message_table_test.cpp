/*
 * Pins down the texts and captions that Message returns for an index, the empty strings it returns
 * outside the table, and what RequestMessage leaves in a LorvexFile. The first two tests call the
 * lookup alone and need no host. The last follows a request: the message state replaces the
 * current one, which is kept as the state to return to, and the box itself is left for a later
 * step.
 */
#include "lorvexfile/message_table.h"

#include <gtest/gtest.h>

#include <string>

#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "support/fake_host.h"

namespace {

// The wording is written out here and not taken from the table, so a change of text has to be made
// in both places. Line breaks count as well: entry 2 uses "\r\n", the other multi-line entries a
// lone "\r".
TEST(MessageTableTest, EveryEntryExactly) {
  struct Case {
    int index;
    const char* text;
    const char* caption;
  } cases[] = {
      {1, "Results from a previous Lorvex were located.\rResume previous search?",
       "Search Information Found"},
      {2,
       "SORRY!\r\n\r\nAn error has occurred accessing this file.\r\n\r\nPlease restart your search",
       ""},
      {3, "You have files waiting in a download queue.\rStart the download now?",
       "Search Queue Found"},
      {4,
       "The search criteria needs to be more specific.\rPlease resubmit with revised criteria or "
       "select Cancel to exit.",
       "Too Obscure!"},
      {5,
       "What portion(s) of infomation would you like to search through?\rPlease resubmit with at "
       "least one area of information checked.",
       "Look Where...?"},
      {6,
       "No file was selected to queue.\rPlease highlight a file you wish to add to the download "
       "queue.",
       "No Selection"},
      {7,
       "That file already appears within the download queue.\rYou may make another selection, or "
       "exit Lorvex to initiate the download(s).",
       "Multiple Selection"},
      {8,
       "The requested file is a new upload. You do not have permission to download new files "
       "from that library.\rPlease check with your SysOp on methods to increase your access.",
       "Access Denied"},
      {9,
       "You do not have permission to download files from that library.\rPlease check with your "
       "SysOp on methods to increase your access.",
       "Access Denied"},
      {10, "No file was selected to preview.\rPlease highlight a file you wish to explore further.",
       "No Selection"},
      {11,
       "No file was selected for a full description.\rPlease highlight a file you wish to see "
       "more information on.",
       "No Selection"},
      {12, "Download queue is empty.", ""},
      {13, "No matches for specified search.", ""},
      {14,
       "That file is no longer available.\rIt has been moved or removed since the search; "
       "please start a new search.",
       "File Not Available"},
      {15,
       "You do not have permission to see or preview that file.\rPlease check with your SysOp "
       "on methods to increase your access.",
       "Access Denied"},
      {16,
       "Your search results cannot be stored, so the search was not run.\rPlease notify your "
       "SysOp of the problem.",
       "Results Not Stored"},
      {18,
       "That file could not be added to the download queue.\rYou may try again, or notify your "
       "SysOp if the problem persists.",
       "Not Queued"},
      {19,
       "Your queued files were handed over, but the download queue could not be removed.\rIt may "
       "be offered again at your next visit; please notify your SysOp.",
       "Queue Not Removed"},
  };
  for (const Case& c : cases) {
    // Building strings compares the characters, not the addresses. The index in the output names
    // the entry, as the loop goes on after a mismatch.
    EXPECT_EQ(std::string(Message(c.index).text), c.text) << "entry " << c.index;
    EXPECT_EQ(std::string(Message(c.index).caption), c.caption) << "entry " << c.index;
  }
}

// Callers may pass the result on as a C string without checking the index first.
TEST(MessageTableTest, IndicesOutsideTheTableGiveEmptyTexts) {
  // 17 is a number no entry uses (a search cut short says so in its status line).
  for (int index : {0, -1, int{message::kSearchCutShort}, message::kCount + 1, 32767, -32768}) {
    // A null pointer is not equal to "" in this comparison, so the test also demands a real empty
    // string.
    EXPECT_STREQ(Message(index).text, "") << index;
    EXPECT_STREQ(Message(index).caption, "") << index;
  }
}

TEST(MessageTableTest, RequestRecordsTheStateToComeBackTo) {
  FakeHost host;
  // Two different starting states show that the return state is taken from the object and is not a
  // fixed value.
  for (std::uint16_t from : {4, 7}) {
    LorvexFile file(7);
    file.state = from;
    file.RequestMessage(message::kAlreadyQueued, message::kStyleInfo);
    EXPECT_EQ(file.state, state::kMessage);
    // The old state has to be saved before it is overwritten; in the other order this would hold
    // the message state and the machine could not get back.
    EXPECT_EQ(file.returnState, from);
    // 7 is the entry above about a file that is already in the queue, and 64 is the value of the
    // style passed in.
    EXPECT_EQ(file.messageIndex, 7);
    EXPECT_EQ(file.messageFlags, 64);
  }
  EXPECT_EQ(host.Count("HostMessageBox"), 0u);  // shown by the state machine's next step
}

}  // namespace
