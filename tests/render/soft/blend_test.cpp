#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "render/soft/blend.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {
namespace {

// b, g, r, a
RPixel px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}
RPixel grey(uint32_t v, uint32_t a) {
  return px(v, v, v, a);
}

TEST(Blend, ModeArithmetic) {
  struct Case {
    uint8_t mode;
    RPixel s, d, want;
  } cases[] = {
      {kBlendOverlay, grey(255, 255), grey(255, 255), grey(254, 255)},
      {kBlendMultiply, px(10, 120, 200, 255), grey(255, 255), px(10, 120, 200, 255)},
      {kBlendMultiply, px(10, 60, 100, 128), grey(0, 0), px(10, 60, 100, 128)},
      {kBlendAdd, grey(200, 255), grey(100, 255), grey(255, 255)},
      {kBlendAlpha, grey(0, 128), grey(255, 255), grey(128, 128)},
      {kBlendErase, grey(0, 255), px(30, 40, 50, 255), grey(0, 0)},
      {kBlendSubtract, grey(50, 255), px(30, 100, 200, 128), px(0, 50, 150, 255)},
      {kBlendScreen, grey(0, 255), grey(77, 255), grey(77, 255)},
      {kBlendDifference, grey(255, 255), grey(55, 255), grey(200, 255)},
      {kBlendInvert, grey(0, 255), grey(55, 255), grey(200, 255)},
      {kBlendLighten, grey(100, 255), grey(150, 255), grey(150, 255)},
      {kBlendDarken, grey(100, 255), grey(150, 255), grey(100, 255)},
      {kBlendHardlight, grey(0, 255), grey(200, 255), grey(0, 255)},
      {kBlendNormal, grey(64, 128), grey(200, 255), grey(164, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
    EXPECT_EQ(blendPixel(c.s, c.d, c.mode, nullptr), c.want);
    RPixel out[5] = {c.d, c.d, c.d, c.d, c.d};
    RPixel src[5] = {c.s, c.s, c.s, c.s, c.s};
    blendSpan(src, out, 5, c.mode, false, nullptr);
    EXPECT_EQ(out[4], c.want);
    RPixel one = c.d;
    blendSpan(&c.s, &one, 1, c.mode, true, nullptr);
    EXPECT_EQ(one, c.want);
  }
}

class Counting : public BlendShader {
 public:
  void blend(const RPixel*, RPixel* out, int count, bool constant) override {
    groups.push_back(count);
    constantSeen = constant;
    for (int i = 0; i < count; i++) out[i] = grey(9, 9);
  }
  std::vector<int> groups;
  bool constantSeen = false;
};

TEST(Blend, ShaderMode) {
  RPixel src[7] = {}, out[7] = {};
  Counting shader;
  blendSpan(src, out, 7, kBlendShader, false, &shader);
  EXPECT_EQ(shader.groups, (std::vector<int>{4, 3}));
  EXPECT_EQ(out[6], grey(9, 9));
  // Without a shader: normal in spans, the marker pixel for one pixel.
  RPixel o = grey(0, 255);
  blendSpan(src, &o, 1, kBlendShader, false, nullptr);
  EXPECT_EQ(o, grey(0, 255));
  EXPECT_EQ(blendPixel(grey(1, 255), grey(2, 255), kBlendShader, nullptr), px(255, 255, 0, 0));
}

TEST(Blend, LevelTables) {
  RLevelTransform fade, red;
  fade.transform.alphaMul = 128;
  fade.transform.updateFlags();
  red.transform.redMul = 0;
  red.transform.updateFlags();
  RLevelTransform identity;
  RLayerPath path;
  path.levelCount = 3;
  path.levelTransform[0] = &fade;
  path.levelTransform[1] = &identity;
  path.levelTransform[2] = &red;
  path.prepareTables();
  EXPECT_NE(path.levelTable(0), nullptr);
  EXPECT_EQ(path.levelTable(1), nullptr);
  // From level 0 deeper: the fade, then (identity skipped) the red table, then nothing.
  path.cursor = RLayerPath::kDeeperLevels | 0;
  int it = 0;
  EXPECT_EQ(path.nextLevelTable(&it), fade.table.get());
  EXPECT_EQ(path.nextLevelTable(&it), red.table.get());
  EXPECT_EQ(path.nextLevelTable(&it), nullptr);
  RPixel p = px(100, 100, 100, 255);
  path.applyTables(&p, 1);
  EXPECT_EQ(p, px(50, 50, 0, 127));
  // Without bit 7 only the cursor level.
  path.cursor = 2;
  EXPECT_EQ(path.nextLevelTable(&it), red.table.get());
}

// A grouped record's run longer than the 256-pixel scratch: every pixel gets its tables and its blend, and
// nothing past the run is read or written (AddressSanitizer sees an overrun of the scratch).
TEST(Blend, GroupedRunLongerThanTheScratch) {
  RLevelTransform noRed;
  noRed.transform.redMul = 0;
  noRed.transform.updateFlags();
  RLayerPath path;
  path.levelCount = 1;
  path.levelTransform[0] = &noRed;
  path.prepareTables();
  path.cursor = RLayerPath::kDeeperLevels | 0;
  RColor record;
  record.layerPath = &path;
  record.mode = kBlendAdd;
  for (int n : {1, 255, 256, 257, 300, 513}) {
    SCOPED_TRACE(testing::Message() << n << " pixels");
    std::vector<RPixel> src(n), out(n + 1, grey(10, 255));
    for (int i = 0; i < n; i++) src[i] = px(uint32_t(i % 200), 20, 90, 255);
    out[n] = grey(1, 1);  // beyond the run
    blendGroupedRun(&record, src.data(), out.data(), n, false);
    for (int i : {0, n / 2, n - 1})
      EXPECT_EQ(out[i], px(uint32_t(i % 200) + 10, 30, 10, 255)) << "pixel " << i;
    EXPECT_EQ(out[n], grey(1, 1));
    // One colour for the whole run.
    std::vector<RPixel> solid(n, grey(10, 255));
    RPixel one = px(5, 6, 7, 255);
    blendGroupedRun(&record, &one, solid.data(), n, true);
    EXPECT_EQ(solid[n - 1], px(15, 16, 10, 255));
  }
}

class Player : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

class ThreadWorkers : public RasterWorkers {
 public:
  int processorCount() const override { return 4; }
  int acquireIdle(int max) override { return std::min(max, 4); }
  void post(int i, void (*job)(void*), void* arg) override { threads_[i] = std::thread(job, arg); }
  void wait(int i) override {
    if (threads_[i].joinable()) threads_[i].join();
  }

 private:
  std::thread threads_[4];
};

struct Rect {
  RColor fill;
  REdge edges[2];
  RLayerPath path;
};

// A grey background and rectangles (x ranges in sub-pixels, over the full height) of solid colours, each in
// the groups its path gives; returns the middle row.
std::vector<uint32_t> paint(std::deque<Rect>& rects, std::initializer_list<std::array<int32_t, 3>> spans,
                            bool layerBlends, int32_t aa = 1, RasterWorkers* workers = nullptr) {
  const int32_t height = workers ? 512 : 4;
  MemoryCanvas canvas(16, height, kPixelArgb32);
  Player player;
  RRaster r;
  r.setPlayer(&player);
  r.workers = workers;
  r.attach(&canvas, nullptr, aa);
  r.layerBlendsEnabled = layerBlends;
  r.beginPaint();
  r.setBackground(0xFF808080, false, nullptr, 0);
  size_t k = 0;
  for (auto [x0, x1, argb] : spans) {
    Rect& s = rects[k++];
    s.fill.freeCache();
    s.fill.setSolid(nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, uint32_t(argb) >> 24);
    s.fill.order = static_cast<uint32_t>(k);
    if (s.path.levelCount) {
      s.fill.layerPath = &s.path;
      s.fill.mode = 1;
    }
    s.fill.build(&r);
    for (int i = 0; i < 2; i++) {
      REdge& e = s.edges[i];
      CURVE::setLine(&e.curve, {i ? x1 : x0, 0}, {i ? x1 : x0, height * aa});
      e.curve.isLine = 1;
      e.isLine = true;
      e.kind = REdge::kEvenOdd;
      e.dir = 1;
      e.fillA = &s.fill;
      e.next = i ? nullptr : &s.edges[1];
    }
    r.addEdges(&s.edges[0], &s.fill, 0);
  }
  r.flush();
  std::vector<uint32_t> row;
  for (int x = 0; x < 16; x++) row.push_back(*canvas.pixel32(x, height - 2));
  return row;
}

TEST(BlendGroup, SiblingsCompositeBeforeTheGroupBlends) {
  std::deque<Rect> rects(2);
  for (Rect& s : rects) {
    s.path.levelCount = 1;
    s.path.levelId[0] = 7;
    s.path.levelMode[0] = kBlendMultiply;
  }
  auto row = paint(rects, {{0, 8, int32_t(0xFF808080)}, {4, 12, int32_t(0xFFFF0000)}}, true);
  EXPECT_EQ(row[1], 0xFF404040u);  // grey multiplied once
  EXPECT_EQ(row[5], 0xFF800000u);  // red over grey inside the group, then multiplied
  EXPECT_EQ(row[9], 0xFF800000u);
  EXPECT_EQ(row[14], 0xFF808080u);  // background

  // In two different groups each multiplies on its own.
  std::deque<Rect> apart(2);
  for (int i = 0; i < 2; i++) {
    apart[i].path.levelCount = 1;
    apart[i].path.levelId[0] = uint16_t(i + 1);
    apart[i].path.levelMode[0] = kBlendMultiply;
  }
  row = paint(apart, {{0, 8, int32_t(0xFF808080)}, {4, 12, int32_t(0xFFFF0000)}}, true);
  EXPECT_EQ(row[5], 0xFF400000u);

  // An anti-aliased edge half way through pixel 4: the pixel form composites the group the same way, so the
  // pixel is the mean of its two neighbours' colours.
  std::deque<Rect> edge(2);
  for (Rect& s : edge) {
    s.path.levelCount = 1;
    s.path.levelId[0] = 7;
    s.path.levelMode[0] = kBlendMultiply;
  }
  row = paint(edge, {{0, 32, int32_t(0xFF808080)}, {18, 48, int32_t(0xFFFF0000)}}, true, 4);
  EXPECT_EQ(row[3], 0xFF404040u);
  EXPECT_EQ(row[5], 0xFF800000u);
  EXPECT_EQ(row[4], 0xFF602020u);

  // Worker bands each composite with their own copy of the path.
  ThreadWorkers workers;
  EXPECT_EQ(paint(edge, {{0, 32, int32_t(0xFF808080)}, {18, 48, int32_t(0xFFFF0000)}}, true, 4, &workers),
            row);
}

TEST(BlendGroup, AlphaLevelsNeedLayerBlends) {
  std::deque<Rect> rects(1);
  rects[0].path.levelCount = 1;
  rects[0].path.levelMode[0] = kBlendAlpha;
  auto row = paint(rects, {{0, 8, int32_t(0x80000000)}}, false);
  EXPECT_EQ(row[2], 0xFF808080u);  // skipped
  row = paint(rects, {{0, 8, int32_t(0x80000000)}}, true);
  EXPECT_EQ(row[2], 0x80404040u);  // masks what lies below
}

}  // namespace
}  // namespace coreplayer
