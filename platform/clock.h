// The clocks: the wall clock (the time files are stamped with) and a steady clock for
// durations. A test may install clocks of its own in their place, as it installs a file
// backend (file_backend.h), so that what depends on time passing (the racily-clean rule,
// file_identity.h; the step times of a use) can be tested without waiting; the shipped
// programs install none.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class Clocks {
 public:
  virtual ~Clocks() = default;
  virtual void Wall(std::int64_t* seconds, std::int64_t* nanoseconds) = 0;
  virtual std::chrono::steady_clock::time_point Steady() = 0;
};

// Installs clocks (null: the system's again). Not owned.
void SetClocks(Clocks* clocks);

// The wall clock now, as seconds and nanoseconds since 1970.
void WallClock(std::int64_t* seconds, std::int64_t* nanoseconds);
// The steady clock now.
std::chrono::steady_clock::time_point SteadyNow();

}  // namespace platform
