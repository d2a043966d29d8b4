// The paint pass end to end: a golden scene at three anti-aliasing factors, the same scene over worker
// bands, aligned rows, linear light, erasing and painting over earlier passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "golden_image.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/soft/raster_scene.h"
#include "thread_workers.h"

namespace coreplayer {
namespace {

using soft_scene::Scene;
using soft_scene::TestPlayer;

// Opaque and half-transparent shapes, curves and a hole.
void buildScene(Scene* s) {
  s->fill(220, 30, 30, 255);
  s->rect(8, 8, 40, 30);
  s->fill(30, 60, 220, 128);
  s->circle(38, 36, 18);
  s->fill(20, 160, 60, 255);
  s->polygon({{6.5, 40}, {30, 41.25}, {29, 60}, {5, 58.5}});
  s->polygon({{12, 46}, {24, 46}, {24, 54}, {12, 54}});
  s->fill(0, 0, 0, 200);
  s->curve({44, 4}, {60, 4}, {60, 20});
  s->line({60, 20}, {44, 4});
}

// The canvas's pixels, row by row, over w x h.
std::vector<uint32_t> pixelsOf(MemoryCanvas& canvas, int32_t w, int32_t h) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) out.push_back(*canvas.pixel32(x, y));
  }
  return out;
}

PngImage render(int32_t size, int32_t aa, double scale, RasterWorkers* workers = nullptr) {
  MemoryCanvas canvas(size, size, kPixelArgb32);
  TestPlayer player;
  RRaster r;
  r.setPlayer(&player);
  r.workers = workers;
  r.attach(&canvas, nullptr, aa);
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  Scene scene(aa, scale);
  buildScene(&scene);
  scene.draw(&r);
  r.flush();
  PngImage image{size, size, {}};
  for (int32_t y = 0; y < size; y++) {
    for (int32_t x = 0; x < size; x++) image.argb.push_back(*canvas.pixel32(x, y));
  }
  return image;
}

std::string goldenPath(const std::string& name) {
  return std::string(TARRO_TEST_DATA) + "/golden/" + name;
}

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='RasterPaint.GoldenScene*'
TEST(RasterPaint, GoldenSceneAtThreeFactors) {
  for (int32_t aa : {1, 4, 16}) {
    SCOPED_TRACE(testing::Message() << "factor " << aa);
    PngImage got = render(64, aa, 1);
    std::string path = goldenPath("scene_aa" + std::to_string(aa) + ".png");
    expectMatchesGolden(path, got);
  }
}

TEST(RasterPaint, WorkerBandsGiveTheSameImage) {
  PngImage alone = render(128, 4, 2);
  for (int n : {1, 8}) {
    ThreadWorkers workers(n);
    PngImage banded = render(128, 4, 2, &workers);
    EXPECT_EQ(workers.posts, n);
    EXPECT_TRUE(banded.argb == alone.argb) << n << " workers";
  }
  ThreadWorkers workers(8);
  EXPECT_TRUE(render(128, 16, 2, &workers).argb == render(128, 16, 2).argb);
}

TEST(RasterPaint, BandsOnlyAbove5000Pixels) {
  for (auto [h, posts] : {std::pair{50, 0}, std::pair{51, 3}}) {
    MemoryCanvas canvas(100, h, kPixelArgb32);
    TestPlayer player;
    ThreadWorkers workers(3);
    RRaster r;
    r.setPlayer(&player);
    r.workers = &workers;
    r.attach(&canvas, nullptr, 1);
    r.beginPaint();
    r.setBackground(0xFF000000, false, nullptr, 0);
    r.flush();
    EXPECT_EQ(workers.posts, posts) << h;
    EXPECT_EQ(*canvas.pixel32(99, h - 1), 0xFF000000u);
  }
}

