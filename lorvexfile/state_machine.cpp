// The state machine of one use: Process performs one step, OnDialog records the user's answer.
#include <cstring>
#include <string>

#include "lorvexf/host_services.h"
#include "lorvexfile/lorvex_file.h"
#include "lorvexfile/message_table.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "plugin/module_instance.h"
#include "results/result_file.h"
#include "util/host_date.h"

namespace {

// States.
constexpr std::uint16_t kStart = 0;
constexpr std::uint16_t kSearchDialog = 2;
constexpr std::uint16_t kSearching = 3;
constexpr std::uint16_t kResults = 4;
constexpr std::uint16_t kFullDescription = 7;
constexpr std::uint16_t kHelp = 9;
constexpr std::uint16_t kMessage = 10;
constexpr std::uint16_t kQueuePrompt = 13;
constexpr std::uint16_t kFinished = 14;

// Results of Process.
constexpr std::uint16_t kWaitForAnswer = 0;
constexpr std::uint16_t kCallAgain = 1;
constexpr std::uint16_t kUseOver = 2;

// Answers: message-box buttons and dialog controls.
constexpr std::uint16_t kOk = 1;
constexpr std::uint16_t kCancel = 2;
constexpr std::uint16_t kYes = 6;
constexpr std::uint16_t kNo = 7;
constexpr std::uint16_t kNewSearch = 220;
constexpr std::uint16_t kQueueButton = 223;
constexpr std::uint16_t kPreviewButton = 224;
constexpr std::uint16_t kFullDescButton = 226;
constexpr std::uint16_t kHelpButton = 998;

// Dialogs and their controls.
constexpr std::uint32_t kSearchDialogId = 100;
constexpr std::uint32_t kResultsDialogId = 200;
constexpr std::uint32_t kFullDescDialogId = 300;
constexpr std::int16_t kHelpDialogId = 400;
constexpr std::int16_t kCriteriaEdit = 110;
constexpr std::uint16_t kCriteriaLimit = 64;
constexpr std::int16_t kResultsList = 210;
constexpr std::int16_t kSearchStatusText = 227;
constexpr std::int16_t kQueueStatusText = 228;
constexpr std::int16_t kHelpList = 401;

constexpr int kStandardBeep = -1;
constexpr std::size_t kListLineSize = 256;
constexpr std::size_t kLongDescShown = 248;
constexpr int kEmptyLinesEndingHelp = 5;

const char kDefaultHelp[] = "Sorry... No help text available. Please notify your system operator.";
static_assert(sizeof kDefaultHelp <= kHelpTextSize);

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

void ShowResultsDialog(LorvexFile& self) {
  HostCreateDialog(self.hostHandle, kResultsDialogId, ModuleInstance());
  if (const auto records = ReadResultRecords(self.resultPath); !records) {
    platform::MessageBeep(kStandardBeep);
  } else {
    // A trailing piece shorter than a record is not a result and is not listed.
    for (const ResultRecord& record : *records) {
      self.currentResult = record;
      const std::string date = FormatHostDate(self.currentResult.fileDate, 8);
      char line[kListLineSize];
      platform::Format(line, "%-12s\t%s\t        %lu%-7s\t%s    %s", self.currentResult.name,
                       date.c_str(), static_cast<std::uint32_t>(self.currentResult.fileSize / 1024),
                       "Kb", self.currentResult.isFree != 0 ? "y" : "n",
                       self.currentResult.shortDesc);
      HostAddListItem(self.hostHandle, kResultsList, line);
    }
  }
  HostSetItemText(self.hostHandle, kSearchStatusText, self.searchStatus);
  HostSetItemText(self.hostHandle, kQueueStatusText, self.queueStatus);
  HostSetListSelection(self.hostHandle, kResultsList, self.selectedIndex);
  HostShowDialog(self.hostHandle);
}

void ShowFullDescription(LorvexFile& self) {
  HostCreateDialog(self.hostHandle, kFullDescDialogId, ModuleInstance());
  if (self.LoadResultFile(self.selectedIndex) != 0) {
    HostSetItemText(self.hostHandle, 323, self.fileHeader.isNewUpload != 0 ? "*New Upload" : "");
    HostSetItemText(self.hostHandle, 320, TextOrEmpty(self.fileName));
    HostSetItemText(self.hostHandle, 321, TextOrEmpty(self.fileShortDesc));

    char longDesc[kLongDescShown + 1];
    const char* fullLongDesc = TextOrEmpty(self.fileLongDesc);
    const std::size_t shown = strnlen(fullLongDesc, kLongDescShown);
    std::memcpy(longDesc, fullLongDesc, shown);
    longDesc[shown] = '\0';
    HostSetItemText(self.hostHandle, 322, longDesc);

    char text[kListLineSize];
    platform::Format(text, "Image Size:\r%s", TextOrEmpty(self.fileImageSize));
    HostSetItemText(self.hostHandle, 325, text);
    platform::Format(text, "File Date: %s", FormatHostDate(self.fileHeader.fileDate, 9).c_str());
    HostSetItemText(self.hostHandle, 324, text);
    platform::Format(text, "%lu", self.fileHeader.fileSize);
    HostSetItemText(self.hostHandle, 326, text);
    platform::Format(text, "%s\r%u\r%s", FormatHostDate(self.fileHeader.uploadDate, 8).c_str(),
                     self.fileHeader.downloadCount, self.fileHeader.isFree != 0 ? "no" : "yes");
    HostSetItemText(self.hostHandle, 327, text);
  } else {
    HostSetItemText(self.hostHandle, 322, Message(message::kRecordUnreadable).text);
  }
  HostShowDialog(self.hostHandle);
}

void ShowHelp(LorvexFile& self) {
  HostCreateDialog(self.hostHandle, static_cast<std::uint16_t>(self.helpDialogId),
                   ModuleInstance());

  // Split into lines in place: CR ends a line, LF is dropped; the rest of the buffer is NUL.
  std::size_t write = 0;
  for (std::size_t read = 0; read < kHelpTextSize && self.helpText[read] != '\0'; ++read) {
    const char c = self.helpText[read];
    if (c == '\r')
      self.helpText[write++] = '\0';
    else if (c != '\n')
      self.helpText[write++] = c;
  }
  std::memset(self.helpText + write, 0, kHelpTextSize - write);

  // One list line per string, empty ones included, up to the fifth empty string in a row. A
  // text that leaves fewer than five NUL bytes behind it ends the listing at the end of the
  // buffer instead; a last string that runs to the end without a NUL is listed as it stands.
  int emptyInRow = 0;
  std::size_t pos = 0;
  while (pos < kHelpTextSize && emptyInRow < kEmptyLinesEndingHelp) {
    const std::size_t length = strnlen(self.helpText + pos, kHelpTextSize - pos);
    if (pos + length < kHelpTextSize) {
      HostAddListItem(self.hostHandle, kHelpList, self.helpText + pos);
    } else {
      char last[kHelpTextSize + 1];
      std::memcpy(last, self.helpText + pos, length);
      last[length] = '\0';
      HostAddListItem(self.hostHandle, kHelpList, last);
    }
    emptyInRow = length == 0 ? emptyInRow + 1 : 0;
    pos += length + 1;
  }
  HostShowDialog(self.hostHandle);
}

// Removes the result file before a new search; one that cannot be removed is emptied
// instead, since the search appends to it and must not list the previous matches as its own.
void DiscardResults(const char* path) {
  if (platform::DeleteFile(path)) return;
  platform::File file = platform::File::Open(path, platform::OpenMode::kReadWrite);
  if (file.IsOpen()) file.Truncate(0);
}

void LoadHelp(LorvexFile& self, const char* path) {
  std::memcpy(self.helpText, kDefaultHelp, sizeof kDefaultHelp);
  platform::File file = platform::File::Open(path, platform::OpenMode::kRead);
  if (file.IsOpen() && file.SeekToEnd() > 0 && file.Seek(0, platform::SeekOrigin::kBegin) == 0) {
    std::memset(self.helpText, 0, sizeof self.helpText);
    // A file that cannot be read keeps the default text rather than showing nothing.
    if (file.Read(self.helpText, sizeof self.helpText) <= 0)
      std::memcpy(self.helpText, kDefaultHelp, sizeof kDefaultHelp);
  }
  self.returnState = static_cast<std::int16_t>(self.state);
  self.helpDialogId = kHelpDialogId;
  self.state = kHelp;
}

}  // namespace

