// Host time stamps to display text.
#include "util/host_date.h"

#include <ctime>

#include "platform/format.h"
#include "platform/local_time.h"

namespace {

constexpr std::int32_t kNoDateValue = INT32_MIN;
constexpr const char* kNoDateText = "<no date avail>";
// The stamp of 1970-01-01 00:00 UTC: day 719,163 from 0001-01-01 times 1440, less the
// 300 minutes of a zone five hours behind UTC.
constexpr std::uint32_t kEpochStamp = 1035594420;
// Stamps break down in that zone, which has no daylight saving, whatever the machine's TZ:
// a stamp whose second count does not wrap then shows as the day and minute it counts.
constexpr std::int32_t kStampZoneOffset = -5 * 3600;

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Keeps a breakdown field inside [0, n): a C library never gives more, but the calendar
// text has fixed positions and must stay 24 characters whatever it gets.
int Wrap(int v, int n) { return ((v % n) + n) % n; }

// "Www Mmm dd hh:mm:ss yyyy\n": 24 characters and a newline, the day padded with a zero.
struct CalendarText {
  char c[26] = {};
};

CalendarText BuildCalendarText(const std::tm& t) {
  CalendarText text;
  platform::Format(text.c, "%s %s %02d %02d:%02d:%02d %04d\n", kWeekdays[Wrap(t.tm_wday, 7)],
                   kMonths[Wrap(t.tm_mon, 12)], Wrap(t.tm_mday, 100), Wrap(t.tm_hour, 100),
                   Wrap(t.tm_min, 100), Wrap(t.tm_sec, 100), Wrap(t.tm_year + 1900, 10000));
  return text;
}

// Position 8 of the calendar text with a leading zero shown as a blank.
char DayTens(const CalendarText& t) { return t.c[8] == '0' ? ' ' : t.c[8]; }

}  // namespace

std::string FormatHostDate(std::int32_t value, std::uint8_t style, ShortYear shortYear) {
  if (value == kNoDateValue && style != 4) return kNoDateText;

  // Subtraction, then multiplication, each keeping the low 32 bits, read as signed.
  const std::uint32_t minutes = static_cast<std::uint32_t>(value) - kEpochStamp;
  const auto seconds = static_cast<std::int32_t>(minutes * 60u);

  std::tm t{};
  if (!platform::BreakDownFixedZone(seconds, kStampZoneOffset, t)) {
    // No calendar for this count: every style still gets a text.
    return kNoDateText;
  }
  const CalendarText cal = BuildCalendarText(t);
  const char* c = cal.c;
  // Styles 8 and 9 print the count of years since 1900 (100 for 2000), or its last two digits.
  const int month = Wrap(t.tm_mon, 12) + 1;
  const int day = Wrap(t.tm_mday, 100);
  const int year = shortYear == ShortYear::kLastTwoDigits ? Wrap(t.tm_year + 1900, 100) : t.tm_year;

  char out[64] = {};
  switch (style) {
    case 1:
      platform::Format(out, "%c%c%c, %c%c%c %c%c/%c%c", c[0], c[1], c[2], c[4], c[5], c[6],
                       DayTens(cal), c[9], c[22], c[23]);
      break;
    case 2:
      platform::Format(out, "%c%c%c %c%c/%c%c", c[4], c[5], c[6], DayTens(cal), c[9], c[22], c[23]);
      break;
    case 3:
      platform::Format(out, "%c%c%c/%c%c", c[4], c[5], c[6], c[22], c[23]);
      break;
    case 4:
      platform::Format(out, "%c%c", c[11], c[12]);
      break;
    case 5:
      platform::Format(out, "%c%c:%c%c %c%c%c, %c%c%c %c%c, %c%c%c%c", c[11], c[12], c[14], c[15],
                       c[0], c[1], c[2], c[4], c[5], c[6], DayTens(cal), c[9], c[20], c[21], c[22],
                       c[23]);
      break;
    case 6:
      platform::Format(out, "%c%c:%c%c %c%c%c %c%c %c%c%c%c", c[11], c[12], c[14], c[15], c[4],
                       c[5], c[6], c[8], c[9], c[20], c[21], c[22], c[23]);
      break;
    case 7:
      platform::Format(out, "%c%c-%c%c%c-%c%c", c[8], c[9], c[4], c[5], c[6], c[22], c[23]);
      break;
    case 8:
      platform::Format(out, "%02i/%02i/%02i", month, day, year);
      break;
    case 9:
      platform::Format(out, "%02i/%02i/%02i  %c%c:%c%c", month, day, year, c[11], c[12], c[14],
                       c[15]);
      break;
    default:
      return std::string(c);
  }
  return std::string(out);
}
