// Date arithmetic: the calendar against the C library's UTC calendar, the edge cases of the compositions,
// TimeClip, the local-time conversions under pinned zones and the date-text formatter.
#include "vm/core/date_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "tests/vm/lib/date_zone.h"

namespace korvex {
namespace {

using tarro_testing::ScopedTimeZone;

double utc(double y, double m, double d, double h = 0, double mi = 0, double s = 0, double ms = 0) {
  return makeDateValue(true, y, m, d, h, mi, s, ms);
}

TEST(DateCalendar, FieldsAgreeWithTheSystemCalendar) {
  // Every 97 hours and 13 minutes from 1601 to 2399: year, month and day of month as gmtime_r has them.
  for (double t = -11644473600000.0; t < 13569465600000.0; t += 349980000.0 + 13 * 60000.0) {
    time_t seconds = time_t(std::floor(t / 1000));
    tm parts;
    ASSERT_TRUE(gmtime_r(&seconds, &parts));
    ASSERT_EQ(yearFromTime(t), parts.tm_year + 1900) << t;
    ASSERT_EQ(monthFromTime(t), parts.tm_mon) << t;
    ASSERT_EQ(dateFromTime(t), parts.tm_mday) << t;
  }
}

TEST(DateCalendar, CompositionAgreesWithTheSystemCalendar) {
  for (int year = 1601; year < 2400; year += 7) {
    for (int month = 0; month < 12; month += 5) {
      tm parts{};
      parts.tm_year = year - 1900;
      parts.tm_mon = month;
      parts.tm_mday = 28;
      parts.tm_hour = 13;
      parts.tm_min = 7;
      parts.tm_sec = 9;
      double expected = double(timegm(&parts)) * 1000 + 250;
      ASSERT_EQ(utc(year, month, 28, 13, 7, 9, 250), expected) << year << "-" << month;
    }
  }
}

TEST(DateCalendar, EdgeCases) {
  EXPECT_EQ(yearFromTime(-1), 1969);
  EXPECT_EQ(yearFromTime(951782400000.0), 2000);  // 29 February 2000
  EXPECT_EQ(monthFromTime(951782400000.0), 1);
  EXPECT_EQ(dateFromTime(951782400000.0), 29);
  EXPECT_TRUE(std::isnan(yearFromTime(NAN)));
  EXPECT_TRUE(std::isnan(yearFromTime(INFINITY)));
  // Far outside the clipped range the search still ends.
  EXPECT_TRUE(std::isfinite(yearFromTime(8.64e300)));
  EXPECT_TRUE(std::isfinite(yearFromTime(-8.64e300)));

  EXPECT_EQ(makeDay(2019, 12, 1), makeDay(2020, 0, 1));   // month 12 rolls into January
  EXPECT_EQ(makeDay(2020, -1, 1), makeDay(2019, 11, 1));  // month -1 into December
  EXPECT_EQ(makeDay(2020, 0, 32), makeDay(2020, 1, 1));   // a day past the month's end
  EXPECT_EQ(makeTime(1.9, 2.9, 3.9, 4.9), 3600000.0 + 120000.0 + 3000.0 + 4.0);
}

TEST(DateCalendar, SmallYearsAreTwentiethCentury) {
  EXPECT_EQ(utc(99, 0, 1), utc(1999, 0, 1));
  EXPECT_EQ(yearFromTime(utc(99, 0, 1)), 1999);
  EXPECT_EQ(yearFromTime(utc(100, 0, 1)), 100);
  EXPECT_EQ(yearFromTime(utc(-5, 0, 1)), 1895);
}

TEST(DateCalendar, AnyNonFiniteComponentIsNaN) {
  const double bad[] = {NAN, INFINITY, -INFINITY};
  for (double b : bad) {
    for (int position = 0; position < 7; position++) {
      double f[7] = {2020, 0, 1, 0, 0, 0, 0};
      f[position] = b;
      EXPECT_TRUE(std::isnan(utc(f[0], f[1], f[2], f[3], f[4], f[5], f[6]))) << position;
    }
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(makeDate(NAN, 0)), kNaNBits);
}

TEST(DateCalendar, TimeClip) {
  EXPECT_EQ(timeClip(8.64e15), 8.64e15);
  EXPECT_EQ(timeClip(-8.64e15), -8.64e15);
  EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
  EXPECT_TRUE(std::isnan(timeClip(INFINITY)));
  EXPECT_TRUE(std::isnan(timeClip(NAN)));
  EXPECT_EQ(timeClip(1.9), 1);
  EXPECT_EQ(timeClip(-1.9), -1);
  EXPECT_FALSE(std::signbit(timeClip(-0.0)));
  EXPECT_FALSE(std::signbit(timeClip(-0.5)));
}

TEST(DateLocalTime, ZoneOffsets) {
  double winter = utc(2020, 0, 5, 12);
  double summer = utc(2020, 6, 1, 12);
  {
    ScopedTimeZone zone(tarro_testing::kZoneEST);
    EXPECT_EQ(timeZoneOffsetMinutes(winter), 300);
    EXPECT_EQ(timeZoneOffsetMinutes(summer), 300);
    EXPECT_EQ(localTime(winter), winter - 5 * kMsPerHour);
  }
  {
    ScopedTimeZone zone(tarro_testing::kZoneEastOne);
    EXPECT_EQ(timeZoneOffsetMinutes(winter), -60);
    EXPECT_EQ(localToUTC(localTime(winter)), winter);
  }
  {
    ScopedTimeZone zone(tarro_testing::kZoneCET);
    EXPECT_EQ(timeZoneOffsetMinutes(winter), -60);
    EXPECT_EQ(timeZoneOffsetMinutes(summer), -120);
    EXPECT_EQ(localToUTC(localTime(summer)), summer);
  }
}

TEST(DateLocalTime, TheSkippedSpringHourCountsAsStandardTime) {
  ScopedTimeZone zone(tarro_testing::kZoneCET);
  // 29 March 2020: clocks go from 02:00 to 03:00. 02:30 local does not exist; read as standard time it is
  // 01:30 UTC, which the clock shows as 03:30.
  double skipped = utc(2020, 2, 29, 2, 30);
  double u = localToUTC(skipped);
  EXPECT_EQ(u, utc(2020, 2, 29, 1, 30));
  EXPECT_EQ(localTime(u), utc(2020, 2, 29, 3, 30));
  // The hour before the switch and the one after it convert as they read.
  EXPECT_EQ(localToUTC(utc(2020, 2, 29, 1, 30)), utc(2020, 2, 29, 0, 30));
  EXPECT_EQ(localToUTC(utc(2020, 2, 29, 3, 30)), utc(2020, 2, 29, 1, 30));
}

std::string format(const char* f, std::initializer_list<DateFormatArg> args, int32_t capacity = 64) {
  char16_t out[64];
  int32_t n = formatDateFields(out, capacity, f, args);
  EXPECT_EQ(out[n], 0);
  return std::string(out, out + n);
}

TEST(DateFormatter, Conversions) {
  EXPECT_EQ(format("%2:%2", {5, 42}), "05:42");
  EXPECT_EQ(format("%3 %d", {"January", -12}), "Jan -12");
  EXPECT_EQ(format("GMT%c%s", {'+', "zone"}), "GMT+zone");
  EXPECT_EQ(format("a%xb%", {}), "ab");
  EXPECT_EQ(format("%d", {int64_t(275760)}), "275760");
  // A conversion without its value writes nothing; output stops at the capacity.
  EXPECT_EQ(format("%d|%2", {}), "|");
  EXPECT_EQ(format("Invalid Date", {}, 8), "Invalid");
}

}  // namespace
}  // namespace korvex
