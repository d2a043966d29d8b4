// Fixed-point trigonometry in degrees: the sine and cosine of a fixed-point angle from a quarter-degree sine
// table, and the two-argument arctangent from a Newton-form polynomial. Angles and results carry a
// caller-chosen number of fraction bits; every player caller passes 16 in and wants 16 out. Pure integer
// arithmetic, so the results are identical on every machine.
#pragma once

#include <cstdint>

namespace coreplayer {

// Entry i is floor(sin(i/4 degrees) * 2^31) as an unsigned value; entry 360 is 0x80000000 (exactly 1.0) and
// the entries past 360 mirror those below it. Only entries 0..361 are read.
extern const uint32_t sineQuarterDegreeTable[512];

// Sine and cosine of `angle` (degrees with inBits fraction bits, inBits 2..20) with outBits (0..30) fraction
// bits.
int32_t fixedSinDegrees(int32_t angle, int inBits, int outBits);
int32_t fixedCosDegrees(int32_t angle, int inBits, int outBits);

// Table sine of a first-quadrant angle (0..90 degrees with inBits fraction bits), linearly interpolated
// within the quarter degree.
int32_t fixedSinQuadrant(int32_t angle, int inBits, int outBits);

// Arctangent in degrees (outBits fraction bits) of a ratio in [0, 1] with inBits (at most 25) fraction bits.
int32_t fixedAtanUnit(int32_t ratio, int inBits, int outBits);

// The angle of the vector (x, y) in degrees with outBits fraction bits, in (-180, 180]; (0, 0) gives +90.
// x and y share inBits fraction bits, which is also the precision of the ratio y/x used inside.
int32_t fixedAtan2Degrees(int32_t y, int32_t x, int inBits, int outBits);

}  // namespace coreplayer
