// What the reference host shows when the plug-in asks for a preview or hands over a download:
// the file's record from the host database (see file_lookup.h), its library, and the members
// of the archive or the first bytes of the file when it lies in the library's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files/file_access.h"
#include "host/files/file_lookup.h"
#include "host/session/config.h"

namespace host {

// A host time stamp (minutes; day 1 is 0001-01-01) as "YYYY-MM-DD HH:MM", or "no date".
std::string StampText(std::int32_t stamp);

// The first bytes of a file as a few lines: text as it is when it looks like text, else hex.
std::vector<std::string> FirstBytesLines(std::span<const std::uint8_t> bytes);

// Who reads a preview: the host's own transcript and log (ids, library numbers, the DOS
// path), or a user on a screen (names, sizes in KB or MB, plain words).
enum class PreviewWords { kHost, kUser };

struct PreviewText {
  std::vector<std::string> lines;  // UTF-8
  std::string name;                // the file's name (UTF-8); empty when there is no record
  std::string unavailable;         // why the content is not shown, for the log
};

// The host database and the library folders, with the texts the fronts show.
struct HostFiles : FileLookup {
  static HostFiles From(const HostConfig& config) { return {FileLookup::From(config)}; }
  // The preview of a file, UTF-8 lines, in the host's words.
  std::vector<std::string> Preview(std::uint32_t fileId) const {
    return PreviewOf(fileId, PreviewWords::kHost).lines;
  }
  PreviewText PreviewOf(std::uint32_t fileId, PreviewWords words) const;
};

}  // namespace host
