// The state machine of one use: Process performs one step, OnDialog records the user's answer.
#include <cstring>
#include <string>

#include "lorvexf/host_services.h"
#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "lorvexfile/message_table.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "plugin/module_instance.h"
#include "results/result_file.h"
#include "util/host_date.h"

namespace {

constexpr std::uint16_t kCriteriaLimit = 64;
constexpr int kStandardBeep = -1;
constexpr std::size_t kListLineSize = 256;
constexpr std::size_t kLongDescShown = 248;
constexpr int kEmptyLinesEndingHelp = 5;

const char kDefaultHelp[] = "Sorry... No help text available. Please notify your system operator.";
static_assert(sizeof kDefaultHelp <= kHelpTextSize);

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

ShortYear ShortYearOf(const LorvexFile& self) {
  return self.twoDigitYears ? ShortYear::kLastTwoDigits : ShortYear::kSince1900;
}

void ShowResultsDialog(LorvexFile& self) {
  HostCreateDialog(self.hostHandle, dialog::kResults, ModuleInstance());
  ResultFileReader results(self.resultPath);
  if (!results.IsOpen()) {
    platform::MessageBeep(kStandardBeep);
  } else {
    // A trailing piece shorter than a record is not a result and is not listed.
    while (const std::optional<ResultRecord> record = results.Next()) {
      self.currentResult = *record;
      const std::string date = FormatHostDate(self.currentResult.fileDate, 8, ShortYearOf(self));
      char line[kListLineSize];
      platform::Format(line, "%-12s\t%s\t        %lu%-7s\t%s    %s", self.currentResult.name,
                       date.c_str(), static_cast<std::uint32_t>(self.currentResult.fileSize / 1024),
                       "Kb", self.currentResult.isFree != 0 ? "y" : "n",
                       self.currentResult.shortDesc);
      HostAddListItem(self.hostHandle, control::kResultsList, line);
    }
  }
  HostSetItemText(self.hostHandle, control::kSearchStatus, self.searchStatus);
  HostSetItemText(self.hostHandle, control::kQueueStatus, self.queueStatus);
  HostSetListSelection(self.hostHandle, control::kResultsList, self.selectedIndex);
  HostShowDialog(self.hostHandle);
}

void ShowFullDescription(LorvexFile& self) {
  HostCreateDialog(self.hostHandle, dialog::kFullDescription, ModuleInstance());
  if (self.LoadResultFile(self.selectedIndex) != 0) {
    HostSetItemText(self.hostHandle, control::kNewUpload,
                    self.fileHeader.isNewUpload != 0 ? "*New Upload" : "");
    HostSetItemText(self.hostHandle, control::kFileName, TextOrEmpty(self.fileName));
    HostSetItemText(self.hostHandle, control::kShortDesc, TextOrEmpty(self.fileShortDesc));

    char longDesc[kLongDescShown + 1];
    const char* fullLongDesc = TextOrEmpty(self.fileLongDesc);
    const std::size_t shown = strnlen(fullLongDesc, kLongDescShown);
    std::memcpy(longDesc, fullLongDesc, shown);
    longDesc[shown] = '\0';
    HostSetItemText(self.hostHandle, control::kLongDesc, longDesc);

    char text[kListLineSize];
    platform::Format(text, "Image Size:\r%s", TextOrEmpty(self.fileImageSize));
    HostSetItemText(self.hostHandle, control::kImageSize, text);
    platform::Format(text, "File Date: %s",
                     FormatHostDate(self.fileHeader.fileDate, 9, ShortYearOf(self)).c_str());
    HostSetItemText(self.hostHandle, control::kFileDate, text);
    platform::Format(text, "%lu", self.fileHeader.fileSize);
    HostSetItemText(self.hostHandle, control::kFileSize, text);
    platform::Format(text, "%s\r%u\r%s",
                     FormatHostDate(self.fileHeader.uploadDate, 8, ShortYearOf(self)).c_str(),
                     self.fileHeader.downloadCount, self.fileHeader.isFree != 0 ? "no" : "yes");
    HostSetItemText(self.hostHandle, control::kUploadFacts, text);
  } else {
    HostSetItemText(self.hostHandle, control::kLongDesc, Message(message::kRecordUnreadable).text);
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
      HostAddListItem(self.hostHandle, control::kHelpList, self.helpText + pos);
    } else {
      char last[kHelpTextSize + 1];
      std::memcpy(last, self.helpText + pos, length);
      last[length] = '\0';
      HostAddListItem(self.hostHandle, control::kHelpList, last);
    }
    emptyInRow = length == 0 ? emptyInRow + 1 : 0;
    pos += length + 1;
  }
  HostShowDialog(self.hostHandle);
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
  self.helpDialogId = dialog::kHelp;
  self.state = state::kHelp;
}

