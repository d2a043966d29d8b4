// The script language's power function in double precision, for Math.pow, Number.pow, the number parser
// and the software shader interpreter, which must agree with Math.pow on every NaN and infinity case.
#pragma once

namespace korvex {

// x raised to y:
// - a NaN exponent gives NaN, a zero exponent 1 (even for a NaN base); any other power of a NaN base is NaN;
// - an infinite exponent gives NaN for |x| = 1, else +Infinity or +0 by whether |x| is above or below 1;
// - an integral exponent that fits 32 bits is done by square-and-multiply (falling back to the C library's
//   pow when a negative power underflows), with the signs of infinite and negative bases kept;
// - otherwise a negative base with a non-integral exponent is NaN, and the rest is the C library's pow.
double mathPow(double x, double y);

}  // namespace korvex
