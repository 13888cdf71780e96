// Writer of the host's file database.
#include "tools/hgd/hgd_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "filedb/block_walk.h"
#include "platform/byte_reader.h"

namespace hgd {
namespace {

// Turns database entries into record bytes, lays the records out in block-structured images and
// puts those on disk. BuildImages drives the path: an entry goes through its encoder, DbImage::Add
// picks the block, and EndBlock pads the last one. A DbImage keeps its bytes and a cursor, which
// the layout calls move while the image grows with zeros as needed. WriteDatabase does not look at
// the errors BuildImages gathered, so its caller has to do that first.
void AppendString(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Only grows: a record already past the smallest length stays as it is, and DbImage::Add tests it
// against the largest.
void PadTo(std::vector<std::uint8_t>& out, std::size_t size) {
  if (out.size() < size) out.resize(size, 0);
}

// The order is part of the format: the strings carry no tag, so an empty expression still takes
// its one NUL byte to keep the later ones in place.
void AppendExpressions(std::vector<std::uint8_t>& out, const Expressions& e) {
  AppendString(out, e.download);
  AppendString(out, e.upload);
  AppendString(out, e.list);
  AppendString(out, e.listNew);
  AppendString(out, e.downloadNew);
}

// The text and its NUL at `at`, cut to fit `width` bytes.
void PutField(std::vector<std::uint8_t>& out, std::size_t at, std::size_t width,
              const std::string& text) {
  // One byte of the width is kept for the NUL, so a field of 80 bytes takes at most 79 of text.
  // The width must be at least 1 and the field must lie within `out`, which is not grown here.
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(out.data() + at, text.data(), n);
  out[at + n] = 0;
}

}  // namespace

std::vector<std::uint8_t> EncodeFile(const FileEntry& e) { return e.Encode(); }

std::vector<std::uint8_t> EncodeLibrary(const LibraryEntry& e) {
  std::vector<std::uint8_t> out(LibraryRecordHeader::kSize, 0);
  LibraryRecordHeader h;
  h.libraryId = e.libraryId;
  h.conferenceId = e.conferenceId;
  h.isCdrom = e.isCdrom ? 1 : 0;
  h.Encode(std::span(out).first<LibraryRecordHeader::kSize>());
  // Stored after Encode, so that the flags stand whatever the header's encoding put into byte 8.
  out[8] = e.flags;
  AppendString(out, e.name);
  AppendString(out, e.path);
  AppendExpressions(out, e.access);
  PadTo(out, filedb::kLibraryLayout.minLength);
  return out;
}

std::vector<std::uint8_t> EncodeConference(const ConferenceEntry& e) {
  std::vector<std::uint8_t> out(ConferenceRecordHeader::kSize, 0);
  ConferenceRecordHeader h;
  h.conferenceId = e.conferenceId;
  h.Encode(std::span(out).first<ConferenceRecordHeader::kSize>());
  AppendString(out, e.name);
  AppendExpressions(out, e.access);
  PadTo(out, filedb::kConferenceLayout.minLength);
  return out;
}

std::vector<std::uint8_t> EncodeSystem(const SystemEntry& e) {
  std::vector<std::uint8_t> out(filedb::kSystemFileSize, 0);
  PutField(out, 0, filedb::kSystemNameSize, e.name);
  auto put = [&](filedb::Expression which, const std::string& text) {
    PutField(out, static_cast<std::size_t>(filedb::SystemFieldOffset(which)),
             filedb::kSystemFieldSize, text);
  };
  put(filedb::Expression::kDownload, e.access.download);
  put(filedb::Expression::kUpload, e.access.upload);
  put(filedb::Expression::kList, e.access.list);
  put(filedb::Expression::kListNew, e.access.listNew);
  put(filedb::Expression::kDownloadNew, e.access.downloadNew);
  return out;
}

void UnterminateLastString(std::vector<std::uint8_t>& record, const filedb::DbLayout& layout) {
  const auto strings = filedb::LocateStrings(record, layout.fixedSize, layout.stringCount);
  if (!strings) return;  // already broken
  const std::size_t last = layout.stringCount - 1;
  const std::size_t nul = strings->offset[last] + strings->length[last];
  // The fill runs over the padding too, because a zero there would still end the string. With the
  // NUL at byte 30 of a 64-byte record, bytes 30 to 63 become '#'.
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(nul), record.end(), '#');
}

// The cursor is taken from bytes_.size(), so bytes_ must stay declared before cursor_ in the
// class.
DbImage::DbImage(const filedb::DbLayout& layout)
    : layout_(layout),
      bytes_(static_cast<std::size_t>(filedb::kBlockSize), 0),
      cursor_(bytes_.size()) {}

// Less one for the first block, which holds no records: cursor 4096 is in block 0, cursor 8192 in
// block 1, and a cursor inside the first block gives -1.
std::int32_t DbImage::block() const {
  return static_cast<std::int32_t>(cursor_ / filedb::kBlockSize) - 1;
}

// The 2 bytes are the length word that precedes the record, so the position at a block's start is
// 2.
std::uint32_t DbImage::position() const {
  return static_cast<std::uint32_t>(cursor_ % filedb::kBlockSize) + 2;
}

// The image must still hold its whole first block, so this cannot follow a Truncate below 4096
// bytes.
DbImage& DbImage::FillFirstBlock(std::uint8_t byte) {
  std::fill(bytes_.begin(), bytes_.begin() + filedb::kBlockSize, byte);
  return *this;
}

// Overwrites what is there when the cursor was moved back, and grows the image only for bytes past
// its end.
void DbImage::Write(std::span<const std::uint8_t> bytes) {
  if (bytes_.size() < cursor_ + bytes.size()) bytes_.resize(cursor_ + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  cursor_ += bytes.size();
}

std::optional<std::uint32_t> DbImage::Add(std::span<const std::uint8_t> record) {
  if (record.size() < layout_.minLength || record.size() > layout_.maxLength) return std::nullopt;
  // A record goes to the next block when it would not end within this one, or would leave a
  // single byte: the length word after it would then straddle the block's end.
  constexpr auto kBlock = static_cast<std::size_t>(filedb::kBlockSize);
  // With the cursor at byte 3000 of a block the position is 3002: a record of 1094 bytes ends at
  // 4096 and fits, while one of 1093 or 1095 goes to the next block.
  const std::size_t end = position() + record.size();
  if (position() > layout_.maxPosition || end > kBlock || end == kBlock - 1) {
    EndBlock();
  }
  return Put(record);
}

DbImage& DbImage::LengthWord(std::uint16_t value) {
  std::uint8_t word[2];
  platform::StoreU16(word, 0, value);
  Write(word);
  return *this;
}

DbImage& DbImage::Raw(std::span<const std::uint8_t> bytes) {
  Write(bytes);
  return *this;
}

// The size is narrowed to 16 bits, so the word matches only records of up to 65535 bytes.
std::uint32_t DbImage::Put(std::span<const std::uint8_t> record) {
  return Put(static_cast<std::uint16_t>(record.size()), record);
}

// The offset is taken after the length word: the first record of a new image gets 4098, not 4096.
std::uint32_t DbImage::Put(std::uint16_t lengthWord, std::span<const std::uint8_t> record) {
  LengthWord(lengthWord);
  const auto offset = static_cast<std::uint32_t>(cursor_);
  Write(record);
  return offset;
}

// The inverse of position(): the 2 bytes of the length word are taken off again, so position 4044
// puts the cursor at byte 4042 of the block.
DbImage& DbImage::At(std::int32_t block, std::uint32_t position) {
  cursor_ = static_cast<std::size_t>(filedb::BlockOffset(block)) + position - 2;
  if (bytes_.size() < cursor_) bytes_.resize(cursor_, 0);
  return *this;
}

// From cursor 5000 the rest is 904, so the cursor moves on by 3192 to 8192.
DbImage& DbImage::EndBlock() {
  const std::size_t rest = cursor_ % filedb::kBlockSize;
  if (rest != 0) {
    cursor_ += static_cast<std::size_t>(filedb::kBlockSize) - rest;
    if (bytes_.size() < cursor_) bytes_.resize(cursor_, 0);
  }
  return *this;
}

DbImage& DbImage::Truncate(std::size_t size) {
  bytes_.resize(std::min(size, bytes_.size()));
  cursor_ = std::min(cursor_, bytes_.size());
  return *this;
}

std::string DbImage::WriteTo(const std::string& path) const { return WriteBytes(path, bytes_); }

std::string WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Never waits on a FIFO (O_NONBLOCK) nor writes through a link; only a regular file is
  // written.
  if (struct stat st; lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return path + ": is not a regular file";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return path + ": " + std::strerror(errno);
  struct stat st;
  // Tested again on the open descriptor, since the path may have come to name something else after
  // the lstat.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return path + ": is not a regular file";
  }
  // Emptied only now, and not with O_TRUNC at the open, so that nothing is cut before the file is
  // known to be regular.
  bool ok = ftruncate(fd, 0) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    // A write may take only part of the bytes, so the loop goes on from `done`. After a failure
    // the file stays as far as it was written.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Saved before close, which may set errno itself.
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!ok) return path + ": write failed (" + std::strerror(error) + ")";
  if (!closed) return path + ": write failed";
  return {};
}

