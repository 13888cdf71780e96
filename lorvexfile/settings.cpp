// The plug-in's settings, the user's access keys and the paths of one use; the search
// options' defaults.
#include "lorvexfile/settings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "filedb/plugin_settings.h"
#include "lorvexf/host_services.h"
#include "lorvexfile/lorvex_file.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/profile.h"

namespace {

namespace setting = filedb::setting;

// Reads one setting of the table into `buffer`, which must hold its buffer size; the length.
template <std::size_t N>
std::size_t Read(const filedb::ProfileSetting& s, char (&buffer)[N]) {
  static_assert(N >= 2);
  return platform::GetPrivateProfileString(s.section, s.key, s.fallback, buffer,
                                           std::min(N, s.bufferSize), s.file);
}

// HostGetUserKey passes no size, so a key is fetched into this buffer first and copied into
// the pool only when it fits. A host's key is a word of an access expression, a few dozen
// characters; this buffer assumes the host writes fewer than 4096 bytes per key.
constexpr std::size_t kKeyScratchSize = LORVEXF_KEY_BUFFER_BYTES;

// Fetch calls stop here even if a host keeps answering (the index is 16-bit).
constexpr int kMaxKeyIndex = INT16_MAX;

// Copies text into a field when it fits with its NUL; otherwise the field is left empty.
// Paths follow this rule so that an empty path, which no file service opens, stands for one
// that does not fit: a cut path could name a different file, and the result file is
// deleted by its path.
template <std::size_t N>
bool StoreText(char (&field)[N], const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= N) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text, length + 1);
  return true;
}

// Formats one path into a buffer large enough for any formatted text, then stores it; a
// path whose directory did not fit (base false) is stored empty.
template <class... Args>
void BuildPath(char (&path)[kPathSize], bool base, const char* format, const Args&... args) {
  char text[platform::kFormatLimit + 1];
  const std::size_t length = platform::Format(text, format, args...);
  if (!base || length >= platform::kFormatLimit)
    path[0] = '\0';  // at the formatter's limit the text may have been cut
  else
    StoreText(path, text);
}

// One work-file path: the host's directory for this user's work files and the file name.
void BuildWorkPath(std::uint32_t hostHandle, char (&path)[kPathSize], const char* format) {
  char work[kPathSize];
  work[0] = '\0';
  HostGetWorkDirectory(hostHandle, work, sizeof work);
  work[sizeof work - 1] = '\0';
  const bool fits = std::strlen(work) < sizeof work - 1;
  TrimTrailing(work, '\\');
  BuildPath(path, fits, format, work);
}

// The access keys, packed into the pool one after another. A key that does not fit in what
// is left of the pool is left out (the user then lacks it, which can only narrow access);
// fetching goes on with the next key. Fetching ends with the host's 0, or when all slots
// hold a key. The pool's last byte always stays NUL, so every empty slot can refer to a
// zero byte inside the pool.
void LoadUserKeys(LorvexFile& self) {
  self.userKeyCount = 0;
  std::memset(self.userKeyPool, 0, sizeof self.userKeyPool);
  std::size_t write = 0;
  int stored = 0;
  {
    char scratch[kKeyScratchSize];
    for (int index = 0; index <= kMaxKeyIndex && stored < kUserKeySlots; ++index) {
      std::memset(scratch, 0, sizeof scratch);
      if (HostGetUserKey(self.hostHandle, scratch, static_cast<std::int16_t>(index)) == 0) break;
      const std::size_t length = strnlen(scratch, sizeof scratch - 1);
      if (length + 1 > sizeof self.userKeyPool - 1 - write) continue;
      std::memcpy(self.userKeyPool + write, scratch, length);
      self.userKeys[stored++] = self.userKeyPool + write;
      write += length + 1;
    }
  }
  for (int slot = stored; slot < kUserKeySlots; ++slot) {
    const std::size_t at = write + static_cast<std::size_t>(slot - stored);
    self.userKeys[slot] =
        self.userKeyPool + (at < sizeof self.userKeyPool ? at : sizeof self.userKeyPool - 1);
  }
  // The host's count, kept within the slots: entries past the fetched keys are empty.
  const std::int16_t count = HostGetUserKeyCount(self.hostHandle);
  self.userKeyCount = count < 0 ? 0 : (count > kUserKeySlots ? kUserKeySlots : count);
}