// --- Process: one step per state. ---

// Reads the settings and the system defaults, then offers to resume when an earlier search
// left results behind.
std::uint16_t StartUse(LorvexFile& self) {
  self.LoadSettings();
  self.LoadSystemDefaults();
  self.ResetCriteria();
  if (FileLength(self.resultPath) > 0) {
    const MessageEntry& prompt = Message(message::kResumePrompt);
    HostMessageBox(self.hostHandle, prompt.text, prompt.caption, message::kStyleYesNo);
    return process::kWaitForAnswer;
  }
  self.state = state::kSearchDialog;
  return process::kCallAgain;
}

std::uint16_t ShowSearchDialog(LorvexFile& self) {
  self.resultCount = 0;
  self.resultsCutShort = false;
  HostCreateDialog(self.hostHandle, dialog::kSearch, ModuleInstance());
  HostSetItemText(self.hostHandle, control::kCriteria, self.criteria);
  HostLimitItemText(self.hostHandle, control::kCriteria, kCriteriaLimit);
  const struct {
    std::int16_t control;
    std::int16_t value;
  } boxes[] = {{control::kIncludeCdrom, self.optIncludeCdrom},
               {control::kSearchFileName, self.optFileName},
               {control::kSearchShortDesc, self.optShortDesc},
               {control::kSearchLongDesc, self.optLongDesc},
               {control::kNotifySound, self.optNotifySound},
               {control::kCaseSensitive, self.optCaseSensitive}};
  for (const auto& box : boxes)
    if (box.value != 0) HostCheckItem(self.hostHandle, box.control);
  HostShowDialog(self.hostHandle);
  return process::kWaitForAnswer;
}

// One block of the search; the search ends when the walk makes no progress, the results
// are full or a match could not be stored.
std::uint16_t SearchOneStep(LorvexFile& self) {
  const std::int32_t next = self.SearchStep(self.scanBlock);
  if (next == self.scanBlock || self.resultCount >= self.maxResults || self.resultsCutShort) {
    if (self.optNotifySound != 0) HostPlaySound(self.hostHandle, "filedone.wav");
    self.UpdateStatusLines();
    self.state = state::kResults;
  } else {
    self.scanBlock = next;
  }
  return process::kCallAgain;
}

std::uint16_t ShowMessage(const LorvexFile& self) {
  const MessageEntry& entry = Message(self.messageIndex);
  HostMessageBox(self.hostHandle, entry.text, entry.caption,
                 static_cast<std::uint16_t>(self.messageFlags));
  return process::kWaitForAnswer;
}

// Offers to start the queued downloads; with no queue the use is over.
std::uint16_t OfferQueuedDownloads(const LorvexFile& self) {
  if (FileLength(self.queuePath) > 0) {
    const MessageEntry& prompt = Message(message::kQueuePrompt);
    HostMessageBox(self.hostHandle, prompt.text, prompt.caption, message::kStyleYesNoCancel);
    return process::kWaitForAnswer;
  }
  return process::kUseOver;
}

// --- OnDialog: the answer to each dialog and prompt. ---

// The resume prompt: Yes shows the earlier results, No discards them, anything else ends.
void AnswerResumePrompt(LorvexFile& self, std::uint16_t id) {
  if (id == control::kYes) {
    self.UpdateStatusLines();
    self.state = state::kResults;
  } else if (id == control::kNo) {
    // Deleted, or else emptied: the search appends to it and must not list the previous
    // matches as its own (one that can be neither keeps the search from running).
    RemoveWorkFile(self.resultPath);
    self.state = state::kSearchDialog;
  } else {
    self.state = state::kQueuePrompt;
  }
}

void AnswerSearchDialog(LorvexFile& self, std::uint16_t id) {
  self.ReadSearchDialog();
  if (id == control::kOk) {
    if (std::strlen(self.criteria) < 3)
      self.RequestMessage(message::kTooObscure, message::kStyleStop);
    else if (self.optFileName == 0 && self.optShortDesc == 0 && self.optLongDesc == 0)
      self.RequestMessage(message::kNoArea, message::kStyleStop);
    else if (!PrepareResultFile(self.resultPath))  // would list matches it did not store
      self.RequestMessage(message::kResultsNotStored, message::kStyleStop);
    else
      self.state = state::kSearching;
  } else if (id == control::kHelp) {
    LoadHelp(self, self.searchHelpPath);
  } else {
    self.state = state::kQueuePrompt;  // Cancel, or a control that has no meaning here
  }
}