DatabaseImages BuildImages(const Database& db) {
  DatabaseImages images;
  auto add = [&](DbImage& image, const std::vector<std::uint8_t>& record, const std::string& what) {
    const std::optional<std::uint32_t> offset = image.Add(record);
    if (!offset) {
      images.errors.push_back(what + ": record of " + std::to_string(record.size()) +
                              " bytes, more than " + image.layout().fileName + " allows (" +
                              std::to_string(image.layout().maxLength) + ")");
    }
    // A refused record still yields an offset, 0, so fileOffsets stays in step with db.files.
    return offset.value_or(0);
  };
  for (const FileEntry& f : db.files) {
    images.fileOffsets.push_back(add(images.file, EncodeFile(f), "file " + f.name));
  }
  for (const LibraryEntry& l : db.libraries) {
    add(images.library, EncodeLibrary(l), "library " + std::to_string(l.libraryId));
  }
  for (const ConferenceEntry& c : db.conferences) {
    add(images.conference, EncodeConference(c), "conference " + std::to_string(c.conferenceId));
  }
  images.file.EndBlock();
  images.library.EndBlock();
  images.conference.EndBlock();
  images.system = EncodeSystem(db.system);
  return images;
}

// Stops at the first failure, and the files written before it stay in place.
std::string WriteDatabase(const DatabaseImages& images, const std::string& dir) {
  for (auto [image, name] :
       {std::pair{&images.file, "file.hgd"}, std::pair{&images.library, "library.hgd"},
        std::pair{&images.conference, "conf.hgd"}}) {
    if (std::string error = image->WriteTo(dir + "/" + name); !error.empty()) return error;
  }
  return WriteBytes(dir + "/system.hgd", images.system);
}

}  // namespace hgd