// Renders rectangles (pixels) over a background at one factor; returns the canvas's 32-bit pixels.
std::vector<uint32_t> rects(int32_t w, int32_t h, int32_t aa, uint32_t background,
                            std::vector<std::pair<SRGB, std::array<double, 4>>> shapes, bool linear = false) {
  MemoryCanvas canvas(w, h, kPixelArgb32);
  TestPlayer player;
  RRaster r;
  r.setPlayer(&player);
  r.attach(&canvas, nullptr, aa);
  r.linearLight = linear;
  r.beginPaint();
  r.setBackground(background, false, nullptr, 0);
  Scene scene(aa);
  for (auto& [c, b] : shapes) {
    scene.fill((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
    scene.rect(b[0], b[1], b[2], b[3]);
  }
  scene.draw(&r);
  r.flush();
  return pixelsOf(canvas, w, h);
}

TEST(RasterPaint, AlignedRectanglesAreTheSameAtEveryFactor) {
  std::vector<std::pair<SRGB, std::array<double, 4>>> shapes{{0xFFDD2020, {4, 4, 20, 12}},
                                                             {0x802040E0, {10, 6, 28, 20}}};
  std::vector<uint32_t> one = rects(32, 24, 1, 0xFFFFFFFF, shapes);
  EXPECT_EQ(one[5 * 32 + 5], 0xFFDD2020u);
  for (int32_t aa : {2, 4, 8}) EXPECT_TRUE(rects(32, 24, aa, 0xFFFFFFFF, shapes) == one) << aa;
}

TEST(RasterPaint, PartialCoverageAndLinearLight) {
  // White over black covering half of pixel column 4.
  std::vector<std::pair<SRGB, std::array<double, 4>>> half{{0xFFFFFFFF, {4.5, 0, 8, 4}}};
  std::vector<uint32_t> plain = rects(12, 4, 8, 0xFF000000, half);
  EXPECT_EQ(plain[4], 0xFF7F7F7Fu);
  EXPECT_EQ(plain[5], 0xFFFFFFFFu);
  EXPECT_EQ(plain[8], 0xFF000000u);
  std::vector<uint32_t> linear = rects(12, 4, 8, 0xFF000000, half, true);
  EXPECT_NEAR(static_cast<int>(linear[4] & 0xFF), 188, 1);
  EXPECT_EQ(linear[5], 0xFFFFFFFFu);
  // A quarter of a pixel horizontally at factor 4.
  std::vector<uint32_t> quarter = rects(4, 1, 4, 0xFF000000, {{0xFFFFFFFF, {1.75, 0, 4, 1}}});
  EXPECT_EQ(quarter[1], 0xFF3F3F3Fu);
}

// Rows whose every stack is made of solid colours are turned into pixels from per-pixel sums of their
// samples; any other row run by run. The same shapes with their opaque colours given as uniform gradients
// take the run path and must paint the same pixels: partly covered pixels, translucent colours over opaque
// ones, a clip that cuts shapes, and a second pass over the first one's pixels.
TEST(RasterPaint, SolidRowsPaintWhatTheRunPathPaints) {
  auto paint = [](int32_t aa, bool gradients) {
    MemoryCanvas canvas(40, 24, kPixelArgb32);
    TestPlayer player;
    RRaster r;
    r.setPlayer(&player);
    SRECT clip{1, 37, 0, 23};
    r.attach(&canvas, &clip, aa);
    r.beginPaint();
    r.setBackground(0xFF000000, false, nullptr, 0);
    Scene first(aa);
    first.opaque(0xF0F0F0, gradients);
    first.rect(0, 0, 40, 24);
    first.opaque(0xC02020, gradients);
    first.circle(12.3, 11.6, 8.7);
    first.fill(20, 90, 200, 150);
    first.polygon({{6.25, 3.5}, {38.6, 7.1}, {30.2, 21.8}, {9.9, 18.4}});
    first.fill(250, 200, 0, 60);
    first.rect(2.6, 13.3, 35.5, 15.05);
    first.draw(&r);
    r.flush();
    Scene second(aa);
    second.opaque(0x208040, gradients);
    second.polygon({{20.5, 2.2}, {36.75, 12.5}, {22.1, 22.9}});
    second.fill(0, 0, 0, 100);
    second.rect(0.5, 5.25, 39.5, 6.75);
    second.draw(&r);
    r.flush();
    return pixelsOf(canvas, 40, 24);
  };
  for (int32_t aa : {2, 4, 8, 16}) {
    std::vector<uint32_t> solid = paint(aa, false);
    EXPECT_NE(solid[11 * 40 + 12], solid[11 * 40 + 2]) << aa;
    EXPECT_TRUE(solid == paint(aa, true)) << "factor " << aa;
  }
}

// A surface's pass: an erase background under opaque shapes, one of them inside a clip whose edges cross
// pixels where only the erased background shows. Rows of lone erase records and solid stacks are turned
// into pixels from their sample sums too (erased samples count 0, erased pixels are written 0), rows with
// translucent colours run by run; with the opaque colours as uniform gradients every row runs by run, and
// the pixels must be the same. The target starts with a pattern, so that a pixel the sums leave unwritten
// shows.
TEST(RasterPaint, ErasedRowsPaintWhatTheRunPathPaints) {
  auto paint = [](int32_t aa, bool gradients) {
    MemoryCanvas canvas(40, 24, kPixelArgb32);
    for (int32_t y = 0; y < 24; y++) {
      for (int32_t x = 0; x < 40; x++) *canvas.pixel32(x, y) = 0x80402010u + uint32_t(x * 7 + y);
    }
    TestPlayer player;
    RRaster r;
    r.setPlayer(&player);
    SRECT clip{1, 37, 1, 23};
    r.attach(&canvas, &clip, aa);
    r.beginPaint();
    r.setBackground(0, true, nullptr, 0);
    Scene scene(aa);
    scene.opaque(0xC02020, gradients);
    scene.polygon({{3.3, 2.6}, {15.7, 4.1}, {12.2, 20.3}});
    scene.clipRecord();
    scene.circle(26.4, 11.7, 8.3);
    scene.opaque(0x2060A0, gradients);
    scene.polygon({{17.5, 0.5}, {39.5, 6.25}, {30.1, 23.5}, {21.3, 18.8}});
    scene.opaque(0x20A040, gradients);
    scene.rect(31.2, 19.6, 38.4, 22.15);
    scene.fill(250, 200, 0, 90);
    scene.rect(18.4, 14.3, 36.7, 15.6);
    scene.draw(&r);
    r.flush();
    return pixelsOf(canvas, 40, 24);
  };
  for (int32_t aa : {2, 4, 8, 16}) {
    std::vector<uint32_t> sums = paint(aa, false);
    EXPECT_EQ(sums[10 * 40 + 8], 0xFFC02020u) << aa;
    EXPECT_EQ(sums[11 * 40 + 26], 0xFF2060A0u) << "inside the clip, factor " << aa;
    EXPECT_EQ(sums[2 * 40 + 36], 0u) << "erased outside the clip's circle, factor " << aa;
    EXPECT_EQ(sums[0], 0x80402010u) << "outside the pass's clip, factor " << aa;
    EXPECT_TRUE(sums == paint(aa, true)) << "factor " << aa;
  }
}

// Rows of solid stacks wider than one word of the coverage buffer's column marks (64 pixels), with stretch
// ends on and beside the words' first and last columns, many ends in one word, gaps between the shapes of a
// second pass and an erased background, near the row's start and past its 64th word (the sweep finds
// marked words by a bit each up to there, and walks every word after): the sums must paint what the run
// path (the opaque colours as uniform gradients) paints.
TEST(RasterPaint, WideSolidRowsPaintWhatTheRunPathPaints) {
  constexpr int32_t kH = 10;
  auto paint = [](int32_t columns, double dx, int32_t aa, bool erase, bool gradients) {
    MemoryCanvas canvas(columns, kH, kPixelArgb32);
    for (int32_t y = 0; y < kH; y++) {
      for (int32_t x = 0; x < columns; x++) *canvas.pixel32(x, y) = 0x80402010u + uint32_t(x * 3 + y);
    }
    TestPlayer player(13);
    RRaster r;
    r.setPlayer(&player);
    SRECT clip{1, columns - 2, 0, kH};
    r.attach(&canvas, &clip, aa);
    r.beginPaint();
    r.setBackground(0xFFF0F0F0u, erase, nullptr, 0);
    Scene scene(aa);
    // Ends at a word's last and first columns, whole and cut.
    const double ends[] = {63, 64, 63.5, 64.25, 127, 128, 127.75, 128.5, 191, 192, 191.25, 192.75};
    for (int i = 0; i < 12; i += 2) {
      scene.opaque(0x102030u * (i + 1), gradients);
      scene.rect(dx + ends[i] - 3.3, 0.25 * i, dx + ends[i + 1] + 2.6, 0.25 * i + 5.5);
    }
    for (int i = 0; i < 40; i++) {
      const double x = dx + 4.9 * i + 0.3 * (i % 7), w = 0.4 + 0.37 * (i % 9);
      if (i % 3 == 0) {
        scene.opaque(0x405060u + 0x010203u * i, gradients);
      } else {
        scene.fill(200, 40 + 5 * i, 90, 60 + 4 * i);
      }
      scene.rect(x, 1.3 + 0.1 * (i % 5), x + w, 8.6 - 0.2 * (i % 4));
    }
    scene.draw(&r);
    r.flush();
    // Over the first pass's pixels, with gaps between the shapes.
    Scene second(aa);
    for (int i = 0; i < 9; i++) {
      const double x = dx + 22.7 * i + 5.1;
      if (i % 2 == 0) {
        second.opaque(0x208040u + 0x100000u * i, gradients);
      } else {
        second.fill(0, 0, 0, 100);
      }
      second.rect(x, 2.75, x + 9.6 + 0.5 * i, 6.4);
    }
    second.draw(&r);
    r.flush();
    return pixelsOf(canvas, columns, kH);
  };
  // The shapes at the row's start, and past its 64th word (no word between the first and those marked).
  for (double dx : {0.0, 66.0 * 64}) {
    const int32_t width = static_cast<int32_t>(dx) + 203;
    for (int32_t aa : {2, 4, 8, 16}) {
      for (bool erase : {false, true}) {
        std::vector<uint32_t> sums = paint(width, dx, aa, erase, false),
                              runs = paint(width, dx, aa, erase, true);
        auto diff = std::mismatch(sums.begin(), sums.end(), runs.begin());
        EXPECT_TRUE(diff.first == sums.end())
            << "width " << width << ", factor " << aa << (erase ? ", erased" : "") << ": pixel "
            << (diff.first - sums.begin()) % width << "," << (diff.first - sums.begin()) / width;
      }
    }
  }
}

// A pass over a w x h canvas that starts with a pattern (so that a pixel left unwritten shows), clipped, over
// a stage background or an erased one; with reuse off, every sub-scanline and row is scanned in full.
struct PatternedPass {
  PatternedPass(int32_t w, int32_t h, uint32_t step, SRECT clip, int32_t aa, int32_t version, bool erase,
                bool reuse)
      : canvas(w, h, kPixelArgb32), player(version) {
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) *canvas.pixel32(x, y) = 0x80402010u + uint32_t(x) * step + uint32_t(y);
    }
    r.reuseSublines = reuse;
    r.setPlayer(&player);
    r.attach(&canvas, &clip, aa);
    r.beginPaint();
    r.setBackground(0xFFF0E8D0u, erase, nullptr, 0);
  }
  std::vector<uint32_t> pixels() { return pixelsOf(canvas, canvas.width(), canvas.height()); }
  MemoryCanvas canvas;
  TestPlayer player;
  RRaster r;
};

