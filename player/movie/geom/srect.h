// Integer rectangles and points in twips (1/20 pixel). The empty rectangle is marked by xmin = 0x7ffffff, and
// every routine here keeps an empty input empty.
#pragma once

#include <cstdint>

namespace coreplayer {

struct SPOINT {
  int32_t x = 0;
  int32_t y = 0;

  // The length of the vector, estimated from a table of sqrt(1 + r^2) without a square root.
  static int32_t length(SPOINT v);
  // The octagonal estimate of |p - q| (see octagonalLength), for thresholds.
  static int32_t fastDistance(SPOINT p, SPOINT q);
  // length(p - q), differences wrapped to 32 bits.
  static int32_t distance(SPOINT p, SPOINT q);
  // The direction from q to p in 16.16 degrees, -180..180.
  static int32_t angleFrom(SPOINT p, SPOINT q);
  // base + (radius * cos, radius * sin) of a 16.16 degree angle, each product rounded.
  static void fromPolar(SPOINT* out, int32_t radius, int32_t angle, SPOINT base);
  // Scales v in place to length len (float, rounded to nearest even) keeping its direction; a zero vector
  // stays zero.
  static void setLength(SPOINT* v, int32_t len);
  // Between the renderer's supersampled units and device pixels (an anti-aliasing factor of 1, 2, 4, 8 or
  // 16): toDevice shifts both coordinates right by log2 factor (other factors leave the point alone),
  // fromDevice multiplies them by the factor.
  static SPOINT toDevice(SPOINT p, int factor);
  static SPOINT fromDevice(SPOINT p, int factor);
};

// |dx| + |dy| - min(|dx|, |dy|) / 2: the octagonal estimate of a vector's length, used for thresholds.
int32_t octagonalLength(int64_t dx, int64_t dy);

// fmod(degrees, 360) (keeping the input's sign) in radians.
double degreesToRadians(double degrees);

struct SRECT {
  static constexpr int32_t kEmpty = 0x7ffffff;

  int32_t xmin = kEmpty;
  int32_t xmax = kEmpty;
  int32_t ymin = kEmpty;
  int32_t ymax = kEmpty;

  static SRECT empty() { return {}; }
  bool isEmpty() const { return xmin == kEmpty; }
  void setEmpty() { *this = SRECT{}; }
  int32_t width() const { return isEmpty() ? 0 : xmax - xmin; }
  int32_t height() const { return isEmpty() ? 0 : ymax - ymin; }
  bool operator==(const SRECT&) const = default;

  // k = 0 (xmin, ymax), 1 (xmax, ymax), 2 (xmax, ymin), 3 (xmin, ymin), 4..7 the edge midpoints
  // (bottom, right, top, left), any other k the centre; midpoints wrap in 32 bits.
  SPOINT corner(int k) const;

  // The unbounded clip rectangle of text rendering: +-2^22 twips.
  void setHuge() { *this = {-4194304, 4194303, -4194304, 4194303}; }
  // Moves each edge by the displacement of the same edge of to against from, scaled by this rectangle's
  // extent over from's (a zero extent of from counts as 1); 32-bit arithmetic that wraps.
  void remapEdges(const SRECT& from, const SRECT& to);

  // The edge-wise hull; an empty side yields the other.
  static SRECT unionWith(const SRECT& a, const SRECT& b);
  // The overlap; empty when either input is empty or they do not meet.
  static SRECT intersect(const SRECT& a, const SRECT& b);
  // Two empty rectangles are equal, an empty and a non-empty never; else every edge within the tolerance.
  static bool equalWithin(const SRECT& a, const SRECT& b, int32_t tolerance);
  // Moves every edge inwards (inset) or outwards (outset) by d; a result with crossed edges is empty.
  static SRECT inset(const SRECT& r, int32_t d);
  static SRECT outset(const SRECT& r, int32_t d);
  // Twips to device units for the raster factors 2, 4, 8 and 16 (arithmetic shifts); others leave r
  // unchanged.
  static SRECT toDevice(const SRECT& r, int factor);
};

// Per edge: start + ((end - start) * ratio + 0x8000) >> 16, ratio in 1/65536. Empty when either input is.
SRECT morphBounds(const SRECT& start, const SRECT& end, int32_t ratio);

}  // namespace coreplayer
