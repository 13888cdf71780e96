// The message table and the way an operation asks the state machine for a message box.
#include "lorvexfile/message_table.h"

#include <iterator>

#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "results/status_lines.h"

namespace {

// Message returns this by reference for an index outside the table, so callers can pass its
// pointers on without a null check: both texts are empty strings, never null.
constexpr MessageEntry kNone = {"", ""};

// Position sets the number: the first entry is message 1 and the fifteenth is message 15.
// Inserting or removing one in the middle renumbers those after it, so the constants in message::
// must change with it.
constexpr MessageEntry kEntries[] = {
    {"Results from a previous Lorvex were located.\rResume previous search?",
     "Search Information Found"},
    {"SORRY!\r\n\r\nAn error has occurred accessing this file.\r\n\r\nPlease restart your search",
     ""},
    {"You have files waiting in a download queue.\rStart the download now?", "Search Queue Found"},
    {"The search criteria needs to be more specific.\rPlease resubmit with revised criteria or "
     "select Cancel to exit.",
     "Too Obscure!"},
    {"What portion(s) of infomation would you like to search through?\rPlease resubmit with at "
     "least one area of information checked.",
     "Look Where...?"},
    {"No file was selected to queue.\rPlease highlight a file you wish to add to the download "
     "queue.",
     "No Selection"},
    {"That file already appears within the download queue.\rYou may make another selection, or "
     "exit Lorvex to initiate the download(s).",
     "Multiple Selection"},
    {"The requested file is a new upload. You do not have permission to download new files from "
     "that library.\rPlease check with your SysOp on methods to increase your access.",
     "Access Denied"},
    {"You do not have permission to download files from that library.\rPlease check with your "
     "SysOp on methods to increase your access.",
     "Access Denied"},
    {"No file was selected to preview.\rPlease highlight a file you wish to explore further.",
     "No Selection"},
    {"No file was selected for a full description.\rPlease highlight a file you wish to see more "
     "information on.",
     "No Selection"},
    {kQueueEmptyText, ""},
    {kNoMatchesText, ""},
    // The rights checked again on a button press.
    {"That file is no longer available.\rIt has been moved or removed since the search; please "
     "start a new search.",
     "File Not Available"},
    {"You do not have permission to see or preview that file.\rPlease check with your SysOp on "
     "methods to increase your access.",
     "Access Denied"},
};

// Entries 16 to 19: a result or queue file that cannot be written. 17 is unused (a search
// cut short says so in its status line) and gives an empty entry.
constexpr MessageEntry kStorageEntries[] = {
    {"Your search results cannot be stored, so the search was not run.\rPlease notify your "
     "SysOp of the problem.",
     "Results Not Stored"},
    kNone,
    {"That file could not be added to the download queue.\rYou may try again, or notify your "
     "SysOp if the problem persists.",
     "Not Queued"},
    {"Your queued files were handed over, but the download queue could not be removed.\rIt may "
     "be offered again at your next visit; please notify your SysOp.",
     "Queue Not Removed"},
};
// The fifteen entries above must end before number 16. Message tests the storage range first, so a
// sixteenth entry here could never be reached. The second check, 16 + 4 - 1 = 19, keeps an index
// up to kCount inside kStorageEntries.
static_assert(std::size(kEntries) < message::kResultsNotStored);
static_assert(message::kResultsNotStored + std::ssize(kStorageEntries) - 1 == message::kCount);

}  // namespace

const MessageEntry& Message(int index) {
  if (index >= message::kResultsNotStored && index <= message::kCount)
    return kStorageEntries[index - message::kResultsNotStored];
  // Catches zero, negative numbers and anything above kCount, such as 20. std::ssize is signed, so
  // a negative index is compared as negative.
  if (index < 1 || index > std::ssize(kEntries)) return kNone;
  return kEntries[index - 1];
}

// Shows nothing itself: the next Process call finds kMessage and opens the box, and OnDialog then
// restores returnState whichever button was pressed. A request from the search dialog therefore
// leads back to that dialog.
void LorvexFile::RequestMessage(std::int16_t index, std::int16_t style) {
  // Must come before state is overwritten. There is one return slot, shared with the help dialog;
  // a request made while already in kMessage would save kMessage and reopen the box after each
  // answer.
  returnState = static_cast<std::int16_t>(state);
  messageIndex = index;
  messageFlags = style;
  state = state::kMessage;
}
