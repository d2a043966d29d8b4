// Vector distances, angles and polar points on integer points.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/core/util/fixed_trig.h"
#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

int32_t octagonalLength(int64_t dx, int64_t dy) {
  dx = std::llabs(dx);
  dy = std::llabs(dy);
  return static_cast<int32_t>(dx + dy - (std::min(dx, dy) >> 1));
}

int32_t SPOINT::fastDistance(SPOINT p, SPOINT q) {
  return octagonalLength(int64_t{p.x} - q.x, int64_t{p.y} - q.y);
}

int32_t SPOINT::distance(SPOINT p, SPOINT q) {
  return length({wrapSub(p.x, q.x), wrapSub(p.y, q.y)});
}

int32_t SPOINT::angleFrom(SPOINT p, SPOINT q) {
  return fixedAtan2Degrees(wrapSub(p.y, q.y), wrapSub(p.x, q.x), 16, 16);
}

void SPOINT::fromPolar(SPOINT* out, int32_t radius, int32_t angle, SPOINT base) {
  int32_t cosine = fixedCosDegrees(angle, 16, 16);
  int32_t sine = fixedSinDegrees(angle, 16, 16);
  out->x = wrapAdd(base.x, fixedMul(cosine, radius));
  out->y = wrapAdd(base.y, fixedMul(sine, radius));
}

void SPOINT::setLength(SPOINT* v, int32_t len) {
  float x = static_cast<float>(v->x), y = static_cast<float>(v->y);
  float l = std::sqrt(x * x + y * y);
  if (!(l > 0)) return;
  float s = static_cast<float>(len) / l;
  v->x = rintToInt32(s * x);
  v->y = rintToInt32(s * y);
}

double degreesToRadians(double degrees) {
  return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

}  // namespace coreplayer
