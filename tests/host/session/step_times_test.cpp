#include <gtest/gtest.h>

#include "host/session/use.h"

namespace host {
namespace {

TEST(StepTimesTest, PercentilesLongestAndOverflow) {
  StepTimes t;
  EXPECT_EQ(t.PercentileUs(0.99), 0u);  // no steps yet
  for (int i = 0; i < 98; ++i) t.Add(5);
  t.Add(700);
  t.Add(25000);  // beyond the buckets: counted in the last, reported as itself
  EXPECT_EQ(t.count, 100u);
  EXPECT_EQ(t.longestUs, 25000u);
  EXPECT_EQ(t.PercentileUs(0.5), 5u);
  EXPECT_EQ(t.PercentileUs(0.98), 5u);
  EXPECT_EQ(t.PercentileUs(0.99), 700u);
  EXPECT_EQ(t.PercentileUs(1.0), 25000u);
}

}  // namespace
}  // namespace host
