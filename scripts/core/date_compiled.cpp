// The compiled script half of Date: the constructor (Object's initialiser only: construction itself is
// DateClass's), setTime, the seven text methods, the fourteen public setters and the accessors. Methods
// that the class's other public methods stand behind are reached through the receiver's method table, so
// a subclass's override is the one that runs; private natives are called directly (they cannot be
// overridden).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/date_text.h"

namespace scripts_core {

namespace {

using korvex::Atom;
using korvex::DateObject;
using korvex::MethodEnv;
namespace ids = scripts_core_ids;

// self.<method dispatchId>(value?) through the receiver's table.
Atom callOwn(DateObject* self, MethodEnv* env, uint32_t dispatchId, const Atom* value = nullptr) {
  korvex::MethodFrame frame(env->core(), env);
  MethodEnv* method = korvex::aotGetVTableMethod(&frame, dispatchId, self->toAtom());
  Atom argv[2] = {self->toAtom(), value ? *value : korvex::kUndefinedAtom};
  return method->coerceEnter(value ? 1 : 0, argv);
}

double getVia(DateObject* self, MethodEnv* env, uint32_t getter) {
  return korvex::AvmCore::toNumber(callOwn(self, env, getter));
}

void setVia(DateObject* self, MethodEnv* env, uint32_t setter, double value) {
  Atom a = env->core()->doubleToAtom(value);
  callOwn(self, env, setter, &a);
}

// The arguments vector of a public setter (receiver first) as the private setter's rest arguments.
Atom* passed(Atom* arguments, uint32_t count) {
  return count ? arguments + 1 : nullptr;
}

}  // namespace

namespace compiled {

void Date_construct(DateObject* self, Atom, Atom, Atom, Atom, Atom, Atom, Atom, MethodEnv* env) {
  // Runs only as the base initialiser of a subclass; its arguments are not used.
  korvex::VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
  if (MethodEnv* objectInit = base ? base->init() : nullptr) {
    Atom receiver = self->toAtom();
    objectInit->coerceEnter(0, &receiver);
  }
}

double Date_AS3_setTime(DateObject* self, Atom t, MethodEnv*) {
  return natives::Date_private__setTime(self, korvex::AvmCore::toNumber(t));
}

#define TARRO_DATE_TEXT(Name, Form)                               \
  korvex::String* Date_AS3_##Name(DateObject* self, MethodEnv*) { \
    return natives::Date_private__toString(self, Form);           \
  }
TARRO_DATE_TEXT(toString, korvex::kDateFormFull)
TARRO_DATE_TEXT(toDateString, korvex::kDateFormDate)
TARRO_DATE_TEXT(toTimeString, korvex::kDateFormTime)
TARRO_DATE_TEXT(toLocaleString, korvex::kDateFormLocale)
TARRO_DATE_TEXT(toLocaleDateString, korvex::kDateFormLocaleDate)
TARRO_DATE_TEXT(toLocaleTimeString, korvex::kDateFormLocaleTime)
TARRO_DATE_TEXT(toUTCString, korvex::kDateFormUTC)
#undef TARRO_DATE_TEXT

// Every argument actually passed, also those beyond the declared parameters, reaches the private setter,
// which converts them in order (an omitted argument keeps its field, one passed as undefined is NaN).
#define TARRO_DATE_SETTER(Name, Params)                                                                    \
  double Date_AS3_##Name(DateObject* self, Params, Atom* arguments, uint32_t argumentsCount, MethodEnv*) { \
    return natives::Date_private__##Name(self, passed(arguments, argumentsCount), argumentsCount);         \
  }
#define TARRO_ATOMS1 Atom
#define TARRO_ATOMS2 Atom, Atom
#define TARRO_ATOMS3 Atom, Atom, Atom
#define TARRO_ATOMS4 Atom, Atom, Atom, Atom
TARRO_DATE_SETTER(setFullYear, TARRO_ATOMS3)
TARRO_DATE_SETTER(setMonth, TARRO_ATOMS2)
TARRO_DATE_SETTER(setDate, TARRO_ATOMS1)
TARRO_DATE_SETTER(setHours, TARRO_ATOMS4)
TARRO_DATE_SETTER(setMinutes, TARRO_ATOMS3)
TARRO_DATE_SETTER(setSeconds, TARRO_ATOMS2)
TARRO_DATE_SETTER(setMilliseconds, TARRO_ATOMS1)
TARRO_DATE_SETTER(setUTCFullYear, TARRO_ATOMS3)
TARRO_DATE_SETTER(setUTCMonth, TARRO_ATOMS2)
TARRO_DATE_SETTER(setUTCDate, TARRO_ATOMS1)
TARRO_DATE_SETTER(setUTCHours, TARRO_ATOMS4)
TARRO_DATE_SETTER(setUTCMinutes, TARRO_ATOMS3)
TARRO_DATE_SETTER(setUTCSeconds, TARRO_ATOMS2)
TARRO_DATE_SETTER(setUTCMilliseconds, TARRO_ATOMS1)
#undef TARRO_ATOMS1
#undef TARRO_ATOMS2
#undef TARRO_ATOMS3
#undef TARRO_ATOMS4
#undef TARRO_DATE_SETTER

#define TARRO_DATE_ACCESSOR(Name, Getter, Setter)                        \
  double Date_get_##Name(DateObject* self, MethodEnv* env) {             \
    return getVia(self, env, ids::kDisp_Date_AS3_##Getter);              \
  }                                                                      \
  void Date_set_##Name(DateObject* self, double value, MethodEnv* env) { \
    setVia(self, env, ids::kDisp_Date_AS3_##Setter, value);              \
  }
TARRO_DATE_ACCESSOR(fullYear, getFullYear, setFullYear)
TARRO_DATE_ACCESSOR(month, getMonth, setMonth)
TARRO_DATE_ACCESSOR(date, getDate, setDate)
TARRO_DATE_ACCESSOR(hours, getHours, setHours)
TARRO_DATE_ACCESSOR(minutes, getMinutes, setMinutes)
TARRO_DATE_ACCESSOR(seconds, getSeconds, setSeconds)
TARRO_DATE_ACCESSOR(milliseconds, getMilliseconds, setMilliseconds)
TARRO_DATE_ACCESSOR(fullYearUTC, getUTCFullYear, setUTCFullYear)
TARRO_DATE_ACCESSOR(monthUTC, getUTCMonth, setUTCMonth)
TARRO_DATE_ACCESSOR(dateUTC, getUTCDate, setUTCDate)
TARRO_DATE_ACCESSOR(hoursUTC, getUTCHours, setUTCHours)
TARRO_DATE_ACCESSOR(minutesUTC, getUTCMinutes, setUTCMinutes)
TARRO_DATE_ACCESSOR(secondsUTC, getUTCSeconds, setUTCSeconds)
TARRO_DATE_ACCESSOR(millisecondsUTC, getUTCMilliseconds, setUTCMilliseconds)
TARRO_DATE_ACCESSOR(time, getTime, setTime)
#undef TARRO_DATE_ACCESSOR

double Date_get_timezoneOffset(DateObject* self, MethodEnv* env) {
  return getVia(self, env, ids::kDisp_Date_AS3_getTimezoneOffset);
}

double Date_get_day(DateObject* self, MethodEnv* env) {
  return getVia(self, env, ids::kDisp_Date_AS3_getDay);
}

double Date_get_dayUTC(DateObject* self, MethodEnv* env) {
  return getVia(self, env, ids::kDisp_Date_AS3_getUTCDay);
}

}  // namespace compiled

}  // namespace scripts_core
