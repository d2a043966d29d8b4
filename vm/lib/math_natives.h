// The natives of the script class Math that are more than a C library call, shared with the same statics
// of Number: the exact round, the rest-argument and two-argument minimum and maximum, and random. abs,
// the trigonometric functions, exp, log, sqrt, ceil and floor are the C library's (std::fabs, std::acos,
// ..., std::ceil, std::floor, which keep -0 and the sign of results in (-1, 0)); pow is mathPow.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class MathClass;
class Toplevel;

// The integer nearest to x, halves rounded toward +Infinity (2.5 gives 3, -2.5 gives -2), computed
// without the rounding error of floor(x + 0.5): 0.49999999999999994 gives 0 and 2^52 + 1 stays. Results
// in [-0.5, 0) are -0; NaN, the infinities and the zeros come back as they are.
double mathRound(double x);

// Math.min(x, y, ...rest) and Math.max: NaN as soon as a NaN is met (later rest values are not converted),
// -0 below +0 for min and above it for max. Rest values are converted with ToNumber one by one, which may
// run script code.
double mathMin(double x, double y, const Atom* rest, uint32_t restCount);
double mathMax(double x, double y, const Atom* rest, uint32_t restCount);

// The private two-argument _min and _max. `signedZeros` is bit 10 of the running content's compatibility
// flags: with it -0 is below +0 for _min (and +0 above -0 for _max); without it the second zero wins.
double mathMinOfTwo(double x, double y, bool signedZeros);
double mathMaxOfTwo(double x, double y, bool signedZeros);

// Math.random on the class object's generator; Number.random draws from the same one (the Math class of
// the toplevel, builtin class 16, made on demand), so both share one sequence.
double mathRandom(MathClass* math);
double numberRandom(Toplevel* toplevel);

// Bit 10 of the compatibility flags (set from content version 2 on).
inline constexpr uint32_t kSignedZeroMinMaxBit = 1u << 10;

}  // namespace korvex
