// A scene for the software rasteriser in tests: shapes in pixels turned into edges in sub-pixel units of one
// anti-aliasing factor, with their solid, gradient and clip records, and the player the rasteriser reports
// to.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/soft/bitmap_fill.h"
#include "render/soft/blend.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"

namespace coreplayer::soft_scene {

class TestPlayer : public RasterPlayer {
 public:
  explicit TestPlayer(int32_t version = 10) : version_(version) {}
  void flagContentError() override { errors++; }
  int32_t contentVersion() const override { return version_; }
  int errors = 0;

 private:
  int32_t version_;
};

struct Pt {
  double x, y;
};

// Shapes in pixels, turned into edges in sub-pixel units of one factor; every fill is even-odd.
class Scene {
 public:
  explicit Scene(int32_t aa, double scale = 1) : aa_(aa), scale_(scale) {}

  // A solid record of the colour, through `transform` when one is given.
  RColor* fill(uint32_t r, uint32_t g, uint32_t b, uint32_t a, const ColorTransform* transform = nullptr) {
    fills_.emplace_back();
    fills_.back().setSolid(transform, r, g, b, a);
    fills_.back().order = static_cast<uint32_t>(fills_.size());
    shapes_.push_back({&fills_.back(), nullptr, clipBy_});
    return &fills_.back();
  }
  // A clip record: the shapes that follow until the next fill are its outline, and every fill made after it
  // shows only inside it.
  RColor* clipRecord() {
    fills_.emplace_back();
    fills_.back().setType(RColor::kClip);
    fills_.back().order = 0;
    shapes_.push_back({&fills_.back(), nullptr, 1});
    clipBy_ = reinterpret_cast<uintptr_t>(&fills_.back());
    return &fills_.back();
  }
  // An opaque gradient whose stops are all one colour (0xRRGGBB): it paints what a solid of that colour
  // paints, through the colour records that are evaluated per pixel.
  RColor* uniformGradient(uint32_t rgb) {
    GradientRecord g;
    g.count = 2;
    g.ratios[1] = 255;
    g.colors[0] = g.colors[1] = 0xFF000000u | rgb;
    return gradient(g, MATRIX{});
  }
  // A linear gradient placed by m (the gradient square to target pixels in 1/256 units).
  RColor* gradient(const GradientRecord& g, MATRIX m) { return gradient(g, m, true, 0, 0); }
  // Any gradient: linear or radial, its spread and interpolation bits, its focal point (9 bits, 256 = 1)
  // and its colour transform.
  RColor* gradient(const GradientRecord& g, MATRIX m, bool linear, uint8_t spreadInterp, int32_t focal9,
                   const ColorTransform& transform = ColorTransform{}) {
    fills_.emplace_back();
    fills_.back().setGradient(transform, linear, spreadInterp, focal9, m, g);
    m.invert(&fills_.back().gradient->inverse);
    fills_.back().order = static_cast<uint32_t>(fills_.size());
    shapes_.push_back({&fills_.back(), nullptr, clipBy_});
    return &fills_.back();
  }
  // A bitmap fill whose inverse maps target pixels to bitmap pixels (16.16 throughout), with the fill flags
  // (RBitmapData::kClipped, kNotSmoothed).
  RColor* bitmap(std::shared_ptr<FillBitmap> b, const MATRIX& inverse, uint16_t fillFlags) {
    fills_.emplace_back();
    fills_.back().setBitmap(nullptr, std::move(b), MATRIX{}, fillFlags,
                            (fillFlags & RBitmapData::kNotSmoothed) == 0);
    if (fills_.back().bitmap) fills_.back().bitmap->inverse = inverse;
    fills_.back().order = static_cast<uint32_t>(fills_.size());
    shapes_.push_back({&fills_.back(), nullptr, clipBy_});
    return &fills_.back();
  }
  // An opaque colour (0xRRGGBB) as a solid record, or asGradient as the uniform gradient that paints the
  // same pixels through the records evaluated per pixel.
  RColor* opaque(uint32_t rgb, bool asGradient) {
    return asGradient ? uniformGradient(rgb) : fill(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
  }
  // The last fill made blends with `mode` over what lies beneath it, as a display object of its own (a group
  // of one level whose number no other fill shares).
  void blend(uint8_t mode) {
    paths_.emplace_back();
    RLayerPath& p = paths_.back();
    p.levelCount = 1;
    p.levelId[0] = static_cast<uint16_t>(paths_.size());
    p.levelMode[0] = mode;
    fills_.back().layerPath = &p;
    fills_.back().mode = 1;
  }
  void line(Pt p, Pt q) { segment(p, {(p.x + q.x) / 2, (p.y + q.y) / 2}, q, true); }
  void curve(Pt p, Pt c, Pt q) { segment(p, c, q, false); }
  void polygon(std::initializer_list<Pt> pts) {
    std::vector<Pt> v(pts);
    for (size_t i = 0; i < v.size(); i++) line(v[i], v[(i + 1) % v.size()]);
  }
  void rect(double x0, double y0, double x1, double y1) { polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }
  // Eight quadratic arcs with anchors every 45 degrees, so each is monotonic in y.
  void circle(double cx, double cy, double r) {
    const double k = r / std::cos(M_PI / 8);
    for (int i = 0; i < 8; i++) {
      double a0 = i * M_PI / 4, am = a0 + M_PI / 8, a1 = a0 + M_PI / 4;
      curve({cx + r * std::cos(a0), cy + r * std::sin(a0)}, {cx + k * std::cos(am), cy + k * std::sin(am)},
            {cx + r * std::cos(a1), cy + r * std::sin(a1)});
    }
  }

  void draw(RRaster* r) {
    for (Shape& s : shapes_) {
      s.fill->build(r);
      r->addEdges(s.edges, s.fill, s.clip);
    }
  }

 private:
  struct Shape {
    RColor* fill;
    REdge* edges;
    uintptr_t clip;
  };
  SPOINT sub(Pt p) const {
    return {static_cast<int32_t>(std::lrint(p.x * scale_ * aa_)),
            static_cast<int32_t>(std::lrint(p.y * scale_ * aa_))};
  }
  void segment(Pt p, Pt c, Pt q, bool isLine) {
    SPOINT a = sub(p), k = sub(c), b = sub(q);
    int8_t dir = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      dir = -1;
    }
    edges_.emplace_back();
    REdge& e = edges_.back();
    CURVE::set(&e.curve, a, k, b);
    e.curve.isLine = isLine;
    e.isLine = isLine || CURVE::flatness(e.curve) < 2;
    e.kind = winding_ ? REdge::kWinding : REdge::kEvenOdd;
    e.dir = dir;
    e.fillA = shapes_.back().fill;
    e.next = shapes_.back().edges;
    shapes_.back().edges = &e;
  }

  int32_t aa_;
  double scale_;
  std::deque<RColor> fills_;
  std::deque<REdge> edges_;
  std::deque<RLayerPath> paths_;
  std::vector<Shape> shapes_;
  uintptr_t clipBy_ = 0;

 public:
  // The shapes that follow fill by the nonzero winding rule.
  bool winding_ = false;
};

}  // namespace coreplayer::soft_scene
