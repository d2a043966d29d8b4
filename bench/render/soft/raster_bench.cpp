// The software rasteriser against cairo's image backend on the same anti-aliased fills: a 1000-edge star,
// 10,000 small translucent rectangles and a full-screen ellipse. Both sides build their paths and fill them
// into a 32-bit premultiplied surface every batch; the ratio is rasteriser time / cairo time.
// And a masked and filtered scene: the star drawn through a cached surface under an ellipse as its vector
// mask, blurred (a 17-pixel box, one pass each way) and composited over white, through the renderer's
// surface passes; cairo fills the same paths, masks the star's group with the ellipse's (cairo_mask), blurs
// the result with the plain box blur and paints it over white. Each is timed on one thread and with the band
// workers of a two-core machine (ratio and ratio_2core).
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "bench/render/soft/band_workers.h"
#include "bench/render/soft/plain_box_blur.h"
#include "render/soft/edge_builder.h"
#include "render/soft/filter_blur.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/surface_composite.h"
#include "render/soft/surface_frame.h"
#include "render/soft/surface_layout.h"

namespace {

using namespace coreplayer;

struct Pt {
  double x, y;
};
struct Quad {
  Pt p, c, q;
  bool line;
};
using Path = std::vector<Quad>;
struct Shape {
  Path path;
  uint32_t argb;
};

class Player : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 13; }
};

Path polygon(const std::vector<Pt>& pts) {
  Path p;
  for (size_t i = 0; i < pts.size(); i++) {
    Pt a = pts[i], b = pts[(i + 1) % pts.size()];
    p.push_back({a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b, true});
  }
  return p;
}

Path ellipse(double cx, double cy, double rx, double ry) {
  Path p;
  const double k = 1 / std::cos(M_PI / 8);
  for (int i = 0; i < 8; i++) {
    double a0 = i * M_PI / 4, am = a0 + M_PI / 8, a1 = a0 + M_PI / 4;
    p.push_back({{cx + rx * std::cos(a0), cy + ry * std::sin(a0)},
                 {cx + k * rx * std::cos(am), cy + k * ry * std::sin(am)},
                 {cx + rx * std::cos(a1), cy + ry * std::sin(a1)},
                 false});
  }
  return p;
}

std::vector<Shape> star() {
  std::vector<Pt> pts;
  for (int i = 0; i < 1000; i++) {
    double a = i * 2 * M_PI / 1000, r = i % 2 ? 120 : 250;
    pts.push_back({256 + r * std::cos(a), 256 + r * std::sin(a)});
  }
  return {{polygon(pts), 0xFFCC2020}};
}

std::vector<Shape> smallRects() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 1016);
  std::vector<Shape> shapes;
  for (int i = 0; i < 10000; i++) {
    double x = pos(rng), y = pos(rng);
    shapes.push_back({polygon({{x, y}, {x + 6.5, y}, {x + 6.5, y + 5.25}, {x, y + 5.25}}),
                      0x80000000u | static_cast<uint32_t>(rng() & 0xFFFFFF)});
  }
  return shapes;
}

std::vector<Shape> fullEllipse() {
  return {{ellipse(512, 384, 510, 382), 0xFF2040C0}};
}

// The path as a closed cairo path (quadratics as their equivalent cubics).
void tracePath(cairo_t* cr, const Path& path) {
  cairo_move_to(cr, path[0].p.x, path[0].p.y);
  for (const Quad& q : path) {
    if (q.line) {
      cairo_line_to(cr, q.q.x, q.q.y);
    } else {
      double x0, y0;
      cairo_get_current_point(cr, &x0, &y0);
      cairo_curve_to(cr, x0 + 2.0 / 3 * (q.c.x - x0), y0 + 2.0 / 3 * (q.c.y - y0),
                     q.q.x + 2.0 / 3 * (q.c.x - q.q.x), q.q.y + 2.0 / 3 * (q.c.y - q.q.y), q.q.x, q.q.y);
    }
  }
  cairo_close_path(cr);
}

// Adds a shape's edges to raster moved by `offset` (render units), filled by `fill`, under `clip` (0: none).
void addShape(RRaster& raster, REdgePool& pool, const Path& path, SPOINT offset, RColor* fill, uintptr_t clip,
              int32_t aa) {
  REdge* list = nullptr;
  EdgeBuilder b;
  b.init(13, nullptr, nullptr, &pool, &list);
  b.fillA = fill;
  b.kind = REdge::kEvenOdd;
  auto at = [&](Pt p) {
    return SPOINT{static_cast<int32_t>(std::lrint(p.x * aa)) + offset.x,
                  static_cast<int32_t>(std::lrint(p.y * aa)) + offset.y};
  };
  for (const Quad& q : path) {
    CURVE c;
    CURVE::set(&c, at(q.p), at(q.c), at(q.q));
    c.isLine = q.line;
    b.addCurve(c);
  }
  raster.addEdges(list, fill, clip);
}

