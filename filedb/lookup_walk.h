// The library and conference lookups of a file record, by one walk of library.hgd or conf.hgd
// each, and what every way of looking them up reads and leaves.
#pragma once

#include <cstdint>
#include <span>

#include "filedb/access.h"
#include "filedb/records.h"

namespace filedb {

// What the lookups read: the two files, the user's keys and the search's options.
struct LookupQuery {
  const char* libraryPath = "";
  const char* conferencePath = "";
  std::span<const char* const> keys;  // the user's keys (a null key matches nothing)
  AccessValues defaults{};            // the default access values a result starts from
  bool includeCdrom = false;          // libraries on CD-ROM are searched
};

// What the lookups read and leave of the record looked at.
struct LookupFields {
  std::uint32_t libraryId = 0;  // of the file record: the library looked up
  // The last records a lookup read (a missing id leaves the last record of the file).
  LibraryRecordHeader library;
  ConferenceRecordHeader conference;  // looked up by library.conferenceId
  // The result's access values, merged with each level's rules; its library and conference,
  // set by a lookup that finds its record.
  AccessValues access{};
  std::uint32_t resultLibraryId = 0;
  std::uint32_t resultConferenceId = 0;
};

// The first record of fields.libraryId in library.hgd: 1 when found and searched (its rules
// merged into fields.access), 0 when missing or left out for its CD-ROM.
std::uint16_t WalkLibrary(const LookupQuery& query, LookupFields& fields);
// The first record of fields.library.conferenceId in conf.hgd: 1 when found (its rules
// merged), 0 when missing.
std::uint16_t WalkConference(const LookupQuery& query, LookupFields& fields);

}  // namespace filedb
