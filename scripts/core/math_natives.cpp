// The natives of the script class Math: its creation procedure and its statics over the C library and the
// routines of vm/lib/math_natives.h. The class has no instances; its constructor is never reached
// (constructing Math is TypeError 1076), so the compiled one does nothing.
#include <cmath>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/math_natives.h"
#include "vm/lib/math_pow.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_Math(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::MathClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace natives {

double Math_static_abs(korvex::MathClass*, double x) {
  return std::fabs(x);
}
double Math_static_acos(korvex::MathClass*, double x) {
  return std::acos(x);
}
double Math_static_asin(korvex::MathClass*, double x) {
  return std::asin(x);
}
double Math_static_atan(korvex::MathClass*, double x) {
  return std::atan(x);
}
double Math_static_cos(korvex::MathClass*, double x) {
  return std::cos(x);
}
double Math_static_exp(korvex::MathClass*, double x) {
  return std::exp(x);
}
double Math_static_log(korvex::MathClass*, double x) {
  return std::log(x);
}
double Math_static_sin(korvex::MathClass*, double x) {
  return std::sin(x);
}
double Math_static_tan(korvex::MathClass*, double x) {
  return std::tan(x);
}
double Math_static_atan2(korvex::MathClass*, double y, double x) {
  return std::atan2(y, x);
}
double Math_static_ceil(korvex::MathClass*, double x) {
  return std::ceil(x);
}
double Math_static_floor(korvex::MathClass*, double x) {
  return std::floor(x);
}
double Math_static_round(korvex::MathClass*, double x) {
  return korvex::mathRound(x);
}
double Math_static_sqrt(korvex::MathClass*, double x) {
  return std::sqrt(x);
}
double Math_static_pow(korvex::MathClass*, double x, double y) {
  return korvex::mathPow(x, y);
}
double Math_static_random(korvex::MathClass* self) {
  return korvex::mathRandom(self);
}
double Math_static_min(korvex::MathClass*, double x, double y, korvex::Atom* rest, uint32_t restCount) {
  return korvex::mathMin(x, y, rest, restCount);
}
double Math_static_max(korvex::MathClass*, double x, double y, korvex::Atom* rest, uint32_t restCount) {
  return korvex::mathMax(x, y, rest, restCount);
}
double Math_static_private__min(korvex::MathClass* self, double x, double y) {
  return korvex::mathMinOfTwo(x, y,
                              (self->toplevel()->compatibilityBits() & korvex::kSignedZeroMinMaxBit) != 0);
}
double Math_static_private__max(korvex::MathClass* self, double x, double y) {
  return korvex::mathMaxOfTwo(x, y,
                              (self->toplevel()->compatibilityBits() & korvex::kSignedZeroMinMaxBit) != 0);
}

}  // namespace natives

namespace compiled {

void Math_construct(double, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}

}  // namespace compiled

}  // namespace scripts_core
