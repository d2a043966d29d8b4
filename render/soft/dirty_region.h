// The dirty region: at most three rectangles (a fourth only inside an add) with their areas cached beside
// them, merged greedily by the area a merge wastes. Adding a rectangle costs at most six unions and never
// allocates.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

struct DirtyRegion {
  int32_t count = 0;
  // Width x height of rects[i]. 64-bit: a union of two stage-sized rectangles in render units (up to 16
  // units per pixel) does not fit in 32 bits.
  int64_t areas[4] = {0, 0, 0, 0};
  SRECT rects[4];

  static int64_t area(const SRECT& r);

  void clear() { count = 0; }
  bool isEmpty() const { return count == 0; }
  // Appends r with its area (the caller keeps count below 4 between adds).
  void append(const SRECT& r);
  // Merges the pair whose union wastes least; without force only a pair whose union is smaller than the
  // sum of their areas. True when a pair was merged.
  bool mergeCheapestPair(bool force);
  // Merges while merging saves area, then cuts overlapping pairs into horizontal bands.
  void makeDisjoint();
};

}  // namespace coreplayer
