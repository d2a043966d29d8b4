// Glyph-run fills: pixel codes and rows, the plain, gamma and sub-pixel blends, the row window with the
// glyph cache's references, and glyph records painted through the rasteriser's span and pixel paths.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "render/soft/glyph_fill.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "thread_workers.h"

namespace coreplayer {
namespace {

// Glyph bitmaps by key, counting the references handed out.
class FakeCache : public GlyphCache {
 public:
  const GlyphBitmap* render(uint64_t key) override {
    auto it = glyphs.find(key);
    if (it == glyphs.end()) return nullptr;
    refs++;
    renders++;
    return &it->second;
  }
  void release(const GlyphBitmap*) override { refs--; }
  std::map<uint64_t, GlyphBitmap> glyphs;
  int refs = 0;
  int renders = 0;
};

RPixel px(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}

GlyphEntry glyphAt(int32_t x, int32_t top, const GlyphBitmap& b, uint32_t color, uint64_t key) {
  GlyphEntry e;
  e.x = x;
  e.xEnd = x + b.width();
  e.top = top;
  e.bottom = top + b.height() - 1;
  e.color = color;
  e.cacheKey = key;
  return e;
}

TEST(GlyphFill, BlendRules) {
  FakeCache cache;
  cache.glyphs.emplace(1, GlyphBitmap(1, 1, {0xFFFFFF}));
  cache.glyphs.emplace(2, GlyphBitmap(1, 1, {0x808080}));
  cache.glyphs.emplace(3, GlyphBitmap(1, 1, {0x0000FF}));
  struct Case {
    const char* name;
    uint64_t key;
    uint32_t color;
    uint8_t gamma, lcd;
    RPixel under;
    RPixel want0, want1;  // the glyph's pixel and its right neighbour
  } cases[] = {
      // Full coverage of an opaque colour takes the colour's channels (to the rule's rounding), alpha stays.
      {"plain, full", 1, 0xFFFF0000, 0, 0, px(10, 20, 30, 200), px(255, 1, 1, 200), px(10, 20, 30, 200)},
      {"plain, half", 2, 0xFFFFFFFF, 0, 0, px(0, 0, 0, 255), px(127, 127, 127, 255), px(0, 0, 0, 255)},
      // Coverage 128 of white over black lands on fromLinear[127] = 173, not 127.
      {"gamma, half", 2, 0xFFFFFFFF, 1, 0, px(0, 0, 0, 255), px(173, 173, 173, 255), px(0, 0, 0, 255)},
      // Blue coverage of a one-pixel glyph in LCD mode 1 becomes the red of the pixel to its right.
      {"lcd 1", 3, 0xFFFFFFFF, 1, 1, px(0, 0, 0, 255), px(0, 0, 0, 255), px(254, 0, 0, 255)},
      {"lcd 2", 3, 0xFFFFFFFF, 1, 2, px(0, 0, 0, 255), px(0, 0, 0, 255), px(0, 254, 0, 255)},
  };
  for (const Case& k : cases) {
    GlyphRun run(&cache);
    GlyphEntry e = glyphAt(2, 5, cache.glyphs.at(k.key), k.color, k.key);
    e.gammaBlend = k.gamma;
    e.lcdMode = k.lcd;
    run.addGlyph(e, 0);
    run.sortForPass();
    RPixel out[6];
    std::fill(out, out + 6, k.under);
    run.paintSpan(5, 0, 6, out);
    EXPECT_EQ(out[2], k.want0) << k.name;
    EXPECT_EQ(out[3], k.want1) << k.name;
    EXPECT_EQ(out[1], k.under) << k.name;
  }
  EXPECT_EQ(cache.refs, 0);
}

TEST(GlyphFill, CodesRowsAndTheRowWindow) {
  // 3 x 2, bottom row first: bottom = (red, magenta, empty), top = (empty, none, green); the two-pixel run
  // code straddles the rows.
  FakeCache cache;
  cache.glyphs.emplace(7, GlyphBitmap(3, 2, {0xFF0000, 0xFF00FF, 0x1000000, 0x000000, 0x00FF00}));
  const GlyphBitmap& b = cache.glyphs.at(7);
  EXPECT_EQ(b.rowStart(1).code, 2u);
  EXPECT_EQ(b.rowStart(1).skipped, 1u);
  GlyphRun run(&cache);
  run.addGlyph(glyphAt(10, 4, b, 0xFFFFFFFF, 7), 0);
  run.addGlyph(glyphAt(0, 20, b, 0xFFFFFFFF, 99), 0);  // never rendered: not active
  run.sortForPass();
  RPixel top[3] = {}, bottom[3] = {}, none[3] = {};
  run.paintSpan(4, 10, 13, top);
  EXPECT_EQ(top[0], RPixel{});
  EXPECT_EQ(top[1], RPixel{});
  EXPECT_EQ(top[2], px(0, 254, 0, 0));
  run.paintSpan(5, 10, 13, bottom);
  EXPECT_EQ(bottom[0], px(254, 0, 0, 0));
  EXPECT_EQ(bottom[1], px(254, 0, 254, 0));
  EXPECT_EQ(bottom[2], RPixel{});
  run.paintSpan(6, 10, 13, none);
  EXPECT_EQ(none[2], RPixel{});
  // The next glyph's top ends the window; there the ended glyph leaves and the unrenderable one never joins.
  run.paintSpan(20, 0, 3, none);
  EXPECT_EQ(run.activeCount(), 0u);
  // One reference for the glyph, taken once for all its rows and returned on clear; a band copy takes its
  // own.
  EXPECT_EQ(cache.refs, 1);
  std::unique_ptr<GlyphRun> band = run.cloneForBand();
  band->paintSpan(4, 10, 13, top);
  EXPECT_EQ(cache.refs, 2);
  band.reset();
  run.clear();
  EXPECT_EQ(cache.refs, 0);
  EXPECT_EQ(cache.renders, 2);
}

TEST(GlyphFill, GlyphsHangingOffTheLeftEdgeArePainted) {
  FakeCache cache;
  cache.glyphs.emplace(1, GlyphBitmap(3, 1, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
  GlyphRun run(&cache);
  run.addGlyph(glyphAt(5, 0, cache.glyphs.at(1), 0xFFFFFFFF, 1), 0);
  run.addGlyph(glyphAt(-2, 0, cache.glyphs.at(1), 0xFFFFFFFF, 1), 0);
  run.sortForPass();
  RPixel out[2] = {};
  run.paintSpan(0, 0, 2, out);
  EXPECT_EQ(out[0], px(254, 254, 254, 0));  // the third column of the glyph at -2
  EXPECT_EQ(out[1], RPixel{});
}

TEST(GlyphFill, StylesAndLuminance) {
  GlyphRun run(nullptr);
  GlyphStyle bold;
  bold.values[0] = 24;
  GlyphEntry e;
  run.addStyledGlyph(e, GlyphStyle{});
  run.addStyledGlyph(e, bold);
  run.addStyledGlyph(e, GlyphStyle{});
  EXPECT_EQ(run.styleCount(), 2u);
  EXPECT_EQ(run.entry(1).style, 1);
  EXPECT_EQ(run.entry(2).style, 0);
  EXPECT_EQ(luminanceClass(0xFFFFFFFF), 7);
  EXPECT_EQ(luminanceClass(0xFF0000FF), 2);
  EXPECT_EQ(luminanceClass(0xFF000000), 1);
  EXPECT_EQ(luminanceClass(0xFF00FF00), 5);  // 6 x 255 = 1530 is not below 1530
}

class TextPlayer : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

TEST(GlyphFill, RecordPaintsThroughSpansAndAntiAliasedPixels) {
  // White full-coverage glyphs in columns 2-4 over black; the record's rectangle ends half way into column
  // 4, so that column goes through the per-pixel path and gets half the glyph.
  FakeCache cache;
  cache.glyphs.emplace(1, GlyphBitmap(3, 1, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
  for (int32_t aa : {1, 4}) {
    TextPlayer player;
    MemoryCanvas canvas(8, 2, 2);
    RRaster r;
    r.setPlayer(&player);
    r.attach(&canvas, nullptr, aa);
    r.beginPaint();
    r.setBackground(0xFF000000, false, nullptr, 0);
    RColor fill;
    fill.setGlyphRun(&cache).addGlyph(glyphAt(2, 0, cache.glyphs.at(1), 0xFFFFFFFF, 1), 0);
    fill.build(&r);
    REdge edges[2];
    int32_t xs[2] = {0, aa == 1 ? 5 : 18};
    for (int i = 0; i < 2; i++) {
      CURVE::setLine(&edges[i].curve, {xs[i], 0}, {xs[i], 2 * aa});
      edges[i].curve.isLine = 1;
      edges[i].isLine = true;
      edges[i].kind = REdge::kEvenOdd;
      edges[i].dir = 1;
      edges[i].fillA = &fill;
      edges[i].next = i ? nullptr : &edges[1];
    }
    r.addEdges(&edges[0], &fill, 0);
    r.flush();
    SCOPED_TRACE(testing::Message() << "factor " << aa);
    EXPECT_EQ(*canvas.pixel32(1, 0), 0xFF000000u);
    EXPECT_EQ(*canvas.pixel32(2, 0), 0xFFFEFEFEu);
    EXPECT_EQ(*canvas.pixel32(3, 0), 0xFFFEFEFEu);
    EXPECT_EQ(*canvas.pixel32(4, 0), aa == 1 ? 0xFFFEFEFEu : 0xFF7F7F7Fu);
    EXPECT_EQ(*canvas.pixel32(3, 1), 0xFF000000u);
  }
  EXPECT_EQ(cache.refs, 0);
}

// A 128 x 128 page of 8 x 8 glyphs (gamma and LCD on alternate ones) over a white background, with or
// without worker bands.
std::vector<uint32_t> renderPage(FakeCache* cache, RasterWorkers* workers) {
  TextPlayer player;
  MemoryCanvas canvas(128, 128, kPixelArgb32);
  RRaster r;
  r.setPlayer(&player);
  r.workers = workers;
  r.attach(&canvas, nullptr, 4);
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  RColor fill;
  GlyphRun& run = fill.setGlyphRun(cache);
  for (int32_t gy = 0; gy < 14; gy++) {
    for (int32_t gx = 0; gx < 14; gx++) {
      GlyphEntry e = glyphAt(gx * 9 + 1, gy * 9 + 1, cache->glyphs.at(1), 0xFF102040, 1);
      e.gammaBlend = (gx + gy) & 1;
      e.lcdMode = uint8_t(gx % 3);
      run.addGlyph(e, 0);
    }
  }
  fill.build(&r);
  REdge edges[2];
  for (int i = 0; i < 2; i++) {
    int32_t x = i ? 127 * 4 + 2 : 0;
    CURVE::setLine(&edges[i].curve, {x, 0}, {x, 128 * 4});
    edges[i].curve.isLine = 1;
    edges[i].isLine = true;
    edges[i].kind = REdge::kEvenOdd;
    edges[i].dir = 1;
    edges[i].fillA = &fill;
    edges[i].next = i ? nullptr : &edges[1];
  }
  r.addEdges(&edges[0], &fill, 0);
  r.flush();
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < 128; y++) {
    for (int32_t x = 0; x < 128; x++) out.push_back(*canvas.pixel32(x, y));
  }
  return out;
}

TEST(GlyphFill, BandsPaintTheSamePixels) {
  FakeCache cache;
  std::vector<uint32_t> codes;
  for (int i = 0; i < 64; i++) codes.push_back(i % 5 == 0 ? 0x1000000 : uint32_t(i * 0x040302));
  cache.glyphs.emplace(1, GlyphBitmap(8, 8, codes));
  ThreadWorkers workers(8);
  std::vector<uint32_t> one = renderPage(&cache, nullptr);
  std::vector<uint32_t> banded = renderPage(&cache, &workers);
  EXPECT_GT(workers.posts, 0);
  EXPECT_EQ(one, banded);
  EXPECT_NE(one[size_t(2 * 128 + 3)], 0xFFFFFFFFu);
  EXPECT_EQ(cache.refs, 0);
}

}  // namespace
}  // namespace coreplayer
