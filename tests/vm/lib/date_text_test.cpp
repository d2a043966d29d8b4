// Date texts: the seven forms of the worked example, invalid dates, and the parser's grammar (what it
// accepts, what makes a text NaN, and round trips of its own forms).
#include "vm/lib/date_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/vm/lib/date_zone.h"
#include "vm/core/date_arithmetic.h"

namespace korvex {
namespace {

using tarro_testing::ScopedTimeZone;

std::string text(double t, int32_t form) {
  char16_t out[kDateTextCapacity];
  int32_t n = formatDateText(t, form, out, kDateTextCapacity);
  return std::string(out, out + n);
}

double parse(const std::string& s) {
  return parseDateUnits(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

double utc(double y, double m, double d, double h = 0, double mi = 0, double s = 0) {
  return makeDateValue(true, y, m, d, h, mi, s, 0);
}

TEST(DateText, TheSevenFormsOfTheWorkedExample) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  double t = utc(2020, 0, 5, 12, 4, 9);
  const char* expected[kDateFormCount] = {
      "Sun Jan 5 13:04:09 GMT+0100 2020", "Sun Jan 5 2020", "13:04:09 GMT+0100",
      "Sun Jan 5 2020 01:04:09 PM",       "Sun Jan 5 2020", "01:04:09 PM",
      "Sun Jan 5 12:04:09 2020 UTC",
  };
  for (int32_t form = 0; form < kDateFormCount; form++) EXPECT_EQ(text(t, form), expected[form]) << form;
}

TEST(DateText, ZonesHoursAndYears) {
  ScopedTimeZone zone(tarro_testing::kZoneEST);
  EXPECT_EQ(text(utc(2020, 0, 5, 5, 0, 0), kDateFormFull), "Sun Jan 5 00:00:00 GMT-0500 2020");
  EXPECT_EQ(text(utc(2020, 0, 5, 5, 0, 0), kDateFormLocaleTime), "12:00:00 AM");
  EXPECT_EQ(text(utc(2020, 0, 5, 17, 0, 0), kDateFormLocaleTime), "12:00:00 PM");
  EXPECT_EQ(text(-8.64e15, kDateFormUTC), "Tue Apr 20 00:00:00 -271821 UTC");
  EXPECT_EQ(text(8.64e15, kDateFormUTC), "Sat Sep 13 00:00:00 275760 UTC");
  // Unclipped values far beyond the range still format within the buffer.
  EXPECT_LT(text(8.64e300, kDateFormFull).size(), size_t(kDateTextCapacity));
}

TEST(DateText, AnInvalidDateInEveryForm) {
  for (int32_t form = 0; form < kDateFormCount; form++) EXPECT_EQ(text(dateNaN(), form), "Invalid Date");
}

TEST(DateParse, AcceptedTexts) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  const double hour = kMsPerHour;
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"Sun Jan 5 13:04:09 GMT+0100 2020", utc(2020, 0, 5, 12, 4, 9)},
      {"Sun Jan 5 12:04:09 2020 UTC", utc(2020, 0, 5, 12, 4, 9)},
      {"1/2/05", utc(1905, 0, 2) - hour},  // local midnight, one hour east
      {"12/25/2020 1:05 PM", utc(2020, 11, 25, 13, 5) - hour},
      {"12/25/2020 12:05 AM", utc(2020, 11, 25, 0, 5) - hour},
      {"2020/12/25", utc(2020, 11, 25) - hour},
      {"GMT+3 1/2/2000", utc(2000, 0, 2) - 3 * hour},
      {"Jan 5 2020 GMT-0430", utc(2020, 0, 5) + 4.5 * hour},
      {"Feb 30 2020", utc(2020, 2, 1) - hour},  // no range check: the day carries over
      {"Dec 5, 2020 10:00:00 UTC", utc(2020, 11, 5, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(DateParse, RefusedTexts) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  const char* cases[] = {
      "",
      "12 PM",                   // 12 is taken as the day; PM finds no hour
      "2020-12-25",              // a year followed by '-'
      "January 5 2020",          // a word of seven letters
      "5 jan 2020",              // words are case-sensitive
      "Jan 2020",                // no day
      "Jan 5",                   // no year
      "Jan 5 2020 GMT+1 GMT+2",  // a second offset after a non-zero one
      "Jan 5 2020 2021",         // two years
      "Jan 5 2020 x",            // a one-letter word
      "Jan 5 2020 13 PM",        // an hour above 12 with PM
      "Jan 5 2020 1:2:3:4",      // too many time fields
      "Jan 5 2020 é",            // not an ASCII letter
      "Jan 5 2020 QQQ",          // not in the word table
      "1/2/3/4 2020",            // a fourth slash field
  };
  for (const char* c : cases) EXPECT_TRUE(std::isnan(parse(c))) << c;
}

TEST(DateParse, RoundTripsOfTheFullAndUTCForms) {
  for (const char* zoneName :
       {tarro_testing::kZoneEastOne, tarro_testing::kZoneEST, tarro_testing::kZoneCET}) {
    ScopedTimeZone zone(zoneName);
    for (double t : {utc(2020, 0, 5, 12, 4, 9), utc(1999, 6, 31, 23, 59, 59), utc(2021, 2, 28, 1, 30, 0),
                     utc(101, 0, 1), utc(275000, 5, 5, 5, 5, 5), utc(1969, 11, 31, 23, 59, 59) + 999}) {
      double whole = t - positiveModulo(t, 1000);
      for (int32_t form : {int32_t(kDateFormFull), int32_t(kDateFormUTC)}) {
        std::string s = text(t, form);
        EXPECT_EQ(parse(s), whole) << zoneName << ": " << s;
      }
    }
  }
}

TEST(DateParse, WideUnitsAndHugeNumbers) {
  const char16_t wide[] = u"Jan 5 2020 UTC";
  EXPECT_EQ(parseDateUnits(wide, 14), utc(2020, 0, 5));
  const char16_t beyondLatin1[] = u"Jan 5 2020 \u4e00";
  EXPECT_TRUE(std::isnan(parseDateUnits(beyondLatin1, 12)));
  // Numbers wrap in 32 bits instead of overflowing.
  EXPECT_FALSE(std::isinf(parse("Jan 99999999999999999999 2020 UTC")));
}

}  // namespace
}  // namespace korvex
