// Number natives and the int and uint class objects (see the header).
#include "vm/lib/number_natives.h"

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kInvalidPrecisionError = 1002;
constexpr int32_t kInvalidRadixError = 1003;

}  // namespace

String* formatDoubleString(AvmCore* core, int32_t mode, int32_t precision, double value,
                           bool fixedRoundsOnlyWrittenPlaces) {
  char text[kDoubleTextCapacity];
  return core->newStringLatin1(text,
                               formatDouble(value, mode, precision, text, fixedRoundsOnlyWrittenPlaces));
}

String* integerToStringRadix(AvmCore* core, int64_t value, int32_t radix, bool isUnsigned) {
  char buffer[kIntegerDigitsCapacity];
  int32_t length = 0;
  char* first = integerToDigits(value, buffer, sizeof buffer, &length, radix, isUnsigned);
  return first ? core->newStringLatin1(first, length) : nullptr;
}

String* doubleToStringRadix(AvmCore* core, double value, int32_t radix) {
  char text[kRadixTextCapacity];
  int32_t n = doubleToStringRadix(value, radix, text);
  return n < 0 ? nullptr : core->newStringLatin1(text, n);
}

String* numberConvert(Toplevel* toplevel, double n, int32_t precision, int32_t mode) {
  int32_t lowest = mode == DTOSTR_PRECISION ? 1 : 0, highest = mode == DTOSTR_PRECISION ? 21 : 20;
  AvmCore* core = toplevel->core();
  if (precision < lowest || precision > highest)
    toplevel->throwRangeError(kInvalidPrecisionError, core->intToString(precision), core->intToString(lowest),
                              core->intToString(highest));
  return formatDoubleString(core, mode, precision, n,
                            (toplevel->compatibilityBits() & kFixedFormattingBit) != 0);
}

String* numberToStringRadix(Toplevel* toplevel, double n, int32_t radix) {
  AvmCore* core = toplevel->core();
  if (radix == 10 || isNaN(n) || infinitySign(n)) return core->doubleToString(n);
  if (radix < 2 || radix > 36) toplevel->throwRangeError(kInvalidRadixError, core->intToString(radix));
  return doubleToStringRadix(core, n, radix);
}

double numberMinValue() {
  // Read through a volatile word, so that the check sees what the processor makes of it at run time.
  volatile double smallest = 5e-324;
  return smallest * 1.0 != 0 ? smallest : 2.2250738585072014e-308;
}

IntClass::IntClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setIntClass(this);
  createVanillaPrototype();
}

Atom IntClass::construct(int32_t argc, Atom* argv) {
  return intToAtom(argc > 0 ? AvmCore::toInt32(argv[1]) : 0);
}

UIntClass::UIntClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setUintClass(this);
  createVanillaPrototype();
}

Atom UIntClass::construct(int32_t argc, Atom* argv) {
  return uintToAtom(argc > 0 ? AvmCore::toUint32(argv[1]) : 0);
}

}  // namespace korvex
