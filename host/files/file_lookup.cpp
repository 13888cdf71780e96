// The file behind a file id.
#include "host/files/file_lookup.h"

#include "filedb/block_source.h"
#include "filedb/records.h"
#include "host/files/module_profiles.h"
#include "platform/byte_reader.h"
#include "platform/files.h"

namespace host {
namespace {

// The first record of the file whose id (its first 4 bytes, as both headers begin) is id.
std::optional<filedb::WalkEvent> FindRecord(const filedb::DbLayout& layout,
                                            filedb::ByteSource& source, std::uint32_t id) {
  filedb::BlockWalk walk(layout, source);
  if (!walk.StartBlock(0)) return std::nullopt;
  for (;;) {
    filedb::WalkEvent ev = walk.NextInFile();
    if (ev.kind != filedb::WalkEvent::Kind::kRecord) return std::nullopt;
    if (platform::LoadU32(ev.bytes, 0) == id) return ev;
  }
}

std::string StringOf(const filedb::WalkEvent& ev, std::size_t i) {
  return std::string(ev.String(i), ev.strings.length[i]);
}

}  // namespace

std::optional<FileInfo> FindFileRecord(filedb::ByteSource& fileHgd, std::uint32_t fileId) {
  const std::optional<filedb::WalkEvent> ev = FindRecord(filedb::kFileLayout, fileHgd, fileId);
  if (!ev) return std::nullopt;
  const FileRecordHeader h = FileRecordHeader::Decode(ev->bytes.first<FileRecordHeader::kSize>());
  FileInfo f;
  f.fileId = h.fileId;
  f.libraryId = h.libraryId;
  f.downloadCount = h.downloadCount;
  f.fileDate = h.fileDate;
  f.uploadDate = h.uploadDate;
  f.fileSize = h.fileSize;
  f.isNewUpload = h.isNewUpload != 0;
  f.isFree = h.isFree != 0;
  f.name = StringOf(*ev, 0);
  f.shortDesc = StringOf(*ev, 1);
  f.imageSize = StringOf(*ev, 2);
  f.longDesc = StringOf(*ev, 3);
  return f;
}

std::optional<FileInfo> FindFileRecord(std::span<const std::uint8_t> fileHgd,
                                       std::uint32_t fileId) {
  filedb::SpanSource source(fileHgd);
  return FindFileRecord(source, fileId);
}

std::optional<LibraryInfo> FindLibraryRecord(filedb::ByteSource& libraryHgd,
                                             std::uint32_t libraryId) {
  const std::optional<filedb::WalkEvent> ev =
      FindRecord(filedb::kLibraryLayout, libraryHgd, libraryId);
  if (!ev) return std::nullopt;
  const LibraryRecordHeader h =
      LibraryRecordHeader::Decode(ev->bytes.first<LibraryRecordHeader::kSize>());
  LibraryInfo l;
  l.libraryId = h.libraryId;
  l.conferenceId = h.conferenceId;
  l.isCdrom = h.isCdrom != 0;
  l.name = StringOf(*ev, 0);
  l.path = StringOf(*ev, 1);
  return l;
}

std::optional<LibraryInfo> FindLibraryRecord(std::span<const std::uint8_t> libraryHgd,
                                             std::uint32_t libraryId) {
  filedb::SpanSource source(libraryHgd);
  return FindLibraryRecord(source, libraryId);
}

platform::File FileLookup::OpenDatabase(std::string_view name) const {
  const std::string dosPath = ModuleDatabasePath(dataDosDir, name);
  if (dosPath.empty() || config == nullptr) return {};
  const std::optional<std::string> path =
      platform::ResolveDosPath(dosPath, ConfiguredDrives(config->drives));
  if (!path) return {};
  return platform::File::OpenHostPath(path->c_str(), platform::OpenMode::kRead);
}

FileLookup FileLookup::From(const HostConfig& config) {
  FileLookup f;
  f.config = &config;
  f.dataDosDir = ModuleDataDirectory(config.winDir);
  if (f.dataDosDir) f.dataDir = config.HostPathOf(*f.dataDosDir);
  return f;
}

std::optional<FileInfo> FileLookup::File(std::uint32_t fileId) const {
  platform::File file = OpenDatabase("file.hgd");
  if (!file.IsOpen()) return std::nullopt;
  filedb::BlockSource source(file);
  return FindFileRecord(source, fileId);
}

std::optional<LibraryInfo> FileLookup::Library(std::uint32_t libraryId) const {
  platform::File file = OpenDatabase("library.hgd");
  if (!file.IsOpen()) return std::nullopt;
  filedb::BlockSource source(file);
  return FindLibraryRecord(source, libraryId);
}

std::optional<std::string> FileLookup::HostPathOf(const FileInfo& file,
                                                  const LibraryInfo& library) const {
  if (config == nullptr || library.path.empty()) return std::nullopt;
  return platform::ResolveDosPath(library.path + "\\" + file.name,
                                  ConfiguredDrives(config->drives));
}

}  // namespace host
