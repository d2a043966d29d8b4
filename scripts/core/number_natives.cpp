// The natives of the script class Number: its creation procedure, the private conversions behind the
// text methods, and the Math-like statics, which run the same routines as Math's (Number.random draws
// from the Math class object's generator, so both share one sequence).
#include "vm/lib/number_natives.h"
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/math_natives.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_Number(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::NumberClass, korvex::createUnreachableInstance>(classVTable);
}

korvex::ClassClosure* create_int_(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::IntClass, korvex::createUnreachableInstance>(classVTable);
}

korvex::ClassClosure* create_uint(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::UIntClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace natives {

korvex::String* Number_static_private__convert(korvex::NumberClass* self, double n, int32_t precision,
                                               int32_t mode) {
  return korvex::numberConvert(self->toplevel(), n, precision, mode);
}

korvex::String* Number_static_private__numberToString(korvex::NumberClass* self, double n, int32_t radix) {
  return korvex::numberToStringRadix(self->toplevel(), n, radix);
}

double Number_static_private__minValue(korvex::NumberClass*) {
  return korvex::numberMinValue();
}

// The Math-like statics: the receiver is never read, so each forwards to Math's native of its name.
#define TARRO_NUMBER_MATH1(name)                                \
  double Number_static_##name(korvex::NumberClass*, double x) { \
    return Math_static_##name(nullptr, x);                      \
  }
TARRO_NUMBER_MATH1(abs)
TARRO_NUMBER_MATH1(acos)
TARRO_NUMBER_MATH1(asin)
TARRO_NUMBER_MATH1(atan)
TARRO_NUMBER_MATH1(ceil)
TARRO_NUMBER_MATH1(cos)
TARRO_NUMBER_MATH1(exp)
TARRO_NUMBER_MATH1(floor)
TARRO_NUMBER_MATH1(log)
TARRO_NUMBER_MATH1(round)
TARRO_NUMBER_MATH1(sin)
TARRO_NUMBER_MATH1(sqrt)
TARRO_NUMBER_MATH1(tan)
#undef TARRO_NUMBER_MATH1

double Number_static_atan2(korvex::NumberClass*, double y, double x) {
  return Math_static_atan2(nullptr, y, x);
}

double Number_static_pow(korvex::NumberClass*, double x, double y) {
  return Math_static_pow(nullptr, x, y);
}

double Number_static_random(korvex::NumberClass* self) {
  return korvex::numberRandom(self->toplevel());
}

double Number_static_min(korvex::NumberClass*, double x, double y, korvex::Atom* rest, uint32_t restCount) {
  return korvex::mathMin(x, y, rest, restCount);
}

double Number_static_max(korvex::NumberClass*, double x, double y, korvex::Atom* rest, uint32_t restCount) {
  return korvex::mathMax(x, y, rest, restCount);
}

}  // namespace natives

}  // namespace scripts_core
