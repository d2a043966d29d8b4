// The player's sound-transform record of a script SoundTransform: five percentages (volume, left to left,
// right to left, left to right, right to right), each value x 100 truncated toward zero (saturating, NaN
// 0) one way and divided by 100 the other.
#pragma once

#include <cstdint>

namespace coreplayer {

class SoundTransformObject;

void soundTransformToRecord(const SoundTransformObject& t, int32_t record[5]);
void soundTransformFromRecord(const int32_t record[5], SoundTransformObject* t);

}  // namespace coreplayer