std::uint16_t LorvexFile::Process() {
  switch (state) {
    case kStart: {
      LoadSettings();
      LoadSystemDefaults();
      ResetCriteria();
      if (FileLength(resultPath) > 0) {
        const MessageEntry& prompt = Message(message::kResumePrompt);
        HostMessageBox(hostHandle, prompt.text, prompt.caption, message::kStyleYesNo);
        return kWaitForAnswer;
      }
      state = kSearchDialog;
      return kCallAgain;
    }

    case kSearchDialog: {
      resultCount = 0;
      HostCreateDialog(hostHandle, kSearchDialogId, ModuleInstance());
      HostSetItemText(hostHandle, kCriteriaEdit, criteria);
      HostLimitItemText(hostHandle, kCriteriaEdit, kCriteriaLimit);
      const struct {
        std::int16_t control;
        std::int16_t value;
      } boxes[] = {{117, optIncludeCdrom}, {113, optFileName},    {114, optShortDesc},
                   {115, optLongDesc},     {116, optNotifySound}, {118, optCaseSensitive}};
      for (const auto& box : boxes)
        if (box.value != 0) HostCheckItem(hostHandle, box.control);
      HostShowDialog(hostHandle);
      return kWaitForAnswer;
    }

    case kSearching: {
      const std::int32_t next = SearchStep(scanBlock);
      if (next == scanBlock || resultCount >= maxResults) {
        if (optNotifySound != 0) HostPlaySound(hostHandle, "filedone.wav");
        UpdateStatusLines();
        state = kResults;
      } else {
        scanBlock = next;
      }
      return kCallAgain;
    }

    case kResults:
      ShowResultsDialog(*this);
      return kWaitForAnswer;

    case kFullDescription:
      ShowFullDescription(*this);
      return kWaitForAnswer;

    case kHelp:
      ShowHelp(*this);
      return kWaitForAnswer;

    case kMessage: {
      const MessageEntry& entry = Message(messageIndex);
      HostMessageBox(hostHandle, entry.text, entry.caption,
                     static_cast<std::uint16_t>(messageFlags));
      return kWaitForAnswer;
    }

    case kQueuePrompt: {
      if (FileLength(queuePath) > 0) {
        const MessageEntry& prompt = Message(message::kQueuePrompt);
        HostMessageBox(hostHandle, prompt.text, prompt.caption, message::kStyleYesNoCancel);
        return kWaitForAnswer;
      }
      return kUseOver;
    }

    case kFinished:
      return kUseOver;

    default:
      // No step leads to any other state; should one appear, the use ends rather than loop.
      return kUseOver;
  }
}

