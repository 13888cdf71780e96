// Binds the exported host services to the host core that answers them.
#pragma once

#include "tools/common/host_core.h"

namespace plughost {
void SetServiceCore(tools::HostCore* core);
}  // namespace plughost
