/*
 * Checks the breakdown of second counts since 1970 into calendar fields, once in the zone named by
 * TZ and once with a fixed offset that must ignore TZ. The TZ version is held against known dates,
 * then serves as the reference for the fixed one over a wide sweep of counts. Since TZ belongs to
 * the whole process, the fixture saves it before a test and puts it back afterwards.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // Copied, because a later setenv may invalidate the pointer that getenv returned.
    if (hadTz_) savedTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it parsed last; this makes it read the restored TZ.
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(LocalTimeTest, BreaksDownInTheZoneOfTz) {
  struct Case {
    const char* tz;
    std::int64_t seconds;
    // Month and day count from 1, weekday from Sunday as 0, and yearDay from 0. 5 September 1996
    // is day 249 of a leap year, hence 248. POSIX zone strings count hours west of UTC, so 19:07
    // UTC is 14:07 in EST5 and 15:07 in EST5EDT, where summer time applies.
    int year, month, day, hour, minute, second, weekday, yearDay, dst;
  } cases[] = {
      {"EST5", 841950420, 1996, 9, 5, 14, 7, 0, 4, 248, 0},
      {"EST5EDT", 841950420, 1996, 9, 5, 15, 7, 0, 4, 248, 1},
      {"PST8PDT", 841950420, 1996, 9, 5, 12, 7, 0, 4, 248, 1},
      {"UTC0", 841950420, 1996, 9, 5, 19, 7, 0, 4, 248, 0},
      {"EST5", 0, 1969, 12, 31, 19, 0, 0, 3, 364, 0},
      {"EST5", -1, 1969, 12, 31, 18, 59, 59, 3, 364, 0},
      {"UTC0", 4102444800, 2100, 1, 1, 0, 0, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    std::tm tm;
    ASSERT_TRUE(platform::BreakDownLocalTime(c.seconds, tm)) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_year + 1900, c.year) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_mon + 1, c.month) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_mday, c.day) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_min, c.minute) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_sec, c.second) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_wday, c.weekday) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_yday, c.yearDay) << c.tz << " " << c.seconds;
    EXPECT_EQ(tm.tm_isdst, c.dst) << c.tz << " " << c.seconds;
  }
}

TEST_F(LocalTimeTest, CountsBeyondTheCalendarFail) {
  setenv("TZ", "UTC0", 1);
  std::tm tm{};
  // A marker that shows whether a failed call touched the result.
  tm.tm_year = 77;
  for (std::int64_t seconds :
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_FALSE(platform::BreakDownLocalTime(seconds, tm)) << seconds;
    EXPECT_EQ(tm.tm_year, 77);  // left as it was
  }
}

// The fixed zone matches the C library's breakdown in the same zone given as TZ, field by
// field, over the whole 32-bit range of second counts and well beyond it, whatever TZ the
// machine has while it runs.
TEST_F(LocalTimeTest, FixedZoneMatchesTheSameZoneAsTz) {
  struct Zone {
    const char* tz;
    // Seconds east of UTC, so the sign is the reverse of the one in tz: "XYZ+3:30" is -12600.
    std::int32_t offset;
  } zones[] = {{"EST5", -5 * 3600}, {"UTC0", 0}, {"JST-9", 9 * 3600}, {"XYZ+3:30", -12600}};
  // Picked for edges: both sides of midnight and of 1970, 29 February and 1 March 2000, the 32-bit
  // limits, and the start of the years 2100 and 1.
  std::vector<std::int64_t> counts = {0,         -1,        1,          86399,       86400,
                                      -86400,    -86401,    841950420,  951782400,   951868800,
                                      INT32_MAX, INT32_MIN, 4102444800, -62135596800};
  // A step of 475153 seconds, about five and a half days, is no whole number of hours or minutes,
  // so the time of day shifts along the sweep. The 64-bit counter can pass INT32_MAX and so end
  // the loop.
  for (std::int64_t s = INT32_MIN; s <= INT32_MAX; s += 7919 * 60 + 13) counts.push_back(s);
  for (const Zone& z : zones) {
    for (std::int64_t s : counts) {
      setenv("TZ", z.tz, 1);
      std::tm expected{}, got{};
      ASSERT_TRUE(platform::BreakDownLocalTime(s, expected));
      // A zone with summer time and another offset, so that any use of TZ would change the hour or
      // tm_isdst.
      setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // must not count
      tzset();
      ASSERT_TRUE(platform::BreakDownFixedZone(s, z.offset, got));
      const auto fields = [](const std::tm& t) {
        return std::vector<int>{t.tm_year, t.tm_mon,  t.tm_mday, t.tm_hour, t.tm_min,
                                t.tm_sec,  t.tm_wday, t.tm_yday, t.tm_isdst};
      };
      ASSERT_EQ(fields(got), fields(expected)) << z.tz << " " << s;
    }
  }
}

// Unlike the sweep above, these counts lead to years that an int tm_year cannot hold, and the
// lowest one is also moved further down by the negative offset.
TEST_F(LocalTimeTest, FixedZoneFailsWhereTheYearDoesNotFit) {
  std::tm tm{};
  tm.tm_year = 77;
  for (std::int64_t seconds :
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_FALSE(platform::BreakDownFixedZone(seconds, -5 * 3600, tm)) << seconds;
    EXPECT_EQ(tm.tm_year, 77);  // left as it was
  }
}

}  // namespace
