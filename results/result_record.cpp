// The result file's 132-byte record, written and read byte by byte in little-endian order.
#include "results/result_record.h"

#include <cstring>

#include "platform/byte_reader.h"

namespace {

struct Writer {
  std::span<std::uint8_t, ResultRecord::kSize> out;
  std::size_t pos = 0;

  // Every field lies inside the record: a store cannot fail.
  void U8(std::uint8_t v) { out[pos++] = v; }
  void U16(std::uint16_t v) {
    platform::StoreU16(out, pos, v);
    pos += 2;
  }
  void U32(std::uint32_t v) {
    platform::StoreU32(out, pos, v);
    pos += 4;
  }
  // The text up to its NUL, then zeros to the end of the field; at most width - 1
  // characters, so the field always ends with a NUL.
  void Text(const char* text, std::size_t width) {
    std::size_t length = 0;
    while (length + 1 < width && text[length] != '\0') ++length;
    std::memcpy(out.data() + pos, text, length);
    std::memset(out.data() + pos + length, 0, width - length);
    pos += width;
  }
};

struct Reader {
  std::span<const std::uint8_t, ResultRecord::kSize> in;
  std::size_t pos = 0;

  std::uint8_t U8() { return in[pos++]; }
  std::uint16_t U16() {
    const std::uint16_t v = platform::LoadU16(in, pos).value_or(0);
    pos += 2;
    return v;
  }
  std::uint32_t U32() {
    const std::uint32_t v = platform::LoadU32(in, pos).value_or(0);
    pos += 4;
    return v;
  }
  // Reads within the field only: a field without a NUL keeps its first width - 1 bytes.
  void Text(char* text, std::size_t width) {
    std::size_t length = 0;
    while (length + 1 < width && in[pos + length] != 0) ++length;
    std::memcpy(text, in.data() + pos, length);
    std::memset(text + length, 0, width - length);
    pos += width;
  }
};

}  // namespace

void ResultRecord::Encode(std::span<std::uint8_t, kSize> out) const {
  Writer w{out};
  w.U8(isFree);
  w.U8(isNewUpload);
  w.U32(fileId);
  w.U32(libraryId);
  w.U32(conferenceId);
  w.U32(static_cast<std::uint32_t>(fileDate));
  w.U32(fileSize);
  w.U32(recordOffset);
  w.U16(static_cast<std::uint16_t>(accessDownload));
  w.U16(static_cast<std::uint16_t>(accessList));
  w.U16(static_cast<std::uint16_t>(accessDownloadNew));
  w.U16(static_cast<std::uint16_t>(accessListNew));
  w.Text(name, sizeof name);
  w.Text(shortDesc, sizeof shortDesc);
  w.U32(extraValue);
}

ResultRecord ResultRecord::Decode(std::span<const std::uint8_t, kSize> in) {
  Reader r{in};
  ResultRecord rec;
  rec.isFree = r.U8();
  rec.isNewUpload = r.U8();
  rec.fileId = r.U32();
  rec.libraryId = r.U32();
  rec.conferenceId = r.U32();
  rec.fileDate = static_cast<std::int32_t>(r.U32());
  rec.fileSize = r.U32();
  rec.recordOffset = r.U32();
  rec.accessDownload = static_cast<std::int16_t>(r.U16());
  rec.accessList = static_cast<std::int16_t>(r.U16());
  rec.accessDownloadNew = static_cast<std::int16_t>(r.U16());
  rec.accessListNew = static_cast<std::int16_t>(r.U16());
  r.Text(rec.name, sizeof rec.name);
  r.Text(rec.shortDesc, sizeof rec.shortDesc);
  rec.extraValue = r.U32();
  return rec;
}
