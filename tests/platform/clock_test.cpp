// The clocks a test may install: the wall clock the racily-clean rule reads and the memory
// backend stamps files with, and the steady clock of durations.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "support/clocks_ahead.h"

namespace {

using namespace std::chrono_literals;

std::chrono::nanoseconds Wall() {
  std::int64_t s = 0, ns = 0;
  platform::WallClock(&s, &ns);
  return std::chrono::seconds(s) + std::chrono::nanoseconds(ns);
}

TEST(ClockTest, InstalledClocksAreReadUntilTheyGo) {
  const auto wall = Wall();
  const auto steady = platform::SteadyNow();
  {
    ClocksAhead clocks;
    clocks.MoveOn(3600s);
    EXPECT_GE(Wall() - wall, 3600s);
    EXPECT_LT(Wall() - wall, 3660s);
    EXPECT_GE(platform::SteadyNow() - steady, 3600s);
    // A nanosecond count that carries into the seconds stays a time of the clock.
    clocks.MoveOn(999'999'999ns);
    std::int64_t s = 0, ns = 0;
    platform::WallClock(&s, &ns);
    EXPECT_GE(ns, 0);
    EXPECT_LT(ns, 1'000'000'000);
  }
  EXPECT_LT(Wall() - wall, 60s);
  EXPECT_LT(platform::SteadyNow() - steady, 60s);
}

// A file the memory backend holds is stamped by the installed clock: written before the
// clock moves on two seconds it is no longer racily clean, written after it is.
TEST(ClockTest, TheRacilyCleanRuleFollowsTheInstalledClock) {
  platform::MemoryFiles memory;
  ClocksAhead clocks;
  const std::string folder = memory.NewFolder();
  ASSERT_TRUE(memory.Put(folder + "/old.hgd", "x"));
  const auto racy = [&](const std::string& name) {
    platform::FileIdentity id;
    EXPECT_TRUE(platform::StatFile((folder + "/" + name).c_str(), &id)) << name;
    std::int64_t s = 0, ns = 0;
    platform::WallClock(&s, &ns);
    return platform::IsRacilyClean(id, s, ns);
  };
  EXPECT_TRUE(racy("old.hgd"));
  clocks.MoveOn(2100ms);
  ASSERT_TRUE(memory.Put(folder + "/new.hgd", "y"));
  EXPECT_FALSE(racy("old.hgd"));
  EXPECT_TRUE(racy("new.hgd"));
}

}  // namespace
