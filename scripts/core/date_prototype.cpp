// Date's class initialiser and the 42 functions it puts on Date.prototype. Each function first coerces its
// receiver to Date (TypeError 1034 for any other object), then forwards to the AS3 method of the same name
// through the receiver's method table, so a subclass's override runs; setTime and toString call the
// private natives directly, and toJSON forwards to AS3 toString.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/date_text.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::DateObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

struct PrototypeFunction {
  const char* name;
  int32_t method;
};
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"setTime", ids::kMethod_Date_closure_setTime},
    {"valueOf", ids::kMethod_Date_closure_valueOf},
    {"toString", ids::kMethod_Date_closure_toString},
    {"toDateString", ids::kMethod_Date_closure_toDateString},
    {"toTimeString", ids::kMethod_Date_closure_toTimeString},
    {"toLocaleString", ids::kMethod_Date_closure_toLocaleString},
    {"toLocaleDateString", ids::kMethod_Date_closure_toLocaleDateString},
    {"toLocaleTimeString", ids::kMethod_Date_closure_toLocaleTimeString},
    {"toUTCString", ids::kMethod_Date_closure_toUTCString},
    {"toJSON", ids::kMethod_Date_closure_toJSON},
    {"getUTCFullYear", ids::kMethod_Date_closure_getUTCFullYear},
    {"getUTCMonth", ids::kMethod_Date_closure_getUTCMonth},
    {"getUTCDate", ids::kMethod_Date_closure_getUTCDate},
    {"getUTCDay", ids::kMethod_Date_closure_getUTCDay},
    {"getUTCHours", ids::kMethod_Date_closure_getUTCHours},
    {"getUTCMinutes", ids::kMethod_Date_closure_getUTCMinutes},
    {"getUTCSeconds", ids::kMethod_Date_closure_getUTCSeconds},
    {"getUTCMilliseconds", ids::kMethod_Date_closure_getUTCMilliseconds},
    {"getFullYear", ids::kMethod_Date_closure_getFullYear},
    {"getMonth", ids::kMethod_Date_closure_getMonth},
    {"getDate", ids::kMethod_Date_closure_getDate},
    {"getDay", ids::kMethod_Date_closure_getDay},
    {"getHours", ids::kMethod_Date_closure_getHours},
    {"getMinutes", ids::kMethod_Date_closure_getMinutes},
    {"getSeconds", ids::kMethod_Date_closure_getSeconds},
    {"getMilliseconds", ids::kMethod_Date_closure_getMilliseconds},
    {"getTimezoneOffset", ids::kMethod_Date_closure_getTimezoneOffset},
    {"getTime", ids::kMethod_Date_closure_getTime},
    {"setFullYear", ids::kMethod_Date_closure_setFullYear},
    {"setMonth", ids::kMethod_Date_closure_setMonth},
    {"setDate", ids::kMethod_Date_closure_setDate},
    {"setHours", ids::kMethod_Date_closure_setHours},
    {"setMinutes", ids::kMethod_Date_closure_setMinutes},
    {"setSeconds", ids::kMethod_Date_closure_setSeconds},
    {"setMilliseconds", ids::kMethod_Date_closure_setMilliseconds},
    {"setUTCFullYear", ids::kMethod_Date_closure_setUTCFullYear},
    {"setUTCMonth", ids::kMethod_Date_closure_setUTCMonth},
    {"setUTCDate", ids::kMethod_Date_closure_setUTCDate},
    {"setUTCHours", ids::kMethod_Date_closure_setUTCHours},
    {"setUTCMinutes", ids::kMethod_Date_closure_setUTCMinutes},
    {"setUTCSeconds", ids::kMethod_Date_closure_setUTCSeconds},
    {"setUTCMilliseconds", ids::kMethod_Date_closure_setUTCMilliseconds},
};

// The receiver as a Date: another object is TypeError 1034, null 1009 and undefined 1010.
DateObject* dateOf(MethodEnv* env, Atom self) {
  korvex::aotCoerceToType(env, self, env->core()->builtinTraits(korvex::kBuiltinDate));
  if (korvex::isNullOrUndefined(self)) korvex::aotThrowNullReceiver(env, self);
  return reinterpret_cast<DateObject*>(korvex::atomPointer(self));
}

// The receiver's method at dispatchId called with the receiver and no arguments.
Atom callOwn(MethodFrame* frame, MethodEnv* env, uint32_t dispatchId, Atom self) {
  return callVirtual(frame, dispatchId, dateOf(env, self)->toAtom(), {});
}

// A public setter's arguments vector (receiver first, then every argument passed) handed whole to the AS3
// setter of the same name, whose result goes through ToNumber.
double setVia(MethodEnv* env, uint32_t dispatchId, Atom* arguments, uint32_t count) {
  MethodFrame frame(env->core(), env);
  dateOf(env, arguments[0]);
  MethodEnv* method = korvex::aotGetVTableMethod(&frame, dispatchId, arguments[0]);
  return korvex::AvmCore::toNumber(method->coerceEnter(int32_t(count), arguments));
}

}  // namespace

