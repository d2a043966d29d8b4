// Date arithmetic on time values (see the header). Everything is done on doubles so that the unclipped
// values a Date may hold (years far beyond the clipped range) still give their fields.
#include "vm/core/date_arithmetic.h"

#include <cmath>

#include "vm/core/number_conversion.h"
#include "vm/core/platform_services.h"

namespace korvex {

const uint16_t kMonthStartDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool isLeapYear(double y) {
  return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

double dayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double positiveModulo(double v, double m) {
  double r = std::fmod(v, m);
  if (r < 0) r += m;
  return r + 0.0;  // -0 (a negative multiple of m) becomes +0
}

namespace {

double timeFromYear(double y) {
  return kMsPerDay * dayFromYear(y);
}

}  // namespace

double yearFromTime(double t) {
  if (!std::isfinite(t)) return dateNaN();
  double d = dayFromTime(t);
  double lo, hi;
  if (t >= 0) {
    lo = 1970 + std::floor(d / 366);
    hi = 1970 + std::ceil(d / 365);
  } else {
    lo = 1970 + std::floor(d / 365);
    hi = 1970 + std::ceil(d / 366);
  }
  // A year spans at least 365 days, so the range above holds the answer and halves with each step; at
  // magnitudes where doubles no longer separate neighbouring years the cap ends the search.
  for (int32_t step = 0; lo < hi && step < 128; step++) {
    double mid = std::floor(lo + (hi - lo) / 2);
    if (t >= timeFromYear(mid)) {
      if (t < timeFromYear(mid + 1)) return mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

namespace {

double dayWithinYear(double t, double year) {
  return dayFromTime(t) - dayFromYear(year);
}

}  // namespace

int32_t monthFromTime(double t) {
  double year = yearFromTime(t);
  const uint16_t* row = kMonthStartDays[isLeapYear(year) ? 1 : 0];
  double day = dayWithinYear(t, year);
  for (int32_t m = 0; m < 11; m++)
    if (day < row[m + 1]) return m;
  return 11;
}

int32_t dateFromTime(double t) {
  double year = yearFromTime(t);
  const uint16_t* row = kMonthStartDays[isLeapYear(year) ? 1 : 0];
  double day = dayWithinYear(t, year);
  int32_t m = 0;
  while (m < 11 && day >= row[m + 1]) m++;
  return int32_t(day - row[m] + 1);
}

double makeTime(double hours, double minutes, double seconds, double ms) {
  if (!std::isfinite(hours) || !std::isfinite(minutes) || !std::isfinite(seconds) || !std::isfinite(ms))
    return dateNaN();
  return doubleToInteger(hours) * kMsPerHour + doubleToInteger(minutes) * kMsPerMinute +
         doubleToInteger(seconds) * kMsPerSecond + doubleToInteger(ms);
}

double makeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return dateNaN();
  double y = doubleToInteger(year);
  double m = doubleToInteger(month);
  double dt = doubleToInteger(date);
  // The year is carried as a 32-bit integer, which also bounds the day numbers the calendar sees.
  double ym = double(doubleToInt32(y + std::floor(m / 12)));
  double mn = positiveModulo(m, 12);
  return dayFromYear(ym) + kMonthStartDays[isLeapYear(ym) ? 1 : 0][int32_t(mn)] + dt - 1;
}

double makeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return dateNaN();
  return doubleToInteger(day) * kMsPerDay + doubleToInteger(time);
}

double makeDateValue(bool utc, double year, double month, double date, double hours, double minutes,
                     double seconds, double ms) {
  if (year < 100) year += 1900;
  double t = makeDate(makeDay(year, month, date), makeTime(hours, minutes, seconds, ms));
  return utc ? t : localToUTC(t);
}

double timeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue) return dateNaN();
  return doubleToInteger(t) + 0.0;
}

double localTZA() {
  return localTimeZoneOffset();
}

double daylightSavingAt(double t) {
  return daylightSavingAdjustment(t);
}

double localTime(double t) {
  return t + localTZA() + daylightSavingAt(t);
}

double localToUTC(double t) {
  if (std::isnan(t)) return t;
  double u = t - localTZA();
  double dst = daylightSavingAt(u);
  if (dst == 0) return u;
  // u lies in the first hour after the switch to daylight saving: the clock skipped this local time, and
  // it is read as standard time.
  if (daylightSavingAt(u - kMsPerHour) == 0) return u;
  return u - dst;
}

double timeZoneOffsetMinutes(double t) {
  return -(localTZA() + daylightSavingAt(t)) / kMsPerMinute;
}

double dateNow() {
  return currentTimeMillisDouble();
}

int32_t formatDateFields(char16_t* out, int32_t capacity, const char* format,
                         std::initializer_list<DateFormatArg> args) {
  if (capacity <= 0) return 0;
  int32_t n = 0;
  const int32_t limit = capacity - 1;
  auto put = [&](char16_t c) {
    if (n < limit) out[n++] = c;
  };
  const DateFormatArg* next = args.begin();
  auto take = [&](DateFormatArg::Kind kind) -> const DateFormatArg* {
    if (next == args.end() || next->kind != kind) return nullptr;
    return next++;
  };
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      put(char16_t(uint8_t(*p)));
      continue;
    }
    char conversion = *++p;
    if (!conversion) break;
    switch (conversion) {
      case '2':
        if (const DateFormatArg* a = take(DateFormatArg::kNumber)) {
          int32_t v = a->number < 0 ? 0 : int32_t(a->number % 100);
          put(char16_t('0' + v / 10));
          put(char16_t('0' + v % 10));
        }
        break;
      case '3':
        if (const DateFormatArg* a = take(DateFormatArg::kText))
          for (int32_t i = 0; i < 3 && a->text[i]; i++) put(char16_t(uint8_t(a->text[i])));
        break;
      case 's':
        if (const DateFormatArg* a = take(DateFormatArg::kText))
          for (const char* s = a->text; *s; s++) put(char16_t(uint8_t(*s)));
        break;
      case 'c':
        if (const DateFormatArg* a = take(DateFormatArg::kUnit)) put(char16_t(uint8_t(a->unit)));
        break;
      case 'd':
        if (const DateFormatArg* a = take(DateFormatArg::kNumber)) {
          char digits[24];
          int32_t count = formatInteger(a->number, digits);
          for (int32_t i = 0; i < count; i++) put(char16_t(digits[i]));
        }
        break;
      default:
        break;
    }
  }
  out[n] = 0;
  return n;
}

}  // namespace korvex
