// Glyph-run compositing against cairo: 1,000 coverage images (24 x 28 A8 masks of distance-field glyphs'
// kind: solid cores, soft edges) in four colours, spread over a 1024 x 768 canvas. The project composites
// them scanline by scanline as the software renderer fills a glyph-coverage record (each row expanded,
// composited, packed back); the peer paints each mask with cairo_mask_surface in its colour onto an image
// surface of the same size.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/compare.h"
#include "render/soft/raster_pixels.h"
#include "text/classic/advanced/glyph_run.h"

namespace {

using namespace textclassic::advanced;

constexpr int32_t kWidth = 1024, kHeight = 768, kGlyphs = 1000, kGlyphW = 24, kGlyphH = 28;
constexpr uint32_t kColors[4] = {0xFF101820, 0xFFF0F0F0, 0xFF2060C0, 0xFFC03010};

// Coverage of an elliptic ring: 255 inside, falling off over two pixels at its edges, varied per glyph.
uint8_t coverageAt(int32_t g, int32_t x, int32_t y) {
  float cx = kGlyphW / 2.0f, cy = kGlyphH / 2.0f;
  float dx = (x - cx) / (cx - 1), dy = (y - cy) / (cy - 1);
  float r = dx * dx + dy * dy;
  float inner = 0.25f + 0.05f * float(g % 5);
  float v = r < inner ? (inner - r) * 8 : r > 1 ? 0 : std::min(r - inner, 1 - r) * 6;
  return static_cast<uint8_t>(std::min(v, 1.0f) * 255);
}

struct Scene {
  std::unique_ptr<GlyphRunRecords> run = std::make_unique<GlyphRunRecords>(nullptr);
  std::vector<uint32_t> canvas = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFFFFFFFF);
  std::vector<uint8_t> masks;  // cairo's A8 rows (stride 24), glyph after glyph, top row first
  std::vector<int32_t> xs, ys;
  cairo_surface_t* target = nullptr;

  Scene() {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
    masks.resize(size_t(kGlyphs) * kGlyphW * kGlyphH);
    for (int32_t g = 0; g < kGlyphs; g++) {
      GlyphRecord r;
      r.image = allocateGlyphImage(0, kGlyphW, kGlyphH, 0);
      r.image->refCount = 1;
      for (int32_t y = 0; y < kGlyphH; y++) {
        for (int32_t x = 0; x < kGlyphW; x++) {
          uint8_t c = coverageAt(g, x, y);
          masks[size_t(g) * kGlyphW * kGlyphH + size_t(y) * kGlyphW + x] = c;
          r.image->pixels[size_t(kGlyphH - 1 - y) * kGlyphW + x] = c;  // images are bottom row first
        }
      }
      r.x0 = int32_t((next() >> 8) % (kWidth - kGlyphW));
      r.y0 = int32_t((next() >> 8) % (kHeight - kGlyphH));
      r.x1 = r.x0 + kGlyphW;
      r.y1 = r.y0 + kGlyphH;
      r.color = kColors[g % 4];
      xs.push_back(r.x0);
      ys.push_back(r.y0);
      run->records.push_back(r);
    }
    target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  }
  ~Scene() { cairo_surface_destroy(target); }

  void composite() {
    GlyphRunState state;
    std::vector<coreplayer::RPixel> row(kWidth);
    for (int32_t y = 0; y < kHeight; y++) {
      uint32_t* pixels = canvas.data() + size_t(y) * kWidth;
      for (int32_t x = 0; x < kWidth; x++) row[size_t(x)] = coreplayer::expandPixel(pixels[x]);
      compositeGlyphSpan(*run, state, y, 0, kWidth, row.data());
      for (int32_t x = 0; x < kWidth; x++) pixels[x] = coreplayer::packPixel(row[size_t(x)]);
    }
    benchmark::DoNotOptimize(canvas.data());
  }

  void cairoComposite() {
    cairo_t* cr = cairo_create(target);
    for (int32_t g = 0; g < kGlyphs; g++) {
      uint32_t c = kColors[g % 4];
      cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1);
      cairo_surface_t* mask = cairo_image_surface_create_for_data(
          masks.data() + size_t(g) * kGlyphW * kGlyphH, CAIRO_FORMAT_A8, kGlyphW, kGlyphH, kGlyphW);
      cairo_mask_surface(cr, mask, xs[size_t(g)], ys[size_t(g)]);
      cairo_surface_destroy(mask);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
};

void BM_CompositeGlyphs(benchmark::State& state) {
  Scene scene;
  tarro::bench::compareWithPeer(
      state, [&] { scene.composite(); }, [&] { scene.cairoComposite(); });
}
BENCHMARK(BM_CompositeGlyphs)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
