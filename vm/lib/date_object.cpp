// Date objects and the Date class object: construction, the field getters and the shared field setter.
#include "vm/lib/date_object.h"

#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/date_arithmetic.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"
#include "vm/lib/date_text.h"
#include "vm/lib/math_timing.h"
#include "vm/lib/vm_string.h"

namespace korvex {

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate, double time)
    : ScriptObject(ivtable, delegate), time_(time) {}

DateObject::~DateObject() {
  time_ = 0;
}

double DateObject::setTime(double value) {
  time_ = timeClip(value);
  return time_;
}

namespace {

// Fields 0 to 7 of a (UTC or local) time value.
double fieldOf(double v, int32_t index) {
  switch (index) {
    case 0:
      return yearFromTime(v);
    case 1:
      return monthFromTime(v);
    case 2:
      return dateFromTime(v);
    case 3:
      return positiveModulo(dayFromTime(v) + 4, 7);
    case 4:
      return positiveModulo(std::floor((v + 0.5) / kMsPerHour), 24);
    case 5:
      return positiveModulo(std::floor(v / kMsPerMinute), 60);
    case 6:
      return positiveModulo(std::floor(v / kMsPerSecond), 60);
    default:
      return positiveModulo(v, 1000);
  }
}

}  // namespace

double DateObject::getField(int32_t index) const {
  if (index < 0 || index > 17) return 0;
  double t = time_;
  if (std::isnan(t)) return dateNaN();
  if (index < 8) return fieldOf(t, index);
  if (index < 16) return fieldOf(localTime(t), index - 8);
  if (index == 16) return (t - localTime(t)) / kMsPerMinute;
  return t;
}

double DateObject::setFields(int32_t index, const Atom* args, uint32_t count) {
  // slot[1..7]: year, month, date, hours, minutes, seconds, milliseconds; NaN keeps the field.
  double slot[8];
  for (double& s : slot) s = dateNaN();
  bool utc = index < 0;
  int32_t k = utc ? -index : index;
  if (k < 1 || k > 7) return time_;
  for (uint32_t i = 0; i < count && k + int32_t(i) <= 7; i++) {
    double v = AvmCore::toNumber(args[i]);
    if (std::isnan(v)) {
      time_ = dateNaN();
      return time_;
    }
    slot[k + int32_t(i)] = v;
  }

  double t = time_;
  double w = utc ? t : localTime(t);
  double composed;
  if (k <= 3) {
    if (std::isnan(t)) {
      if (std::isnan(slot[1])) return time_;
      w = 0;
    }
    double year = std::isnan(slot[1]) ? yearFromTime(w) : slot[1];
    double month = std::isnan(slot[2]) ? monthFromTime(w) : slot[2];
    double date = std::isnan(slot[3]) ? dateFromTime(w) : slot[3];
    composed = makeDate(makeDay(year, month, date), positiveModulo(w, kMsPerDay));
  } else {
    double hours = std::isnan(slot[4]) ? positiveModulo(std::floor((w + 0.5) / kMsPerHour), 24) : slot[4];
    double minutes = std::isnan(slot[5]) ? positiveModulo(std::floor(w / kMsPerMinute), 60) : slot[5];
    double seconds = std::isnan(slot[6]) ? positiveModulo(std::floor(w / kMsPerSecond), 60) : slot[6];
    double ms = std::isnan(slot[7]) ? positiveModulo(w, 1000) : slot[7];
    composed = makeDate(dayFromTime(w), makeTime(hours, minutes, seconds, ms));
  }
  if (!utc) composed = localToUTC(composed);
  return setTime(composed);
}

void DateObject::printIdentity(PrintWriter& out) {
  char16_t text[kDateTextCapacity];
  int32_t length = formatDateText(time_, kDateFormFull, text, kDateTextCapacity);
  out.write("<");
  out.writeUTF16(text, size_t(length));
  out.write(">@");
  out.writeHex(uint64_t(toAtom()));
}

DateClass::DateClass(VTable* cvtable) : ClassClosure(cvtable) {
  AvmCore* c = core();
  // The prototype's time is set under a "Date" pseudo-frame, so a sampler attributes the work here.
  CallStackNode node(c->sampler ? c : nullptr, c->sampler ? c->internStringLatin1("Date") : nullptr);
  ClassClosure* objectClass = toplevel()->objectClass();
  setPrototypePtr(ScriptObject::createOf<DateObject>(
      ivtable(), objectClass ? objectClass->prototypePtr() : nullptr, dateNaN()));
}

DateObject* DateClass::create(double time) {
  return ScriptObject::createOf<DateObject>(ivtable(), prototypePtr(), time);
}

Atom DateClass::construct(int32_t argc, Atom* argv) {
  if (argc <= 0) {
    ClockJitter jitter(core()->clockJitterMicros());
    Atom made = create(dateNow())->toAtom();
    jitter.finish();
    return made;
  }
  if (argc == 1) {
    Atom a = argv[1];
    double t =
        isString(a) ? parseDateString(reinterpret_cast<String*>(atomPointer(a))) : AvmCore::toNumber(a);
    return create(timeClip(t))->toAtom();
  }
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int32_t i = 0; i < 7 && i < argc; i++) f[i] = AvmCore::toNumber(argv[i + 1]);
  return create(makeDateValue(false, f[0], f[1], f[2], f[3], f[4], f[5], f[6]))->toAtom();
}

Atom DateClass::call(int32_t, Atom*) {
  ClockJitter jitter(core()->clockJitterMicros());
  Atom text = formatDateString(core(), dateNow(), kDateFormFull)->toAtom();
  jitter.finish();
  return text;
}

double DateClass::utc(const double f[7]) {
  return makeDateValue(true, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

}  // namespace korvex