// DL Queue and Preview on the selected result, once its file and the user's rights to it
// have been checked afresh.
void QueueIfAllowed(LorvexFile& self) {
  if (self.MayActOnResult(self.selectedIndex, LorvexFile::ResultAction::kQueue))
    self.QueueResult(self.selectedIndex);
}

void PreviewIfAllowed(LorvexFile& self) {
  if (self.MayActOnResult(self.selectedIndex, LorvexFile::ResultAction::kPreview))
    self.PreviewResult(self.selectedIndex);
}

void AnswerResultsDialog(LorvexFile& self, std::uint16_t id) {
  self.ReadSelection();
  switch (id) {
    case control::kOk:
      self.state = state::kQueuePrompt;
      break;
    case control::kNewSearch:
      RemoveWorkFile(self.resultPath);  // as on No to the resume prompt
      self.ResetCriteria();
      self.state = state::kSearchDialog;
      break;
    case control::kQueue:
      if (self.selectedIndex < 0)
        self.RequestMessage(message::kNoSelectionQueue, message::kStyleStop);
      else
        QueueIfAllowed(self);
      break;
    case control::kPreview:
      if (self.selectedIndex < 0)
        self.RequestMessage(message::kNoSelectionPreview, message::kStyleStop);
      else
        PreviewIfAllowed(self);
      break;
    case control::kFullDesc:
      if (self.selectedIndex < 0)
        self.RequestMessage(message::kNoSelectionFullDesc, message::kStyleStop);
      else if (self.MayActOnResult(self.selectedIndex, LorvexFile::ResultAction::kFullDescription))
        self.state = state::kFullDescription;
      break;
    case control::kHelp:
      LoadHelp(self, self.resultsHelpPath);
      break;
    default:
      self.state = state::kQueuePrompt;
      break;
  }
}

void AnswerFullDescription(LorvexFile& self, std::uint16_t id) {
  if (id == control::kCancel) {  // the Preview button of dialog 300
    PreviewIfAllowed(self);
  } else if (id == control::kYes) {
    platform::MessageBeep(kStandardBeep);
    QueueIfAllowed(self);
  } else if (id == control::kNo) {
    platform::MessageBeep(kStandardBeep);
    self.state = state::kResults;
  } else {
    self.state = state::kResults;  // Ok, or any other control
  }
}

// The queue prompt: Yes starts the downloads, Cancel drops the queue file, No keeps it.
void AnswerQueuePrompt(LorvexFile& self, std::uint16_t id) {
  if (id == control::kYes) {
    self.StartQueuedDownloads();
  } else if (id == control::kCancel) {
    platform::DeleteFile(self.queuePath);
    self.state = state::kFinished;
  } else {
    self.state = state::kFinished;  // No or any other answer keeps the queue file
  }
}

}  // namespace

std::uint16_t LorvexFile::Process() {
  switch (state) {
    case state::kStart:
      return StartUse(*this);
    case state::kSearchDialog:
      return ShowSearchDialog(*this);
    case state::kSearching:
      return SearchOneStep(*this);
    case state::kResults:
      ShowResultsDialog(*this);
      return process::kWaitForAnswer;
    case state::kFullDescription:
      ShowFullDescription(*this);
      return process::kWaitForAnswer;
    case state::kHelp:
      ShowHelp(*this);
      return process::kWaitForAnswer;
    case state::kMessage:
      return ShowMessage(*this);
    case state::kQueuePrompt:
      return OfferQueuedDownloads(*this);
    case state::kFinished:
      return process::kUseOver;
    default:
      // No step leads to any other state; should one appear, the use ends rather than loop.
      return process::kUseOver;
  }
}

std::uint16_t LorvexFile::OnDialog(std::uint16_t id) {
  switch (state) {
    case state::kStart:
      AnswerResumePrompt(*this, id);
      break;
    case state::kSearchDialog:
      AnswerSearchDialog(*this, id);
      break;
    case state::kSearching:
      state = state::kQueuePrompt;
      break;
    case state::kResults:
      AnswerResultsDialog(*this, id);
      break;
    case state::kFullDescription:
      AnswerFullDescription(*this, id);
      break;
    case state::kHelp:
    case state::kMessage:
      state = static_cast<std::uint16_t>(returnState);
      break;
    case state::kQueuePrompt:
      AnswerQueuePrompt(*this, id);
      break;
    case state::kFinished:
      state = state::kQueuePrompt;
      break;
    default:
      break;
  }
  return 1;
}
