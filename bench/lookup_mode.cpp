#include "bench/lookup_mode.h"

#include "lorvexfile/lorvex_file.h"

namespace benchbridge {
namespace {
LookupMode gMode = LookupMode::kDefault;
}  // namespace

bool Supports(LookupMode) { return true; }
bool Walks(LookupMode mode) { return mode == LookupMode::kWalk; }
void SetLookupMode(LookupMode mode) { gMode = mode; }

// The benchmark links the module's code statically, so the object it binds is a LorvexFile.
void Apply(void* pluginObject) {
  if (pluginObject == nullptr || gMode == LookupMode::kDefault) return;
  auto& lookups = static_cast<LorvexFile*>(pluginObject)->lookups;
  lookups.mode =
      gMode == LookupMode::kWalk ? filedb::LookupMode::kWalk : filedb::LookupMode::kPerCall;
}

}  // namespace benchbridge
