// Breakdown of second counts: the machine's local time through the C library, and fixed
// zones by calendar arithmetic.
#include "platform/local_time.h"

#include <climits>
#include <limits>

namespace platform {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Division that rounds towards minus infinity.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

struct Civil {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
  int yearDay;
};

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The date of day z counted from 1970-01-01, in 400-year eras of 146,097 days that start on
// 1 March, so that the leap day ends each era's year.
Civil CivilFromDays(std::int64_t z) {
  z += 719468;  // days from 0000-03-01 to 1970-01-01
  const std::int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Civil c{};
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2 ? 1 : 0);
  // Day of the year from 1 January: March 1 is day 59, or 60 in a leap year.
  const int fromJanuary = static_cast<int>(doy) + 59 + (IsLeap(c.year) ? 1 : 0);
  c.yearDay = c.month <= 2 ? static_cast<int>(doy) - 306 : fromJanuary;
  return c;
}

}  // namespace

bool BreakDownLocalTime(std::int64_t seconds, std::tm& out) {
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max())
    return false;
  // localtime_r need not look at TZ again; tzset makes a changed TZ count.
  tzset();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm result{};
  if (localtime_r(&t, &result) == nullptr) return false;
  out = result;
  return true;
}

bool BreakDownFixedZone(std::int64_t seconds, std::int32_t utcOffset, std::tm& out) {
  // Days and the second of the day first, then the offset, so that nothing overflows.
  std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  std::int64_t second = seconds % kSecondsPerDay;
  if (second < 0) second += kSecondsPerDay;
  second += utcOffset;
  const std::int64_t carry = FloorDiv(second, kSecondsPerDay);
  days += carry;
  second -= carry * kSecondsPerDay;

  const Civil c = CivilFromDays(days);
  if (c.year - 1900 < INT_MIN || c.year - 1900 > INT_MAX) return false;
  std::tm t{};
  t.tm_year = static_cast<int>(c.year - 1900);
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_yday = c.yearDay;
  t.tm_hour = static_cast<int>(second / 3600);
  t.tm_min = static_cast<int>(second / 60 % 60);
  t.tm_sec = static_cast<int>(second % 60);
  t.tm_wday = static_cast<int>(days + 4 - 7 * FloorDiv(days + 4, 7));  // 1970-01-01: Thursday
  t.tm_isdst = 0;
  out = t;
  return true;
}

}  // namespace platform
