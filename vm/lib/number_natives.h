// The native statics of the script class Number behind toFixed, toPrecision, toExponential and
// toString(radix) (_convert, _numberToString, _minValue), the number-to-string operations of the core over
// the text forms of vm/core/number_conversion.h, and the class objects of int and uint.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"

namespace korvex {

class AvmCore;
class String;
class Toplevel;

// A double as a string in one of the four forms (DoubleFormatMode); `fixedRoundsOnlyWrittenPlaces` is bit
// 5 of the running content's compatibility flags.
String* formatDoubleString(AvmCore* core, int32_t mode, int32_t precision, double value,
                           bool fixedRoundsOnlyWrittenPlaces = true);
// An integer in radix 2..36 (null outside), read as unsigned when asked.
String* integerToStringRadix(AvmCore* core, int64_t value, int32_t radix, bool isUnsigned);
// The integer part of a double in radix 2..36 (null outside).
String* doubleToStringRadix(AvmCore* core, double value, int32_t radix);

// _convert(n, precision, mode): the precision form takes 1..21 digits, the others 0..20; outside, RangeError
// 1002.
String* numberConvert(Toplevel* toplevel, double n, int32_t precision, int32_t mode);
// _numberToString(n, radix): radix 10, NaN and the infinities as ToString; a radix outside 2..36 is
// RangeError 1003.
String* numberToStringRadix(Toplevel* toplevel, double n, int32_t radix);
// _minValue(): the smallest positive subnormal, or the smallest normal double where the processor flushes
// subnormals to zero.
double numberMinValue();

// Bit 5 of the compatibility flags (set from content version 6 on).
inline constexpr uint32_t kFixedFormattingBit = 1u << 5;

// The class objects of int and uint: int(x) and new int(x) are ToInt32 of x (0 without an argument), uint
// the same with ToUint32. Each registers itself with the toplevel and has a plain prototype.
class IntClass : public ClassClosure {
 public:
  explicit IntClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
  Atom construct(int32_t argc, Atom* argv) override;
};

class UIntClass : public ClassClosure {
 public:
  explicit UIntClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
  Atom construct(int32_t argc, Atom* argv) override;
};

}  // namespace korvex
