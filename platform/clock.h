// The wall clock.
#pragma once

#include <cstdint>

namespace platform {

// The wall clock now, as seconds and nanoseconds since 1970.
void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds);

}  // namespace platform
