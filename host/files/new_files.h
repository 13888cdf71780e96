// The files uploaded since a date that a user may list: file.hgd's records by their upload
// date, newest first, each kept only when the module's listing rule lets the user see it
// among search results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/files/file_lookup.h"
#include "platform/byte_reader.h"
#include "platform/result.h"

namespace host {

// At most this many files are kept; the rest are only counted.
inline constexpr std::size_t kMaxNewFiles = 500;

struct NewFile {
  std::uint32_t fileId = 0;
  std::uint32_t libraryId = 0;
  std::int32_t uploadDate = 0;  // host time stamp
  std::uint32_t size = 0;
  std::string name, shortDesc;  // code page 1252
  bool operator==(const NewFile&) const = default;
};

struct NewFiles {
  std::vector<NewFile> files;  // newest first; the same date by name, then by id
  std::size_t more = 0;        // older ones past the limit, not kept
};

// The records of file.hgd (walked as the module walks it) uploaded at or after `since` whose
// record `mayList` accepts, newest first, at most `limit` of them. A record without an upload
// date is never new. `mayList` is asked only for records new enough.
NewFiles FindNewFiles(platform::ByteSource& fileHgd, std::int32_t since,
                      const std::function<bool(const FileInfo&)>& mayList,
                      std::size_t limit = kMaxNewFiles);

// The same over the host database for `user`, with the module's listing rule: not in a
// library banned by VINTREL.INI, its library and conference in the database, and the list
// right (the new-upload one for a new upload) of the system's defaults, the library's and the
// conference's expressions merged for the user's keys. Libraries on CD-ROM count, as they do
// for a search that includes them. Like FileAccess, this needs HostConfig::ExportEnvironment
// to have run (library.hgd and conf.hgd are read by their DOS paths). Fails when file.hgd
// cannot be opened.
platform::Result<NewFiles> NewFilesFor(const FileLookup& lookup, const HostUser& user,
                                       std::int32_t since, std::size_t limit = kMaxNewFiles);

}  // namespace host
