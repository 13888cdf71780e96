// DOS paths on this system: which path of this system a DOS path names.
//
// "X:\a\b" maps to the folder of drive X (by default $LORVEXF_DRIVE_X; no folder: no such
// drive; "c:" and "C:" are one drive); '\' and '/' both separate; a path without a drive that
// starts with a separator is an absolute path of this system, any other is relative to the
// current directory. A DOS path is code page 1252 text and each of its components is named
// in UTF-8 on this system; a component without an exact match matches an existing entry by
// the code page 1252 case mapping ("ÄRGER.ZIP" finds "ärger.zip"). A drive's folder is a
// path of this system, taken as it is. "." names the folder it is in and ".." the folder
// above, never above the root of a drive or of this system, as in DOS. An empty path names
// no file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Where the drives' folders come from.
class DriveFolders {
 public:
  virtual ~DriveFolders() = default;
  // The folder of drive `letter` ('A' to 'Z'); empty when there is no such drive.
  virtual std::string_view Folder(char letter) const = 0;
};

// The drives of the environment: $LORVEXF_DRIVE_X, as the module sees them.
const DriveFolders& EnvironmentDrives();

// The path of this system that a DOS path names (existing components matched without
// regard to case; the rest as written, converted to UTF-8); empty when it names no file
// (empty path, unknown drive).
std::string MapDosPath(const char* dosPath);
std::string MapDosPath(std::string_view dosPath, const DriveFolders& drives);

// The same for a DOS path taken relative to `folder`, a path of this system taken as it is
// (a drive or a leading separator in dosPath count as part of that relative path); ".."
// never climbs above `folder`. Empty when folder or dosPath is empty.
std::string MapDosPathUnder(std::string_view folder, std::string_view dosPath);

// The existing entry of this system that a DOS path names: MapDosPath's path when something
// is there, nothing otherwise.
std::optional<std::string> ResolveDosPath(std::string_view dosPath,
                                          const DriveFolders& drives = EnvironmentDrives());

// The path as written, components converted to UTF-8 and joined with '/' under the folder
// of its drive (or the root of this system, or nothing for the current directory), written
// to `out` with its NUL without allocating. Given only for a path that names what MapDosPath
// names whenever it exists: one without "." and ".." components (whose DOS meaning differs
// from this system's) that names at least one component. False otherwise, or when it does
// not fit in `out`.
bool LiteralDosPath(const char* dosPath, std::span<char> out);

}  // namespace platform
