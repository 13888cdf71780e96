// The library and conference lookups on the plug-in object: its fields in and out of the
// pure lookups of filedb/.
#include "filedb/lorvex_file_lookups.h"

#include <algorithm>

namespace {

// A lookup works on this copy. Its access values start from the current result, because the
// lookups merge rules into them, so the defaults must already be there, as EvaluateRights
// arranges.
filedb::LookupFields FieldsOf(const LorvexFile& self) {
  const ResultRecord& r = self.currentResult;
  return {.libraryId = self.fileHeader.libraryId,
          .library = self.libraryHeader,
          .conference = self.conferenceHeader,
          .access = {r.accessDownload, r.accessList, r.accessListNew, r.accessDownloadNew},
          .resultLibraryId = r.libraryId,
          .resultConferenceId = r.conferenceId};
}

// The library id looked up is not written back, being only an input, so the file header stays as
// it was.
void Store(LorvexFile& self, const filedb::LookupFields& fields) {
  ResultRecord& r = self.currentResult;
  self.libraryHeader = fields.library;
  self.conferenceHeader = fields.conference;
  r.accessDownload = fields.access.download;
  r.accessList = fields.access.list;
  r.accessListNew = fields.access.listNew;
  r.accessDownloadNew = fields.access.downloadNew;
  r.libraryId = fields.resultLibraryId;
  r.conferenceId = fields.resultConferenceId;
}

}  // namespace

filedb::LookupQuery LookupQueryOf(const LorvexFile& self) {
  // A count above the slots counts the slots; a negative count, none.
  const int count = std::clamp<int>(self.userKeyCount, 0, kUserKeySlots);
  return {.libraryPath = self.libraryDbPath,
          .conferencePath = self.confDbPath,
          .keys = std::span<const char* const>(self.userKeys, static_cast<std::size_t>(count)),
          .defaults = {self.defaultAccessDownload, self.defaultAccessList,
                       self.defaultAccessListNew, self.defaultAccessDownloadNew},
          .includeCdrom = self.optIncludeCdrom != 0};
}

// Stores even when the answer is false, since a failed lookup can still have changed the headers
// and the access values. The query comes from the caller, so one search step builds it once for
// all its records.
bool FindBoth(LorvexFile& self, const filedb::LookupQuery& query) {
  filedb::LookupFields fields = FieldsOf(self);
  const bool found = self.lookups.FindBoth(query, fields);
  Store(self, fields);
  return found;
}

std::uint16_t LorvexFile::FindLibrary() {
  filedb::LookupFields fields = FieldsOf(*this);
  const std::uint16_t found = filedb::WalkLibrary(LookupQueryOf(*this), fields);
  Store(*this, fields);
  return found;
}

// Needs a FindLibrary that returned 1 first: the conference id comes from the library header it
// stored, and after a miss that header may belong to another library.
std::uint16_t LorvexFile::FindConference() {
  filedb::LookupFields fields = FieldsOf(*this);
  const std::uint16_t found = filedb::WalkConference(LookupQueryOf(*this), fields);
  Store(*this, fields);
  return found;
}
