// The stage's content scale: two factors and their product, shared by the window, the stage, bounds and the
// GPU paths. Scaling rounds to nearest with ties to even, in single precision, as every reader expects.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

struct ContentScale {
  float factor0 = 1.0f;
  float factor1 = 1.0f;
  float product = 1.0f;  // factor1 * factor0

  ContentScale& reset();
  // Index 0 or 1 and a value above 0 that differs from the current factor: stored, product recomputed,
  // true. Anything else (another index, 0, a negative value, NaN, the same value) changes nothing.
  bool setFactor(int32_t index, float value);
  // Index 0, 1 or 2 (the product); 0 for any other index.
  float factor(int32_t index) const;
  int32_t scale(int32_t value) const;
  int32_t unscale(int32_t value) const;
  SRECT unscaleRect(const SRECT& r) const;
  void copy(const ContentScale& from) { *this = from; }
  // The factors only: the product follows from them.
  static bool factorsDiffer(const ContentScale& a, const ContentScale& b);
};

}  // namespace coreplayer