// Where two images of width w first differ, for a failure message.
std::string firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t w) {
  auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (diff.first == a.end()) return "none";
  const auto i = diff.first - a.begin();
  return "pixel " + std::to_string(i % w) + "," + std::to_string(i / w);
}

// Spans of 1 to 12 whole columns between two partly covered ones (the short ones stored in place by
// overlapping stores, the longer ones by the wide fill), with background spans of 0 to 3 columns between
// the shapes: the sums must paint what the run path paints, and nothing past a span's ends. A second pass
// paints over the first one's pixels.
TEST(RasterPaint, ShortSolidSpansPaintExactlyTheirColumns) {
  constexpr int32_t kW = 124, kH = 7;
  auto paint = [](int32_t aa, bool erase, bool gradients) {
    PatternedPass pass(kW, kH, 7, {1, kW - 1, 0, kH}, aa, 13, erase, true);
    for (int passIndex = 0; passIndex < 2; passIndex++) {
      Scene scene(aa);
      double x = 1.5 + 0.25 * passIndex;
      for (int n = 1; n <= 12; n++) {
        scene.opaque(0x1F2A35u * static_cast<uint32_t>(n + 5 * passIndex) & 0xFFFFFFu, gradients);
        scene.rect(x, 0.5 + 0.25 * (n % 3) + 3 * passIndex, x + n + 1, 5.25 + 1.5 * passIndex);
        x += n + 1.5 + (n + passIndex) % 4;
      }
      scene.draw(&pass.r);
      pass.r.flush();
    }
    return pass.pixels();
  };
  for (int32_t aa : {2, 4, 8, 16}) {
    for (bool erase : {false, true}) {
      std::vector<uint32_t> sums = paint(aa, erase, false);
      EXPECT_EQ(firstDifference(sums, paint(aa, erase, true), kW), "none")
          << "factor " << aa << (erase ? ", erased" : "");
      // A whole column of the first shape and of the second, in the first pass's colours.
      EXPECT_EQ(sums[kW + 2], 0xFF1F2A35u) << aa;
      EXPECT_EQ(sums[kW + 6], 0xFF3E546Au) << aa;
    }
  }
}

