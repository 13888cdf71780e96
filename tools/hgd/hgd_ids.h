// The file ids and host-owned counts a build carries over from the database it replaces.
//
// A file of the sources that is in the database already (same library, same name by the
// plug-in's comparison, which ignores case) keeps its id, its download count and its date of
// the last download. A file given @id takes that id, and continues the database's file of
// that id even under another name or in another library (a rename). Every other file is new
// and gets an id above the highest ever given in that database, which hgd keeps in hgd.ids
// beside it, so an id once given never names another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hgd/hgd_writer.h"

namespace hgd {

// hgd's own file beside the database; neither the plug-in nor the host reads it.
inline constexpr const char* kIdsFileName = "hgd.ids";

// The highest file id given, as hgd.ids says it; an error text ("hgd.ids line 2: ...") when
// the text is not such a file.
struct IdsFile {
  std::optional<std::uint32_t> highest;
  std::string error;
};
IdsFile ParseIdsFile(std::string_view text);
std::string FormatIdsFile(std::uint32_t highest);

// What the database being replaced holds of one file.
struct PreviousFile {
  std::uint32_t fileId = 0;
  std::uint32_t libraryId = 0;
  std::string name;  // code page 1252
  std::uint16_t downloadCount = 0;
  std::int32_t lastDownloadDate = kNoDate;
  std::int64_t offset = 0;  // of its record in file.hgd
};

struct PreviousDatabase {
  // In file order, walked as the plug-in walks file.hgd; of the records sharing an id only
  // the first, the one the host finds and counts.
  std::vector<PreviousFile> files;
  std::uint32_t highestInUse = 0;
  std::optional<std::uint32_t> highestGiven;  // from hgd.ids, when it is there and sound
};

// The files of the file.hgd bytes given.
std::vector<PreviousFile> PreviousFiles(std::span<const std::uint8_t> fileHgd);

// The database of file.hgd's bytes and hgd.ids' text (none: the file is not there); a text
// that is not a sound hgd.ids is left out, its error in *idsError.
PreviousDatabase PreviousFrom(std::span<const std::uint8_t> fileHgd,
                              const std::optional<std::string>& idsText, std::string* idsError);

// The mark that new ids go above: the larger of hgd.ids and the highest id in use.
std::uint32_t HighWaterMark(const PreviousDatabase& previous);

// One file of the sources, in build order.
struct SourceFile {
  std::string where;  // "listing:line", for messages
  std::optional<std::uint32_t> explicitId;
};

struct IdOptions {
  const PreviousDatabase* previous = nullptr;  // none: a new database
  // The sources' download counts and dates of the last download for every file, not only
  // for new ones.
  bool resetCounts = false;
};

// What the ids and counts of one build came to.
struct IdReport {
  bool replacing = false;  // a database was there
  std::size_t kept = 0, added = 0, removed = 0, renamed = 0;
  std::size_t countsCarried = 0;      // files whose count and date come from the database
  std::size_t countsDiffer = 0;       // of the files kept or renamed: sources and database differ
  std::uint32_t highestGiven = 0;     // for hgd.ids: the mark, or the highest id of the build
  bool anyId = false;                 // some id was given (a database of no files has none)
  std::vector<std::string> renames;   // "file 5 'a.zip' of library 10 is now 'b.zip' ..."
  std::vector<std::string> removals;  // "file 7 'c.zip' of library 10 (3 downloads)"
  std::vector<std::string> newIds;    // files kept by their name that @id gives another id
  // For each file of the build, the id of the database's file it continues (its counts are
  // read again when the new files go in place); none for a new file.
  std::vector<std::optional<std::uint32_t>> continues;
  // For each file, where its id came from.
  enum class IdFrom { kListing, kDatabase, kNew };
  std::vector<IdFrom> idFrom;
};

struct IdResult {
  IdReport report;
  std::vector<std::string> errors;  // "listing:line: ..."
};

// Gives every file its id and, for the files that stay, the database's counts. `sources`
// runs beside `files`, in build order.
IdResult AssignIds(std::vector<FileEntry>& files, const std::vector<SourceFile>& sources,
                   const IdOptions& options);

}  // namespace hgd
