// How the searches of a benchmark look up libraries and conferences, so that one run
// measures each of the module's lookup modes.
#pragma once

#include "filedb/search_lookups.h"

namespace benchbridge {

// The mode for the plug-in objects created from now on (kKeep is the module's own).
void SetLookupMode(filedb::LookupMode mode);
// Applies the mode to a plug-in object just created (the host calls it after PLUGTYPE).
void Apply(void* pluginObject);

}  // namespace benchbridge
