// A caller of another BBS as this host sees them, from the drop file and the [door]
// settings: the keys their security level maps to, the user number that is their record
// number, the drop file's node, and a work folder of their own under the door's work root,
// named by the record number (never by the name alone); a guest's per node, as guests share
// one record number.
#pragma once

#include "host/session/config.h"
#include "host/session/drop_file.h"
#include "platform/result.h"

namespace host {

// The user of the drop file; refused when the security level is in no range of [door].
platform::Result<HostUser> DoorUser(const DoorSettings& door, const HostConfig& config,
                                    const DropFile& drop);

}  // namespace host