// A solid record paints whole pixels of a 16-bit target from the dither pattern it makes when it is bound; a
// gradient of one colour paints them through the dithering row writer. The two must give the same pixels,
// at factor 1 (runs painted straight) and above it (the whole pixels of anti-aliased rows).
TEST(RasterPaint, SolidRecordsDitherSixteenBitTargetsAsTheRowWriterDoes) {
  constexpr int32_t kW = 23, kH = 9;
  auto paint = [](int32_t aa, bool gradients) {
    MemoryCanvas canvas(kW, kH, kPixelRgb555);
    TestPlayer player(13);
    RRaster r;
    r.setPlayer(&player);
    r.attach(&canvas, nullptr, aa);
    r.beginPaint();
    r.setBackground(0xFF8C9DAEu, false, nullptr, 0);
    Scene scene(aa);
    scene.opaque(0x3A7BC5, gradients);
    scene.rect(1.5, 0.75, 20.25, 8.5);
    scene.opaque(0xD4561F, gradients);
    scene.rect(4, 2, 12, 6);
    scene.draw(&r);
    r.flush();
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < kH; y++) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(canvas.row(y));
      out.insert(out.end(), row, row + kW);
    }
    return out;
  };
  for (int32_t aa : {1, 4}) {
    std::vector<uint16_t> solid = paint(aa, false);
    EXPECT_EQ(solid, paint(aa, true)) << "factor " << aa;
    // The pattern shows: whole pixels of one colour differ along a row.
    std::set<uint16_t> inside(solid.begin() + 3 * kW + 5, solid.begin() + 3 * kW + 11);
    EXPECT_GT(inside.size(), 1u) << "factor " << aa;
  }
}

