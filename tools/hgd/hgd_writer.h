// Writer of the host's file database: records, whole files, and deliberately broken layouts.
//
//   hgd::DbImage files(filedb::kFileLayout);
//   files.Add(hgd::EncodeFile(entry));          // packed into blocks, the way a host does
//   files.LengthWord(0).EndBlock();             // an empty block
//   files.At(3, 4044).Put(hgd::EncodeFile(big));  // a record at the position bound
//   files.Truncate(files.size() - 10);          // a file that ends inside a record
//   files.WriteTo(dir + "/file.hgd");
//
// The record layouts, including the bytes that only the host reads, are those described
// in docs/hgd-source-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filedb/file_fields.h"
#include "filedb/records.h"
#include "util/host_date.h"

namespace hgd {

// One file.hgd record: the fields the host reads, and its own that stay with a file across
// builds (its download count, the date of its last download, its uploader).
using FileEntry = filedb::FileFields;
static_assert(filedb::kNoStamp == kNoDate, "a new entry's dates carry no date");

// The five expressions that the system, every library and every conference carry.
struct Expressions {
  std::string download;
  std::string upload;  // the host's own
  std::string list;
  std::string listNew;
  std::string downloadNew;
};

// One library.hgd record.
struct LibraryEntry {
  std::uint32_t libraryId = 0;
  std::uint32_t conferenceId = 0;
  std::uint8_t flags = 0;  // host's own, byte 8
  bool isCdrom = false;
  std::string name;  // string 1, host's own
  std::string path;  // string 2, host's own
  Expressions access;
};

// One conf.hgd record.
struct ConferenceEntry {
  std::uint32_t conferenceId = 0;
  std::string name;  // string 1, host's own
  Expressions access;
};

// system.hgd.
struct SystemEntry {
  std::string name;  // host's own, 80 bytes at offset 0
  Expressions access;
};

// The L bytes of a record: its fixed part, its strings with their NULs, then zeros up to the
// file's smallest length. Strings are written as they are (a NUL inside one splits it).
std::vector<std::uint8_t> EncodeFile(const FileEntry& entry);
std::vector<std::uint8_t> EncodeLibrary(const LibraryEntry& entry);
std::vector<std::uint8_t> EncodeConference(const ConferenceEntry& entry);
// The 4237 bytes of system.hgd; a text longer than its field allows is cut to fit with its
// NUL.
std::vector<std::uint8_t> EncodeSystem(const SystemEntry& entry);

// Breaks a record: every byte from the NUL of its last string to its end becomes '#', so
// the last string does not end within the record. The record keeps its length.
void UnterminateLastString(std::vector<std::uint8_t>& record, const filedb::DbLayout& layout);

// The bytes of file.hgd, library.hgd or conf.hgd, written front to back at a cursor. It
// starts with a first block of 4096 zeros and the cursor at data block 0's first byte.
class DbImage {
 public:
  explicit DbImage(const filedb::DbLayout& layout);

  const filedb::DbLayout& layout() const { return layout_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Where the cursor is: its block, and the record position a record put there would get.
  std::int32_t block() const;
  std::uint32_t position() const;

  // The first 4096 bytes, which the plug-in never reads, all set to `byte`.
  DbImage& FillFirstBlock(std::uint8_t byte);

  // Adds a well-formed record the way a host lays them out: in the current block when its
  // length word and all its bytes fit there within the position bound, else at the start of
  // the next block. Nothing when its length is outside the file's range. Returns its
  // record offset (of its data).
  std::optional<std::uint32_t> Add(std::span<const std::uint8_t> record);

  // Raw pieces at the cursor, without any test (broken layouts):
  DbImage& LengthWord(std::uint16_t value);
  DbImage& Raw(std::span<const std::uint8_t> bytes);
  // A length word of record.size() (or `lengthWord`) and the record's bytes; returns the
  // record offset.
  std::uint32_t Put(std::span<const std::uint8_t> record);
  std::uint32_t Put(std::uint16_t lengthWord, std::span<const std::uint8_t> record);

  // Moves the cursor so that the next length word goes 2 bytes before record position
  // `position` of data block `block` (position >= 2); the image grows with zeros to there.
  DbImage& At(std::int32_t block, std::uint32_t position);
  // Zeros to the end of the current block; the cursor moves to the next block's first byte
  // (stays when it is already at one).
  DbImage& EndBlock();
  // Cuts the image to `size` bytes (the cursor goes to the end when it lay past it).
  DbImage& Truncate(std::size_t size);

  // Writes the image as it is; an error text, empty on success.
  std::string WriteTo(const std::string& path) const;

 private:
  void Write(std::span<const std::uint8_t> bytes);

  filedb::DbLayout layout_;
  std::vector<std::uint8_t> bytes_;
  std::size_t cursor_ = 0;
};

// Writes `bytes` to `path` (created or replaced); an error text, empty on success.
std::string WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// A whole database, in file order.
struct Database {
  SystemEntry system;
  std::vector<ConferenceEntry> conferences;
  std::vector<LibraryEntry> libraries;
  std::vector<FileEntry> files;
};

// The database's four files, well formed: records packed into blocks, every block padded to
// 4096 bytes. Errors name the record that does not fit its file's length range.
struct DatabaseImages {
  DbImage file{filedb::kFileLayout};
  DbImage library{filedb::kLibraryLayout};
  DbImage conference{filedb::kConferenceLayout};
  std::vector<std::uint8_t> system;
  std::vector<std::uint32_t> fileOffsets;  // of each file's record, in db.files' order
  std::vector<std::string> errors;
};
DatabaseImages BuildImages(const Database& db);

// Writes file.hgd, library.hgd, conf.hgd and system.hgd into `dir` (which must exist); an
// error text, empty on success.
std::string WriteDatabase(const DatabaseImages& images, const std::string& dir);

}  // namespace hgd
