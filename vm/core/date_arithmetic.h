// Date arithmetic on time values: doubles counting milliseconds since 1970-01-01 00:00:00 UTC in the
// proleptic Gregorian calendar, without leap seconds; NaN is the invalid time. Year from time, the day,
// time and date compositions, the local-to-UTC conversion with its daylight-saving rule, the zone offset,
// the current time and a small formatter of 16-bit date texts. The zone itself (standard offset and
// daylight-saving test) comes from platform_services.h; the script class Date (vm/lib) builds on this.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "vm/core/atom.h"

namespace korvex {

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kMsPerHour = 3600000.0;
inline constexpr double kMsPerMinute = 60000.0;
inline constexpr double kMsPerSecond = 1000.0;
// The largest magnitude a clipped time value may have (100 000 000 days).
inline constexpr double kMaxTimeValue = 8.64e15;

// The NaN every date operation produces (the core's canonical bit pattern).
inline double dateNaN() {
  return std::bit_cast<double>(kNaNBits);
}

// Days before the first of each month, common years in row 0 and leap years in row 1.
extern const uint16_t kMonthStartDays[2][13];

// y divisible by 4 and (not by 100, or by 400); y is an integral double.
bool isLeapYear(double y);
// 365 (y - 1970) + floor((y - 1969) / 4) - floor((y - 1901) / 100) + floor((y - 1601) / 400).
double dayFromYear(double y);
// floor(t / kMsPerDay).
inline double dayFromTime(double t);
// v modulo m in 0 .. m - 1 (a negative remainder gets m added); NaN stays NaN.
double positiveModulo(double v, double m);

// The year whose first instant is the latest one not after t; NaN for a time that is not finite. Exact for
// every year a double day count holds; the search is bounded, so absurd magnitudes answer an approximate
// year rather than loop.
double yearFromTime(double t);
// The month 0 .. 11 and the day of the month 1 .. 31 of a finite t.
int32_t monthFromTime(double t);
int32_t dateFromTime(double t);

// NaN when any argument is not finite; otherwise the integer parts combined as h * 3600000 + m * 60000 +
// s * 1000 + ms.
double makeTime(double hours, double minutes, double seconds, double ms);
// The day number of year/month/date: NaN when any argument is not finite; month overflow carries into
// the year (month 12 is January of the next year, -1 December of the previous one), date overflow into
// the following months.
double makeDay(double year, double month, double date);
// NaN when either is not finite; otherwise integer(day) * 86400000 + integer(time).
double makeDate(double day, double time);
// makeDate(makeDay(year', month, date), makeTime(...)) with year' = year + 1900 for a year below 100
// (negative years included), converted from local time to UTC unless utc is set. Not clipped.
double makeDateValue(bool utc, double year, double month, double date, double hours, double minutes,
                     double seconds, double ms);

// NaN, an infinity or a magnitude above 8.64e15 gives NaN; otherwise the integer part, -0 made +0.
double timeClip(double t);

// The zone's standard offset from UTC in milliseconds, east positive (taken at the current time).
double localTZA();
// 3600000 when t (UTC) falls in daylight-saving time of the local zone, else 0.
double daylightSavingAt(double t);
// Local time of a UTC time value: t + localTZA() + daylightSavingAt(t).
double localTime(double t);
// The UTC time value of a local time. A local time in the hour skipped when daylight saving starts counts
// as standard time, so it lands one hour later on the clock.
double localToUTC(double t);
// Minutes west of UTC at t: -(localTZA() + daylightSavingAt(t)) / 60000.
double timeZoneOffsetMinutes(double t);
// The current time in whole milliseconds.
double dateNow();

// One value for formatDateFields: a number ("%2", "%d"), a text ("%3", "%s") or a code unit ("%c").
struct DateFormatArg {
  enum Kind : uint8_t { kNumber, kText, kUnit };
  DateFormatArg(int32_t n) : kind(kNumber), number(n) {}  // NOLINT(google-explicit-constructor)
  DateFormatArg(int64_t n) : kind(kNumber), number(n) {}  // NOLINT(google-explicit-constructor)
  DateFormatArg(const char* t) : kind(kText), text(t) {}  // NOLINT(google-explicit-constructor)
  DateFormatArg(char c) : kind(kUnit), unit(c) {}         // NOLINT(google-explicit-constructor)
  Kind kind;
  int64_t number = 0;
  const char* text = nullptr;
  char unit = 0;
};

// Writes format into out as 16-bit code units and ends it with a 0 unit, replacing each conversion by
// the next value: "%2" two decimal digits, "%3" the first three characters of a text, "%c" one code unit,
// "%d" a decimal integer (minus sign when negative), "%s" a NUL-terminated text; "%" followed by any
// other character writes nothing. Output stops at capacity - 1 units. Answers the units written
// (without the terminator).
int32_t formatDateFields(char16_t* out, int32_t capacity, const char* format,
                         std::initializer_list<DateFormatArg> args);

inline double dayFromTime(double t) {
  return __builtin_floor(t / kMsPerDay);
}

}  // namespace korvex
