// The software rasteriser against cairo's image backend on the same anti-aliased fills: a 1000-edge star,
// 10,000 small translucent rectangles and a full-screen ellipse. Both sides build their paths and fill them
// into a 32-bit premultiplied surface every batch; the ratio is rasteriser time / cairo time.
#include <cairo.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "render/soft/edge_builder.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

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

class Ours {
 public:
  Ours(int32_t w, int32_t h) : canvas_(w, h, kPixelArgb32) {}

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
      REdge* list = nullptr;
      EdgeBuilder b;
      b.init(13, nullptr, nullptr, &pool_, &list);
      b.fillA = &f;
      b.kind = REdge::kEvenOdd;
      auto sub = [aa](Pt p) {
        return SPOINT{static_cast<int32_t>(std::lrint(p.x * aa)), static_cast<int32_t>(std::lrint(p.y * aa))};
      };
      for (const Quad& q : shapes[i].path) {
        CURVE c;
        CURVE::set(&c, sub(q.p), sub(q.c), sub(q.q));
        c.isLine = q.line;
        b.addCurve(c);
      }
      raster_.addEdges(list, &f, 0);
    }
    raster_.flush();
    benchmark::DoNotOptimize(canvas_.pixels());
  }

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
      cairo_move_to(cr, s.path[0].p.x, s.path[0].p.y);
      for (const Quad& q : s.path) {
        if (q.line) {
          cairo_line_to(cr, q.q.x, q.q.y);
        } else {
          // The quadratic as the equivalent cubic.
          double x0, y0;
          cairo_get_current_point(cr, &x0, &y0);
          cairo_curve_to(cr, x0 + 2.0 / 3 * (q.c.x - x0), y0 + 2.0 / 3 * (q.c.y - y0),
                         q.q.x + 2.0 / 3 * (q.c.x - q.q.x), q.q.y + 2.0 / 3 * (q.c.y - q.q.y), q.q.x, q.q.y);
        }
      }
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface_));
  }

 private:
  cairo_surface_t* surface_;
};

void run(benchmark::State& state, int32_t w, int32_t h, const std::vector<Shape>& shapes) {
  Ours ours(w, h);
  Cairo peer(w, h);
  tarro::bench::compareWithPeer(
      state, [&] { ours.draw(shapes); }, [&] { peer.draw(shapes); });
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

}  // namespace

BENCHMARK_MAIN();