namespace compiled {

void Date_classInit(korvex::DateClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  // The prototype is read again before each store, as a script initialiser would.
  for (const PrototypeFunction& f : kPrototypeFunctions)
    installClosure(&frame, env, prototypeOf(&frame, self), f.name, f.method);
  auto* objectClass = static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass());
  Object_static_protected__dontEnumPrototype(objectClass, prototypeOf(&frame, self), env);
}

double Date_closure_setTime(Atom self, Atom t, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  DateObject* d = dateOf(env, self);
  return natives::Date_private__setTime(d, korvex::AvmCore::toNumber(t));
}

Atom Date_closure_valueOf(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callOwn(&frame, env, ids::kDisp_Date_AS3_valueOf, self);
}

korvex::String* Date_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::Date_private__toString(dateOf(env, self), korvex::kDateFormFull);
}

Atom Date_closure_toJSON(Atom self, korvex::String*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callOwn(&frame, env, ids::kDisp_Date_AS3_toString, self);
}

#define TARRO_DATE_FORWARD(Name, Result, Convert)                           \
  Result Date_closure_##Name(Atom self, MethodEnv* env) {                   \
    MethodFrame frame(env->core(), env);                                    \
    return Convert(callOwn(&frame, env, ids::kDisp_Date_AS3_##Name, self)); \
  }
#define TARRO_DATE_TEXT(Name) TARRO_DATE_FORWARD(Name, korvex::String*, env->core()->atomToString)
#define TARRO_DATE_GETTER(Name) TARRO_DATE_FORWARD(Name, double, korvex::AvmCore::toNumber)
TARRO_DATE_TEXT(toDateString)
TARRO_DATE_TEXT(toTimeString)
TARRO_DATE_TEXT(toLocaleString)
TARRO_DATE_TEXT(toLocaleDateString)
TARRO_DATE_TEXT(toLocaleTimeString)
TARRO_DATE_TEXT(toUTCString)
TARRO_DATE_GETTER(getUTCFullYear)
TARRO_DATE_GETTER(getUTCMonth)
TARRO_DATE_GETTER(getUTCDate)
TARRO_DATE_GETTER(getUTCDay)
TARRO_DATE_GETTER(getUTCHours)
TARRO_DATE_GETTER(getUTCMinutes)
TARRO_DATE_GETTER(getUTCSeconds)
TARRO_DATE_GETTER(getUTCMilliseconds)
TARRO_DATE_GETTER(getFullYear)
TARRO_DATE_GETTER(getMonth)
TARRO_DATE_GETTER(getDate)
TARRO_DATE_GETTER(getDay)
TARRO_DATE_GETTER(getHours)
TARRO_DATE_GETTER(getMinutes)
TARRO_DATE_GETTER(getSeconds)
TARRO_DATE_GETTER(getMilliseconds)
TARRO_DATE_GETTER(getTimezoneOffset)
TARRO_DATE_GETTER(getTime)
#undef TARRO_DATE_GETTER
#undef TARRO_DATE_TEXT
#undef TARRO_DATE_FORWARD

#define TARRO_DATE_SETTER(Name, ...)                                                                        \
  double Date_closure_##Name(Atom, __VA_ARGS__, Atom* arguments, uint32_t argumentsCount, MethodEnv* env) { \
    return setVia(env, ids::kDisp_Date_AS3_##Name, arguments, argumentsCount);                              \
  }
TARRO_DATE_SETTER(setFullYear, Atom, Atom, Atom)
TARRO_DATE_SETTER(setMonth, Atom, Atom)
TARRO_DATE_SETTER(setDate, Atom)
TARRO_DATE_SETTER(setHours, Atom, Atom, Atom, Atom)
TARRO_DATE_SETTER(setMinutes, Atom, Atom, Atom)
TARRO_DATE_SETTER(setSeconds, Atom, Atom)
TARRO_DATE_SETTER(setMilliseconds, Atom)
TARRO_DATE_SETTER(setUTCFullYear, Atom, Atom, Atom)
TARRO_DATE_SETTER(setUTCMonth, Atom, Atom)
TARRO_DATE_SETTER(setUTCDate, Atom)
TARRO_DATE_SETTER(setUTCHours, Atom, Atom, Atom, Atom)
TARRO_DATE_SETTER(setUTCMinutes, Atom, Atom, Atom)
TARRO_DATE_SETTER(setUTCSeconds, Atom, Atom)
TARRO_DATE_SETTER(setUTCMilliseconds, Atom)
#undef TARRO_DATE_SETTER

}  // namespace compiled

}  // namespace scripts_core
