// The lookups by a walk of library.hgd or conf.hgd. Each file is opened and closed within the
// lookup.
#include "filedb/lookup_walk.h"

#include "filedb/block_walk.h"

namespace filedb {
namespace {

// Walks the file of `layout` at `path` to the first record whose id is `wanted`: every record
// read goes to decode(bytes), which keeps its header and returns its id; the first with the
// id goes to found(event), whose answer is the lookup's. 0 when no record has the id.
template <class Decode, class Found>
std::uint16_t WalkToId(const DbLayout& layout, const char* path, std::uint32_t wanted,
                       Decode decode, Found found) {
  platform::File file = platform::File::Open(path, platform::OpenMode::kRead);
  FileSource source(file);
  BlockWalk walk(layout, source);
  walk.StartBlock(0);
  for (auto ev = walk.NextInFile(); ev.kind == WalkEvent::Kind::kRecord; ev = walk.NextInFile()) {
    if (decode(ev.bytes) == wanted) return found(ev);
  }
  return 0;
}

// Merges the four rules of a record into the values; string(e) is the index of expression e
// among the record's strings.
template <class StringOf>
void MergeRules(AccessValues& values, const WalkEvent& ev, StringOf string,
                std::span<const char* const> keys) {
  const Expression order[] = {Expression::kDownload, Expression::kList, Expression::kListNew,
                              Expression::kDownloadNew};
  AccessValues level{};
  for (std::size_t k = 0; k < AccessValues::kCount; ++k) {
    // A value that is already granted is not evaluated again.
    level.At(k) = values.At(k) == kAccessGranted
                      ? kAccessGranted
                      : EvaluateAccessExpression(ev.String(string(order[k])), keys);
  }
  MergeAccessValues(values, level);
}

}  // namespace

std::uint16_t WalkLibrary(const LookupQuery& query, LookupFields& fields) {
  return WalkToId(
      kLibraryLayout, query.libraryPath, fields.libraryId,
      [&](std::span<const std::uint8_t> bytes) {
        fields.library = LibraryRecordHeader::Decode(bytes.first<LibraryRecordHeader::kSize>());
        return fields.library.libraryId;
      },
      [&](const WalkEvent& ev) -> std::uint16_t {
        // The first record with the id decides, CD-ROM or not.
        if (fields.library.isCdrom != 0 && !query.includeCdrom) return 0;
        MergeRules(fields.access, ev, LibraryString, query.keys);
        fields.resultLibraryId = fields.library.libraryId;
        return 1;
      });
}

std::uint16_t WalkConference(const LookupQuery& query, LookupFields& fields) {
  return WalkToId(
      kConferenceLayout, query.conferencePath, fields.library.conferenceId,
      [&](std::span<const std::uint8_t> bytes) {
        fields.conference =
            ConferenceRecordHeader::Decode(bytes.first<ConferenceRecordHeader::kSize>());
        return fields.conference.conferenceId;
      },
      [&](const WalkEvent& ev) -> std::uint16_t {
        MergeRules(fields.access, ev, ConferenceString, query.keys);
        fields.resultConferenceId = fields.conference.conferenceId;
        return 1;
      });
}

}  // namespace filedb
