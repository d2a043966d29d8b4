// Rectangle edges and the affine transform algebra of the view tree.
#include "platform/host/ui/geometry.h"

#include <algorithm>
#include <cmath>

namespace host::ui {

double CGRect::minX() const {
  return std::min(origin.x, origin.x + size.width);
}
double CGRect::minY() const {
  return std::min(origin.y, origin.y + size.height);
}
double CGRect::maxX() const {
  return std::max(origin.x, origin.x + size.width);
}
double CGRect::maxY() const {
  return std::max(origin.y, origin.y + size.height);
}

bool CGRect::contains(CGPoint p) const {
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

CGAffineTransform CGAffineTransform::makeRotation(double radians) {
  double s = std::sin(radians);
  double k = std::cos(radians);
  return {k, s, -s, k, 0, 0};
}

CGAffineTransform CGAffineTransform::concat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransform::inverted() const {
  double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return *this;
  return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

CGRect CGAffineTransform::apply(const CGRect& r) const {
  CGPoint corners[4] = {apply(CGPoint{r.minX(), r.minY()}), apply(CGPoint{r.maxX(), r.minY()}),
                        apply(CGPoint{r.minX(), r.maxY()}), apply(CGPoint{r.maxX(), r.maxY()})};
  double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const CGPoint& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return CGRect::make(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace host::ui
