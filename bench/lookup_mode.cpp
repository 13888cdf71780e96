#include "bench/lookup_mode.h"

#include "lorvexfile/lorvex_file.h"

namespace benchbridge {
namespace {
filedb::LookupMode gMode = filedb::LookupMode::kKeep;
}  // namespace

void SetLookupMode(filedb::LookupMode mode) { gMode = mode; }

// The benchmark links the module's code statically, so the object it binds is a LorvexFile.
void Apply(void* pluginObject) {
  if (pluginObject != nullptr) static_cast<LorvexFile*>(pluginObject)->lookups.mode = gMode;
}

}  // namespace benchbridge
