// The readers of the host database on the plug-in object: system defaults, access rules, and
// the re-read of one result's file record.
// Every file is opened and closed within the call.
#include <algorithm>
#include <array>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/plugin_settings.h"
#include "filedb/records.h"
#include "lorvexfile/lorvex_file.h"
#include "results/result_file.h"

using filedb::Expression;

std::int16_t LorvexFile::EvaluateAccess(const char* expression) const {
  // A count above the slots counts the slots; a negative count, none.
  const int count = std::clamp<int>(userKeyCount, 0, kUserKeySlots);
  return filedb::EvaluateAccessExpression(
      expression, std::span<const char* const>(userKeys, static_cast<std::size_t>(count)));
}

void LorvexFile::LoadSystemDefaults() {
  platform::File file = platform::File::Open(systemDbPath, platform::OpenMode::kRead);
  filedb::FileSource source(file);
  const int count = std::clamp<int>(userKeyCount, 0, kUserKeySlots);
  const filedb::AccessValues values = filedb::ReadSystemDefaults(
      source, std::span<const char* const>(userKeys, static_cast<std::size_t>(count)));
  defaultAccessDownload = values.download;
  defaultAccessList = values.list;
  defaultAccessListNew = values.listNew;
  defaultAccessDownloadNew = values.downloadNew;
}

std::uint16_t LorvexFile::LoadResultFile(std::int16_t n) {
  const std::optional<ResultRecord> result = ReadResultRecord(resultPath, n);
  currentResult = result.value_or(ResultRecord{});
  return LoadFileRecord();  // a record of zeros names none (its offset is 0)
}

std::uint16_t LorvexFile::LoadFileRecord() {
  // The previous full description goes first, whatever follows: no stale strings.
  fileName = fileShortDesc = fileImageSize = fileLongDesc = nullptr;
  std::vector<std::uint8_t>().swap(fileRecord);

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