// Edges crossed one after the other from a place where at most one colour is on, as they were on the
// sub-scanline before, take the runs they kept then, ended at their own crossings, instead of switching
// colours edge by edge; and starting edges look for their place from marks in the sorted list: the pixels
// must be those of a full scan of every sub-scanline. The scene has long curves (many sub-scanlines alike), a
// crowd of narrow bars of odd widths starting and ending inside pixel rows (more than 64 edges side by side,
// translucent stacks, one deeper than an edge keeps), a winding star, crossing slanted edges (the sort moves
// them), a clip record, a non-solid record, shapes past the pass's clip and the canvas; at every factor, with
// fixed and float edges, over a stage background and over an erased one, and a second pass over the first.
TEST(RasterPaint, ReusedSublinesPaintWhatAFullScanPaints) {
  constexpr int32_t kW = 97, kH = 64;
  auto paint = [](int32_t aa, int32_t version, bool erase, bool reuse) {
    PatternedPass pass(kW, kH, 5, {3, 94, 1, 62}, aa, version, erase, reuse);
    RRaster& r = pass.r;
    // Bars alone first: with no edge but vertical ones the list stays sorted, and starting edges use the
    // marks.
    Scene bars(aa);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % range;
    };
    for (int i = 0; i < 60; i++) {
      double x = 0.37 * next(250) - 2, y = 0.29 * next(220) - 1, w = 0.13 * (3 + next(40)),
             h = 0.31 * (2 + next(60));
      bars.fill(next(256), next(256), next(256), i % 5 == 0 ? 255 : 60 + next(180));
      bars.rect(x, y, x + w, y + h);
    }
    // A stack deeper than an edge keeps with its crossing, and a winding shape whose middle is wound twice.
    for (int i = 0; i < 6; i++) {
      bars.fill(30 * i, 200 - 30 * i, 90, 70);
      bars.rect(60.3 + 0.7 * i, 8.2 + 0.45 * i, 75.9 - 0.6 * i, 19.7 - 0.3 * i);
    }
    bars.winding_ = true;
    bars.fill(10, 120, 160, 180);
    bars.polygon({{20.4, 30.6}, {50.2, 40.3}, {22.8, 52.7}, {35.1, 26.2}, {40.6, 55.1}});
    bars.winding_ = false;
    bars.draw(&r);
    r.flush();
    Scene scene(aa);
    scene.fill(40, 90, 200, 255);
    scene.circle(30.3, 30.7, 27.6);
    scene.fill(200, 40, 40, 140);
    scene.circle(70.2, 33.1, 40.4);
    for (int i = 0; i < 24; i++) {
      double x = 0.37 * next(250) - 2, y = 0.29 * next(220) - 1, w = 0.13 * (3 + next(40)),
             h = 0.31 * (2 + next(60));
      scene.fill(next(256), next(256), next(256), i % 5 == 0 ? 255 : 60 + next(180));
      scene.rect(x, y, x + w, y + h);
    }
    scene.fill(250, 220, 20, 255);
    scene.polygon({{5.2, 3.3}, {90.6, 58.9}, {88.1, 4.4}, {8.7, 61.2}});
    scene.clipRecord();
    scene.circle(48.5, 40.2, 16.3);
    scene.fill(20, 160, 60, 200);
    scene.rect(30.6, 20.25, 70.1, 63.5);
    scene.uniformGradient(0x9030C0);
    scene.polygon({{44.4, 28.8}, {60.3, 31.2}, {52.7, 59.6}});
    scene.draw(&r);
    r.flush();
    Scene second(aa);
    second.fill(0, 0, 0, 100);
    second.circle(50.5, 20.5, 30.25);
    second.fill(255, 255, 255, 255);
    second.rect(-3.3, 44.6, 120.2, 46.1);
    second.draw(&r);
    r.flush();
    return pass.pixels();
  };
  for (int32_t aa : {1, 2, 4, 8, 16}) {
    // Fixed edges at one factor: the scan does not depend on how the edges step.
    for (int32_t version : {10, 13}) {
      if (version == 10 && aa != 4) continue;
      for (bool erase : {false, true}) {
        EXPECT_EQ(firstDifference(paint(aa, version, erase, false), paint(aa, version, erase, true), kW),
                  "none")
            << "factor " << aa << ", version " << version << (erase ? ", erased" : "");
      }
    }
  }
}

