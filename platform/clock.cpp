// The clocks.
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

std::atomic<Clocks*> gClocks{nullptr};

}  // namespace

void SetClocks(Clocks* clocks) { gClocks.store(clocks); }

void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds) {
  if (Clocks* c = gClocks.load(std::memory_order_relaxed)) {
    c->Wall(seconds, nanoseconds);
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<std::int64_t>(now.tv_sec);
  *nanoseconds = static_cast<std::int64_t>(now.tv_nsec);
}

std::chrono::steady_clock::time_point SteadyNow() {
  if (Clocks* c = gClocks.load(std::memory_order_relaxed)) return c->Steady();
  return std::chrono::steady_clock::now();
}

}  // namespace platform
