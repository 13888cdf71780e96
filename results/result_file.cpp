/*
 * Treats a missing result file and an empty one alike, so callers work from lengths and whole
 * records. FileLength gives the byte length that WholeResultRecords turns into a count, and
 * ReadResultRecord opens the file anew for one record by number. ResultFileReader instead keeps
 * one handle open and moves through the records in order. PrepareResultFile has to succeed before
 * a search stores its matches.
 */
#include "results/result_file.h"

#include <array>

std::int64_t FileLength(const char* path) {
  platform::File file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file.IsOpen()) return -1;
  return file.SeekToEnd();
}

bool RemoveWorkFile(const char* path) {
  if (platform::DeleteFile(path)) return true;
  platform::File file = platform::File::Open(path, platform::OpenMode::kReadWrite);
  if (!file.IsOpen()) return FileLength(path) < 0;  // missing: nothing to remove
  return file.Truncate(0);
}

bool PrepareResultFile(const char* resultPath) {
  platform::File file = platform::File::Open(resultPath, platform::OpenMode::kReadWrite);
  if (file.IsOpen()) {
    const std::int64_t length = file.SeekToEnd();
    // An already empty file needs no truncation: opening it for writing was the proof wanted. A
    // failed length, below zero, gives false.
    return length == 0 || (length > 0 && file.Truncate(0));
  }
  file = platform::File::Open(resultPath, platform::OpenMode::kReadWriteCreate);
  if (!file.IsOpen()) return false;
  // Closed before the delete, because an open handle can keep the file from being removed.
  file.Close();
  // A missing result file and an empty one mean the same; the search creates it again with
  // its first match. A file that stays is empty, so a failed delete does no harm.
  platform::DeleteFile(resultPath);
  return true;
}

std::int32_t WholeResultRecords(std::int64_t length) {
  if (length <= 0) return 0;
  // The division drops a partial tail: 300 bytes give 2 records, 131 bytes give none.
  const std::int64_t records = length / static_cast<std::int64_t>(ResultRecord::kSize);
  return records > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(records);
}

std::optional<ResultRecord> ReadResultRecord(const char* resultPath, std::int32_t n) {
  if (n < 0) return std::nullopt;
  platform::File file = platform::File::Open(resultPath, platform::OpenMode::kRead);
  if (!file.IsOpen()) return std::nullopt;
  // Widened before multiplying, since a large n times 132 exceeds 32 bits. Record 2 starts at byte
  // 264.
  const std::int64_t offset = static_cast<std::int64_t>(n) * ResultRecord::kSize;
  std::array<std::uint8_t, ResultRecord::kSize> bytes;
  const bool whole =
      file.Seek(offset, platform::SeekOrigin::kBegin) == offset &&
      file.Read(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  if (!whole) return std::nullopt;
  return ResultRecord::Decode(bytes);
}

ResultFileReader::ResultFileReader(const char* resultPath)
    : file_(platform::File::Open(resultPath, platform::OpenMode::kRead)) {}

std::optional<ResultRecord> ResultFileReader::Next() {
  std::array<std::uint8_t, ResultRecord::kSize> bytes;
  // Reads on from where the last call stopped, so no seek is needed.
  if (!file_.IsOpen() ||
      file_.Read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) {
    return std::nullopt;
  }
  return ResultRecord::Decode(bytes);
}