class Ours {
 public:
  Ours(int32_t w, int32_t h, RasterWorkers* workers = nullptr) : canvas_(w, h, kPixelArgb32) {
    raster_.workers = workers;
  }

  void draw(const std::vector<Shape>& shapes) {
    const int32_t aa = 4;
    raster_.setPlayer(&player_);
    raster_.attach(&canvas_, nullptr, aa);
    raster_.beginPaint();
    raster_.setBackground(0xFFFFFFFF, false, nullptr, 0);
    pool_.clear();
    while (fills_.size() < shapes.size()) fills_.emplace_back();
    for (size_t i = 0; i < shapes.size(); i++) {
      RColor& f = fills_[i];
      uint32_t c = shapes[i].argb;
      f.freeCache();
      f.setSolid(nullptr, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
      f.order = static_cast<uint32_t>(i + 1);
      f.build(&raster_);
      addShape(raster_, pool_, shapes[i].path, {}, &f, 0, aa);
    }
    raster_.flush();
    benchmark::DoNotOptimize(canvas_.pixels());
  }
  const uint8_t* pixels() { return canvas_.pixels(); }

 private:
  MemoryCanvas canvas_;
  Player player_;
  RRaster raster_;
  REdgePool pool_;
  std::deque<RColor> fills_;
};

class Cairo {
 public:
  Cairo(int32_t w, int32_t h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Cairo() { cairo_surface_destroy(surface_); }

  void draw(const std::vector<Shape>& shapes) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Shape& s : shapes) {
      uint32_t c = s.argb;
      cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                            (c >> 24) / 255.0);
      tracePath(cr, s.path);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface_));
  }

 private:
  cairo_surface_t* surface_;
};

constexpr int32_t kMaskedSize = 512;
constexpr int32_t kBlurRadius = 8;

Path maskEllipse() {
  return ellipse(256, 256, 230, 140);
}

// The mask: a node of its own, with no surface.
class MaskNode : public SurfaceNode {
 public:
  CachedNode* cacheParent() const override { return nullptr; }
  SurfaceDisplayList* cachedList() const override { return nullptr; }
  SurfaceNode* firstChild() const override { return nullptr; }
  SurfaceNode* nextSibling() const override { return nullptr; }
  MATRIX localMatrix() const override { return MATRIX::identity(); }
  int32_t characterKind() const override { return kShape; }
  SRECT contentBounds(const MATRIX& m) const override { return m.transformRect({104, 1944, 464, 1584}); }
  bool isMaskNode() const override { return true; }
  RenderTarget* targetList() const override { return nullptr; }
};

// The star with a blur filter and the ellipse as its mask, drawn through its surface.
class MaskedStarNode : public SurfaceNode {
 public:
  MaskedStarNode(RenderTarget* target, const Path& star, const Path& mask, FilterWorkerPool* pool)
      : target_(target), star_(star), mask_(mask) {
    list.settings.kinds = CacheSettings::kCacheAsBitmap | CacheSettings::kFilters;
    auto blur = std::make_unique<BlurFilterCore>();
    blur->blurX = blur->blurY = 2.0 * kBlurRadius + 1;
    blur->environment.factory = &factory;
    blur->environment.pool = pool;
    list.filters.append(std::move(blur));
  }
  CachedNode* cacheParent() const override { return nullptr; }
  SurfaceDisplayList* cachedList() const override { return const_cast<SurfaceDisplayList*>(&list); }
  SurfaceNode* firstChild() const override { return nullptr; }
  SurfaceNode* nextSibling() const override { return nullptr; }
  MATRIX localMatrix() const override { return MATRIX::identity(); }
  int32_t characterKind() const override { return kSprite; }
  SRECT contentBounds(const MATRIX& m) const override { return m.transformRect({24, 2024, 24, 2024}); }
  RenderTarget* targetList() const override { return target_; }
  SurfaceNode* maskNode() const override { return const_cast<MaskNode*>(&maskNode_); }
  // The drawing matrix only moves the content to the surface's origin (the node has no scale or turn), and
  // the node has no scroll rectangle whose clip would come with it.
  void drawMaskedContent(RRaster& raster, const MATRIX& m, const ColorTransform&, RColor*) override {
    pool_.clear();
    clip_.freeCache();
    clip_.setType(RColor::kClip);
    clip_.order = 0;
    clip_.build(&raster);
    addShape(raster, pool_, mask_, {m.tx, m.ty}, &clip_, 1, raster.antialias);
    fill_.freeCache();
    fill_.setSolid(nullptr, 0xCC, 0x20, 0x20, 0xFF);
    fill_.order = 1;
    fill_.build(&raster);
    addShape(raster, pool_, star_, {m.tx, m.ty}, &fill_, reinterpret_cast<uintptr_t>(&clip_),
             raster.antialias);
  }

  SurfaceDisplayList list;
  MemoryCanvasFactory factory;

 private:
  RenderTarget* target_;
  const Path& star_;
  const Path& mask_;
  MaskNode maskNode_;
  REdgePool pool_;
  RColor clip_, fill_;
};