// The shapes `build` adds to a scene, painted in one pass over a patterned w x h target (version 13 edges)
// with the scan's shortcuts on, must paint the pixels of a full scan at every factor of `factors`, over a
// stage background and over an erased one.
template <typename Build>
void expectShortcutsPaintAFullScan(int32_t w, int32_t h, std::initializer_list<int32_t> factors,
                                   Build&& build) {
  auto paint = [&](int32_t aa, bool erase, bool reuse) {
    PatternedPass pass(w, h, 3, {0, w, 0, h}, aa, 13, erase, reuse);
    Scene scene(aa);
    build(scene);
    scene.draw(&pass.r);
    pass.r.flush();
    return pass.pixels();
  };
  for (int32_t aa : factors) {
    for (bool erase : {false, true}) {
      EXPECT_EQ(firstDifference(paint(aa, erase, false), paint(aa, erase, true), w), "none")
          << "factor " << aa << (erase ? ", erased" : "");
    }
  }
}

// Runs between vertical edges are recorded once per row and repeated on the row's later sub-scanlines;
// where moving edges are most, they are placed again. A wide bar starts mid-row over a narrow one while
// slivers of moving edges are on for a sub-scanline or two: the narrow bar's edges switch new stacks there,
// and where they repeat again below, they must repeat those, not what they placed above. Bars keep on over
// more rows, one of them ends mid-row.
TEST(RasterPaint, RepeatedRunsFollowStacksSwitchedWhileMovingEdgesAreMost) {
  expectShortcutsPaintAFullScan(40, 9, {2, 4, 8, 16}, [](Scene& scene) {
    scene.fill(200, 30, 30, 120);
    scene.rect(3.25, 0.25, 6.5, 7.5);
    scene.fill(30, 60, 220, 100);
    scene.rect(1.25, 2.5, 9.75, 6.25);
    scene.fill(20, 180, 40, 255);
    for (int i = 0; i < 4; i++) {
      scene.polygon({{31.0 + 2 * i, 2.5}, {32.5 + 2 * i, 2.5}, {31.75 + 2 * i, 2.75}});
    }
    scene.fill(250, 220, 20, 160);
    scene.rect(2.75, 1.5, 30.5, 4.75);
  });
  // Moving edges end mid-row left of a vertical edge past the right end of the pass: below them that edge's
  // run begins at a vertical edge, and it must not repeat what it painted from the moving ones.
  expectShortcutsPaintAFullScan(40, 24, {2, 4, 8, 16}, [](Scene& scene) {
    scene.fill(240, 240, 240, 255);
    scene.rect(-1, 0, 41, 24);
    scene.fill(20, 90, 200, 150);
    scene.polygon({{6.25, 3.5}, {38.6, 7.1}, {30.2, 21.8}, {9.9, 18.4}});
  });
}

// The active edges are sorted only when one has passed another; the pixels must be those of a list sorted
// after every move. A steep slant jumps past a vertical edge on the very sub-scanline where the two slanted
// edges between them retire (so the slant is checked against neither), and later passes a slant and vertical
// edges that stay; at every factor, over a stage background and over an erased one.
TEST(RasterPaint, EdgesPassingEachOtherAreSortedWhereTheyCross) {
  expectShortcutsPaintAFullScan(72, 12, {1, 2, 4, 8, 16}, [](Scene& scene) {
    // At y 1.75 the slant is at 29, left of both edges of the small triangle, which end at y 2; at y 2 it
    // is at 39, past the rectangle's left edge at 36.
    scene.fill(200, 40, 40, 255);
    scene.polygon({{-41, 0}, {119, 4}, {-41, 4}});
    scene.fill(40, 200, 40, 160);
    scene.polygon({{30, 1}, {31, 2}, {29, 2}});
    scene.fill(40, 40, 200, 200);
    scene.rect(36, 0, 60, 11);
    scene.fill(220, 200, 20, 255);
    scene.polygon({{2, 5}, {70, 10.5}, {2, 10.5}});
    scene.fill(120, 20, 160, 120);
    scene.polygon({{50, 5.5}, {30, 10}, {48, 10}});
  });
}

