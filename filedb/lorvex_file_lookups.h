// The search's lookups bound to the plug-in object: the object's fields as the lookups'
// query and fields, and back.
#pragma once

#include "filedb/lookup_walk.h"
#include "lorvexfile/lorvex_file.h"

// The files, keys and options of the object's lookups (valid while the object's fields stay).
filedb::LookupQuery LookupQueryOf(const LorvexFile& self);

// self.lookups.FindBoth over the object's fields, which it leaves as the lookups leave them.
bool FindBoth(LorvexFile& self, const filedb::LookupQuery& query);
