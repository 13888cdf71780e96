// The fields of a file record, decoded from and encoded into its bytes.
#include "filedb/file_fields.h"

#include "platform/byte_reader.h"

namespace filedb {

std::optional<FileFields> FileFields::Decode(std::span<const std::uint8_t> record,
                                             const RecordStrings& strings) {
  if (record.size() < FileRecordHeader::kSize || strings.count < kFileLayout.stringCount)
    return std::nullopt;
  // The length is compared with what remains after the offset, so no sum can overflow: in a
  // 100-byte record a string at offset 90 may be 10 long, not 11. The offset test must come first,
  // or the subtraction would wrap.
  for (std::size_t i = 0; i < kFileLayout.stringCount; ++i) {
    if (strings.offset[i] > record.size() || strings.length[i] > record.size() - strings.offset[i])
      return std::nullopt;
  }
  const auto fixed = record.first<FileRecordHeader::kSize>();
  const FileRecordHeader h = FileRecordHeader::Decode(fixed);
  const FileHostFields host = FileHostFields::Decode(fixed);
  const auto text = [&](std::size_t i) {
    return std::string(reinterpret_cast<const char*>(record.data() + strings.offset[i]),
                       strings.length[i]);
  };
  FileFields f;
  f.fileId = h.fileId;
  f.libraryId = h.libraryId;
  f.downloadCount = host.downloadCount;
  f.uploaderNumber = platform::LoadU32(fixed, kUploaderOffset).value_or(0);
  f.lastDownloadDate = host.lastDownload;
  f.fileDate = h.fileDate;
  f.uploadDate = h.uploadDate;
  f.fileSize = h.fileSize;
  // A nonzero flag reads as true and Encode writes 1, so a flag of 2 does not come back as it was.
  f.isNewUpload = h.isNewUpload != 0;
  f.isFree = h.isFree != 0;
  f.extraValue = h.extraValue;
  // The string order here must stay that of the loop in Encode.
  f.name = text(0);
  f.shortDesc = text(1);
  f.imageSize = text(2);
  f.longDesc = text(3);
  return f;
}

std::vector<std::uint8_t> FileFields::Encode() const {
  std::vector<std::uint8_t> out(FileRecordHeader::kSize, 0);
  // This view points into the vector's storage, so the fixed part must be complete before the
  // strings are appended: growth may move the bytes.
  const auto fixed = std::span(out).first<FileRecordHeader::kSize>();
  FileRecordHeader h;
  h.fileId = fileId;
  h.libraryId = libraryId;
  h.fileDate = fileDate;
  h.uploadDate = uploadDate;
  h.fileSize = fileSize;
  h.isNewUpload = isNewUpload ? 1 : 0;
  h.isFree = isFree ? 1 : 0;
  h.extraValue = extraValue;
  h.Encode(fixed);
  FileHostFields{downloadCount, lastDownloadDate}.Encode(fixed);
  platform::StoreU32(fixed, kUploaderOffset, uploaderNumber);
  for (const std::string* s : {&name, &shortDesc, &imageSize, &longDesc}) {
    out.insert(out.end(), s->begin(), s->end());
    out.push_back(0);
  }
  // Only a short record is padded; a longer one keeps its length.
  if (out.size() < kFileLayout.minLength) out.resize(kFileLayout.minLength, 0);
  return out;
}

}  // namespace filedb
