// The compiled AS3 methods of Number, int and uint. Each works on the primitive receiver: int and uint
// widen theirs to a double (what the global Number function gives for them) and run Number's method of the
// same name, so all three share one set of texts and one set of range errors (1002, 1003).
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/number_natives.h"

namespace scripts_core {

namespace ids = scripts_core_ids;

namespace {

korvex::String* toStringRadix(korvex::MethodEnv* env, double x, korvex::Atom radix) {
  korvex::MethodFrame frame(env->core(), env);
  return korvex::numberToStringRadix(env->toplevel(), x, korvex::aotToInt32(&frame, radix));
}

korvex::String* convert(korvex::MethodEnv* env, double x, korvex::Atom p, int32_t mode) {
  korvex::MethodFrame frame(env->core(), env);
  return korvex::numberConvert(env->toplevel(), x, korvex::aotToInt32(&frame, p), mode);
}

// toPrecision with an undefined (or null) precision is the receiver's toString(): for a Number receiver
// that is the AS3 method, whose radix 10 form is the number's ToString.
korvex::String* toPrecision(korvex::MethodEnv* env, double x, korvex::Atom p) {
  if (korvex::isNullOrUndefined(p)) {
    korvex::MethodFrame frame(env->core(), env);
    return env->core()->doubleToString(x);
  }
  return convert(env, x, p, korvex::DTOSTR_PRECISION);
}

}  // namespace

namespace compiled {

// The constructors only run Object's (empty) constructor: the class objects' construct operations convert
// the argument and never make instances.
void Number_construct(double, korvex::Atom, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}
void int_construct(int32_t, korvex::Atom, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}
void uint_construct(uint32_t, korvex::Atom, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}

korvex::String* Number_AS3_toString(double self, korvex::Atom radix, korvex::MethodEnv* env) {
  return toStringRadix(env, self, radix);
}
double Number_AS3_valueOf(double self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self;
}
korvex::String* Number_AS3_toExponential(double self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* Number_AS3_toPrecision(double self, korvex::Atom p, korvex::MethodEnv* env) {
  return toPrecision(env, self, p);
}
korvex::String* Number_AS3_toFixed(double self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_FIXED);
}

korvex::String* int_AS3_toString(int32_t self, korvex::Atom radix, korvex::MethodEnv* env) {
  return toStringRadix(env, self, radix);
}
int32_t int_AS3_valueOf(int32_t self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self;
}
korvex::String* int_AS3_toExponential(int32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* int_AS3_toPrecision(int32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return toPrecision(env, self, p);
}
korvex::String* int_AS3_toFixed(int32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_FIXED);
}

korvex::String* uint_AS3_toString(uint32_t self, korvex::Atom radix, korvex::MethodEnv* env) {
  return toStringRadix(env, self, radix);
}
uint32_t uint_AS3_valueOf(uint32_t self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self;
}
korvex::String* uint_AS3_toExponential(uint32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* uint_AS3_toPrecision(uint32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return toPrecision(env, self, p);
}
korvex::String* uint_AS3_toFixed(uint32_t self, korvex::Atom p, korvex::MethodEnv* env) {
  return convert(env, self, p, korvex::DTOSTR_FIXED);
}

}  // namespace compiled

}  // namespace scripts_core

// ---- class initializers and prototype functions

namespace scripts_core {

namespace {

// The five prototype functions of Number, int and uint, in the order they are assigned; toLocaleString is
// the toString function once more.
void installNumberFunctions(korvex::MethodFrame* frame, korvex::MethodEnv* env, korvex::ClassClosure* cls,
                            const int32_t (&methods)[5]) {
  korvex::Atom proto = prototypeOf(frame, cls);
  korvex::Atom toString = installClosure(frame, env, proto, "toString", methods[0]);
  setPublic(frame, proto, "toLocaleString", toString);
  installClosure(frame, env, proto, "valueOf", methods[1]);
  installClosure(frame, env, proto, "toExponential", methods[2]);
  installClosure(frame, env, proto, "toPrecision", methods[3]);
  installClosure(frame, env, proto, "toFixed", methods[4]);
  hidePrototype(frame, proto);
}

// toString(radix) of a prototype: its own prototype gives "0", a receiver the check refuses TypeError 1004.
korvex::String* prototypeToString(korvex::MethodEnv* env, korvex::Atom self, korvex::Atom radix,
                                  int32_t classIndex, int32_t checkedIndex, const char* name) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, classIndex, self)) return env->core()->intToString(0);
  if (!isInstanceOf(&frame, checkedIndex, self)) throwIncompatible(&frame, name);
  return korvex::numberToStringRadix(env->toplevel(), korvex::aotToNumber(&frame, self),
                                     korvex::aotToInt32(&frame, radix));
}

