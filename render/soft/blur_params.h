// The integer constants of one fractional box-blur pass: a box of 2n + 1 full-weight taps plus one tap of
// fractional weight at each end, weights counted in 1/scale of a pixel, with the total weight's
// reciprocals and the shifts that replace divisions when the weights are powers of two.
#pragma once

#include <cstdint>

namespace coreplayer {

struct BoxBlurParams {
  int32_t taps;        // n + 1: full taps on each side of the centre, the centre included
  int32_t window;      // 2 (n + 1)
  int32_t totalShift;  // log2(total) when the pass may divide by shifting, else 0
  int32_t reciprocal;  // floor(65536 / total)
  int32_t reciprocalFraction;
  int32_t reciprocal24;     // floor(2^24 / total) + 1
  int32_t edgeRunWeight;    // scale (2n + 2)
  int32_t subShift;         // log2(scale), 0..6
  int32_t edgeWeight;       // weight of each end tap, 0 <= edgeWeight < scale
  int32_t edgeComplement;   // scale - edgeWeight
  int32_t edgeShift;        // log2(edgeWeight) when a power of two, else 0
  int32_t complementShift;  // log2(edgeComplement) when a power of two, else 0
  int32_t interior;         // len - 2 (n + 1): outputs whose window lies inside the line
};

// Fills params for a blur of `size` pixels over a line of `len` pixels; false (params untouched) when the
// size, limited to 254 and to half the line, is 1 or less and the pass would change nothing. A NaN size
// counts as 0.
bool computeBoxBlurParams(int32_t len, BoxBlurParams* params, double size);

}  // namespace coreplayer
