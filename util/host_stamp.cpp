// Calendar dates as host time stamps, for the tools that write and show them.
#include "util/host_stamp.h"

#include <cstdio>

namespace {

// Converts between calendar dates and signed minute counts by way of a day number. HostStamp
// checks its input, turns the date into days and adds the minutes of the day; FormatHostStamp
// undoes this with floor division. Both directions shift between 1970-based days and the ordinal
// in which 0001-01-01 is day 1.
constexpr std::int64_t kMinutesPerDay = 1440;

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day falls last and never
  // shifts a later month.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing: the era's last day, 146096, gives 145999 /
  // 365 = 399, where plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// 1970-01-01 is day 719163 when 0001-01-01 is day 1.
constexpr std::int64_t kOrdinalOf1970 = 719163;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<std::int32_t> HostStamp(int year, int month, int day, int hour, int minute) {
  // The month range is tested before DaysInMonth, which indexes its table with it unchecked.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return std::nullopt;
  }
  const std::int64_t ordinal =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kOrdinalOf1970;
  const std::int64_t stamp = ordinal * kMinutesPerDay + hour * 60 + minute;
  // The last minute that fits is 4084-01-23 02:07, though years up to 9999 pass the check above.
  if (stamp > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(stamp);
}

std::string FormatHostStamp(std::int32_t stamp) {
  if (stamp == kNoDate) return "no date";
  std::int64_t ordinal = stamp / kMinutesPerDay;
  std::int64_t minute = stamp % kMinutesPerDay;
  // Division truncates toward zero, so stamp -1 gives day 0, minute -1; this makes it day -1,
  // minute 1439.
  if (minute < 0) {
    minute += kMinutesPerDay;
    --ordinal;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(ordinal - kOrdinalOf1970, y, m, d);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld", static_cast<long long>(y), m,
                d, static_cast<long long>(minute / 60), static_cast<long long>(minute % 60));
  return text;
}
