// A scaled bitmap fill: a 256 x 256 bitmap stretched over a 1024 x 768 target with bilinear smoothing, the
// rasteriser's bitmap record against cairo's image backend filling the same rectangle with a bilinear
// surface pattern. The ratio is rasteriser time / cairo time, on one thread and with the band workers of a
// two-core machine.
#include <cairo.h>

#include <memory>
#include <vector>

#include "bench/render/soft/band_workers.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace {

using namespace coreplayer;

constexpr int32_t kWidth = 1024, kHeight = 768, kSource = 256;

class Player : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 13; }
};

// Opaque colour blocks with a diagonal ramp, as premultiplied 0xAARRGGBB.
std::vector<uint32_t> sourcePixels() {
  std::vector<uint32_t> px(size_t(kSource) * kSource);
  for (int32_t y = 0; y < kSource; y++) {
    for (int32_t x = 0; x < kSource; x++)
      px[size_t(y) * kSource + size_t(x)] =
          0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x ^ y) & 0xFF);
  }
  return px;
}

class Ours {
 public:
  explicit Ours(const std::vector<uint32_t>& px, RasterWorkers* workers = nullptr)
      : canvas_(kWidth, kHeight, 2),
        bitmap_(std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, kSource, kSource, kSource * 4,
                                             reinterpret_cast<const uint8_t*>(px.data()), false)) {
    raster_.workers = workers;
  }

  void draw() {
    const int32_t aa = 4;
    raster_.setPlayer(&player_);
    raster_.bitmapQuality = 1;
    raster_.attach(&canvas_, nullptr, aa);
    raster_.beginPaint();
    fill_.freeCache();
    fill_.setBitmap(nullptr, bitmap_, MATRIX{}, 0, true);
    MATRIX& inv = fill_.bitmap->inverse;
    inv.a = (kSource << 16) / kWidth;
    inv.d = (kSource << 16) / kHeight;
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
    benchmark::DoNotOptimize(canvas_.pixel32(0, 0));
  }

 private:
  MemoryCanvas canvas_;
  std::shared_ptr<FillBitmap> bitmap_;
  Player player_;
  RRaster raster_;
  RColor fill_;
  REdge edges_[2];
};

class Cairo {
 public:
  explicit Cairo(std::vector<uint32_t>& px)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
        source_(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                    CAIRO_FORMAT_ARGB32, kSource, kSource, kSource * 4)) {}
  ~Cairo() {
    cairo_surface_destroy(source_);
    cairo_surface_destroy(surface_);
  }

  void draw() {
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, double{kWidth} / kSource, double{kHeight} / kSource);
    cairo_set_source_surface(cr, source_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, kSource, kSource);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface_));
  }

 private:
  cairo_surface_t* surface_;
  cairo_surface_t* source_;
};

void BM_ScaledBitmapFill(benchmark::State& state) {
  std::vector<uint32_t> px = sourcePixels();
  tarro::bench::TwoCoreWorkers workers;
  Ours ours(px), banded(px, &workers);
  Cairo peer(px);
  tarro::bench::compareSingleAndBanded(
      state, [&] { ours.draw(); }, [&] { banded.draw(); }, [&] { peer.draw(); });
}

BENCHMARK(BM_ScaledBitmapFill)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
