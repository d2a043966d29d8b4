// The natives of Date: its class creation procedure, valueOf, the private text, time and field natives,
// the eighteen getters, the fourteen private setters, Date.parse and Date.UTC. Each is a thin call into
// vm/lib/date_object.h and date_text.h.
#include <limits>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/date_text.h"

namespace scripts_core {

namespace {

// new Date(...) is DateClass::construct's; the generic creation path is reached only by constructing a
// subclass, whose instance starts as an invalid date (its base initialiser, Date's constructor, takes no
// value from its arguments).
korvex::ScriptObject* createSubclassInstance(korvex::ScriptObject* classObject) {
  auto* cls = static_cast<korvex::ClassClosure*>(classObject);
  return korvex::ScriptObject::createOf<korvex::DateObject>(cls->ivtable(), cls->prototypePtr(),
                                                            std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_Date(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::DateClass, createSubclassInstance>(classVTable);
}

}  // namespace glue

namespace natives {

using korvex::Atom;
using korvex::DateClass;
using korvex::DateObject;

double Date_static_parse(DateClass* self, Atom s) {
  return korvex::parseDateString(self->core()->atomToString(s));
}

double Date_static_UTC(DateClass*, Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds,
                       Atom ms, Atom*, uint32_t) {
  const Atom given[7] = {year, month, date, hours, minutes, seconds, ms};
  double fields[7];
  for (int32_t i = 0; i < 7; i++) fields[i] = korvex::AvmCore::toNumber(given[i]);
  return DateClass::utc(fields);
}

double Date_AS3_valueOf(DateObject* self) {
  return self->time();
}

korvex::String* Date_private__toString(DateObject* self, int32_t index) {
  return korvex::formatDateString(self->core(), self->time(), index);
}

double Date_private__setTime(DateObject* self, double value) {
  return self->setTime(value);
}

double Date_private__get(DateObject* self, int32_t index) {
  return self->getField(index);
}

#define TARRO_DATE_GETTER(Name, Index)       \
  double Date_AS3_##Name(DateObject* self) { \
    return self->getField(Index);            \
  }
TARRO_DATE_GETTER(getUTCFullYear, 0)
TARRO_DATE_GETTER(getUTCMonth, 1)
TARRO_DATE_GETTER(getUTCDate, 2)
TARRO_DATE_GETTER(getUTCDay, 3)
TARRO_DATE_GETTER(getUTCHours, 4)
TARRO_DATE_GETTER(getUTCMinutes, 5)
TARRO_DATE_GETTER(getUTCSeconds, 6)
TARRO_DATE_GETTER(getUTCMilliseconds, 7)
TARRO_DATE_GETTER(getFullYear, 8)
TARRO_DATE_GETTER(getMonth, 9)
TARRO_DATE_GETTER(getDate, 10)
TARRO_DATE_GETTER(getDay, 11)
TARRO_DATE_GETTER(getHours, 12)
TARRO_DATE_GETTER(getMinutes, 13)
TARRO_DATE_GETTER(getSeconds, 14)
TARRO_DATE_GETTER(getMilliseconds, 15)
TARRO_DATE_GETTER(getTimezoneOffset, 16)
TARRO_DATE_GETTER(getTime, 17)
#undef TARRO_DATE_GETTER

// Positive indexes set local fields, negative ones UTC fields, from the field the setter names on.
#define TARRO_DATE_SETTER(Name, Index)                                            \
  double Date_private__##Name(DateObject* self, Atom* rest, uint32_t restCount) { \
    return self->setFields(Index, rest, restCount);                               \
  }
TARRO_DATE_SETTER(setFullYear, 1)
TARRO_DATE_SETTER(setMonth, 2)
TARRO_DATE_SETTER(setDate, 3)
TARRO_DATE_SETTER(setHours, 4)
TARRO_DATE_SETTER(setMinutes, 5)
TARRO_DATE_SETTER(setSeconds, 6)
TARRO_DATE_SETTER(setMilliseconds, 7)
TARRO_DATE_SETTER(setUTCFullYear, -1)
TARRO_DATE_SETTER(setUTCMonth, -2)
TARRO_DATE_SETTER(setUTCDate, -3)
TARRO_DATE_SETTER(setUTCHours, -4)
TARRO_DATE_SETTER(setUTCMinutes, -5)
TARRO_DATE_SETTER(setUTCSeconds, -6)
TARRO_DATE_SETTER(setUTCMilliseconds, -7)
#undef TARRO_DATE_SETTER

}  // namespace natives

}  // namespace scripts_core
