// The ids and counts a build carries over from the database it replaces.
#include "tools/hgd/hgd_ids.h"

#include <algorithm>
#include <map>
#include <set>

#include "filedb/find_record.h"
#include "platform/ansi.h"
#include "platform/text_codec.h"
#include "tools/hgd/hgd_text.h"

namespace hgd {
namespace {

// A file's library and its name folded as the plug-in's one string equality folds it
// (filedb::TextEquals: code page 1252 lower case, letter by letter).
using FileKey = std::pair<std::uint32_t, std::string>;

// Folding the name and leaving the library id alone makes 'A.ZIP' and 'a.zip' of library 10 one
// key, while the same name in library 11 is another.
FileKey KeyOf(std::uint32_t libraryId, std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    // The cast to unsigned char keeps letters from 0x80 up from turning negative where char is
    // signed.
    c = static_cast<char>(platform::ToLowerAnsi(static_cast<unsigned char>(c)));
  }
  return {libraryId, std::move(folded)};
}

std::string Shown(std::string_view cp1252) { return "'" + platform::Utf8FromCp1252(cp1252) + "'"; }

std::string Described(std::string_view name, std::uint32_t libraryId) {
  return Shown(name) + " of library " + std::to_string(libraryId);
}

}  // namespace

IdsFile ParseIdsFile(std::string_view text) {
  IdsFile out;
  int number = 0;
  // Stops at the first bad line, so the error names the earliest one.
  while (!text.empty() && out.error.empty()) {
    ++number;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line break takes the other branch: npos + 1 wraps to 0, which would
    // leave the text as it was and read the same line again.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::Trim(line);
    // Skipped lines are counted in `number` already, so messages give the line as an editor shows
    // it.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::string where = std::string(kIdsFileName) + " line " + std::to_string(number) + ": ";
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || text::Lower(text::Trim(line.substr(0, eq))) != "highest") {
      out.error = where + "expected 'highest = N'";
    } else if (out.highest) {
      out.error = where + "'highest' is given twice";
    } else if (const auto v = text::ParseNumber<std::uint32_t>(text::Trim(line.substr(eq + 1)))) {
      out.highest = *v;
    } else {
      out.error = where + "'highest' must be a file id from 0 to 4294967295";
    }
  }
  if (out.error.empty() && !out.highest) {
    out.error = std::string(kIdsFileName) + ": no 'highest = N' line";
  }
  // A later bad line also drops a good value found before it: 'highest = 5' followed by 'abc'
  // gives the error and no number, so a caller may test either field.
  if (!out.error.empty()) out.highest.reset();
  return out;
}

// The text must read back through ParseIdsFile, hence the ';' in front of each line that is not
// the number.
std::string FormatIdsFile(std::uint32_t highest) {
  return "; Kept by hgd build beside the database: the highest file id it has given here.\n"
         "; New files get higher ids, so an id never comes to name another file. Neither the\n"
         "; plug-in nor the host reads this file.\n"
         "highest = " +
         std::to_string(highest) + "\n";
}

std::vector<PreviousFile> PreviousFiles(std::span<const std::uint8_t> fileHgd) {
  std::vector<PreviousFile> out;
  std::set<std::uint32_t> seen;
  filedb::SpanSource source(fileHgd);
  filedb::ForEachRecord(filedb::kFileLayout, source, [&](const filedb::WalkEvent& ev) {
    const auto fixed = ev.bytes.first<FileRecordHeader::kSize>();
    const auto h = FileRecordHeader::Decode(fixed);
    // Later records with an id already seen are passed over, so the first one in walk order
    // supplies the name and counts.
    if (!seen.insert(h.fileId).second) return;
    const FileHostFields host = FileHostFields::Decode(fixed);
    PreviousFile f;
    f.fileId = h.fileId;
    f.libraryId = h.libraryId;
    // assign copies the bytes, so the result does not depend on fileHgd staying alive.
    f.name.assign(ev.String(0), ev.strings.length[0]);
    f.downloadCount = host.downloadCount;
    f.lastDownloadDate = host.lastDownload;
    f.offset = ev.offset();
    out.push_back(std::move(f));
  });
  return out;
}

