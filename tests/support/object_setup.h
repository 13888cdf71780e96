// A plug-in object's fields set without the settings reader, for the fixtures, the reference
// scan and the fuzz targets: the user's keys packed into the pool as the reader packs them;
// and the open descriptors of the process, to show that a call closes what it opened.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lorvexfile/lorvex_file.h"

namespace testutil {

// Each key and its NUL one after another from the start of the pool, every slot after the
// last key at an empty string; keys that do not fit (slots or pool) are left out.
inline void SetKeys(LorvexFile& o, const std::vector<std::string>& keys) {
  std::memset(o.userKeyPool, 0, sizeof o.userKeyPool);
  std::size_t at = 0;
  int slot = 0;
  for (const std::string& key : keys) {
    if (slot == kUserKeySlots || at + key.size() + 1 > sizeof o.userKeyPool - 1) break;
    std::memcpy(o.userKeyPool + at, key.data(), key.size());
    o.userKeys[slot++] = o.userKeyPool + at;
    at += key.size() + 1;
  }
  o.userKeyCount = static_cast<std::int16_t>(slot);
  for (; slot < kUserKeySlots; ++slot) {
    o.userKeys[slot] = o.userKeyPool + std::min(at++, sizeof o.userKeyPool - 1);
  }
}

// The entries of /proc/self/fd; compare two counts, not a count with a number.
inline int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
  }
  return n;
}

}  // namespace testutil
