// Native class 103, Date: the constructor (256), UTC (257), and the methods in local time (0 to 20) and in
// UTC (128 + n). A Date object (kind 8) keeps its time value, milliseconds since 1970 UTC or NaN, as the
// object's primitive value. The calendar is the script core's (vm/core/date_arithmetic.h) where the two
// agree; the legacy rules of its own are kept: hours rounded with + 0.5, the day tables indexed by a month
// reduced modulo 12, local time at the instant itself (date_calendar.h) and the version-gated setters.
#include <cmath>
#include <limits>

#include "legacy/natives/date_calendar.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/vexil_string16.h"
#include "vm/core/date_arithmetic.h"
#include "vm/lib/math_timing.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyDateClass = 103;
constexpr uint64_t kDateUtcForm = 128;
constexpr uint64_t kDateConstructor = 256;
constexpr uint64_t kDateUtc = 257;

enum DateMethod : uint64_t {
  kGetFullYear = 0,
  kGetYear = 1,
  kGetMonth = 2,
  kGetDate = 3,
  kGetDay = 4,
  kGetHours = 5,
  kGetMinutes = 6,
  kGetSeconds = 7,
  kGetMilliseconds = 8,
  kSetFullYear = 9,
  kSetMonth = 10,
  kSetDate = 11,
  kSetHours = 12,
  kSetMinutes = 13,
  kSetSeconds = 14,
  kSetMilliseconds = 15,
  kGetTime = 16,
  kSetTime = 17,
  kGetTimezoneOffset = 18,
  kDateToString = 19,
  kSetYear = 20,
};

constexpr double kDateNaN = std::numeric_limits<double>::quiet_NaN();
using korvex::kMsPerDay;

double dayOf(double t) {
  return std::floor(t / kMsPerDay);
}

const uint16_t* legacyMonthTable(double year) {
  return korvex::kMonthStartDays[korvex::isLeapYear(year) ? 1 : 0];
}

struct DateFields {
  double year, month, date, weekday, hours, minutes, seconds, ms;
};

DateFields dateFieldsOf(double t) {
  DateFields f{};
  f.year = korvex::yearFromTime(t);
  const double inYear = dayOf(t) - korvex::dayFromYear(f.year);
  const uint16_t* table = legacyMonthTable(f.year);
  int32_t m = 0;
  while (m < 11 && table[m + 1] <= inYear) m++;
  f.month = m;
  f.date = inYear - table[m] + 1;
  f.weekday = korvex::positiveModulo(dayOf(t) + 4, 7);
  f.hours = korvex::positiveModulo(std::floor((t + 0.5) / 3600000.0), 24);
  f.minutes = korvex::positiveModulo(std::floor(t / 60000.0), 60);
  f.seconds = korvex::positiveModulo(std::floor(t / 1000.0), 60);
  f.ms = korvex::positiveModulo(t, 1000);
  return f;
}

double legacyMakeTime(double h, double m, double s, double ms) {
  return std::trunc(h) * 3600000.0 + std::trunc(m) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
}

double legacyMakeDay(double y, double m, double d) {
  if (!std::isfinite(y) || !std::isfinite(m) || !std::isfinite(d)) return kDateNaN;
  const double year = std::trunc(y) + std::floor(m / 12);
  const double month = korvex::positiveModulo(std::trunc(m), 12);
  if (!(month >= 0 && month <= 11)) return kDateNaN;
  return korvex::dayFromYear(year) + legacyMonthTable(year)[int32_t(month)] + std::trunc(d) - 1;
}

double legacyDaysInMonth(double y, double m) {
  const double year = std::trunc(y) + std::floor(m / 12);
  const int32_t month = int32_t(korvex::positiveModulo(std::trunc(m), 12));
  const uint16_t* table = legacyMonthTable(year);
  return table[month + 1] - table[month];
}

