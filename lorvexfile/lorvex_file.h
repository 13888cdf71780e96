// LorvexFile: the plug-in object of one use. Its operations live in the folder of their
// subsystem (lorvexfile/, filedb/, results/) and work on these fields directly.
#pragma once

#include <cstdint>
#include <vector>

#include "filedb/plugin_settings.h"
#include "filedb/records.h"
#include "filedb/search_lookups.h"
#include "lorvexf/host_services.h"
#include "lorvexfile/ids.h"
#include "plugin/plugin.h"
#include "results/result_record.h"
#include "util/host_date.h"

// Marks an empty slot of bannedLibraries.
inline constexpr std::int32_t kNoLibrary = INT32_MIN;

inline constexpr int kPathSize = static_cast<int>(filedb::kPathSize);
inline constexpr int kUserKeySlots = LORVEXF_MAX_USER_KEYS;
inline constexpr int kUserKeyPoolSize = LORVEXF_KEY_POOL_BYTES;
inline constexpr int kBannedSlots = filedb::kBannedSlots;
inline constexpr int kHelpTextSize = 2048;

class LorvexFile : public Plugin {
 public:
  explicit LorvexFile(std::uint32_t handle);
  ~LorvexFile() override;

  const char* GetVendor() override;
  std::uint16_t GetType() override;
  std::uint16_t Process() override;
  std::uint16_t OnDialog(std::uint16_t id) override;

  // Settings and options (lorvexfile/settings.cpp).
  void LoadSettings();
  void ResetCriteria();

  // Dialog input (lorvexfile/dialog_input.cpp).
  void ReadSearchDialog();
  void ReadSelection();

  // File database (filedb/).
  void LoadSystemDefaults();
  std::uint16_t FindLibrary();
  std::uint16_t FindConference();
  std::uint16_t LoadResultFile(std::int16_t n);
  // The file.hgd record at currentResult's recordOffset into fileHeader, its strings and
  // fileRecord: 1 when it holds currentResult's file (the same fileId) with its four strings.
  std::uint16_t LoadFileRecord();
  // What a user may do with a file: see it (listed, previewed, described), download it.
  struct FileRights {
    bool list = false;
    bool download = false;
  };
  // The search's rights for the file of fileHeader, found at recordOffset: none for a banned
  // library, a library or conference that is missing, or a CD-ROM library the options leave
  // out; otherwise the list and download values of the merged access values (of the
  // new-upload pair for a new upload). currentResult is left as the search records it:
  // cleared, its recordOffset, its access values from the defaults merged by the lookups, its
  // library and conference. A banned library leaves it untouched.
  FileRights EvaluateRights(std::uint32_t recordOffset, const filedb::LookupQuery& query);
  std::int16_t EvaluateAccess(const char* expression) const;
  std::int32_t SearchStep(std::int32_t block);
  std::uint16_t MatchesCriteria() const;
  std::uint16_t IsBannedLibrary() const;
  // 1 when the match was stored; 0 when it could not be (resultsCutShort is then set).
  std::int16_t AppendResult();

  // Result and queue files, file actions (results/).
  void UpdateStatusLines();
  // The buttons that act on one result; each checks the result's file afresh when pressed.
  enum class ResultAction { kQueue, kPreview, kFullDescription };
  // Whether `action` may go ahead for result n, checked once per button press: the record at
  // the result's recordOffset must still hold its file and the user's current rights allow
  // the action (the download right to queue, the list right to preview or see it). When not,
  // a message is pending (state 10, back to the current state) and false is returned.
  bool MayActOnResult(std::int16_t n, ResultAction action);
  std::int16_t QueueResult(std::int16_t n);
  void PreviewResult(std::int16_t n);
  void StartQueuedDownloads();

  // Asks the state machine to show message table entry `index` with `style`, then come back
  // to the current state.
  void RequestMessage(std::int16_t index, std::int16_t style);

