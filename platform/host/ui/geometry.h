// Points, sizes, rectangles and 2-D affine transforms of the view tree, in points (doubles). The transform is
// the platform's: a point maps to (a·x + c·y + tx, b·x + d·y + ty), and `concat(t1, t2)` applies t1 first.
#pragma once

namespace host::ui {

struct CGPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  double width = 0;
  double height = 0;
  bool operator==(const CGSize&) const = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;

  static CGRect make(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }
  double width() const { return maxX() - minX(); }
  double height() const { return maxY() - minY(); }
  // Left and top edges inside, right and bottom edges outside; a negative size counts from the far edge.
  bool contains(CGPoint p) const;
  bool isEmpty() const { return size.width == 0 || size.height == 0; }
  bool operator==(const CGRect&) const = default;
};

struct CGAffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static CGAffineTransform identity() { return {}; }
  static CGAffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static CGAffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static CGAffineTransform makeRotation(double radians);
  // `first` applied, then `then`.
  static CGAffineTransform concat(const CGAffineTransform& first, const CGAffineTransform& then);

  // Each applies the new step before this transform, as the platform's scale, rotate and translate do.
  CGAffineTransform scaled(double sx, double sy) const { return concat(makeScale(sx, sy), *this); }
  CGAffineTransform rotated(double radians) const { return concat(makeRotation(radians), *this); }
  CGAffineTransform translated(double x, double y) const { return concat(makeTranslation(x, y), *this); }
  // A singular transform is answered unchanged.
  CGAffineTransform inverted() const;
  bool isIdentity() const { return *this == identity(); }

  CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The smallest rectangle holding the four transformed corners.
  CGRect apply(const CGRect& r) const;
  bool operator==(const CGAffineTransform&) const = default;
};

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
};

}  // namespace host::ui