// The components form: year (below 100 plus 1900), month, date (1), hours, minutes, seconds, ms (0).
double legacyMakeDateOf(const double* c, int32_t n) {
  const double year = c[0] < 100 ? c[0] + 1900 : c[0];
  auto part = [&](int32_t i, double fallback) { return i < n ? c[i] : fallback; };
  return legacyMakeDay(year, part(1, 0), part(2, 1)) * kMsPerDay +
         legacyMakeTime(part(3, 0), part(4, 0), part(5, 0), part(6, 0));
}

// The arguments from the first up to the first undefined one, at most seven, as numbers; the count read.
int32_t readDateArguments(LegacyBridge& b, const NativeCallInfo& call, double* out) {
  int32_t n = 0;
  while (n < 7 && n < call.argc && atomKind(call.args[n]) != kKindUndefined) {
    out[n] = b.toNumber(call.args[n], false);
    n++;
  }
  for (int32_t i = n; i < 7; i++) out[i] = kDateNaN;
  return n;
}

// The current time: whole milliseconds when asked, and with the player's jitter every read waits out the
// whole interval, split around the read.
double legacyClockNow(CorePlayer* player, bool whole) {
  const int32_t jitter = player->timerJitterMicros();
  if (jitter <= 0) {
    const double t = host::getUtcMilliseconds();
    return whole ? std::floor(t + 0.5) : t;
  }
  korvex::ClockJitter wait(jitter);
  const double t = std::floor(host::getUtcMilliseconds() + 0.5);
  wait.finish();
  return t;
}

ScriptAtom dateText(CorePlayer* player, double t) {
  static const char kWeekdays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const int32_t version = player->contentVersion();
  if (std::isnan(t)) return newTextValue(player, "Invalid Date");
  const double l = legacyLocalTime(t);
  const DateFields f = dateFieldsOf(l);
  if (!(f.month >= 0 && f.month <= 11) || !(f.weekday >= 0 && f.weekday <= 6))
    return newTextValue(player, "Invalid Date");
  const double offset = (l - t) / 60000.0;
  const int64_t magnitude = int64_t(std::fabs(offset));
  char16_t buffer[96];
  const int32_t n =
      korvex::formatDateFields(buffer, 96, "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d",
                               {kWeekdays + 3 * int32_t(f.weekday), kMonths + 3 * int32_t(f.month),
                                int64_t(f.date), int64_t(f.hours), int64_t(f.minutes), int64_t(f.seconds),
                                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60, int64_t(f.year)});
  return stringAtom(VexilString16::fromUtf16WithLength(*player, buffer, n, version).rep());
}

void constructDate(LegacyBridge& b, NativeCallInfo& call) {
  CorePlayer* player = call.player;
  if (!call.constructing) {
    call.result = dateText(player, legacyClockNow(player, false));
    return;
  }
  ScriptObject* self = atomObject(call.thisValue);
  if (!self || (!isPlainObject(self) && self->kind != kObjectDate)) return;
  double c[7];
  const int32_t n = readDateArguments(b, call, c);
  double t = 0;
  if (n == 0) {
    t = legacyClockNow(player, player->contentVersion() >= 8);
  } else if (n == 1) {
    t = c[0];
  } else {
    t = legacyLocalToUtc(legacyMakeDateOf(c, n));
  }
  self->kind = kObjectDate;
  self->setPrimitive(b.numberToAtom(t));
}