korvex::Atom prototypeValueOf(korvex::MethodEnv* env, korvex::Atom self, int32_t classIndex,
                              const char* name) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, classIndex, self)) return korvex::AvmCore::intToAtom(0);
  if (!isInstanceOf(&frame, classIndex, self)) throwIncompatible(&frame, name);
  return self;
}

// The text forms on Number(this), with no check of the receiver.
korvex::String* prototypeConvert(korvex::MethodEnv* env, korvex::Atom self, korvex::Atom p, int32_t mode) {
  double x;
  {
    korvex::MethodFrame frame(env->core(), env);
    x = korvex::aotToNumber(&frame, self);
  }
  return convert(env, x, p, mode);
}

korvex::String* prototypeToPrecision(korvex::MethodEnv* env, korvex::Atom self, korvex::Atom p) {
  if (korvex::isNullOrUndefined(p)) {
    korvex::MethodFrame frame(env->core(), env);
    return callToString(&frame, self);
  }
  return prototypeConvert(env, self, p, korvex::DTOSTR_PRECISION);
}

}  // namespace

namespace compiled {

void Number_classInit(korvex::NumberClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  // The smallest Number is what the processor makes of the smallest subnormal (a flushing one reads 0).
  korvex::Multiname minValue(env->core()->findPublicNamespace(),
                             env->core()->internStringLatin1("MIN_VALUE"));
  korvex::aotInitProperty(&frame, &minValue, self->toAtom(),
                          env->core()->doubleToAtom(natives::Number_static_private__minValue(self)));
  rebindClassConstants(&frame, self, ids::kClass_Number);
  installNumberFunctions(&frame, env, self,
                         {ids::kMethod_Number_closure_toString, ids::kMethod_Number_closure_valueOf,
                          ids::kMethod_Number_closure_toExponential, ids::kMethod_Number_closure_toPrecision,
                          ids::kMethod_Number_closure_toFixed});
}

korvex::String* Number_closure_toString(korvex::Atom self, korvex::Atom radix, korvex::MethodEnv* env) {
  return prototypeToString(env, self, radix, ids::kClass_Number, ids::kClass_Number,
                           "Number.prototype.toString");
}
korvex::Atom Number_closure_valueOf(korvex::Atom self, korvex::MethodEnv* env) {
  return prototypeValueOf(env, self, ids::kClass_Number, "Number.prototype.valueOf");
}
korvex::String* Number_closure_toExponential(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* Number_closure_toPrecision(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeToPrecision(env, self, p);
}
korvex::String* Number_closure_toFixed(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_FIXED);
}

void int_classInit(korvex::IntClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_int_);
  installNumberFunctions(&frame, env, self,
                         {ids::kMethod_int_closure_toString, ids::kMethod_int_closure_valueOf,
                          ids::kMethod_int_closure_toExponential, ids::kMethod_int_closure_toPrecision,
                          ids::kMethod_int_closure_toFixed});
}

korvex::String* int_closure_toString(korvex::Atom self, korvex::Atom radix, korvex::MethodEnv* env) {
  return prototypeToString(env, self, radix, ids::kClass_int_, ids::kClass_int_, "int.prototype.toString");
}
korvex::Atom int_closure_valueOf(korvex::Atom self, korvex::MethodEnv* env) {
  return prototypeValueOf(env, self, ids::kClass_int_, "int.prototype.valueOf");
}
korvex::String* int_closure_toExponential(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* int_closure_toPrecision(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeToPrecision(env, self, p);
}
korvex::String* int_closure_toFixed(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_FIXED);
}

void uint_classInit(korvex::UIntClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_uint);
  installNumberFunctions(&frame, env, self,
                         {ids::kMethod_uint_closure_toString, ids::kMethod_uint_closure_valueOf,
                          ids::kMethod_uint_closure_toExponential, ids::kMethod_uint_closure_toPrecision,
                          ids::kMethod_uint_closure_toFixed});
}

// uint's toString checks only that the receiver is a Number (1.5 passes); its valueOf checks for a uint.
korvex::String* uint_closure_toString(korvex::Atom self, korvex::Atom radix, korvex::MethodEnv* env) {
  return prototypeToString(env, self, radix, ids::kClass_uint, ids::kClass_Number, "uint.prototype.toString");
}
korvex::Atom uint_closure_valueOf(korvex::Atom self, korvex::MethodEnv* env) {
  return prototypeValueOf(env, self, ids::kClass_uint, "uint.prototype.valueOf");
}
korvex::String* uint_closure_toExponential(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_EXPONENTIAL);
}
korvex::String* uint_closure_toPrecision(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeToPrecision(env, self, p);
}
korvex::String* uint_closure_toFixed(korvex::Atom self, korvex::Atom p, korvex::MethodEnv* env) {
  return prototypeConvert(env, self, p, korvex::DTOSTR_FIXED);
}

}  // namespace compiled

}  // namespace scripts_core
