// Stroking against cairo's image backend: 1000 random polylines of 8 segments, 3 pixels wide with round
// joins and caps, anti-aliased into a 1024x768 32-bit premultiplied surface. Each batch strokes every path
// from its centre line and paints it; the ratio is our time / cairo's time, on one thread and with the band
// workers of a two-core machine.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/render/soft/band_workers.h"
#include "render/soft/raster_context.h"
#include "render/soft/stroke_builder.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"

namespace {

using namespace coreplayer;

struct Pt {
  double x, y;
};
using Polyline = std::vector<Pt>;

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr double kLineWidth = 3;
constexpr int32_t kAntialias = 4;

std::vector<Polyline> randomPolylines() {
  std::mt19937 rng(48);
  std::uniform_real_distribution<double> start(20, 1000), step(-40, 40);
  std::vector<Polyline> lines;
  for (int i = 0; i < 1000; i++) {
    Polyline p{{start(rng), start(rng) * 0.74}};
    for (int k = 0; k < 8; k++) {
      Pt last = p.back();
      p.push_back({std::clamp(last.x + step(rng), 2.0, kWidth - 2.0),
                   std::clamp(last.y + step(rng), 2.0, kHeight - 2.0)});
    }
    lines.push_back(std::move(p));
  }
  return lines;
}

class Player : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 13; }
};

class Host : public WindowHost {
 public:
  int32_t contentVersion() const override { return 13; }
};

class Ours {
 public:
  explicit Ours(RasterWorkers* workers = nullptr) : canvas_(kWidth, kHeight, kPixelArgb32) {
    window_.mainList().raster.antialias = kAntialias;
    raster_.workers = workers;
  }

  void draw(const std::vector<Polyline>& lines) {
    raster_.setPlayer(&player_);
    raster_.attach(&canvas_, nullptr, kAntialias);
    raster_.beginPaint();
    raster_.setBackground(0xFFFFFFFF, false, nullptr, 0);
    pool_.clear();
    fill_.freeCache();
    fill_.setSolid(nullptr, 0x20, 0x40, 0xC0, 0xFF);
    fill_.order = 1;
    fill_.build(&raster_);
    REdge* list = nullptr;
    StrokeBuilder b;
    b.init(13, &window_, &window_, &pool_, &list, 0, 0x300);
    auto sub = [](Pt p) {
      return SPOINT{static_cast<int32_t>(std::lrint(p.x * kAntialias)),
                    static_cast<int32_t>(std::lrint(p.y * kAntialias))};
    };
    for (const Polyline& p : lines) {
      b.setStyle(static_cast<int32_t>(kLineWidth * kAntialias), &fill_);
      for (size_t i = 1; i < p.size(); i++) {
        CURVE c;
        CURVE::setLine(&c, sub(p[i - 1]), sub(p[i]));
        b.addSegment(c);
      }
      b.finish();
    }
    raster_.addEdges(list, &fill_, 0);
    raster_.flush();
    benchmark::DoNotOptimize(canvas_.pixels());
  }

 private:
  MemoryCanvas canvas_;
  Player player_;
  Host host_;
  Window window_{&host_};
  RRaster raster_;
  REdgePool pool_;
  RColor fill_;
};

class Cairo {
 public:
  Cairo() : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)) {}
  ~Cairo() { cairo_surface_destroy(surface_); }

  void draw(const std::vector<Polyline>& lines) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0xC0 / 255.0);
    cairo_set_line_width(cr, kLineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // One stroke per path, as the player strokes each path with its own style.
    for (const Polyline& p : lines) {
      cairo_move_to(cr, p[0].x, p[0].y);
      for (size_t i = 1; i < p.size(); i++) cairo_line_to(cr, p[i].x, p[i].y);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface_));
  }

 private:
  cairo_surface_t* surface_;
};

void BM_Stroke1000Polylines(benchmark::State& state) {
  const std::vector<Polyline> lines = randomPolylines();
  tarro::bench::TwoCoreWorkers workers;
  Ours ours, banded(&workers);
  Cairo peer;
  tarro::bench::compareSingleAndBanded(
      state, [&] { ours.draw(lines); }, [&] { banded.draw(lines); }, [&] { peer.draw(lines); });
}

BENCHMARK(BM_Stroke1000Polylines)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