std::uint16_t LorvexFile::OnDialog(std::uint16_t id) {
  switch (state) {
    case kStart:
      if (id == kYes) {
        UpdateStatusLines();
        state = kResults;
      } else if (id == kNo) {
        DiscardResults(resultPath);
        state = kSearchDialog;
      } else {
        state = kQueuePrompt;
      }
      break;

    case kSearchDialog:
      ReadSearchDialog();
      if (id == kOk) {
        if (std::strlen(criteria) < 3)
          RequestMessage(message::kTooObscure, message::kStyleStop);
        else if (optFileName == 0 && optShortDesc == 0 && optLongDesc == 0)
          RequestMessage(message::kNoArea, message::kStyleStop);
        else
          state = kSearching;
      } else if (id == kHelpButton) {
        LoadHelp(*this, searchHelpPath);
      } else {
        state = kQueuePrompt;  // Cancel, or a control that has no meaning here
      }
      break;

    case kSearching:
      state = kQueuePrompt;
      break;

    case kResults:
      ReadSelection();
      switch (id) {
        case kOk:
          state = kQueuePrompt;
          break;
        case kNewSearch:
          DiscardResults(resultPath);
          ResetCriteria();
          state = kSearchDialog;
          break;
        case kQueueButton:
          if (selectedIndex < 0)
            RequestMessage(message::kNoSelectionQueue, message::kStyleStop);
          else
            QueueResult(selectedIndex);
          break;
        case kPreviewButton:
          if (selectedIndex < 0)
            RequestMessage(message::kNoSelectionPreview, message::kStyleStop);
          else
            PreviewResult(selectedIndex);
          break;
        case kFullDescButton:
          if (selectedIndex < 0)
            RequestMessage(message::kNoSelectionFullDesc, message::kStyleStop);
          else
            state = kFullDescription;
          break;
        case kHelpButton:
          LoadHelp(*this, resultsHelpPath);
          break;
        default:
          state = kQueuePrompt;
          break;
      }
      break;

    case kFullDescription:
      if (id == kCancel) {  // the Preview button of dialog 300
        PreviewResult(selectedIndex);
      } else if (id == kYes) {
        platform::MessageBeep(kStandardBeep);
        QueueResult(selectedIndex);
      } else if (id == kNo) {
        platform::MessageBeep(kStandardBeep);
        state = kResults;
      } else {
        state = kResults;  // Ok, or any other control
      }
      break;

    case kHelp:
    case kMessage:
      state = static_cast<std::uint16_t>(returnState);
      break;

    case kQueuePrompt:
      if (id == kYes) {
        StartQueuedDownloads();
      } else if (id == kCancel) {
        platform::DeleteFile(queuePath);
        state = kFinished;
      } else {
        state = kFinished;  // No or any other answer keeps the queue file
      }
      break;

    case kFinished:
      state = kQueuePrompt;
      break;

    default:
      break;
  }
  return 1;
}
