// The compiled AS3 methods of Number, int and uint. Each works on the primitive receiver: int and uint
// widen theirs to a double (what the global Number function gives for them) and run Number's method of the
// same name, so all three share one set of texts and one set of range errors (1002, 1003).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/number_conversion.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/number_natives.h"

namespace scripts_core {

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
