// Date texts: formatting a time value in the seven forms, and the forgiving parser of date texts. The
// parser reads numbers and three-letter words in any order and decides what a number is from the
// separator before it and the unit after it; anything it does not understand makes the whole text NaN.
#include "vm/lib/date_text.h"

#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/date_arithmetic.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char kDayNames[] = "SunMonTueWedThuFriSat";
// The parser's words: months 0 to 11, days 12 to 18, then GMT and UTC.
const char kParserWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";
constexpr int32_t kWordCount = 21;
constexpr int32_t kWordUTC = 20;

// A year for the "%d" conversion; only absurd unclipped values reach the clamp.
int64_t yearForText(double year) {
  if (!(std::fabs(year) < 9.0e18)) return year < 0 ? INT64_MIN : INT64_MAX;
  return int64_t(year);
}

}  // namespace

int32_t formatDateText(double t, int32_t form, char16_t* out, int32_t capacity) {
  if (std::isnan(t)) return formatDateFields(out, capacity, "Invalid Date", {});
  if (form < 0 || form >= kDateFormCount) form = kDateFormFull;
  double local = localTime(t);
  double v = form == kDateFormUTC ? t : local;
  int64_t year = yearForText(yearFromTime(v));
  const char* month = kMonthNames + 3 * monthFromTime(v);
  int32_t date = dateFromTime(v);
  const char* day = kDayNames + 3 * int32_t(positiveModulo(dayFromTime(v) + 4, 7));
  int32_t hour = int32_t(positiveModulo(std::floor((v + 0.5) / kMsPerHour), 24));
  int32_t minute = int32_t(positiveModulo(std::floor(v / kMsPerMinute), 60));
  int32_t second = int32_t(positiveModulo(std::floor(v / kMsPerSecond), 60));

  double offset = std::trunc((local - t) / kMsPerMinute);
  char sign = offset < 0 ? '-' : '+';
  int32_t offsetMinutes = int32_t(std::fabs(offset));
  int32_t offsetHours = offsetMinutes / 60;
  offsetMinutes %= 60;
  int32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char half = hour < 12 ? 'A' : 'P';

  switch (form) {
    case kDateFormFull:
      return formatDateFields(
          out, capacity, "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d",
          {day, month, date, hour, minute, second, sign, offsetHours, offsetMinutes, year});
    case kDateFormDate:
    case kDateFormLocaleDate:
      return formatDateFields(out, capacity, "%3 %3 %d %d", {day, month, date, year});
    case kDateFormTime:
      return formatDateFields(out, capacity, "%2:%2:%2 GMT%c%2%2",
                              {hour, minute, second, sign, offsetHours, offsetMinutes});
    case kDateFormLocale:
      return formatDateFields(out, capacity, "%3 %3 %d %d %2:%2:%2 %cM",
                              {day, month, date, year, hour12, minute, second, half});
    case kDateFormLocaleTime:
      return formatDateFields(out, capacity, "%2:%2:%2 %cM", {hour12, minute, second, half});
    default:
      return formatDateFields(out, capacity, "%3 %3 %d %2:%2:%2 %d UTC",
                              {day, month, date, hour, minute, second, year});
  }
}

String* formatDateString(AvmCore* core, double t, int32_t form) {
  char16_t buffer[kDateTextCapacity];
  int32_t length = formatDateText(t, form, buffer, kDateTextCapacity);
  return core->newStringUTF16(buffer, length);
}

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFF;

// One field the parser fills; unset until a number or word gives it.
struct Field {
  int32_t value = 0;
  bool set = false;
  void assign(int32_t v) {
    value = v;
    set = true;
  }
};

