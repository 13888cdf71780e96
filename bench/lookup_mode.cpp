#include "bench/lookup_mode.h"

namespace benchbridge {
namespace {
LookupMode gMode = LookupMode::kDefault;
}  // namespace

// Every lookup walks both files: the module knows no other way yet.
bool Supports(LookupMode mode) { return mode == LookupMode::kDefault; }
bool Walks(LookupMode) { return true; }
void SetLookupMode(LookupMode mode) { gMode = mode; }
void Apply(void*) {}

}  // namespace benchbridge
