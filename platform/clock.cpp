// The wall clock.
#include "platform/clock.h"

#include <ctime>

namespace platform {

// Both results come from one clock reading, so they belong together; the caller must pass non-null
// pointers.
void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<std::int64_t>(now.tv_sec);
  *nanoseconds = static_cast<std::int64_t>(now.tv_nsec);
}

}  // namespace platform
