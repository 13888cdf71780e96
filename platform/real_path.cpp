/*
 * Wraps realpath, and tests folder containment by comparing path text alone.
 */
#include "platform/real_path.h"

#include <stdlib.h>

namespace platform {

std::optional<std::string> RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  free(real);
  return out;
}

bool LiesInside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  // The '/' test keeps /a/bc out of /a/b; with equal lengths the index reads the NUL.
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

}  // namespace platform
