// A small BBS in a temporary directory, and builders of the files it holds, for the tests
// that drive the plug-in through a host.
//
// Layout under the root: VINTREL.INI and ZOVUD.INI (found through LORVEXF_WINDIR), prog/
// (ProgDir: the help files), data/ (DATA: the database files) and work/ (the host's work
// directory for the user: result and queue files). Local time is TZ=EST5.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace flow {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

inline constexpr std::uint32_t kHandle = 7;

// Host time stamp of Thursday 1996-09-05 14:07 (EST5): style 8 "09/05/96".
inline constexpr std::int32_t kSep5th1996 = 1049626927;

inline void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v));
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

inline Bytes QueueFile(const std::vector<std::uint32_t>& ids) {
  Bytes out;
  for (std::uint32_t id : ids) PutU32(out, id);
  return out;
}

// Database files: the first 4096 bytes unused, then 4096-byte data blocks, each holding
// records as a 16-bit length word and the record's bytes; the zeros after the last record of
// a block end it.
inline Bytes DatabaseFile(const std::vector<std::vector<Bytes>>& blocks) {
  Bytes out(4096, 0);
  for (const std::vector<Bytes>& records : blocks) {
    Bytes block;
    for (const Bytes& record : records) {
      PutU16(block, static_cast<std::uint16_t>(record.size()));
      block.insert(block.end(), record.begin(), record.end());
    }
    block.resize(4096, 0);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// The offset in the database file of the data of record `index` of data block `block`, when
// every record before it in the block has the sizes given.
inline std::uint32_t RecordOffset(int block, const std::vector<std::size_t>& sizesBefore = {}) {
  std::uint32_t offset = 4096u * static_cast<std::uint32_t>(block + 1) + 2;
  for (std::size_t size : sizesBefore) offset += static_cast<std::uint32_t>(size + 2);
  return offset;
}

inline void PutText(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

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
  Bytes out;
  PutU32(out, f.fileId);
  PutU32(out, f.libraryId);
  PutU16(out, f.downloadCount);
  out.resize(24, 0);
  PutU32(out, static_cast<std::uint32_t>(f.fileDate));
  PutU32(out, static_cast<std::uint32_t>(f.uploadDate));
  PutU32(out, f.fileSize);
  out.push_back(f.isNewUpload ? 1 : 0);
  out.push_back(f.isFree ? 1 : 0);
  out.resize(47, 0);  // extraValue and unread bytes
  PutText(out, f.name);
  PutText(out, f.shortDesc);
  PutText(out, f.imageSize);
  PutText(out, f.longDesc);
  if (out.size() < 52) out.resize(52, 0);
  return out;
}

// Library `id` in conference `conferenceId`, no CD-ROM; `list` is its list expression (empty:
// no rule).
inline Bytes LibraryRecordBytes(std::uint32_t id, std::uint32_t conferenceId,
                                const std::string& list = "") {
  Bytes out;
  PutU32(out, id);
  PutU32(out, conferenceId);
  out.resize(10, 0);
  PutText(out, "Library");  // name and path: not read
  PutText(out, "files");
  PutText(out, "");  // download
  PutText(out, "");  // not read
  PutText(out, list);
  PutText(out, "");  // list, new uploads
  PutText(out, "");  // download, new uploads
  return out;
}

// Conference `id`, no access rules.
inline Bytes ConferenceRecordBytes(std::uint32_t id) {
  Bytes out;
  PutU32(out, id);
  PutText(out, "Conference");
  for (int i = 0; i < 5; ++i) PutText(out, "");
  return out;
}

class TempBbs {
 public:
  TempBbs() {
    char pattern[] = "/tmp/lorvexf-flow-XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    for (const char* dir : {"prog", "data", "work"}) std::filesystem::create_directory(root_ / dir);
    if (const char* old = getenv("LORVEXF_WINDIR")) oldWindir_ = old;
    if (const char* old = getenv("TZ")) oldTz_ = old;
    setenv("LORVEXF_WINDIR", root_.c_str(), 1);
    setenv("TZ", "EST5", 1);
    tzset();
    WriteSettings("");
  }
  ~TempBbs() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    Restore("LORVEXF_WINDIR", oldWindir_);
    Restore("TZ", oldTz_);
    tzset();
  }
  TempBbs(const TempBbs&) = delete;
  TempBbs& operator=(const TempBbs&) = delete;

  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // VINTREL.INI with ProgDir = prog/ and extra lines of the section; ZOVUD.INI with DATA.
  void WriteSettings(const std::string& extraLines) {
    Write("VINTREL.INI", "[Lorvex for File]\r\nProgDir=" + Path("prog") + "\r\n" + extraLines);
    Write("ZOVUD.INI", "[ZOVUD]\r\nDATA=" + Path("data") + "\r\n");
  }

  void Write(const std::string& relative, const std::string& text) const {
    Write(relative, Bytes(text.begin(), text.end()));
  }
  void Write(const std::string& relative, const Bytes& bytes) const {
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // file.hgd with the file records of each block, libraries 1 and 2 in conference 1, and a
  // system.hgd without access rules.
  void WriteDatabase(const std::vector<std::vector<FileEntry>>& blocks) const {
    std::vector<std::vector<Bytes>> records;
    for (const auto& block : blocks) {
      records.emplace_back();
      for (const FileEntry& f : block) records.back().push_back(FileRecordBytes(f));
    }
    Write("data/file.hgd", DatabaseFile(records));
    // Library 2 lists its files only to users holding the key SYSOP.
    Write("data/library.hgd",
          DatabaseFile({{LibraryRecordBytes(1, 1), LibraryRecordBytes(2, 1, "SYSOP")}}));
    Write("data/conf.hgd", DatabaseFile({{ConferenceRecordBytes(1)}}));
    Write("data/system.hgd", Bytes(4237, 0));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(root_ / relative);
  }
  Bytes Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  std::filesystem::path root_;
  std::optional<std::string> oldWindir_, oldTz_;
};

}  // namespace flow
