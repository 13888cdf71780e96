// The file behind a file id.
#include "host/files/file_lookup.h"

#include <algorithm>

#include "filedb/block_source.h"
#include "filedb/find_record.h"
#include "filedb/records.h"
#include "host/files/module_profiles.h"
#include "platform/byte_reader.h"
#include "platform/files.h"

namespace host {
std::optional<FileInfo> FindFileRecord(filedb::ByteSource& fileHgd, std::uint32_t fileId) {
  const std::optional<filedb::FoundRecord> r =
      filedb::FindRecordById(filedb::kFileLayout, fileHgd, fileId);
  if (!r) return std::nullopt;
  // Nothing comes back in two cases: no record with that id, or one whose fields cannot be
  // decoded.
  return FileInfo::Decode(r->bytes, r->strings);
}

std::optional<FileInfo> FindFileRecord(std::span<const std::uint8_t> fileHgd,
                                       std::uint32_t fileId) {
  // Wraps bytes in memory as a source, so both forms run the same walk and cannot differ in what
  // they find.
  filedb::SpanSource source(fileHgd);
  return FindFileRecord(source, fileId);
}

std::optional<LibraryInfo> FindLibraryRecord(filedb::ByteSource& libraryHgd,
                                             std::uint32_t libraryId) {
  const std::optional<filedb::FoundRecord> r =
      filedb::FindRecordById(filedb::kLibraryLayout, libraryHgd, libraryId);
  if (!r) return std::nullopt;
  // The numbers come from the fixed header at the start of the record's bytes. The texts are held
  // apart and go by position: 0 is the name, 1 the path.
  const LibraryRecordHeader h =
      LibraryRecordHeader::Decode(std::span(r->bytes).first<LibraryRecordHeader::kSize>());
  LibraryInfo l;
  l.libraryId = h.libraryId;
  l.conferenceId = h.conferenceId;
  l.isCdrom = h.isCdrom != 0;
  l.name = r->String(0);
  l.path = r->String(1);
  return l;
}

std::optional<LibraryInfo> FindLibraryRecord(std::span<const std::uint8_t> libraryHgd,
                                             std::uint32_t libraryId) {
  filedb::SpanSource source(libraryHgd);
  return FindLibraryRecord(source, libraryId);
}

platform::File FileLookup::OpenDatabase(std::string_view name) const {
  const std::string dosPath = ModuleDatabasePath(dataDosDir, name);
  // Both tests come before `config` is dereferenced. Each early return gives a closed File, so
  // callers test IsOpen rather than an error.
  if (dosPath.empty() || config == nullptr) return {};
  const std::optional<std::string> path =
      platform::ResolveDosPath(dosPath, ConfiguredDrives(config->drives));
  if (!path) return {};
  return platform::File::OpenHostPath(path->c_str(), platform::OpenMode::kRead);
}

std::string FileLookup::SystemName() const {
  platform::File file = OpenDatabase("system.hgd");
  char name[filedb::kSystemNameSize] = {};
  // The name stands at the very start of system.hgd. A file shorter than the field is accepted
  // with the bytes it has; a closed file gives -1 and, like an empty one, ends in an empty name.
  const std::int64_t got = file.IsOpen() ? file.ReadAt(0, name, sizeof name) : -1;
  if (got <= 0) return {};
  std::string out(name, static_cast<std::size_t>(got));
  // Without a NUL, find returns npos, the largest value, and min keeps the whole text. The cut
  // comes before the trimming because the blanks stand in front of the NUL: "My BBS  " followed by
  // NULs becomes "My BBS".
  out.resize(std::min(out.size(), out.find('\0')));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

FileLookup FileLookup::From(const HostConfig& config) {
  FileLookup f;
  f.config = &config;
  f.dataDosDir = ModuleDataDirectory(config.winDir);
  // Without a data folder `dataDir` stays empty and OpenDatabase is left without a folder to look
  // in; From itself reports no error.
  if (f.dataDosDir) f.dataDir = config.HostPathOf(*f.dataDosDir);
  return f;
}

// Does the full walk of Locate and drops the place; use Locate when the offset or the identity is
// needed as well.
std::optional<FileInfo> FileLookup::File(std::uint32_t fileId) const {
  const std::optional<LocatedFile> f = Locate(fileId);
  if (!f) return std::nullopt;
  return f->info;
}

std::optional<LocatedFile> FileLookup::Locate(std::uint32_t fileId) const {
  // The file is opened anew on each call, so a rebuilt file.hgd is seen at the next lookup.
  platform::File file = OpenDatabase("file.hgd");
  if (!file.IsOpen()) return std::nullopt;
  LocatedFile out;
  // Taken from the open file that is walked below, not from its path: if file.hgd is replaced
  // meanwhile, identity, offset and record still belong together.
  if (!file.Identity(&out.database)) return std::nullopt;
  filedb::BlockSource source(file);
  const std::optional<filedb::FoundRecord> r =
      filedb::FindRecordById(filedb::kFileLayout, source, fileId);
  if (!r) return std::nullopt;
  std::optional<FileInfo> info = FileInfo::Decode(r->bytes, r->strings);
  // A record that is found but cannot be decoded counts as none; the walk is not continued behind
  // it.
  if (!info) return std::nullopt;
  out.info = std::move(*info);
  out.offset = r->offset;
  return out;
}

std::optional<LibraryInfo> FileLookup::Library(std::uint32_t libraryId) const {
  platform::File file = OpenDatabase("library.hgd");
  if (!file.IsOpen()) return std::nullopt;
  // The source reads through `file`, which must stay open until the walk is done.
  filedb::BlockSource source(file);
  return FindLibraryRecord(source, libraryId);
}

std::optional<std::string> FileLookup::HostPathOf(const FileInfo& file,
                                                  const LibraryInfo& library) const {
  // With an empty library path the joined text would be "\" and the name, a path from the root.
  // Otherwise "C:\FILES" and "A.ZIP" give "C:\FILES\A.ZIP".
  if (config == nullptr || library.path.empty()) return std::nullopt;
  return platform::ResolveDosPath(library.path + "\\" + file.name,
                                  ConfiguredDrives(config->drives));
}

}  // namespace host
