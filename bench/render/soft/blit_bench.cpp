// Canvas blits of 1024 x 768 premultiplied pixels against cairo's image backend on the same pixels:
// source-over onto an opaque canvas (cairo's OVER paint) and the replace-mode copy (cairo's SOURCE paint),
// each on the calling thread alone and with the band workers of a two-core machine (ratio, ratio_2core).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <random>

#include "bench/render/soft/band_workers.h"
#include "render/soft/bitmap_draw.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_color.h"
#include "render/soft/surface_canvas.h"

namespace {

using namespace coreplayer;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Premultiplied pixels with every alpha from transparent to opaque.
void fillPremultiplied(Canvas& c) {
  std::mt19937 rng(7);
  c.lock();
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      const uint32_t a = rng() & 0xFF;
      auto ch = [&] { return (rng() & 0xFF) * a / 255; };
      *c.pixel32(x, y) = a << 24 | ch() << 16 | ch() << 8 | ch();
    }
  }
  c.unlock(false);
}

void runBlit(benchmark::State& state, bool replace) {
  MemoryCanvas src(kWidth, kHeight, kPixelArgb32), dst(kWidth, kHeight, kPixelArgb32);
  fillPremultiplied(src);
  dst.clearRect();
  src.lock();
  dst.lock();
  cairo_surface_t* csrc = cairo_image_surface_create_for_data(src.pixels(), CAIRO_FORMAT_ARGB32, kWidth,
                                                              kHeight, src.getRowBytes());
  cairo_surface_t* cdst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(cdst);
  cairo_set_operator(cr, replace ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, csrc, 0, 0);
  const BlitSource source = blitSourceFromCanvas(src);
  tarro::bench::TwoCoreWorkers workers;
  tarro::bench::compareSingleAndBanded(
      state,
      [&] {
        blitCanvas(source, dst, {0, kWidth, 0, kHeight}, {0, 0}, nullptr, nullptr, replace, nullptr);
        benchmark::ClobberMemory();
      },
      [&] {
        blitCanvas(source, dst, {0, kWidth, 0, kHeight}, {0, 0}, nullptr, nullptr, replace, nullptr,
                   &workers);
        benchmark::ClobberMemory();
      },
      [&] {
        cairo_paint(cr);
        cairo_surface_flush(cdst);
        benchmark::ClobberMemory();
      });
  cairo_destroy(cr);
  cairo_surface_destroy(cdst);
  cairo_surface_destroy(csrc);
  dst.unlock(false);
  src.unlock(true);
}

void BM_BlitSourceOver(benchmark::State& state) {
  runBlit(state, false);
}
void BM_BlitReplace(benchmark::State& state) {
  runBlit(state, true);
}

}  // namespace

BENCHMARK(BM_BlitSourceOver)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitReplace)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
