// The script language's power function in double precision, for the natives and for the software shader
// interpreter, which must agree with Math.pow on every NaN and infinity case.
#pragma once

namespace korvex {

// x raised to y: a NaN exponent gives NaN (even for base 1), a zero exponent gives 1 (even for a NaN
// base), and a base of magnitude 1 with an infinite exponent gives NaN; the rest follows IEEE pow.
double mathPow(double x, double y);

}  // namespace korvex
