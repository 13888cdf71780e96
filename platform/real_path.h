// Paths of this system with their symbolic links resolved, and whether one lies in a folder.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The path with every symbolic link resolved, when it names an existing entry.
std::optional<std::string> RealPath(const std::string& path);

// True when the resolved `path` is the resolved folder `root` or lies below it.
bool LiesInside(const std::string& path, const std::string& root);

}  // namespace platform