// Banned libraries: ids separated by runs of semicolons and blanks. Room for 100 ids of any
// width and their separators (see filedb::BannedLibsReadable for a value that fills it).
static_assert(kNoLibrary == filedb::kNoBannedLibrary);
void LoadBannedLibraries(LorvexFile& self) {
  char banned[setting::kBannedLibs.bufferSize];
  const std::size_t bannedLength = Read(setting::kBannedLibs, banned);
  const std::string_view list = filedb::BannedLibsReadable(banned, bannedLength, sizeof banned);

  for (std::int32_t& slot : self.bannedLibraries) slot = kNoLibrary;
  int filled = 0;
  filedb::ForEachBannedLibrary(
      list, kBannedSlots, [&](std::int32_t id) { self.bannedLibraries[filled++] = id; },
      [](std::string_view text) {
        const std::string line =
            "BannedLibs: id " + std::string(text) + " skipped (cannot be stored)\r\n";
        platform::OutputDebugString(line.c_str());
      });
}

// The plug-in's settings. Directories are read into a buffer larger than their field, so
// that a value too long for it is seen as such rather than cut: a directory that does not
// fit is stored empty, and so is every path built on it.
void LoadPluginSettings(LorvexFile& self) {
  char value[setting::kSearchHelp.bufferSize];
  char directory[setting::kProgDir.bufferSize];
  Read(setting::kProgDir, directory);
  TrimTrailing(directory, '\\');
  const bool progDirFits = StoreText(self.progDir, directory);

  Read(setting::kSearchHelp, value);
  BuildPath(self.searchHelpPath, progDirFits, "%s\\%s", self.progDir, value);
  static_assert(setting::kResultsHelp.bufferSize == sizeof value);
  Read(setting::kResultsHelp, value);
  BuildPath(self.resultsHelpPath, progDirFits, "%s\\%s", self.progDir, value);

  static_assert(setting::kMaxResults.bufferSize == sizeof value);
  Read(setting::kMaxResults, value);
  self.maxResults = ParseSignedDecimal(value);

  static_assert(setting::kSmartSearch.bufferSize == sizeof value);
  Read(setting::kSmartSearch, value);
  self.smartSearch = filedb::ReadSwitch(value);

  static_assert(setting::kTwoDigitYears.bufferSize == sizeof value);
  Read(setting::kTwoDigitYears, value);
  self.twoDigitYears = filedb::ReadSwitch(value);

  LoadBannedLibraries(self);
}

// The host's data directory and the database paths.
void LoadDatabasePaths(LorvexFile& self) {
  char directory[setting::kDataDir.bufferSize];
  Read(setting::kDataDir, directory);
  TrimTrailing(directory, '\\');
  const bool dataDirFits = StoreText(self.dataDir, directory);
  BuildPath(self.fileDbPath, dataDirFits, "%s\\file.hgd", self.dataDir);
  BuildPath(self.libraryDbPath, dataDirFits, "%s\\library.hgd", self.dataDir);
  BuildPath(self.confDbPath, dataDirFits, "%s\\conf.hgd", self.dataDir);
  BuildPath(self.systemDbPath, dataDirFits, "%s\\system.hgd", self.dataDir);
}

}  // namespace

std::int32_t ParseSignedDecimal(std::string_view text) { return filedb::ParseSignedDecimal(text); }

char* TrimTrailing(char* text, char c) {
  std::size_t length = std::strlen(text);
  while (length > 0 &&
         static_cast<unsigned char>(text[length - 1]) == static_cast<unsigned char>(c))
    text[--length] = '\0';
  return text;
}

void LorvexFile::LoadSettings() {
  LoadUserKeys(*this);
  LoadPluginSettings(*this);
  LoadDatabasePaths(*this);
  // The result and queue files in the host's directory for this user's work files. The
  // host fills at most 128 bytes; a directory that fills them all may have been cut, so it
  // counts as one that does not fit.
  BuildWorkPath(hostHandle, resultPath, "%s\\lfresult.tmp");
  BuildWorkPath(hostHandle, queuePath, "%s\\lfqueue.tmp");
}

void LorvexFile::ResetCriteria() {
  criteria[0] = '\0';
  optIncludeCdrom = 1;
  optFileName = 1;
  optShortDesc = 0;
  optLongDesc = 0;
  optNotifySound = 1;
  optCaseSensitive = 0;
}