// Rows crossed only by pixel-aligned vertical edges paint the runs of the row above them again while the
// active edges are unchanged; the pixels must be those of crossing every row's edges. Rectangles on whole
// pixels only: rows of up to 16 runs and of more, stacks up to 8 records deep and deeper (translucent over
// opaque), edges that start and end on rows, one ending inside a stretch, a clip record, a gradient that
// changes along both axes, a pass clip that cuts the shapes, over a stage background and over an erased one,
// and a second pass over the first one's pixels.
TEST(RasterPaint, AlignedRowsRepaintTheRunsOfTheRowAbove) {
  constexpr int32_t kW = 70, kH = 44;
  auto paint = [](int32_t aa, bool erase, bool reuse) {
    PatternedPass pass(kW, kH, 3, {2, 67, 1, 43}, aa, 10, erase, reuse);
    RRaster& r = pass.r;
    Scene first(aa);
    // Twenty bars side by side over rows 3-14: more runs than a row keeps.
    for (int i = 0; i < 20; i++) {
      first.fill(12 * i, 255 - 9 * i, 40 + 7 * i, i % 3 ? 255 : 120);
      first.rect(1 + 3 * i, 3 + i % 4, 3 + 3 * i, 14 - i % 3);
    }
    // Ten translucent rectangles stacked, each smaller: stacks from 1 to 10 records deep.
    for (int i = 0; i < 10; i++) {
      first.fill(250 - 20 * i, 20 * i, 128, 60 + 10 * i);
      first.rect(4 + i, 17 + i / 2, 40 - i, 30 - i / 3);
    }
    GradientRecord g;
    g.count = 3;
    g.ratios[1] = 128;
    g.ratios[2] = 255;
    g.colors[0] = 0xFFFF0000u;
    g.colors[1] = 0x8000FF00u;
    g.colors[2] = 0xFF0000FFu;
    MATRIX m;
    m.a = 50 * 2;
    m.b = 25;
    m.c = -30;
    m.d = 44 * 2;
    m.tx = 35 * 256;
    m.ty = 22 * 256;
    first.gradient(g, m);
    first.rect(30, 20, 69, 40);
    first.draw(&r);
    r.flush();
    Scene second(aa);
    second.clipRecord();
    second.rect(10, 5, 50, 38);
    second.fill(20, 160, 60, 200);
    second.rect(0, 8, 30, 12);
    second.fill(255, 255, 255, 255);
    second.rect(35, 2, 60, 41);
    second.fill(0, 0, 0, 90);
    second.rect(-5, 24, 80, 26);
    // Two vertical lines of different lengths and no horizontal edge: one retires on a row that starts no
    // edge, inside the stretch.
    second.fill(200, 100, 0, 255);
    second.line({12, 30}, {12, 36});
    second.line({52, 30}, {52, 42});
    second.draw(&r);
    r.flush();
    return pass.pixels();
  };
  for (int32_t aa : {2, 4}) {
    for (bool erase : {false, true}) {
      EXPECT_EQ(firstDifference(paint(aa, erase, false), paint(aa, erase, true), kW), "none")
          << "factor " << aa << (erase ? ", erased" : "");
    }
  }
}

