// The file behind a file id, found as the module finds it: the record in file.hgd (the
// module's block walk), its library's record in library.hgd, and the library folder's entry
// for the file's name (the platform's DOS path resolver).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "filedb/block_walk.h"
#include "filedb/file_fields.h"
#include "host/session/config.h"
#include "platform/file_identity.h"
#include "platform/files.h"

namespace host {

// A file record's fields: the struct the database tool writes records from.
using FileInfo = filedb::FileFields;

struct LibraryInfo {
  std::uint32_t libraryId = 0;
  std::uint32_t conferenceId = 0;
  bool isCdrom = false;
  std::string name, path;  // code page 1252; path is a DOS directory
};

// The first record with that id, walking the blocks as the plug-in does: damage that ends a
// block there hides the rest of the block, damage that ends the file the rest of the file.
std::optional<FileInfo> FindFileRecord(filedb::ByteSource& fileHgd, std::uint32_t fileId);
std::optional<FileInfo> FindFileRecord(std::span<const std::uint8_t> fileHgd, std::uint32_t fileId);
std::optional<LibraryInfo> FindLibraryRecord(filedb::ByteSource& libraryHgd,
                                             std::uint32_t libraryId);
std::optional<LibraryInfo> FindLibraryRecord(std::span<const std::uint8_t> libraryHgd,
                                             std::uint32_t libraryId);

// A file record as found, and where: what a hand-over keeps, so that nothing walks the file
// for it again.
struct LocatedFile {
  FileInfo info;
  std::int64_t offset = 0;          // of the record's data in file.hgd
  platform::FileIdentity database;  // file.hgd as the record was read from it
};

// Where the host database lives and how to reach the library folders.
struct FileLookup {
  // The data folder as the module names it (ZOVUD.INI, read as the module reads it); nothing
  // when it does not fit the module's field.
  std::optional<std::string> dataDosDir;
  std::string dataDir;  // the same as a path of this system (for messages); empty when none
  const HostConfig* config = nullptr;

  // Keeps a pointer to config, which must outlive the lookup.
  static FileLookup From(const HostConfig& config);
  std::optional<FileInfo> File(std::uint32_t fileId) const;
  // The record with its place: one walk of file.hgd.
  std::optional<LocatedFile> Locate(std::uint32_t fileId) const;
  std::optional<LibraryInfo> Library(std::uint32_t libraryId) const;
  // The database file `name` (e.g. "system.hgd") in the data folder, open for reading
  // (regular files only, never waiting on a FIFO); closed when there is none.
  platform::File OpenDatabase(std::string_view name) const;
  // The system's name as system.hgd holds it (code page 1252, up to its NUL, trailing blanks
  // removed); empty when the file cannot be read or names none.
  std::string SystemName() const;
  // The existing entry of this system that the library's path and the file's name name
  // together, resolved as the module resolves a DOS path. Not confined: the one way from a
  // file id to a file to open is FileAccess::Resolve (file_access.h).
  std::optional<std::string> HostPathOf(const FileInfo& file, const LibraryInfo& library) const;
};

}  // namespace host
