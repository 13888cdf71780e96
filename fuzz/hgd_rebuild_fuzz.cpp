// hgd build over a database that is there: the reading of an arbitrary file.hgd and hgd.ids,
// and the ids and counts the build gives the files of arbitrary sources from them.
//   input: flags (1 byte: bit 0 hgd.ids is there, bit 1 --reset-counts) #LVX# file.hgd
//          #LVX# hgd.ids #LVX# manifest #LVX# listing ... (at most 10)
// Checked, for sources accepted without errors: no id is given twice; a file that continues
// one of the database keeps its id (unless its @id says another) and, without
// --reset-counts, its counts; a new file's id lies above the database's mark; the report's
// figures add up; each record whose counts are read again holds its file; the database
// built, with its hgd.ids, has no structural problem.
#include <cstdio>
#include <map>
#include <set>

#include "filedb/records.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/hgd/hgd_ids.h"
#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_replace.h"
#include "tools/hgd/hgd_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 14);
  const auto text = [](fuzz::Bytes b) { return std::string(b.begin(), b.end()); };
  const std::uint8_t flags = parts[0].empty() ? 0 : parts[0][0];
  const bool resetCounts = (flags & 2) != 0;
  std::string idsError;
  const std::optional<std::string> idsText =
      (flags & 1) != 0 ? std::optional(text(parts[2])) : std::nullopt;
  const hgd::PreviousDatabase previous = hgd::PreviousFrom(parts[1], idsText, &idsError);
  fuzz::Check(idsText || idsError.empty(), "no hgd.ids, no error of it");
  fuzz::Check(idsError.empty() == (!idsText || previous.highestGiven.has_value()),
              "a hgd.ids gives its mark or its error");
  std::set<std::uint32_t> previousIds;
  std::map<std::uint32_t, const hgd::PreviousFile*> byId;
  for (const hgd::PreviousFile& f : previous.files) {
    fuzz::Check(previousIds.insert(f.fileId).second, "each id once in the database read");
    fuzz::Check(f.fileId <= previous.highestInUse, "the highest id in use is the highest");
    byId[f.fileId] = &f;
  }

  std::map<std::string, std::size_t> listings;  // path asked for -> part
  hgd::SourceOptions options;
  options.useDisk = false;  // the sources alone: no input reads this machine's folders
  options.previous = &previous;
  options.resetCounts = resetCounts;
  hgd::SourceResult source = hgd::ParseSource(
      "bbs.ini", text(parts[3]),
      [&](const std::string& path) -> std::optional<std::string> {
        const auto [it, added] = listings.emplace(path, listings.size() + 4);
        if (it->second >= parts.size()) return std::nullopt;
        return text(parts[it->second]);
      },
      options);
  if (!source.errors.empty()) return 0;

  const hgd::IdReport& r = source.ids;
  const auto& files = source.db.files;
  fuzz::Check(r.continues.size() == files.size() && r.idFrom.size() == files.size(),
              "a continuation and an id's origin for each file");
  fuzz::Check(r.kept + r.renamed + r.added == files.size(), "every file kept, renamed or added");
  fuzz::Check(r.kept + r.renamed + r.removed == previous.files.size(),
              "every file of the database stays or goes");
  const std::uint32_t mark = hgd::HighWaterMark(previous);
  const bool hasMark = !previous.files.empty() || previous.highestGiven.has_value();
  std::set<std::uint32_t> ids, continued;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const hgd::FileEntry& f = files[i];
    fuzz::Check(ids.insert(f.fileId).second, "no id given twice");
    fuzz::Check(f.fileId <= r.highestGiven, "the highest id given is the highest");
    if (const auto& from = r.continues[i]) {
      const auto it = byId.find(*from);
      fuzz::Check(it != byId.end(), "a file continues one of the database");
      fuzz::Check(continued.insert(*from).second, "two files never continue one");
      if (!resetCounts) {
        fuzz::Check(f.downloadCount == it->second->downloadCount &&
                        f.lastDownloadDate == it->second->lastDownloadDate,
                    "a file that stays keeps its counts");
      }
    }
    switch (r.idFrom[i]) {
      case hgd::IdReport::IdFrom::kDatabase:
        fuzz::Check(r.continues[i] == f.fileId, "a file without @id keeps the database's id");
        break;
      case hgd::IdReport::IdFrom::kNew:
        fuzz::Check(
            !r.continues[i] && previousIds.count(f.fileId) == 0 && (!hasMark || f.fileId > mark),
            "a new id lies above the mark");
        break;
      case hgd::IdReport::IdFrom::kListing:
        break;
    }
  }
  if (hasMark) fuzz::Check(r.highestGiven >= mark, "the mark never goes down");

  const hgd::DatabaseImages images = hgd::BuildImages(source.db);
  if (!images.errors.empty()) return 0;
  const hgd::NewDatabase db = hgd::MakeNewDatabase(images, r, resetCounts);
  for (const auto& [offset, id] : db.carried) {
    const auto at = static_cast<std::size_t>(offset);
    fuzz::Check(at + FileRecordHeader::kSize <= db.file.size(), "a carried record lies inside");
    const auto h =
        FileRecordHeader::Decode(std::span(db.file).subspan(at).first<FileRecordHeader::kSize>());
    fuzz::Check(byId.count(id) == 1 && ids.count(h.fileId) == 1, "a carried record is a file");
  }
  hgd::DatabaseFiles built;
  const auto bytes = [](const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
  };
  built.file = bytes(db.file);
  built.library = bytes(db.library);
  built.conference = bytes(db.conference);
  built.system = bytes(db.system);
  built.ids = db.ids;
  const hgd::Inspection inspection = hgd::Inspect(built);
  if (!inspection.problems.empty()) {
    std::fprintf(stderr, "%s\n", inspection.problems.front().c_str());
    fuzz::Fail("a database built over another has no problem");
  }
  return 0;
}