PreviousDatabase PreviousFrom(std::span<const std::uint8_t> fileHgd,
                              const std::optional<std::string>& idsText, std::string* idsError) {
  PreviousDatabase db;
  db.files = PreviousFiles(fileHgd);
  // With no files this stays 0, which is also a possible file id; AssignIds looks at `files`
  // itself to tell the two apart.
  for (const PreviousFile& f : db.files) db.highestInUse = std::max(db.highestInUse, f.fileId);
  if (idsText) {
    IdsFile ids = ParseIdsFile(*idsText);
    // ParseIdsFile clears `highest` on an error, so an unsound text leaves highestGiven empty
    // here.
    db.highestGiven = ids.highest;
    if (idsError != nullptr) *idsError = std::move(ids.error);
  }
  return db;
}

// With 7 the highest id in use and 12 in hgd.ids the mark is 12, so ids 8 to 12 are not given
// again although their files are gone.
std::uint32_t HighWaterMark(const PreviousDatabase& previous) {
  return std::max(previous.highestInUse, previous.highestGiven.value_or(0));
}

// Works in three steps that must keep their order: pair the files with the old records, give ids,
// then report and carry the counts over. Errors are collected and the run goes on, so one call
// reports several. `sources` needs an entry for each of `files`, as both are indexed by i.
IdResult AssignIds(std::vector<FileEntry>& files, const std::vector<SourceFile>& sources,
                   const IdOptions& options) {
  IdResult out;
  IdReport& report = out.report;
  const PreviousDatabase* previous = options.previous;
  const std::vector<PreviousFile> none;
  const std::vector<PreviousFile>& old = previous != nullptr ? previous->files : none;
  report.replacing = previous != nullptr;
  report.continues.assign(files.size(), std::nullopt);

  std::map<std::uint32_t, std::size_t> oldById;
  std::map<FileKey, std::size_t> oldByKey;  // the first in file order
  for (std::size_t p = 0; p < old.size(); ++p) {
    oldById.emplace(old[p].fileId, p);
    oldByKey.emplace(KeyOf(old[p].libraryId, old[p].name), p);
  }
  std::vector<FileKey> keys;
  keys.reserve(files.size());
  for (const FileEntry& f : files) keys.push_back(KeyOf(f.libraryId, f.name));

  // An id written in the sources belongs to its file before any other is given.
  std::map<std::uint32_t, std::size_t> explicitOwner;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& e = sources[i].explicitId;
    if (!e) continue;
    // The first file to name an id stays its owner; a second one is an error that shows both
    // places.
    const auto [it, fresh] = explicitOwner.emplace(*e, i);
    if (!fresh) {
      out.errors.push_back(sources[i].where + ": file id " + std::to_string(*e) +
                           " is already used (by " + Shown(files[it->second].name) + " at " +
                           sources[it->second].where + ")");
    }
  }

  // Which file of the database each file continues: by its @id first (a rename keeps its id
  // only that way), then by library and name.
  std::vector<std::optional<std::size_t>> match(files.size());
  std::vector<std::optional<std::size_t>> claimedBy(old.size());
  // Sets both directions together, so match[i] is p exactly when claimedBy[p] is i; the later
  // steps rely on that.
  const auto claim = [&](std::size_t i, std::size_t p) {
    match[i] = p;
    claimedBy[p] = i;
  };
  // Runs before any matching by name, so a renamed file holds its record before a new file that
  // reuses the old name can take it.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!sources[i].explicitId) continue;
    const auto it = oldById.find(*sources[i].explicitId);
    if (it != oldById.end() && !claimedBy[it->second]) claim(i, it->second);
  }
  // In pass 0 a file whose @id is not in the database can still continue its record by name and so
  // keep its counts, under the new id.
  for (int pass = 0; pass < 2; ++pass) {  // files with @id, then the others
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (match[i] || sources[i].explicitId.has_value() != (pass == 0)) continue;
      const auto it = oldByKey.find(keys[i]);
      if (it == oldByKey.end()) continue;
      const std::size_t p = it->second;
      if (!claimedBy[p]) {
        claim(i, p);
        continue;
      }
      // File j may hold the record through @id under another name. If the database has 5 'a.zip',
      // and the sources give @id=5 to 'b.zip' and also list 'a.zip' without an id, both have a
      // claim to 5, which is an error.
      const std::size_t j = *claimedBy[p];
      // Another file of the same name took it: this one is a second file of that name.
      if (pass == 0 || keys[j] == keys[i]) continue;
      out.errors.push_back(sources[j].where + ": @id=" + std::to_string(old[p].fileId) + " of " +
                           Described(files[j].name, files[j].libraryId) + " is the id of " +
                           Described(files[i].name, files[i].libraryId) + " (" + sources[i].where +
                           "), which is in the database under that id; give one of them "
                           "another @id");
    }
  }

  // Ids in build order: an @id, the database's id, or a new one: the id after the last one
  // given, above the database's mark, and not one that belongs to another file.
  std::set<std::uint32_t> used;
  // Ids of files further down must be reserved before the first new id is chosen, or an early new
  // file could take one of them.
  for (const auto& [id, i] : explicitOwner) used.insert(id);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (match[i] && !sources[i].explicitId) used.insert(old[*match[i]].fileId);
  }
  // Without old files and without hgd.ids there is no mark at all, rather than a mark of 0;
  // otherwise a build of no files would report anyId.
  const std::optional<std::uint32_t> mark =
      previous != nullptr && (!old.empty() || previous->highestGiven)
          ? std::optional(HighWaterMark(*previous))
          : std::nullopt;
  std::optional<std::uint32_t> last;
  std::optional<std::uint32_t> highest = mark;
  report.idFrom.assign(files.size(), IdReport::IdFrom::kNew);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::uint32_t id = 0;
    if (sources[i].explicitId) {
      id = *sources[i].explicitId;
      report.idFrom[i] = IdReport::IdFrom::kListing;
    } else if (match[i]) {
      id = old[*match[i]].fileId;
      report.idFrom[i] = IdReport::IdFrom::kDatabase;
    } else {
      // Held in 64 bits so that the step after 4294967295 does not wrap to 0. With a last id of 5
      // and a mark of 12, next is 13.
      std::uint64_t next = last ? std::uint64_t{*last} + 1 : 1;
      if (mark) next = std::max<std::uint64_t>(next, std::uint64_t{*mark} + 1);
      // Walks over a run of taken ids: from 13 with 13, 14 and 16 in use it ends at 15. The cap
      // fits next to the set's 32-bit keys.
      for (auto it = used.lower_bound(
               static_cast<std::uint32_t>(std::min<std::uint64_t>(next, UINT32_MAX)));
           next <= UINT32_MAX && it != used.end() && *it == next; ++it) {
        ++next;
      }
      if (next > UINT32_MAX) {
        out.errors.push_back(sources[i].where + ": no file id left after 4294967295; give @id");
      } else {
        id = static_cast<std::uint32_t>(next);
        used.insert(id);
      }
    }
    files[i].fileId = id;
    // An @id moves the sequence too: with no mark, a new file after one with @id=100 gets 101.
    last = id;
    // Starting from the mark keeps the reported highest id from falling when the files with high
    // ids are gone.
    highest = std::max(highest.value_or(0), id);
  }
  report.anyId = highest.has_value();
  report.highestGiven = highest.value_or(0);

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!match[i]) {
      ++report.added;
      continue;
    }
    const PreviousFile& p = old[*match[i]];
    FileEntry& f = files[i];
    // The old id, even where @id has given the file another one.
    report.continues[i] = p.fileId;
    // The keys are folded, so a change of letter case alone counts as kept and not as renamed.
    if (keys[i] == KeyOf(p.libraryId, p.name)) {
      ++report.kept;
      if (f.fileId != p.fileId) {
        report.newIds.push_back("file " + std::to_string(p.fileId) + " " +
                                Described(p.name, p.libraryId) + " is now file " +
                                std::to_string(f.fileId) + " (@id at " + sources[i].where + ")");
      }
    } else {
      ++report.renamed;
      report.renames.push_back(
          "file " + std::to_string(p.fileId) + " " + Described(p.name, p.libraryId) + " is now " +
          Described(f.name, f.libraryId) + " (@id at " + sources[i].where + ")");
    }
    // Compared before the carry-over below, which would make the two sides equal.
    if (f.downloadCount != p.downloadCount || f.lastDownloadDate != p.lastDownloadDate) {
      ++report.countsDiffer;
    }
    if (!options.resetCounts) {
      f.downloadCount = p.downloadCount;
      f.lastDownloadDate = p.lastDownloadDate;
      ++report.countsCarried;
    }
  }
  // Records that no file claimed are the ones this build drops.
  for (std::size_t p = 0; p < old.size(); ++p) {
    if (claimedBy[p]) continue;
    ++report.removed;
    report.removals.push_back("file " + std::to_string(old[p].fileId) + " " +
                              Described(old[p].name, old[p].libraryId) + " (" +
                              std::to_string(old[p].downloadCount) + " download" +
                              (old[p].downloadCount == 1 ? "" : "s") + ")");
  }
  return out;
}

}  // namespace hgd
