#include "util/host_date.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Puts the zone of the process back after each test. The texts do not depend on the
// machine's zone: every table runs under each of these TZ values, an unset TZ last.
const char* const kZones[] = {"EST5",    "UTC0",  "CET-1CEST,M3.5.0,M10.5.0/3",
                              "EST5EDT", "JST-9", nullptr};

class HostDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

void UseZone(const char* zone) {
  if (zone)
    setenv("TZ", zone, 1);
  else
    unsetenv("TZ");
  tzset();
}

struct Case {
  std::int32_t value;
  int style;
  const char* text;
};

template <std::size_t N>
void ExpectTextsInEveryZone(const Case (&cases)[N]) {
  for (const char* zone : kZones) {
    UseZone(zone);
    for (std::size_t i = 0; i < N; ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(FormatHostDate(c.value, static_cast<std::uint8_t>(c.style)), c.text)
          << "TZ " << (zone ? zone : "(unset)") << ", row " << i << ": stamp " << c.value
          << ", style " << c.style;
    }
  }
}

// Stamps: day number from 0001-01-01 (day 1) times 1440 plus the minute of the day.
constexpr std::int32_t kThu19960905_1407 = 1049626927;
constexpr std::int32_t kMon20010115_0830 = 1051920510;
constexpr std::int32_t kFri19991231_2359 = 1051372799;
constexpr std::int32_t kSat20000101_0005 = 1051372805;
constexpr std::int32_t kSun19960901_1000 = 1049620920;
constexpr std::int32_t kLastInRange = 1071385814;  // 2038-01-18 22:14 in this zone

TEST_F(HostDateTest, StylesInOneTable) {
  const Case cases[] = {
      // Thursday 1996-09-05 14:07.
      {kThu19960905_1407, 1, "Thu, Sep  5/96"},
      {kThu19960905_1407, 2, "Sep  5/96"},
      {kThu19960905_1407, 3, "Sep/96"},
      {kThu19960905_1407, 4, "14"},
      {kThu19960905_1407, 5, "14:07 Thu, Sep  5, 1996"},
      {kThu19960905_1407, 6, "14:07 Sep 05 1996"},
      {kThu19960905_1407, 7, "05-Sep-96"},
      {kThu19960905_1407, 8, "09/05/96"},
      {kThu19960905_1407, 9, "09/05/96  14:07"},
      {kThu19960905_1407, 0, "Thu Sep 05 14:07:00 1996\n"},
      {kThu19960905_1407, 10, "Thu Sep 05 14:07:00 1996\n"},
      {kThu19960905_1407, 255, "Thu Sep 05 14:07:00 1996\n"},
      // Monday 2001-01-15 08:30: a two-digit day, years since 1900 with three digits.
      {kMon20010115_0830, 1, "Mon, Jan 15/01"},
      {kMon20010115_0830, 2, "Jan 15/01"},
      {kMon20010115_0830, 3, "Jan/01"},
      {kMon20010115_0830, 4, "08"},
      {kMon20010115_0830, 5, "08:30 Mon, Jan 15, 2001"},
      {kMon20010115_0830, 6, "08:30 Jan 15 2001"},
      {kMon20010115_0830, 7, "15-Jan-01"},
      {kMon20010115_0830, 8, "01/15/101"},
      {kMon20010115_0830, 9, "01/15/101  08:30"},
      // The turn of the century.
      {kFri19991231_2359, 8, "12/31/99"},
      {kFri19991231_2359, 7, "31-Dec-99"},
      {kSat20000101_0005, 8, "01/01/100"},
      {kSat20000101_0005, 7, "01-Jan-00"},
      {kSat20000101_0005, 3, "Jan/00"},
      // Five past midnight.
      {kSat20000101_0005, 4, "00"},
      {kSat20000101_0005, 5, "00:05 Sat, Jan  1, 2000"},
      {kSat20000101_0005, 6, "00:05 Jan 01 2000"},
      {kSat20000101_0005, 9, "01/01/100  00:05"},
      // The first day of a month.
      {kSun19960901_1000, 1, "Sun, Sep  1/96"},
      {kSun19960901_1000, 2, "Sep  1/96"},
      {kSun19960901_1000, 5, "10:00 Sun, Sep  1, 1996"},
      {kSun19960901_1000, 6, "10:00 Sep 01 1996"},
      {kSun19960901_1000, 7, "01-Sep-96"},
      // The last stamp whose second count does not wrap.
      {kLastInRange, 0, "Mon Jan 18 22:14:00 2038\n"},
      {kLastInRange, 8, "01/18/138"},
      // No date.
      {kNoDate, 1, "<no date avail>"},
      {kNoDate, 2, "<no date avail>"},
      {kNoDate, 3, "<no date avail>"},
      {kNoDate, 5, "<no date avail>"},
      {kNoDate, 6, "<no date avail>"},
      {kNoDate, 7, "<no date avail>"},
      {kNoDate, 8, "<no date avail>"},
      {kNoDate, 9, "<no date avail>"},
      {kNoDate, 0, "<no date avail>"},
      {kNoDate, 200, "<no date avail>"},
  };
  ExpectTextsInEveryZone(cases);
}

