// Greedy merging of dirty rectangles. Ties go to the first pair in index order (i outer, j inner), so the
// result depends only on the order the rectangles arrived in.
#include "render/soft/dirty_region.h"

#include <algorithm>
#include <cstdint>

namespace coreplayer {

namespace {

bool overlapsStrictly(const SRECT& a, const SRECT& b) {
  return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

}  // namespace

int64_t DirtyRegion::area(const SRECT& r) {
  if (r.isEmpty()) return 0;
  return (int64_t{r.xmax} - r.xmin) * (int64_t{r.ymax} - r.ymin);
}

void DirtyRegion::append(const SRECT& r) {
  rects[count] = r;
  areas[count] = area(r);
  count++;
}

bool DirtyRegion::mergeCheapestPair(bool force) {
  if (count < 2) return false;
  // A forced merge always finds a pair: with 64-bit areas no cost reaches INT64_MAX.
  int64_t best = force ? INT64_MAX : 0;
  int bi = -1, bj = -1;
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count; j++) {
      int64_t cost = area(SRECT::unionWith(rects[i], rects[j])) - areas[i] - areas[j];
      if (cost < best) {
        best = cost;
        bi = i;
        bj = j;
      }
    }
  }
  if (bi < 0) return false;
  rects[bi] = SRECT::unionWith(rects[bi], rects[bj]);
  areas[bi] = area(rects[bi]);
  for (int k = bj; k + 1 < count; k++) {
    rects[k] = rects[k + 1];
    areas[k] = areas[k + 1];
  }
  count--;
  return true;
}

void DirtyRegion::makeDisjoint() {
  while (mergeCheapestPair(false)) {
  }
  // One pass, no restart; the cached areas are left as they were.
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count; j++) {
      const SRECT a = rects[i], b = rects[j];
      if (!overlapsStrictly(a, b)) continue;
      const SRECT& t = a.ymin < b.ymin ? a : b;
      const SRECT& u = a.ymax >= b.ymax ? a : b;
      int32_t top = std::min(a.ymin, b.ymin), mid1 = std::max(a.ymin, b.ymin);
      int32_t mid2 = std::min(a.ymax, b.ymax), bottom = std::max(a.ymax, b.ymax);
      int32_t minX = std::min(a.xmin, b.xmin), maxX = std::max(a.xmax, b.xmax);
      SRECT s1{t.xmin, t.xmax, top, mid1};
      SRECT s2{minX, maxX, mid1, mid2};
      SRECT s3{u.xmin, u.xmax, mid2, bottom};
      int64_t gain12 = area(s1) + area(s2) - area(SRECT::unionWith(s1, s2));
      int64_t gain23 = area(s2) + area(s3) - area(SRECT::unionWith(s2, s3));
      if (gain12 <= gain23) {
        rects[i] = s1;
        rects[j] = SRECT::unionWith(s2, s3);
      } else {
        rects[i] = SRECT::unionWith(s1, s2);
        rects[j] = s3;
      }
    }
  }
}

}  // namespace coreplayer
