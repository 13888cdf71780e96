// The system's clocks, run ahead by as much as a test moves them on, installed while the
// object lives (platform/clock.h). A file written before a move reads as that much older to
// the racily-clean rule (platform/file_identity.h), as after a wait of that long, without
// the test waiting. The file system stamps files by the system's clock, so a file written
// after a move reads as that much older too: a test that needs a file written just now
// (racily clean) writes it before the clocks run ahead, or uses none.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"

class ClocksAhead : public platform::Clocks {
 public:
  ClocksAhead() { platform::SetClocks(this); }
  ~ClocksAhead() override { platform::SetClocks(nullptr); }
  ClocksAhead(const ClocksAhead&) = delete;
  ClocksAhead& operator=(const ClocksAhead&) = delete;

  // Both clocks as if `by` had passed.
  void MoveOn(std::chrono::nanoseconds by) { ahead_ += by.count(); }

  void Wall(std::int64_t* seconds, std::int64_t* nanoseconds) override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ns = static_cast<std::int64_t>(now.tv_nsec) + ahead_.load();
    *seconds = static_cast<std::int64_t>(now.tv_sec) + ns / 1'000'000'000;
    *nanoseconds = ns % 1'000'000'000;
  }
  std::chrono::steady_clock::time_point Steady() override {
    return std::chrono::steady_clock::now() + std::chrono::nanoseconds(ahead_.load());
  }

 private:
  std::atomic<std::int64_t> ahead_{0};  // nanoseconds, never negative
};
