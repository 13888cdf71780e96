// The readers of the host database on the plug-in object: system defaults, the library and
// conference lookups with their access rules, and the re-read of one result's file record.
// Every file is opened and closed within the call.
#include <algorithm>
#include <array>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/file_source.h"
#include "filedb/records.h"
#include "lorvexfile/lorvex_file.h"

using filedb::Expression;

static_assert(filedb::kAccessUnset == kAccessNoRule);

namespace {

// Merges the access value of `expression` into `value`; a value that is already 1 is not
// evaluated again.
void Merge(const LorvexFile& self, std::int16_t& value, const char* expression) {
  if (value != filedb::kAccessGranted) {
    value = filedb::MergeAccess(value, self.EvaluateAccess(expression));
  }
}

}  // namespace

std::int16_t LorvexFile::EvaluateAccess(const char* expression) const {
  // A count above the slots counts the slots; a negative count, none.
  const int count = std::clamp<int>(userKeyCount, 0, kUserKeySlots);
  return filedb::EvaluateAccessExpression(
      expression, std::span<const char* const>(userKeys, static_cast<std::size_t>(count)));
}

void LorvexFile::LoadSystemDefaults() {
  defaultAccessDownload = 0;
  defaultAccessList = 0;
  defaultAccessListNew = 0;
  defaultAccessDownloadNew = 0;

  platform::File file = platform::File::Open(systemDbPath, platform::OpenMode::kRead);
  filedb::FileSource source(file);
  // A field that cannot be read whole (no file, or one shorter than 4237 bytes) leaves its
  // value at 0: a damaged system file must not open up access.
  auto field = [&](Expression e, std::int16_t& value) {
    std::array<std::uint8_t, filedb::kSystemFieldSize + 1> text{};
    const auto bytes = std::span(text).first<filedb::kSystemFieldSize>();
    if (source.ReadAt(filedb::SystemFieldOffset(e), bytes) == bytes.size()) {
      value = EvaluateAccess(reinterpret_cast<const char*>(text.data()));  // NUL at 256
    }
  };
  field(Expression::kDownload, defaultAccessDownload);
  field(Expression::kList, defaultAccessList);
  field(Expression::kListNew, defaultAccessListNew);
  field(Expression::kDownloadNew, defaultAccessDownloadNew);
}

std::uint16_t LorvexFile::FindLibrary() {
  const std::uint32_t wanted = fileHeader.libraryId;
  platform::File file = platform::File::Open(libraryDbPath, platform::OpenMode::kRead);
  filedb::FileSource source(file);
  filedb::BlockWalk walk(filedb::kLibraryLayout, source);
  walk.StartBlock(0);
  for (auto ev = walk.NextInFile(); ev.kind == filedb::WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    libraryHeader = LibraryRecordHeader::Decode(ev.bytes.first<LibraryRecordHeader::kSize>());
    if (libraryHeader.libraryId != wanted) continue;
    // The first record with the id decides, CD-ROM or not.
    if (libraryHeader.isCdrom != 0 && optIncludeCdrom == 0) return 0;
    for (std::size_t i = 0; i < std::size(libraryStrings); ++i) libraryStrings[i] = ev.String(i);
    auto expression = [&](Expression e) { return libraryStrings[filedb::LibraryString(e)]; };
    Merge(*this, currentResult.accessDownload, expression(Expression::kDownload));
    Merge(*this, currentResult.accessList, expression(Expression::kList));
    Merge(*this, currentResult.accessListNew, expression(Expression::kListNew));
    Merge(*this, currentResult.accessDownloadNew, expression(Expression::kDownloadNew));
    currentResult.libraryId = libraryHeader.libraryId;
    std::fill(std::begin(libraryStrings), std::end(libraryStrings), nullptr);  // buffer goes
    return 1;
  }
  return 0;
}

std::uint16_t LorvexFile::FindConference() {
  const std::uint32_t wanted = libraryHeader.conferenceId;
  platform::File file = platform::File::Open(confDbPath, platform::OpenMode::kRead);
  filedb::FileSource source(file);
  filedb::BlockWalk walk(filedb::kConferenceLayout, source);
  walk.StartBlock(0);
  for (auto ev = walk.NextInFile(); ev.kind == filedb::WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    conferenceHeader =
        ConferenceRecordHeader::Decode(ev.bytes.first<ConferenceRecordHeader::kSize>());
    if (conferenceHeader.conferenceId != wanted) continue;
    for (std::size_t i = 0; i < std::size(conferenceStrings); ++i) {
      conferenceStrings[i] = ev.String(i);
    }
    auto expression = [&](Expression e) { return conferenceStrings[filedb::ConferenceString(e)]; };
    Merge(*this, currentResult.accessDownload, expression(Expression::kDownload));
    Merge(*this, currentResult.accessList, expression(Expression::kList));
    Merge(*this, currentResult.accessListNew, expression(Expression::kListNew));
    Merge(*this, currentResult.accessDownloadNew, expression(Expression::kDownloadNew));
    currentResult.conferenceId = conferenceHeader.conferenceId;
    std::fill(std::begin(conferenceStrings), std::end(conferenceStrings), nullptr);
    return 1;
  }
  return 0;
}

std::uint16_t LorvexFile::LoadResultFile(std::int16_t n) {
  // The previous full description goes first, whatever follows: no stale strings.
  fileName = fileShortDesc = fileImageSize = fileLongDesc = nullptr;
  std::vector<std::uint8_t>().swap(fileRecord);

  {
    std::array<std::uint8_t, ResultRecord::kSize> bytes{};
    platform::File results = platform::File::Open(resultPath, platform::OpenMode::kRead);
    filedb::FileSource source(results);
    if (n < 0 || source.ReadAt(std::int64_t{n} * static_cast<std::int64_t>(ResultRecord::kSize),
                               bytes) != bytes.size()) {
      currentResult = ResultRecord{};
      return 0;
    }
    currentResult = ResultRecord::Decode(bytes);
  }

  // The record's length word stands 2 bytes before its data; an offset below 2 names no
  // record, one past the end of the file reads nothing.
  if (currentResult.recordOffset < 2) return 0;
  platform::File file = platform::File::Open(fileDbPath, platform::OpenMode::kRead);
  filedb::FileSource source(file);
  std::vector<std::uint8_t> record;
  if (filedb::ReadRecordAt(filedb::kFileLayout, source,
                           std::int64_t{currentResult.recordOffset} - 2,
                           record) != filedb::RecordRead::kOk) {
    return 0;
  }
  fileHeader = FileRecordHeader::Decode(std::span(record).first<FileRecordHeader::kSize>());
  if (fileHeader.fileId != currentResult.fileId) return 0;
  const auto strings = filedb::LocateStrings(record, FileRecordHeader::kSize, 4);
  if (!strings) return 0;
  fileRecord = std::move(record);  // kept for the full description
  const char* base = reinterpret_cast<const char*>(fileRecord.data());
  fileName = base + strings->offset[0];
  fileShortDesc = base + strings->offset[1];
  fileImageSize = base + strings->offset[2];
  fileLongDesc = base + strings->offset[3];
  return 1;
}
