// The whole of a small file of this system (a configuration, a script, a listing), read so
// that no kind of file can hang or swamp the reader: opened without blocking, only a regular
// file is read (a FIFO, device, socket or folder is an error naming it), and at most a bound
// of bytes (a larger file is an error, never cut).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The bound of the host's and the tools' own text files.
inline constexpr std::size_t kMaxTextFileSize = std::size_t{1} << 20;

struct WholeFile {
  std::optional<std::string> bytes;
  std::string error;  // when there are no bytes: "PATH: what", e.g. "x.ini: is a FIFO, ..."
};

WholeFile ReadWholeFile(const std::string& hostPath, std::size_t limit = kMaxTextFileSize);

}  // namespace platform