// The sysop's two-digit years: styles 8 and 9 print the year's last two digits, everything
// else of their texts as before; the other styles do not change.
TEST_F(HostDateTest, TwoDigitYearsInStylesEightAndNine) {
  struct Row {
    std::int32_t value;
    int style;
    const char* text;
  } rows[] = {
      {kThu19960905_1407, 8, "09/05/96"},
      {kThu19960905_1407, 9, "09/05/96  14:07"},
      {kFri19991231_2359, 8, "12/31/99"},
      {kSat20000101_0005, 8, "01/01/00"},
      {kSat20000101_0005, 9, "01/01/00  00:05"},
      {kMon20010115_0830, 8, "01/15/01"},
      {kLastInRange, 9, "01/18/38  22:14"},
      {kNoDate, 8, "<no date avail>"},
      {kMon20010115_0830, 7, "15-Jan-01"},
      {kMon20010115_0830, 0, "Mon Jan 15 08:30:00 2001\n"},
  };
  for (const char* zone : kZones) {
    UseZone(zone);
    for (const Row& r : rows)
      EXPECT_EQ(
          FormatHostDate(r.value, static_cast<std::uint8_t>(r.style), ShortYear::kLastTwoDigits),
          r.text)
          << "TZ " << (zone ? zone : "(unset)") << ": stamp " << r.value << ", style " << r.style;
  }
}

// Stamps whose second count wraps or is negative keep the wrap rule, and show as they do in
// the fixed zone.
TEST_F(HostDateTest, StampsAtAndBeyondTheBounds) {
  constexpr std::int32_t kFirstInRange = 999803026;  // 1901-12-13 15:46 in this zone
  const Case cases[] = {
      // The bounds: the first and last stamps whose second count does not wrap.
      {kFirstInRange, 0, "Fri Dec 13 15:46:00 1901\n"},
      {kFirstInRange, 8, "12/13/01"},
      {kLastInRange, 9, "01/18/138  22:14"},
      // One past each bound wraps to the other end, with the seconds of the wrap.
      {kFirstInRange - 1, 0, "Mon Jan 18 22:13:16 2038\n"},
      {kFirstInRange - 1, 9, "01/18/138  22:13"},
      {kLastInRange + 1, 0, "Fri Dec 13 15:46:44 1901\n"},
      {kLastInRange + 1, 1, "Fri, Dec 13/01"},
      // Before 1970: a negative second count.
      {1035594419, 0, "Wed Dec 31 18:59:00 1969\n"},
      {1035594419, 4, "18"},
      {1035594420, 5, "19:00 Wed, Dec 31, 1969"},
      // Far outside.
      {INT32_MIN, 4, "18"},
      {INT32_MIN + 1, 0, "Wed Jun 06 18:36:44 1906\n"},
      {INT32_MIN + 1, 7, "06-Jun-06"},
      {-1, 9, "06/06/06  18:34"},
      {0, 6, "18:35 Jun 06 1906"},
      {1, 2, "Jun  6/06"},
      {INT32_MAX, 0, "Wed Jun 06 18:34:44 1906\n"},
      {INT32_MAX, 3, "Jun/06"},
  };
  ExpectTextsInEveryZone(cases);
}

// Stamps whose second count is negative or wraps, and the no-date value in style 4 (which
// does not test for it): every style gives a text of the style's size at most.
TEST_F(HostDateTest, StampsOutsideTheRangeStillGiveText) {
  const std::int32_t stamps[] = {INT32_MIN,  INT32_MIN + 1,    -1,       0, 1,
                                 1035594419, kLastInRange + 1, INT32_MAX};
  for (std::int32_t value : stamps) {
    for (int style = 0; style <= 10; ++style) {
      const std::string text = FormatHostDate(value, static_cast<std::uint8_t>(style));
      EXPECT_FALSE(text.empty()) << value << " style " << style;
      EXPECT_LE(text.size(), 25u) << value << " style " << style;
    }
  }
  // Style 4 of the no-date value is the hour of the wrapped second count, two digits.
  const std::string hour = FormatHostDate(INT32_MIN, 4);
  ASSERT_EQ(hour.size(), 2u);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(hour[0])) &&
              std::isdigit(static_cast<unsigned char>(hour[1])))
      << hour;
}

}  // namespace