// Active edges come from the pool as their last use left them: a raster that painted other shapes first
// (curves, slanted and vertical edges, traced crossings, with fixed and float stepping) paints a scene as a
// new raster paints it.
TEST(RasterPaint, EdgesFromThePoolPaintAsOnAFreshRaster) {
  constexpr int32_t kW = 61, kH = 40;
  auto draw = [](RRaster& r, MemoryCanvas& canvas, int32_t aa, bool first) {
    r.attach(&canvas, nullptr, aa);
    r.beginPaint();
    r.setBackground(0xFFF0E8D0u, false, nullptr, 0);
    Scene s(aa);
    if (first) {
      s.fill(40, 90, 200, 255);
      s.circle(20.3, 18.7, 17.6);
      s.fill(200, 40, 40, 140);
      s.polygon({{3.2, 2.3}, {58.6, 37.9}, {55.1, 4.4}, {6.7, 36.2}});
      for (int i = 0; i < 12; i++) {
        s.fill(20 * i, 250 - 20 * i, 90, 60 + 15 * i);
        s.rect(1.3 + 4.7 * i, 0.4 + 2.1 * i, 4.9 + 4.7 * i, 9.8 + 2.3 * i);
      }
    } else {
      for (int i = 0; i < 10; i++) {
        s.fill(250 - 22 * i, 30 + 20 * i, 140, 90 + 14 * i);
        s.rect(2.6 + 5.3 * i, 3.1 + 1.7 * i, 7.45 + 5.3 * i, 30.2 - 1.1 * i);
      }
      s.fill(10, 120, 160, 180);
      s.circle(40.5, 22.25, 12.1);
      s.polygon({{5.5, 38.1}, {30.2, 1.7}, {57.9, 36.6}});
    }
    s.draw(&r);
    r.flush();
  };
  auto pixels = [](MemoryCanvas& canvas) { return pixelsOf(canvas, kW, kH); };
  for (int32_t aa : {1, 4, 16}) {
    for (int32_t version : {10, 13}) {
      TestPlayer player(version);
      RRaster used, fresh;
      used.setPlayer(&player);
      fresh.setPlayer(&player);
      MemoryCanvas before(kW, kH, kPixelArgb32), after(kW, kH, kPixelArgb32), alone(kW, kH, kPixelArgb32);
      draw(used, before, aa, true);
      draw(used, after, aa, false);
      draw(fresh, alone, aa, false);
      EXPECT_EQ(pixels(after), pixels(alone)) << "factor " << aa << ", version " << version;
    }
  }
}

TEST(RasterPaint, EraseAndPaintingOverEarlierPasses) {
  MemoryCanvas canvas(16, 8, kPixelArgb32);
  TestPlayer player;
  RRaster r;
  r.setPlayer(&player);
  r.attach(&canvas, nullptr, 4);
  r.beginPaint();
  SRECT hole{2, 6, 2, 6};
  r.setBackground(0xFFFFFFFF, false, &hole, 1);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(*canvas.pixel32(3, 3), 0u);  // erased
  EXPECT_TRUE(r.readBackground);
  // A second pass without background blends over what is there and leaves the rest alone.
  Scene scene(4);
  scene.fill(0, 0, 0, 128);
  scene.rect(4, 0, 12, 8);
  scene.draw(&r);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(*canvas.pixel32(8, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(*canvas.pixel32(4, 3), 0x80000000u);  // over the erased hole
  // A flush with nothing added since the last one paints nothing.
  r.flush();
  EXPECT_EQ(*canvas.pixel32(8, 0), 0xFF7F7F7Fu);
  // Erase-only background: the whole clip becomes transparent.
  r.beginPaint();
  r.setBackground(0, true, nullptr, 0);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(0, 0), 0u);
  EXPECT_EQ(*canvas.pixel32(15, 7), 0u);
}

TEST(RasterPaint, ClipThatMissesTheCanvasPaintsNothing) {
  MemoryCanvas canvas(8, 8, kPixelArgb32);
  TestPlayer player;
  RRaster r;
  r.setPlayer(&player);
  SRECT away{20, 30, 0, 8};
  r.attach(&canvas, &away, 4);
  EXPECT_TRUE(r.clip.isEmpty());
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(0, 0), 0u);
  // A clip inside the canvas limits the painted pixels.
  SRECT part{2, 4, 0, 8};
  r.attach(&canvas, &part, 4);
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(1, 0), 0u);
  EXPECT_EQ(*canvas.pixel32(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(*canvas.pixel32(4, 0), 0u);
}

TEST(RasterPaint, AtMostSixteenBitmapRectangles) {
  MemoryCanvas canvas(40, 4, kPixelArgb32);
  TestPlayer player;
  RRaster r;
  r.setPlayer(&player);
  r.attach(&canvas, nullptr, 1);
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  for (int i = 0; i < 16; i++) EXPECT_TRUE(r.addBitmapRect({2 * i, 2 * i + 1, 0, 4}));
  EXPECT_FALSE(r.addBitmapRect({38, 39, 0, 4}));
  r.flush();
  EXPECT_EQ(*canvas.pixel32(30, 0), 0xFF000000u);
  EXPECT_EQ(*canvas.pixel32(38, 0), 0xFFFFFFFFu);
  r.releaseBitmapRects();
  EXPECT_TRUE(r.addBitmapRect({38, 39, 0, 4}));
}

}  // namespace
}  // namespace coreplayer
