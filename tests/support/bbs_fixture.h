// A small BBS in a temporary directory, and builders of the files it holds, for the tests
// that drive the plug-in through a host.
//
// Layout under the root: VINTREL.INI and ZOVUD.INI (found through LORVEXF_WINDIR), prog/
// (ProgDir: the help files), data/ (DATA: the database files) and work/ (the host's work
// directory for the user: result and queue files). Local time is TZ=EST5.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "filedb/records.h"
#include "support/byte_builder.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

namespace flow {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

inline constexpr std::uint32_t kHandle = 7;

// Host time stamp of Thursday 1996-09-05 14:07 (EST5): style 8 "09/05/96".
inline constexpr std::int32_t kSep5th1996 = 1049626927;

// lfqueue.tmp: the file ids, four bytes each.
inline Bytes QueueFile(const std::vector<std::uint32_t>& ids) {
  ByteBuilder b;
  for (std::uint32_t id : ids) b.U32(id);
  return b.bytes;
}

// A file.hgd record with the defaults these tests use: library 1, dated 1996-09-05.
struct FileEntry {
  std::uint32_t fileId = 0;
  std::string name{};
  std::string shortDesc{};
  std::string imageSize{};
  std::string longDesc{};
  std::uint32_t libraryId = 1;
  std::uint16_t downloadCount = 0;
  std::int32_t fileDate = kSep5th1996;
  std::int32_t uploadDate = kSep5th1996;
  std::uint32_t fileSize = 0;
  bool isNewUpload = false;
  bool isFree = false;
};

inline Bytes FileRecordBytes(const FileEntry& f) {
  hgd::FileEntry e;
  e.fileId = f.fileId;
  e.libraryId = f.libraryId;
  e.downloadCount = f.downloadCount;
  e.fileDate = f.fileDate;
  e.uploadDate = f.uploadDate;
  e.fileSize = f.fileSize;
  e.isNewUpload = f.isNewUpload;
  e.isFree = f.isFree;
  e.name = f.name;
  e.shortDesc = f.shortDesc;
  e.imageSize = f.imageSize;
  e.longDesc = f.longDesc;
  return hgd::EncodeFile(e);
}

// file.hgd with one data block per entry of `blocks`, each holding its records in order.
// The record offsets are returned in the same order.
inline Bytes FileDatabase(const std::vector<std::vector<Bytes>>& blocks,
                          std::vector<std::uint32_t>* offsets = nullptr) {
  hgd::DbImage image(filedb::kFileLayout);
  for (const std::vector<Bytes>& records : blocks) {
    for (const Bytes& record : records) {
      const std::uint32_t offset = image.Put(record);
      if (offsets != nullptr) offsets->push_back(offset);
    }
    image.EndBlock();
  }
  return image.bytes();
}

class TempBbs {
 public:
  TempBbs() {
    for (const char* dir : {"prog", "data", "work"})
      std::filesystem::create_directory(root_.path() / dir);
    tzset();
    WriteSettings("");
  }
  TempBbs(const TempBbs&) = delete;
  TempBbs& operator=(const TempBbs&) = delete;

  std::string Path(const std::string& relative) const { return root_.File(relative); }

  // VINTREL.INI with ProgDir = prog/ and extra lines of the section; ZOVUD.INI with DATA.
  void WriteSettings(const std::string& extraLines) {
    Write("VINTREL.INI", "[Lorvex for File]\r\nProgDir=" + Path("prog") + "\r\n" + extraLines);
    Write("ZOVUD.INI", "[ZOVUD]\r\nDATA=" + Path("data") + "\r\n");
  }

  void Write(const std::string& relative, const std::string& text) const {
    root_.Write(relative, text);
  }
  void Write(const std::string& relative, const Bytes& bytes) const {
    root_.Write(relative, bytes);
  }
  // file.hgd with the file records of each block; libraries 1 and 2 in conference 1, where
  // library 2 lists its files only to users holding the key SYSOP; a system.hgd without
  // access rules. The record offsets go to `offsets` in the order of the records.
  void WriteDatabase(const std::vector<std::vector<FileEntry>>& blocks,
                     std::vector<std::uint32_t>* offsets = nullptr) const {
    std::vector<std::vector<Bytes>> records;
    for (const auto& block : blocks) {
      records.emplace_back();
      for (const FileEntry& f : block) records.back().push_back(FileRecordBytes(f));
    }
    Write("data/file.hgd", FileDatabase(records, offsets));
    hgd::Database db;
    db.conferences.push_back({.conferenceId = 1, .name = "Conference", .access = {}});
    db.libraries.push_back(
        {.libraryId = 1, .conferenceId = 1, .name = "Library", .path = "files", .access = {}});
    hgd::LibraryEntry sysop{
        .libraryId = 2, .conferenceId = 1, .name = "Sysop", .path = "sysop", .access = {}};
    sysop.access.list = "SYSOP";
    db.libraries.push_back(sysop);
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    Write("data/library.hgd", images.library.bytes());
    Write("data/conf.hgd", images.conference.bytes());
    Write("data/system.hgd", images.system);
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(root_.path() / relative);
  }
  Bytes Read(const std::string& relative) const { return root_.ReadBytes(relative); }

 private:
  // Reads TZ again once it is restored (destroyed after tz_).
  struct TimeZoneReset {
    ~TimeZoneReset() { tzset(); }
  };
  testutil::TempDir root_{"lorvexf-flow"};
  testutil::ScopedEnv windir_{"LORVEXF_WINDIR", root_.path().c_str()};
  TimeZoneReset timeZoneReset_;
  testutil::ScopedEnv tz_{"TZ", "EST5"};
};

}  // namespace flow