bool isDigit(uint32_t c) {
  return c >= '0' && c <= '9';
}
bool isAsciiLetter(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The end of the text, a space or control unit, or one of the extra units a context allows.
bool endsField(uint32_t c, char extra) {
  return c == kEnd || c <= 0x20 || c == ',' || c == uint32_t(uint8_t(extra));
}

template <typename Unit>
double parseUnits(const Unit* s, int32_t length) {
  Field year, month, day, hour, minute, second, offset;
  uint32_t separator = 0;  // the previous separator, 0 for none
  int32_t i = 0;
  auto at = [&](int32_t k) -> uint32_t { return k < length ? uint32_t(s[k]) : kEnd; };
  while (i < length) {
    uint32_t c = at(i);
    if (c <= 0x20 || c == ',' || c == '-') {
      if (c == '-' && isDigit(at(i + 1))) separator = c;
      i++;
      continue;
    }
    if (c == '/' || c == ':' || c == '+') {
      separator = c;
      i++;
      continue;
    }
    if (isDigit(c)) {
      // Numbers have no range: the wrap of 32-bit arithmetic is all that bounds them.
      uint32_t u = 0;
      while (i < length && isDigit(at(i))) u = u * 10 + (at(i++) - '0');
      int32_t n = int32_t(u);
      uint32_t next = at(i);
      if (separator == '+' || separator == '-') {
        int32_t m = n < 24 ? int32_t(u * 60) : int32_t(uint32_t(n % 100) + uint32_t(n / 100) * 60);
        if (separator == '+') m = int32_t(0u - uint32_t(m));
        if (offset.set && offset.value != 0) return dateNaN();
        offset.assign(m);
      } else if (n >= 70 || (separator == '/' && month.set && day.set && !year.set)) {
        if (year.set || !endsField(next, '/')) return dateNaN();
        year.assign(n < 100 ? n + 1900 : n);
      } else if (next == ':') {
        if (!hour.set)
          hour.assign(n);
        else if (!minute.set)
          minute.assign(n);
        else
          return dateNaN();
      } else if (next == '/') {
        if (!month.set)
          month.assign(int32_t(u - 1));
        else if (!day.set)
          day.assign(n);
        else
          return dateNaN();
      } else {
        if (!endsField(next, '-')) return dateNaN();
        if (hour.set && !minute.set)
          minute.assign(n);
        else if (minute.set && !second.set)
          second.assign(n);
        else if (!day.set)
          day.assign(n);
        else
          return dateNaN();
      }
      separator = 0;
      continue;
    }
    // A word: this unit and the ASCII letters after it.
    int32_t start = i++;
    while (i < length && isAsciiLetter(at(i))) i++;
    int32_t wordLength = i - start;
    if (wordLength == 1 || wordLength > 3 || !isAsciiLetter(c)) return dateNaN();
    if (wordLength == 2) {
      uint32_t second0 = at(start + 1);
      if (second0 != 'M' || (c != 'A' && c != 'P')) return dateNaN();
      if (!hour.set || hour.value < 0 || hour.value > 12) return dateNaN();
      if (c == 'A' && hour.value == 12) hour.value = 0;
      if (c == 'P' && hour.value < 12) hour.value += 12;
    } else {
      int32_t word = 0;
      while (word < kWordCount && !(uint32_t(uint8_t(kParserWords[3 * word])) == c &&
                                    uint32_t(uint8_t(kParserWords[3 * word + 1])) == at(start + 1) &&
                                    uint32_t(uint8_t(kParserWords[3 * word + 2])) == at(start + 2)))
        word++;
      if (word == kWordCount) return dateNaN();
      if (word < 12) month.assign(word);
      if (word == kWordUTC) offset.assign(0);
      // Day names and GMT are accepted and carry nothing.
    }
    separator = 0;
  }
  if (!year.set || !month.set || !day.set) return dateNaN();
  double fields[6] = {double(year.value), double(month.value),  double(day.value),
                      double(hour.value), double(minute.value), double(second.value)};
  if (!offset.set)
    return makeDateValue(false, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
  return makeDateValue(true, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0) +
         double(offset.value) * kMsPerMinute;
}

}  // namespace

double parseDateUnits(const char16_t* units, int32_t length) {
  return parseUnits(units, length);
}

double parseDateUnits(const uint8_t* units, int32_t length) {
  return parseUnits(units, length);
}

double parseDateString(String* s) {
  if (!s) return dateNaN();
  if (s->is8Bit()) return parseUnits(s->chars8(), s->length());
  return parseUnits(s->chars16(), s->length());
}

}  // namespace korvex
