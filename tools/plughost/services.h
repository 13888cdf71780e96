// Binds the exported host services to the host core that answers them.
#pragma once

#include "host/session/session.h"

namespace plughost {
void SetServiceCore(host::HostCore* core);
}  // namespace plughost
