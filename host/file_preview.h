// What the reference host shows when the plug-in asks for a preview or hands over a download:
// the file's record from the host database (found by file id in file.hgd), its library, and
// the first bytes of the file when it lies in the library's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/config.h"

namespace host {

struct FileInfo {
  std::uint32_t fileId = 0;
  std::uint32_t libraryId = 0;
  std::uint16_t downloadCount = 0;
  std::int32_t fileDate = 0;
  std::int32_t uploadDate = 0;
  std::uint32_t fileSize = 0;
  bool isNewUpload = false;
  bool isFree = false;
  std::string name, shortDesc, imageSize, longDesc;  // code page 1252
};

struct LibraryInfo {
  std::uint32_t libraryId = 0;
  std::uint32_t conferenceId = 0;
  bool isCdrom = false;
  std::string name, path;  // code page 1252; path is a DOS directory
};

// The first record with that id, walking the blocks as the plug-in does; records whose
// strings do not end inside them are passed over.
std::optional<FileInfo> FindFileRecord(std::span<const std::uint8_t> fileHgd, std::uint32_t fileId);
std::optional<LibraryInfo> FindLibraryRecord(std::span<const std::uint8_t> libraryHgd,
                                             std::uint32_t libraryId);

// A host time stamp (minutes; day 1 is 0001-01-01) as "YYYY-MM-DD HH:MM", or "no date".
std::string StampText(std::int32_t stamp);

// The first bytes of a file as a few lines: text as it is when it looks like text, else hex.
std::vector<std::string> FirstBytesLines(std::span<const std::uint8_t> bytes);

// The members of a ZIP archive from its central directory, one line each ("NAME  SIZE bytes
// DATE"), at most 20 and a line for the rest. `tail` is the end of the file, starting at
// file offset `tailStart` (the whole file when 0). nullopt when it is no ZIP archive or its
// directory is damaged or lies before `tailStart`.
std::optional<std::vector<std::string>> ZipListing(std::span<const std::uint8_t> tail,
                                                   std::uint64_t tailStart);

// Where the host database lives and how to reach the library folders.
struct HostFiles {
  std::string dataDir;  // path of this system holding file.hgd and library.hgd
  const HostConfig* config = nullptr;

  // dataDir from ZOVUD.INI in the configuration's windir ([ZOVUD] DATA, default
  // c:\zavez\data), mapped through the drives.
  static HostFiles From(const HostConfig& config);
  std::optional<FileInfo> File(std::uint32_t fileId) const;
  std::optional<LibraryInfo> Library(std::uint32_t libraryId) const;
  // The preview of a file, UTF-8 lines.
  std::vector<std::string> Preview(std::uint32_t fileId) const;
  // One line naming a download: "1234 pkz204g.exe (202574 bytes)".
  std::string DownloadLine(std::uint32_t fileId) const;
};

// Finds an existing path of this system for `path`, matching each component without
// regard to case where there is no exact match (as the DOS drives behave). Empty if none.
std::string ResolveCaseInsensitive(const std::string& path);

}  // namespace host