  // --- Fields, in the order of the object's data model. ---
  // Access values (filedb/access.h): 1 granted, 0 refused, kAccessUnset when no rule was
  // given. Any nonzero grants.
  std::int16_t defaultAccessList = 0;
  std::int16_t defaultAccessListNew = 0;
  std::int16_t defaultAccessDownload = 0;
  std::int16_t defaultAccessDownloadNew = 0;
  std::int16_t userKeyCount = 0;
  std::int32_t maxResults = 0;
  std::int32_t resultCount = 0;
  // Set when a match could not be appended to the result file: the search stops there and
  // its status line says that it was cut short.
  bool resultsCutShort = false;
  // The sysop's choice of the smart search (SmartSearch): words, phrases and wildcards, and
  // letters compared by the code page's case mapping in every area (filedb::WordQuery).
  bool smartSearch = false;
  // The sysop's choice of two-digit years in the dates of styles 8 and 9 (TwoDigitYears).
  bool twoDigitYears = false;
  char progDir[kPathSize] = {};
  char dataDir[filedb::kDataDirSize] = {};
  // A path that would not fit its 128 bytes is stored empty, which no file service opens:
  // a cut path could name a different file.
  char fileDbPath[kPathSize] = {};
  char libraryDbPath[kPathSize] = {};
  char confDbPath[kPathSize] = {};
  char systemDbPath[kPathSize] = {};
  char resultPath[kPathSize] = {};
  char queuePath[kPathSize] = {};
  char searchHelpPath[kPathSize] = {};
  char resultsHelpPath[kPathSize] = {};
  char userKeyPool[kUserKeyPoolSize] = {};
  const char* userKeys[kUserKeySlots] = {};
  std::int32_t bannedLibraries[kBannedSlots] = {};
  char criteria[64] = {};
  std::int16_t optFileName = 0;
  std::int16_t optShortDesc = 0;
  std::int16_t optLongDesc = 0;
  std::int16_t optNotifySound = 0;
  std::int16_t optIncludeCdrom = 0;
  std::int16_t optCaseSensitive = 0;
  std::int16_t selectedIndex = -1;
  char searchStatus[64] = {};
  char queueStatus[64] = {};

  // The file.hgd record being looked at and its four strings, which point into the record
  // buffer (fileRecord for LoadResultFile; the scan's own buffer during SearchStep).
  FileRecordHeader fileHeader;
  const char* fileName = nullptr;
  const char* fileShortDesc = nullptr;
  const char* fileImageSize = nullptr;
  const char* fileLongDesc = nullptr;
  // The record LoadResultFile keeps for the full description; replaced by the next one.
  std::vector<std::uint8_t> fileRecord;

  // The last library and conference records read. Their strings live only within a lookup
  // (filedb/lookup_walk.cpp), so the string fields stay null outside one.
  LibraryRecordHeader libraryHeader;
  const char* libraryStrings[7] = {};
  ConferenceRecordHeader conferenceHeader;
  const char* conferenceStrings[6] = {};

  ResultRecord currentResult;

  // File handles and scan cursors are locals of each call: every file is opened and closed
  // within one host call, so nothing about them outlives it.

  // The search's library and conference lookups: an index of library.hgd and conf.hgd that
  // outlives a call only while the files are provably unchanged.
  filedb::SearchLookups lookups;

  std::int32_t scanBlock = 0;
  std::uint16_t state = state::kStart;
  std::int16_t returnState = 0;
  std::int16_t messageIndex = 0;
  std::int16_t messageFlags = 0;
  std::int16_t helpDialogId = 0;
  char helpText[kHelpTextSize] = {};
  // The leading queue entries handed to the host in this use: a hand-over that stopped at a
  // failed read hands over only the rest when the user answers Yes again.
  std::int64_t queueHandedOver = 0;
};

// Removes every occurrence of c at the end of text, in place; returns text.
char* TrimTrailing(char* text, char c);
