// The module's numbers, each defined once: dialog templates, their controls, the states of
// the state machine, the results of a Process step and the message table's entries and
// styles. The dialog and control numbers are those of resources/lorvexf.rc (the test of the
// templates checks that they agree). Host code does not include this: a host learns the
// numbers from the templates.
#pragma once

#include <cstdint>

// Dialog templates (resource type 5). 500 to 800 are part of the resources; no state shows
// them.
namespace dialog {
inline constexpr std::uint16_t kSearch = 100;
inline constexpr std::uint16_t kResults = 200;
inline constexpr std::uint16_t kFullDescription = 300;
inline constexpr std::uint16_t kHelp = 400;  // help of the search and of the results
inline constexpr std::uint16_t kResultsHelp = 500;
inline constexpr std::uint16_t kNewFilesSearch = 600;
inline constexpr std::uint16_t kNewFilesHelp = 700;
inline constexpr std::uint16_t kNewFilesResults = 800;
}  // namespace dialog

// Control ids of the templates. A button's id is also the answer PLUGDIALOG brings when it
// is pressed; a message box answers with the id of its button (kOk, kCancel, kYes, kNo).
namespace control {
inline constexpr std::int16_t kUnaddressed = -1;  // labels and frames
inline constexpr std::int16_t kOk = 1;
inline constexpr std::int16_t kCancel = 2;  // also the Preview button of dialog 300
inline constexpr std::int16_t kYes = 6;
inline constexpr std::int16_t kNo = 7;
inline constexpr std::int16_t kHelp = 998;

// The search dialog (100); kNotifySound also in 600.
inline constexpr std::int16_t kCriteria = 110;  // edit box of the search text
inline constexpr std::int16_t kSearchFileName = 113;
inline constexpr std::int16_t kSearchShortDesc = 114;
inline constexpr std::int16_t kSearchLongDesc = 115;
inline constexpr std::int16_t kNotifySound = 116;
inline constexpr std::int16_t kIncludeCdrom = 117;
inline constexpr std::int16_t kCaseSensitive = 118;

// The results dialog (200, 800).
inline constexpr std::int16_t kResultsList = 210;
inline constexpr std::int16_t kNewSearch = 220;
inline constexpr std::int16_t kQueue = 223;
inline constexpr std::int16_t kPreview = 224;
inline constexpr std::int16_t kFullDesc = 226;
inline constexpr std::int16_t kSearchStatus = 227;
inline constexpr std::int16_t kQueueStatus = 228;

// The full description (300).
inline constexpr std::int16_t kFileName = 320;
inline constexpr std::int16_t kShortDesc = 321;
inline constexpr std::int16_t kLongDesc = 322;
inline constexpr std::int16_t kNewUpload = 323;
inline constexpr std::int16_t kFileDate = 324;
inline constexpr std::int16_t kImageSize = 325;
inline constexpr std::int16_t kFileSize = 326;
inline constexpr std::int16_t kUploadFacts = 327;  // upload date, downloads, byte charge

// Help (400, 500, 700).
inline constexpr std::int16_t kHelpList = 401;

// The new-files search (600).
inline constexpr std::int16_t kLastLogin = 601;
inline constexpr std::int16_t kDaysOld = 602;

// Pictures: buttons that show a bitmap and that no code addresses.
inline constexpr std::int16_t kSearchPicture = 902;   // 100, 400, 500, 700
inline constexpr std::int16_t kResultsPicture = 904;  // 200, 800
inline constexpr std::int16_t kFilePicture = 1000;    // 300
}  // namespace control

// States of LorvexFile::state. Only these occur; Process ends the use on any other.
namespace state {
inline constexpr std::uint16_t kStart = 0;  // read the settings, offer to resume
inline constexpr std::uint16_t kSearchDialog = 2;
inline constexpr std::uint16_t kSearching = 3;  // one search step per Process
inline constexpr std::uint16_t kResults = 4;
inline constexpr std::uint16_t kFullDescription = 7;
inline constexpr std::uint16_t kHelp = 9;
inline constexpr std::uint16_t kMessage = 10;  // shows a message, then back to returnState
inline constexpr std::uint16_t kQueuePrompt = 13;
inline constexpr std::uint16_t kFinished = 14;
}  // namespace state

// Results of LorvexFile::Process.
namespace process {
inline constexpr std::uint16_t kWaitForAnswer = 0;  // a dialog or message box is up
inline constexpr std::uint16_t kCallAgain = 1;
inline constexpr std::uint16_t kUseOver = 2;
}  // namespace process

// Entries of the message table (1 to kCount), what goes into LorvexFile::messageIndex, and the
// message-box styles the plug-in passes.
namespace message {
inline constexpr std::int16_t kResumePrompt = 1;      // state kStart, style kStyleYesNo
inline constexpr std::int16_t kRecordUnreadable = 2;  // text of control kLongDesc only
inline constexpr std::int16_t kQueuePrompt = 3;       // state kQueuePrompt, kStyleYesNoCancel
inline constexpr std::int16_t kTooObscure = 4;
inline constexpr std::int16_t kNoArea = 5;
inline constexpr std::int16_t kNoSelectionQueue = 6;
inline constexpr std::int16_t kAlreadyQueued = 7;
inline constexpr std::int16_t kNoNewDownload = 8;
inline constexpr std::int16_t kNoDownload = 9;
inline constexpr std::int16_t kNoSelectionPreview = 10;
inline constexpr std::int16_t kNoSelectionFullDesc = 11;
inline constexpr std::int16_t kQueueEmpty = 12;  // queue status line only
inline constexpr std::int16_t kNoMatches = 13;   // search status line only
// The rights checked again on a button press (DL Queue, Preview, Full Desc).
inline constexpr std::int16_t kFileGone = 14;      // the result's record holds another file
inline constexpr std::int16_t kNoPermission = 15;  // no right to see or preview the file
// A result or queue file that cannot be written (16 to 19).
inline constexpr std::int16_t kResultsNotStored = 16;  // the search does not run
inline constexpr std::int16_t kSearchCutShort = 17;    // the search status line's ending
inline constexpr std::int16_t kNotQueued = 18;
inline constexpr std::int16_t kQueueNotRemoved = 19;  // after the hand-over; the use ends
inline constexpr int kCount = 19;

inline constexpr std::int16_t kStyleStop = 16;         // OK, stop icon
inline constexpr std::int16_t kStyleYesNoCancel = 35;  // Yes/No/Cancel, question mark
inline constexpr std::int16_t kStyleYesNo = 36;        // Yes/No, question mark
inline constexpr std::int16_t kStyleInfo = 64;         // OK, information icon
}  // namespace message