double dateMethod(uint64_t m, bool local, double t, const double* a, int32_t n, int32_t version) {
  const double b = local ? legacyLocalTime(t) : t;
  const DateFields f = dateFieldsOf(b);
  auto arg = [&](int32_t i, double fallback) { return i < n ? a[i] : fallback; };
  double timeInDay = std::fmod(b, kMsPerDay);
  if (timeInDay < 0 && version >= 8) timeInDay += kMsPerDay;
  switch (m) {
    case kGetFullYear:
      return f.year;
    case kGetYear:
      return f.year - 1900;
    case kGetMonth:
      return f.month;
    case kGetDate:
      return f.date;
    case kGetDay:
      return f.weekday;
    case kGetHours:
      return f.hours;
    case kGetMinutes:
      return f.minutes;
    case kGetSeconds:
      return f.seconds;
    case kGetMilliseconds:
      return f.ms;
    case kSetYear:
    case kSetFullYear: {
      double year = a[0];
      if (m == kSetYear && year >= 0 && year <= 99) year += 1900;
      return legacyMakeDay(year, arg(1, f.month), arg(2, f.date)) * kMsPerDay + timeInDay;
    }
    case kSetMonth: {
      double date = arg(1, f.date);
      if (n < 2 && version >= 7 && std::isfinite(a[0]))
        date = std::min(date, legacyDaysInMonth(f.year, a[0]));
      return legacyMakeDay(f.year, a[0], date) * kMsPerDay + timeInDay;
    }
    case kSetDate:
      return legacyMakeDay(f.year, f.month, a[0]) * kMsPerDay + timeInDay;
    case kSetHours:
      return dayOf(b) * kMsPerDay + legacyMakeTime(a[0], arg(1, f.minutes), arg(2, f.seconds), arg(3, f.ms));
    case kSetMinutes:
      return dayOf(b) * kMsPerDay + legacyMakeTime(f.hours, a[0], arg(1, f.seconds), arg(2, f.ms));
    case kSetSeconds:
      return dayOf(b) * kMsPerDay + legacyMakeTime(f.hours, f.minutes, a[0], arg(1, f.ms));
    case kSetMilliseconds:
      return dayOf(b) * kMsPerDay + legacyMakeTime(f.hours, f.minutes, f.seconds, a[0]);
    default:
      return b;  // stored again as it is
  }
}

}  // namespace

void legacyDateNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  LegacyBridge& b = *bridge;
  if (call.index == kDateConstructor) return constructDate(b, call);
  double a[7];
  if (call.index == kDateUtc) {
    const int32_t n = readDateArguments(b, call, a);
    if (n >= 2) call.result = b.numberToAtom(legacyMakeDateOf(a, n));
    return;
  }
  ScriptObject* self = resolveReceiver(b, call);
  if (!self || self->kind != kObjectDate) return;
  const ScriptAtom stored = self->primitive();
  if (atomKind(stored) != kKindInteger && atomKind(stored) != kKindNumber) return;
  const double t = atomDouble(stored);
  const int32_t n = readDateArguments(b, call, a);
  const int32_t version = call.player->contentVersion();
  const bool local = call.index < kDateUtcForm;
  const uint64_t m = local ? call.index : call.index - kDateUtcForm;
  const bool query = m <= kGetMilliseconds || (local && (m == kGetTime || m == kGetTimezoneOffset));
  if (query && std::isnan(t)) {
    call.result = b.numberToAtom(kDateNaN);
    return;
  }
  if (local && m == kGetTime) {
    call.result = stored;
    return;
  }
  if (local && m == kGetTimezoneOffset) {
    call.result = b.numberToAtom(legacyTimezoneOffsetMinutes(t));
    return;
  }
  if (m == kDateToString) {
    call.result = dateText(call.player, t);
    return;
  }
  if (m <= kGetMilliseconds) {
    call.result = b.numberToAtom(dateMethod(m, local, t, a, n, version));
    return;
  }
  double r = 0;
  if (local && m == kSetTime) {
    r = korvex::timeClip(a[0]);
  } else {
    r = dateMethod(m, local, t, a, n, version);
    if (local) r = legacyLocalToUtc(r);
    r = korvex::timeClip(r);
  }
  self->setPrimitive(b.numberToAtom(r));
  call.result = b.numberToAtom(r);
}

namespace {
const bool dateRegistered = registerLegacyNativeClass(kLegacyDateClass, &legacyDateNative);
}  // namespace

}  // namespace coreplayer
