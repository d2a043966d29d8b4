// A full-screen linear gradient: the rasteriser's gradient record against cairo's image backend filling
// the same rectangle with a three-stop linear pattern. The ratio is rasteriser time / cairo time, on one
// thread and with the band workers of a two-core machine.
#include <cairo.h>

#include "bench/render/soft/band_workers.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace {

using namespace coreplayer;

constexpr int32_t kWidth = 1024, kHeight = 768;

class Player : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 13; }
  std::shared_ptr<GradientRampCache> gradientRamps() override { return cache; }
  std::shared_ptr<GradientRampCache> cache = std::make_shared<GradientRampCache>();
};

GradientRecord stops() {
  GradientRecord g;
  g.count = 3;
  g.ratios[0] = 0;
  g.ratios[1] = 128;
  g.ratios[2] = 255;
  g.colors[0] = 0xFFFF0000;
  g.colors[1] = 0xFF00FF00;
  g.colors[2] = 0xFF0000FF;
  return g;
}

class Ours {
 public:
  explicit Ours(RasterWorkers* workers = nullptr) : canvas_(kWidth, kHeight, kPixelArgb32) {
    raster_.workers = workers;
  }

  void draw() {
    const int32_t aa = 4;
    raster_.setPlayer(&player_);
    raster_.attach(&canvas_, nullptr, aa);
    raster_.beginPaint();
    fill_.freeCache();
    MATRIX m;
    m.a = kWidth * 2;  // the 32768-unit gradient square across the width
    m.d = kHeight * 2;
    m.tx = kWidth * 128;
    m.ty = kHeight * 128;
    fill_.setGradient(ColorTransform{}, true, 0, 0, m, stops());
    m.invert(&fill_.gradient->inverse);
    fill_.order = 1;
    fill_.build(&raster_);
    for (int i = 0; i < 2; i++) {
      REdge& e = edges_[i];
      int32_t x = i ? kWidth * aa : 0;
      e = REdge{};
      CURVE::setLine(&e.curve, {x, 0}, {x, kHeight * aa});
      e.curve.isLine = 1;
      e.isLine = true;
      e.kind = REdge::kEvenOdd;
      e.dir = 1;
      e.fillA = &fill_;
      e.next = i ? nullptr : &edges_[1];
    }
    raster_.addEdges(&edges_[0], &fill_, 0);
    raster_.flush();
    benchmark::DoNotOptimize(canvas_.pixels());
  }

 private:
  MemoryCanvas canvas_;
  Player player_;
  RRaster raster_;
  RColor fill_;
  REdge edges_[2];
};

class Cairo {
 public:
  Cairo() : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)) {}
  ~Cairo() { cairo_surface_destroy(surface_); }

  void draw() {
    cairo_t* cr = cairo_create(surface_);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kWidth, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(p, 128 / 255.0, 0, 1, 0);
    cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface_));
  }

 private:
  cairo_surface_t* surface_;
};

void BM_FullScreenLinearGradient(benchmark::State& state) {
  tarro::bench::TwoCoreWorkers workers;
  Ours ours, banded(&workers);
  Cairo peer;
  tarro::bench::compareSingleAndBanded(
      state, [&] { ours.draw(); }, [&] { banded.draw(); }, [&] { peer.draw(); });
}

BENCHMARK(BM_FullScreenLinearGradient)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
