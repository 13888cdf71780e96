// How the searches of a benchmark look up libraries and conferences: the module's default,
// or one of the ways it can be told to use instead, so that one run measures each.
#pragma once

namespace benchbridge {

enum class LookupMode {
  kDefault,       // what the module does
  kIndexPerCall,  // the two files read once per host call, into an index for that call
  kWalk,          // one walk of each file for every record that needs a lookup
};

// Whether the module can be told to use `mode`.
bool Supports(LookupMode mode);
// Whether lookups in `mode` walk the files for every record (too slow to measure over the
// whole file).
bool Walks(LookupMode mode);
// The mode for the plug-in objects created from now on.
void SetLookupMode(LookupMode mode);
// Applies the mode to a plug-in object just created (the host calls it after PLUGTYPE).
void Apply(void* pluginObject);

}  // namespace benchbridge