class OursMasked {
 public:
  explicit OursMasked(tarro::bench::TwoCoreWorkers* workers = nullptr)
      : canvas_(kMaskedSize, kMaskedSize, kPixelArgb32), node_(&target_, star_, mask_, workers) {
    target_.raster.workers = workers;
    target_.setCanvas(&canvas_);
    target_.trackingEnabled = true;
    target_.raster.antialias = 4;
    window_.pixelScale = 4;
    window_.view = &node_.factory;
  }
  void draw() {
    RRaster& raster = target_.raster;
    raster.setPlayer(&player_);
    raster.attach(&canvas_, nullptr, 4);
    raster.beginPaint();
    raster.setBackground(0xFFFFFFFF, false, nullptr, 0);
    SRECT bounds;
    layoutPass(node_, MATRIX::identity(), &bounds, window_);
    SurfaceRenderState state, device;
    calcFrame(node_.list, node_, state, true, window_);
    // Redrawn and filtered whole every batch, as cairo draws everything again.
    node_.list.invalidateWholeStage();
    node_.list.surfaceFlags |= SurfaceDisplayList::kRefilter;
    updateAndComposite(node_, raster, device, window_);
    raster.flush();
    benchmark::DoNotOptimize(canvas_.pixels());
  }
  uint32_t pixel(int32_t x, int32_t y) { return *canvas_.pixel32(x, y); }

 private:
  MemoryCanvas canvas_;
  Path star_ = star()[0].path;
  Path mask_ = maskEllipse();
  RenderTarget target_;
  MaskedStarNode node_;
  SurfaceWindow window_;
  Player player_;
};

class CairoMasked {
 public:
  CairoMasked()
      : target_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMaskedSize, kMaskedSize)),
        masked_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMaskedSize, kMaskedSize)),
        blurred_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMaskedSize, kMaskedSize)),
        temp_(size_t(kMaskedSize) * kMaskedSize) {}
  ~CairoMasked() {
    for (cairo_surface_t* s : {target_, masked_, blurred_}) cairo_surface_destroy(s);
  }
  void draw() {
    cairo_t* cr = cairo_create(masked_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0xCC / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    tracePath(cr, star_);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    tracePath(cr, mask_);
    cairo_fill(cr);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_destroy(cr);
    cairo_surface_flush(masked_);
    tarro::bench::plainBoxPass(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(masked_)),
                               temp_.data(), kMaskedSize, kMaskedSize, kBlurRadius);
    tarro::bench::plainBoxPass(temp_.data(),
                               reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(blurred_)),
                               kMaskedSize, kMaskedSize, kBlurRadius);
    cairo_surface_mark_dirty(blurred_);
    cr = cairo_create(target_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, blurred_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target_));
  }

  cairo_surface_t* target_;
  cairo_surface_t* masked_;
  cairo_surface_t* blurred_;
  std::vector<uint32_t> temp_;
  Path star_ = star()[0].path;
  Path mask_ = maskEllipse();
};

void BM_MaskedFilteredStar(benchmark::State& state) {
  tarro::bench::TwoCoreWorkers workers;
  OursMasked ours, banded(&workers);
  CairoMasked peer;
  // The star shows inside the ellipse and not above it, where the mask leaves only white.
  ours.draw();
  banded.draw();
  if (ours.pixel(256, 256) != 0xFFCC2020u || ours.pixel(256, 40) != 0xFFFFFFFFu ||
      banded.pixel(256, 256) != 0xFFCC2020u || banded.pixel(256, 40) != 0xFFFFFFFFu) {
    state.SkipWithError("the masked star is not drawn as expected");
    return;
  }
  tarro::bench::compareSingleAndBanded(
      state, [&] { ours.draw(); }, [&] { banded.draw(); }, [&] { peer.draw(); });
}

void run(benchmark::State& state, int32_t w, int32_t h, const std::vector<Shape>& shapes) {
  tarro::bench::TwoCoreWorkers workers;
  Ours ours(w, h), banded(w, h, &workers);
  Cairo peer(w, h);
  ours.draw(shapes);
  banded.draw(shapes);
  if (std::memcmp(ours.pixels(), banded.pixels(), size_t(w) * size_t(h) * 4) != 0) {
    state.SkipWithError("the bands paint other pixels than one thread");
    return;
  }
  tarro::bench::compareSingleAndBanded(
      state, [&] { ours.draw(shapes); }, [&] { banded.draw(shapes); }, [&] { peer.draw(shapes); });
}

void BM_Star1000Edges(benchmark::State& state) {
  run(state, 512, 512, star());
}
void BM_SmallRects10000(benchmark::State& state) {
  run(state, 1024, 1024, smallRects());
}
void BM_FullScreenEllipse(benchmark::State& state) {
  run(state, 1024, 768, fullEllipse());
}

BENCHMARK(BM_Star1000Edges)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRects10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenEllipse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskedFilteredStar)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
