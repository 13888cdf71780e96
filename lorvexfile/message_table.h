// The fixed table of the plug-in's messages: every message box it shows and three texts
// shown inside its dialogs. Entries are numbered 1 to 13; the number is what goes into
// LorvexFile::messageIndex.
#pragma once

#include <cstdint>

struct MessageEntry {
  const char* text;
  const char* caption;
};

namespace message {
inline constexpr std::int16_t kResumePrompt = 1;      // state 0, style 36
inline constexpr std::int16_t kRecordUnreadable = 2;  // text of control 322 only
inline constexpr std::int16_t kQueuePrompt = 3;       // state 13, style 35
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
inline constexpr int kCount = 13;

// Message-box styles the plug-in passes.
inline constexpr std::int16_t kStyleStop = 16;         // OK, stop icon
inline constexpr std::int16_t kStyleYesNoCancel = 35;  // Yes/No/Cancel, question mark
inline constexpr std::int16_t kStyleYesNo = 36;        // Yes/No, question mark
inline constexpr std::int16_t kStyleInfo = 64;         // OK, information icon
}  // namespace message

// Entry `index` (1 to 13). Any other index gives an entry with empty text and caption, so a
// damaged messageIndex never reads outside the table.
const MessageEntry& Message(int index);
