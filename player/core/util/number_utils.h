// The small double-precision operations of the script number type (NaN, infinity tests, strict equality,
// truncation, rounding), the player's integer mixing hash and the power-of-two rounding used for table sizes.
#pragma once

#include <cstdint>

namespace coreplayer {

// The quiet NaN with every bit but the sign set (0x7FFFFFFFFFFFFFFF).
double doubleNaN();
double doubleInfinity();
// 1 for +infinity, -1 for -infinity, 0 for every other value (NaN included).
int infinitySign(double v);
bool isNaNDouble(double v);
// a == b with NaN never equal (infinities equal only with the same sign).
bool equalsDoubleStrict(double a, double b);
// doubleNaN() when b is 0, else fmod(a, b).
double fmodOrNaN(double a, double b);
// Towards zero: ceil for negative x, floor otherwise.
double truncateDouble(double x);
// floor(x + 0.5).
double roundHalfUp(double x);

// 32-bit integer mixing hash (shifts, products and sums wrap in 32 bits; right shifts are arithmetic).
int32_t mixInt32Hash(int32_t x);

// The smallest power of two that is at least n, never below 2. For n above 2^31 no such 32-bit value exists
// and 2^31 is returned.
uint32_t nextPowerOfTwo(uint32_t n);

}  // namespace coreplayer
