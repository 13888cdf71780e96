// The files uploaded since a date, by the module's listing rule.
#include "host/files/new_files.h"

#include <algorithm>

#include "filedb/access.h"
#include "filedb/block_source.h"
#include "filedb/block_walk.h"
#include "filedb/plugin_settings.h"
#include "filedb/search_lookups.h"
#include "host/files/file_access.h"
#include "host/files/module_profiles.h"

namespace host {
namespace {

// True when `a` goes before `b`. The id settles files with equal date and name, so which of them
// survive a trim does not depend on their order in the database.
bool Newer(const NewFile& a, const NewFile& b) {
  if (a.uploadDate != b.uploadDate) return a.uploadDate > b.uploadDate;
  if (a.name != b.name) return a.name < b.name;
  return a.fileId < b.fileId;
}

}  // namespace

NewFiles FindNewFiles(platform::ByteSource& fileHgd, std::int32_t since,
                      const std::function<bool(const FileInfo&)>& mayList, std::size_t limit) {
  NewFiles out;
  std::vector<NewFile>& kept = out.files;
  // Trimmed to the newest `limit` whenever it holds twice that, so the memory stays bounded
  // however many files are new and the work stays linear.
  const auto trim = [&](std::size_t to) {
    if (kept.size() <= to) return;
    // Brings the newest `to` files to the front without sorting them, so the tail can be counted
    // and cut. With a limit of 500, the 1000th file kept sets off a cut to 500 and adds 500 to
    // `more`.
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(to), kept.end(),
                     Newer);
    out.more += kept.size() - to;
    kept.resize(to);
  };
  filedb::BlockWalk walk(filedb::kFileLayout, fileHgd);
  walk.StartBlock(0);
  // The walk ends at the first event that is not a record, and the files found up to there are the
  // result.
  for (auto ev = walk.NextInFile(); ev.kind == filedb::WalkEvent::Kind::kRecord;
       ev = walk.NextInFile()) {
    const FileRecordHeader h = FileRecordHeader::Decode(ev.bytes.first<FileRecordHeader::kSize>());
    // The fixed header is enough for this test, so the full decode and `mayList` are spent only on
    // records that pass it. A record with no stamp is left out whatever `since` is.
    if (h.uploadDate == filedb::kNoStamp || h.uploadDate < since) continue;
    const std::optional<FileInfo> f = FileInfo::Decode(ev.bytes, ev.strings);
    if (!f || !mayList(*f)) continue;
    kept.push_back({.fileId = f->fileId,
                    .libraryId = f->libraryId,
                    .uploadDate = f->uploadDate,
                    .size = f->fileSize,
                    .name = f->name,
                    .shortDesc = f->shortDesc});
    if (kept.size() >= 2 * std::max<std::size_t>(limit, 1)) trim(limit);
  }
  // The loop may leave up to 999 files for a limit of 500; cutting first means that only those
  // kept are sorted.
  trim(limit);
  std::sort(kept.begin(), kept.end(), Newer);
  return out;
}

platform::Result<NewFiles> NewFilesFor(const FileLookup& lookup, const HostUser& user,
                                       std::int32_t since, std::size_t limit) {
  platform::File fileHgd = lookup.OpenDatabase("file.hgd");
  if (!fileHgd.IsOpen()) return platform::Failure{"file.hgd cannot be opened"};
  // Needs `lookup.config` to be set.
  const std::vector<std::uint32_t> banned = ModuleBannedLibraries(lookup.config->winDir);
  const UserLookup userLookup(lookup, user);
  const filedb::LookupQuery& query = userLookup.query();
  // Each file read once into an index for the whole walk, each library's outcome kept.
  filedb::SearchLookups lookups;
  lookups.mode = filedb::LookupMode::kPerCall;
  // BeginCall and EndCall enclose the whole walk, and `mayList` is to be used only between them.
  lookups.BeginCall(query);
  const auto mayList = [&](const FileInfo& f) {
    if (IsBannedLibrary(banned, f.libraryId)) return false;
    filedb::LookupFields fields;
    fields.libraryId = f.libraryId;
    // Each file starts again from the system's defaults, so rights merged for one file do not
    // carry over to the next.
    fields.access = query.defaults;
    return lookups.FindBoth(query, fields) && filedb::ListAllowed(fields.access, f.isNewUpload);
  };
  filedb::BlockSource source(fileHgd);
  NewFiles found = FindNewFiles(source, since, mayList, limit);
  lookups.EndCall();
  return found;
}

}  // namespace host
