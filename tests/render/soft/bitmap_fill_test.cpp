// Bitmap fills: the sampling choices made at binding, mip selection, the repeat and clamp rules of the run
// painters, the fast 32-bit blend, and a golden image of a rotated, smoothed fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>

#include "golden_image.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "thread_workers.h"

namespace coreplayer {
namespace {

class VersionPlayer : public RasterPlayer {
 public:
  explicit VersionPlayer(int32_t v) : version(v) {}
  void flagContentError() override {}
  int32_t contentVersion() const override { return version; }
  int32_t version;
};

// A 32-bit bitmap over its own pixel vector.
struct Pixels32 {
  Pixels32(int32_t w, int32_t h, std::vector<uint32_t> px, bool transparent = false)
      : pixels(std::move(px)),
        bitmap(std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, w, h, w * 4,
                                            reinterpret_cast<const uint8_t*>(pixels.data()), transparent)) {}
  std::vector<uint32_t> pixels;
  std::shared_ptr<FillBitmap> bitmap;
};

MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
  MATRIX m;
  m.a = a;
  m.b = b;
  m.c = c;
  m.d = d;
  m.tx = tx;
  m.ty = ty;
  return m;
}

// A pixel rectangle filled by a bitmap record whose inverse (target pixels to bitmap pixels) is given.
struct BitmapRect {
  RColor fill;
  REdge edges[2];
};

void addBitmapRect(RRaster* r, BitmapRect* s, int32_t aa, SRECT px, std::shared_ptr<FillBitmap> b,
                   const MATRIX& inverse, uint16_t fillFlags, bool smooth,
                   const ColorTransform* cx = nullptr) {
  s->fill.setBitmap(cx, std::move(b), MATRIX{}, fillFlags, smooth);
  if (s->fill.bitmap) s->fill.bitmap->inverse = inverse;
  s->fill.build(r);
  for (int i = 0; i < 2; i++) {
    REdge& e = s->edges[i];
    int32_t x = (i ? px.xmax : px.xmin) * aa;
    CURVE::setLine(&e.curve, {x, px.ymin * aa}, {x, px.ymax * aa});
    e.curve.isLine = 1;
    e.isLine = true;
    e.kind = REdge::kEvenOdd;
    e.dir = 1;
    e.fillA = &s->fill;
    e.next = i ? nullptr : &s->edges[1];
  }
  r->addEdges(&s->edges[0], &s->fill, 0);
}

// A context over a 32-bit canvas with a white background, bitmap quality 1 (smoothing allowed).
struct Scene {
  Scene(int32_t w, int32_t h, int32_t version, int32_t aa = 1, RasterWorkers* workers = nullptr,
        uint32_t format = kPixelArgb32)
      : player(version), canvas(w, h, format), aa(aa) {
    r.setPlayer(&player);
    r.workers = workers;
    r.bitmapQuality = 1;
    r.attach(&canvas, nullptr, aa);
    r.beginPaint();
    r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  }
  BitmapRect& add(SRECT px, std::shared_ptr<FillBitmap> b, const MATRIX& inverse, uint16_t flags, bool smooth,
                  const ColorTransform* cx = nullptr) {
    shapes.emplace_back();
    addBitmapRect(&r, &shapes.back(), aa, px, std::move(b), inverse, flags, smooth, cx);
    return shapes.back();
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  VersionPlayer player;
  MemoryCanvas canvas;
  RRaster r;
  int32_t aa;
  std::deque<BitmapRect> shapes;
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST(BitmapFill, RepeatWrapsWithAPeriodOneUnitShort) {
  // At scale 1 a 4-pixel bitmap repeats every 4 pixels, but the period is (4 << 16) - 1: a start one unit
  // below column 1 reaches the period at pixel 3, which wraps to column 0. Each wrap moves the phase on by
  // one unit: from two units below column 1 the first wrap lands one unit below it (column 0 again), the
  // second on it. Mirrored, a step below 0 comes back one unit short of the period's end: column 2 from 0,
  // then column 3 from one unit below 0.
  Pixels32 b(4, 1, {kRed, kGreen, kBlue, kBlack});
  struct Case {
    int32_t a, tx;
    std::vector<uint32_t> want;
  };
  for (const Case& c :
       {Case{0x10000, 0, {kRed, kGreen, kBlue, kBlack, kRed, kGreen}},
        Case{0x10000, 0xFFFF, {kRed, kGreen, kBlue, kRed, kGreen, kBlue}},
        Case{0x10000, 0xFFFE, {kRed, kGreen, kBlue, kBlack, kRed, kGreen, kBlue, kRed}},
        Case{-0x10000, 0x10000, {kGreen, kRed, kBlue, kGreen, kRed, kBlack, kBlue, kGreen}}}) {
    const int32_t n = static_cast<int32_t>(c.want.size());
    Scene s(8, 2, 7);
    s.add({0, n, 0, 1}, b.bitmap, fixedMatrix(c.a, 0, 0, 0x10000, c.tx, 0), 0, false);
    s.r.flush();
    for (int x = 0; x < n; x++) EXPECT_EQ(s.at(x, 0), c.want[size_t(x)]) << "tx " << c.tx << " x " << x;
  }
}

TEST(BitmapFill, SpansByTargetAndSourceFormat) {
  // Smoothed 32-bit sources go straight into 32-bit targets only; a 16-bit target takes the fetch-then-write
  // path. Nearest samples go straight into either.
  Pixels32 b(2, 2, {kRed, kGreen, kBlue, kBlack});
  const MATRIX enlarge = fixedMatrix(0x4000, 0, 0, 0x4000, 0, 0);
  for (uint32_t target : {kPixelRgb555, kPixelRgb32, kPixelArgb32}) {
    Scene s(8, 8, 10, 1, nullptr, target);
    BitmapRect& smooth = s.add({0, 8, 0, 8}, b.bitmap, enlarge, RBitmapData::kClipped, true);
    BitmapRect& nearest = s.add({0, 8, 0, 8}, b.bitmap, enlarge, RBitmapData::kClipped, false);
    EXPECT_EQ(smooth.fill.bitmap->fetchDirect != nullptr, target != kPixelRgb555) << target;
    EXPECT_NE(nearest.fill.bitmap->fetchDirect, nullptr) << target;
  }
  // Sources below 8 bits per pixel draw transparent black, smoothed or not: over white the white stays.
  std::vector<uint8_t> bits(16, 0xFF);
  auto packed = std::make_shared<FillBitmap>(1, 4, 4, 4, bits.data(), true);
  for (bool smoothed : {false, true}) {
    Scene s(4, 4, 10);
    s.add({0, 4, 0, 4}, packed, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), RBitmapData::kClipped, smoothed);
    s.r.flush();
    EXPECT_EQ(s.at(1, 1), 0xFFFFFFFFu) << smoothed;
  }
}

TEST(BitmapFill, ClippedFillRepeatsItsEdgePixels) {
  // A 2 x 2 bitmap drawn 4 times larger over 12 x 12 pixels: beyond 8 pixels the last column and row repeat.
  Pixels32 b(2, 2, {kRed, kGreen, kBlue, kBlack});
  Scene s(12, 12, 10);
  s.add({0, 12, 0, 12}, b.bitmap, fixedMatrix(0x4000, 0, 0, 0x4000, 0, 0), RBitmapData::kClipped, false);
  s.r.flush();
  EXPECT_EQ(s.at(0, 0), kRed);
  EXPECT_EQ(s.at(5, 0), kGreen);
  EXPECT_EQ(s.at(11, 0), kGreen);
  EXPECT_EQ(s.at(0, 11), kBlue);
  EXPECT_EQ(s.at(11, 11), kBlack);
  EXPECT_EQ(s.at(11, 2), kGreen);
}

TEST(BitmapFill, SmoothingIsChosenByMappingAndVersion) {
  struct Case {
    const char* name;
    int32_t version;
    MATRIX inverse;
    bool smoothFlag;
    bool smoothed;
  } cases[] = {
      {"unit scale, integer offset", 10, fixedMatrix(0x10000, 0, 0, 0x10000, 3 << 16, 0), true, false},
      {"unit scale, half pixel, v8", 8, fixedMatrix(0x10000, 0, 0, 0x10000, 0x8000, 0), true, true},
      {"unit scale, half pixel, v7", 7, fixedMatrix(0x10000, 0, 0, 0x10000, 0x8000, 0), true, false},
      {"near unit scale rounds to unit", 10, fixedMatrix(0x10000 + 15, 0, 0, 0x10000, 0, 0), true, false},
      {"double size", 7, fixedMatrix(0x8000, 0, 0, 0x8000, 0, 0), true, true},
      {"marked not smoothed", 10, fixedMatrix(0x8000, 0, 0, 0x8000, 0x8000, 0), false, false},
  };
  Pixels32 b(4, 4, std::vector<uint32_t>(16, kRed));
  for (const Case& k : cases) {
    Scene s(4, 4, k.version);
    BitmapRect& f = s.add({0, 4, 0, 4}, b.bitmap, k.inverse, 0, k.smoothFlag);
    EXPECT_EQ((f.fill.bitmap->samplerFlags & RBitmapData::kSmoothing) != 0, k.smoothed) << k.name;
    EXPECT_EQ((f.fill.bitmap->samplerFlags & RBitmapData::kCentreOffsets) != 0, k.version >= 8) << k.name;
  }
}

TEST(BitmapFill, MipLevelsHalveTheMappingWhileLevelsExist) {
  struct Case {
    int32_t width, height;
    int32_t scale;  // inverse a = d
    int level;
  } cases[] = {
      {16, 16, 0x40000, 2},  // a quarter of its size: two halvings
      {16, 16, 0x20000, 1}, {16, 16, 0x1FFFF, 0}, {15, 16, 0x40000, 0},  // an odd width has no half level
      {12, 12, 0x80000, 2},  // 6 x 6, then 3 x 3 has no half level
  };
  for (const Case& k : cases) {
    std::vector<uint32_t> px(size_t(k.width * k.height), kRed);
    FillBitmap b(FillBitmap::kPremultiplied32, k.width, k.height, k.width * 4,
                 reinterpret_cast<const uint8_t*>(px.data()), false);
    FillBitmap* source = &b;
    MATRIX m = fixedMatrix(k.scale, 0, 0, k.scale, 5 << 16, -(3 << 16));
    EXPECT_EQ(chooseMipLevel(&m, &source), k.level) << k.width << " at " << k.scale;
    EXPECT_EQ(m.a, k.scale >> k.level);
    EXPECT_EQ(m.ty, -(3 << 16) / (1 << k.level));
    EXPECT_EQ(source->width(), k.width >> k.level);
  }
}

TEST(BitmapFill, HalfLevelAveragesBlocks) {
  std::vector<uint32_t> px = {0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF,
                              0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0x00000000};
  FillBitmap b(FillBitmap::kPremultiplied32, 4, 2, 16, reinterpret_cast<const uint8_t*>(px.data()), true);
  FillBitmap* h = b.halfSize();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h, b.halfSize());
  EXPECT_EQ(packPixel(h->expandedAt(0, 0)), 0xFF808080u);  // (2 x 255 + 2) >> 2 = 128
  EXPECT_EQ(packPixel(h->expandedAt(1, 0)), 0xBF0000BFu);  // (3 x 255 + 2) >> 2 = 191
  FillBitmap odd(FillBitmap::kPremultiplied32, 3, 2, 12, reinterpret_cast<const uint8_t*>(px.data()), true);
  EXPECT_EQ(odd.halfSize(), nullptr);
}

TEST(BitmapFill, BilinearSamplesMixNeighbours) {
  // Black and white side by side: the clamped smooth sample between them is the rounded-down mean, and
  // beyond the right edge the last column.
  Pixels32 b(2, 1, {0xFF000000, 0xFFFFFFFF});
  RBitmapData d;
  d.texels = b.bitmap->texels();
  EXPECT_EQ(packPixel(sampleSmoothClamped(d, 0x8000, 0)), 0xFF7F7F7Fu);
  EXPECT_EQ(packPixel(sampleSmoothClamped(d, 5 << 16, 0)), 0xFFFFFFFFu);
  EXPECT_EQ(packPixel(sampleSmoothClamped(d, -(5 << 16), 0)), 0xFF000000u);
  FillBitmap empty(FillBitmap::kPremultiplied32, 0, 0, 0, nullptr, false);
  d.texels = empty.texels();
  EXPECT_EQ(packPixel(sampleSmoothClamped(d, 0, 0)), 0xFF000000u);
}

TEST(BitmapFill, FastBlendSkipsClearPixelsAndCopiesOpaqueOnes) {
  Pixels32 b(4, 1, {0x00000000, kRed, 0x80000080, 0x00000000}, true);
  Scene s(4, 1, 10);
  BitmapRect& f = s.add({0, 4, 0, 1}, b.bitmap, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), 0, false);
  EXPECT_EQ(f.fill.mode, 1);
  s.r.flush();
  EXPECT_EQ(s.at(0, 0), 0xFFFFFFFFu);  // alpha 0 leaves the white background
  EXPECT_EQ(s.at(1, 0), kRed);
  EXPECT_EQ(s.at(2, 0), 0xFF7F7FFFu);  // 0x80 + white x 128 / 256
  EXPECT_EQ(s.at(3, 0), 0xFFFFFFFFu);
}

TEST(BitmapFill, IndexedAnd16BitSourcesAndTheColourTransform) {
  std::vector<SRGB> palette(256, 0xFF000000);
  palette[1] = kGreen;
  std::vector<uint8_t> indices = {0, 1};
  auto indexed =
      std::make_shared<FillBitmap>(FillBitmap::kIndexed, 2, 1, 2, indices.data(), false, palette.data());
  std::vector<uint16_t> rgb555 = {0x7C00, 0x001F};
  auto b16 = std::make_shared<FillBitmap>(FillBitmap::kRgb555, 2, 1, 4,
                                          reinterpret_cast<const uint8_t*>(rgb555.data()), false);
  ColorTransform half;
  half.redMul = half.greenMul = half.blueMul = 128;
  half.flags = ColorTransform::kHasMultiply;
  Scene s(2, 3, 10);
  MATRIX unit = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
  s.add({0, 2, 0, 1}, indexed, unit, 0, false);
  s.add({0, 2, 1, 2}, b16, unit, 0, false);
  s.add({0, 2, 2, 3}, b16, unit, 0, false, &half);
  s.r.flush();
  EXPECT_EQ(s.at(0, 0), kBlack);
  EXPECT_EQ(s.at(1, 0), kGreen);
  EXPECT_EQ(s.at(0, 1), kRed);
  EXPECT_EQ(s.at(1, 1), kBlue);
  EXPECT_EQ(s.at(0, 2), 0xFF7F0000u);
  EXPECT_EQ(s.at(1, 2), 0xFF00007Fu);
}

TEST(BitmapFill, DirectFetchesInto16BitTargets) {
  // Each source format straight into 555 pixels: 32-bit by its top five bits, indexed through the palette,
  // 555 copied.
  std::vector<SRGB> palette(256, 0xFF000000);
  palette[1] = kGreen;
  std::vector<uint8_t> indices = {1, 0};
  auto indexed =
      std::make_shared<FillBitmap>(FillBitmap::kIndexed, 2, 1, 2, indices.data(), false, palette.data());
  std::vector<uint16_t> rgb555 = {0x001F, 0x4210};
  auto b16 = std::make_shared<FillBitmap>(FillBitmap::kRgb555, 2, 1, 4,
                                          reinterpret_cast<const uint8_t*>(rgb555.data()), false);
  Pixels32 b32(2, 1, {kRed, 0xFF808080});
  Scene s(2, 3, 10, 1, nullptr, kPixelRgb555);
  MATRIX unit = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
  s.add({0, 2, 0, 1}, b32.bitmap, unit, 0, false);
  s.add({0, 2, 1, 2}, indexed, unit, 0, false);
  s.add({0, 2, 2, 3}, b16, unit, 0, false);
  s.r.flush();
  auto at16 = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(s.canvas.row(y))[x]; };
  EXPECT_EQ(at16(0, 0), 0x7C00);
  EXPECT_EQ(at16(1, 0), 0x4210);
  EXPECT_EQ(at16(0, 1), 0x03E0);
  EXPECT_EQ(at16(1, 1), 0x0000);
  EXPECT_EQ(at16(0, 2), 0x001F);
  EXPECT_EQ(at16(1, 2), 0x4210);
}

TEST(BitmapFill, RecordsWithoutPixelsPaintNothing) {
  Scene s(2, 1, 10);
  auto none = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, 2, 1, 8, nullptr, false);
  BitmapRect& f = s.add({0, 2, 0, 1}, none, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), 0, false);
  EXPECT_EQ(f.fill.type, RColor::kSolid);
  s.r.flush();
  EXPECT_EQ(s.at(0, 0), 0xFFFFFFFFu);
  // An empty bitmap makes a solid record straight away.
  RColor c;
  c.setBitmap(nullptr, std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, 0, 4, 0, nullptr, false),
              MATRIX{}, 0, true);
  EXPECT_EQ(c.type, RColor::kSolid);
}

TEST(BitmapFill, BuildLocksAndFreeCacheUnlocks) {
  Pixels32 b(2, 2, std::vector<uint32_t>(4, kRed));
  Scene s(2, 2, 10);
  BitmapRect& f = s.add({0, 2, 0, 2}, b.bitmap, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), 0, false);
  EXPECT_EQ(b.bitmap->lockCount(), 1);
  f.fill.build(&s.r);
  EXPECT_EQ(b.bitmap->lockCount(), 1);
  f.fill.freeCache();
  EXPECT_EQ(b.bitmap->lockCount(), 0);
}

TEST(BitmapFill, BitmapRectsShowTheirSourceRectangle) {
  // The right column of a 3 x 2 bitmap scaled onto 2 x 4 pixels; a rectangle without a bitmap is black.
  Pixels32 b(3, 2, {kRed, kGreen, kBlue, kBlack, kRed, kGreen});
  Scene s(4, 4, 10);
  SRECT source{2, 3, 0, 2};
  EXPECT_TRUE(s.r.addBitmapRect({0, 2, 0, 4}, b.bitmap, &source, false));
  EXPECT_TRUE(s.r.addBitmapRect({2, 4, 2, 4}));
  s.r.flush();
  EXPECT_EQ(s.at(0, 0), kBlue);
  EXPECT_EQ(s.at(1, 1), kBlue);
  EXPECT_EQ(s.at(1, 2), kGreen);
  EXPECT_EQ(s.at(0, 3), kGreen);
  EXPECT_EQ(s.at(3, 3), kBlack);
  EXPECT_EQ(s.at(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.bitmap->lockCount(), 1);
  s.r.releaseBitmapRects();
  EXPECT_EQ(b.bitmap->lockCount(), 0);
}

TEST(BitmapFill, SmoothRowsStraightIntoTheTargetMatchTheBlendedSampler) {
  // An opaque bitmap is sampled straight into the target, several pixels at a time; marked transparent, the
  // same pixels go one at a time through the expanded sampler and blend over the background, which an alpha
  // of 255 leaves untouched. Odd sizes, run lengths that end inside a group of four or eight, the wrap to
  // column and row 0 at the repeat edge, rows along x enlarged (neighbouring source words, also at the row's
  // end, and by a factor whose eight steps make whole columns, so that every group of eight has the same
  // weights), shrunk by up to 2 and by up to 3 (words inside a window of sixteen or twenty-four, also at the
  // row's end and mirrored), shrunk more (words far apart) and mirrored, and rotated mappings whose rows step
  // in both axes.
  std::vector<uint32_t> px(29 * 7);
  uint32_t seed = 0x2545F491;
  for (uint32_t& p : px) {
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8);
  }
  Pixels32 opaque(29, 7, px), marked(29, 7, px, true);
  for (const MATRIX& inv :
       {fixedMatrix(0x5A00, 0, 0, 0x7300, 0x1234, 0x4321),
        fixedMatrix(0x2300, 0, 0, 0x7300, 0x131234, 0x4321),
        fixedMatrix(0x6000, 0, 0, 0x7300, (26 << 16) - 0xB800, 0x4321),
        fixedMatrix(0x1C000, 0, 0, 0x9000, 0x8000, 0), fixedMatrix(-0x4100, 0, 0, 0x6000, 0x1C0000, 0x10000),
        fixedMatrix(0x14000, 0, 0, 0x7300, 0x2345, 0x4321), fixedMatrix(0x1A000, 0, 0, 0x9000, 0x6000, 0),
        fixedMatrix(0x12000, 0, 0, 0x9000, (7 << 16) + 0x3000, 0),
        fixedMatrix(-0x15800, 0, 0, 0x6000, 0x1C0000, 0x10000), fixedMatrix(0x1E800, 0, 0, 0x9000, 0x1000, 0),
        fixedMatrix(0x28000, 0, 0, 0x9000, 0x3000, 0), fixedMatrix(-0x2A000, 0, 0, 0x6000, 0x1C8000, 0x10000),
        fixedMatrix(0x2F000, 0, 0, 0x7300, 0x4321, 0x4321),
        fixedMatrix(0xB505, -0x4000, 0x3000, 0xA000, -(3 << 16), 5 << 16),
        fixedMatrix(-0x6100, 0x2200, -0x1800, -0x8800, 0x7FFF, 0x18000)}) {
    for (int32_t width : {1, 5, 8, 9, 15, 17, 37}) {
      Scene direct(41, 9, 10), blended(41, 9, 10);
      BitmapRect& a = direct.add({2, 2 + width, 0, 9}, opaque.bitmap, inv, 0, true);
      BitmapRect& b = blended.add({2, 2 + width, 0, 9}, marked.bitmap, inv, 0, true);
      ASSERT_NE(a.fill.bitmap->fetchDirect, nullptr);
      ASSERT_NE(a.fill.buildRun, b.fill.buildRun);
      direct.r.flush();
      blended.r.flush();
      for (int32_t y = 0; y < 9; y++) {
        for (int32_t x = 0; x < 41; x++) {
          ASSERT_EQ(direct.at(x, y), blended.at(x, y)) << x << "," << y << " width " << width;
        }
      }
    }
  }
}

TEST(BitmapFill, ClampedEndsOfClippedRowsArePaintedPixelByPixelValues) {
  // Outside its inner area a clipped, smoothed fill clamps each sample on its own and writes them in runs,
  // and along a row it fetches the samples whose column lies on the bitmap from the row clamped into it:
  // every pixel must be what the one-pixel path gives there, for runs of clamped samples at both ends of a
  // row longer than the 256-pixel buffer, whole rows above and below the bitmap, one-pixel rects, shrunk,
  // enlarged and mirrored mappings, samples exactly on the first and last column, and rotated mappings
  // (which step across rows and keep the clamped path).
  std::vector<uint32_t> px(5 * 4);
  uint32_t seed = 0x1234567;
  for (uint32_t& p : px) {
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8);
  }
  Pixels32 b(5, 4, px);
  struct Case {
    SRECT rect;
    MATRIX inverse;
  };
  for (const Case& c :
       {Case{{2, 698, 0, 8}, fixedMatrix(5 * 65536 / 150, 0, 0, 0x8000, -270 * 5 * 65536 / 150, -0x10000)},
        Case{{2, 698, 0, 8}, fixedMatrix(-0x300, 0, 0, 0x18000, 0x50000, -0x8000)},
        Case{{300, 301, 0, 8}, fixedMatrix(0x100, 0, 0, 0x8000, -300 * 0x100 + 0x18000, -0x10000)},
        Case{{1, 40, 0, 8}, fixedMatrix(0x30000, 0, 0, 0x8000, -0x20000, 0)},
        // Quarter-texel steps that land on column 0 and on the last column (4 << 16), forwards and mirrored.
        Case{{0, 33, 0, 8}, fixedMatrix(0x4000, 0, 0, 0xC000, 0x6000 - 6 * 0x4000, -0x10000)},
        Case{{0, 33, 0, 8}, fixedMatrix(-0x4000, 0, 0, 0xC000, 0x6000 + 26 * 0x4000, -0x8000)},
        Case{{3, 61, 1, 7}, fixedMatrix(0x1000, 0x0C00, -0x0C00, 0x9000, -0x8000, -0x18000)},
        Case{{3, 61, 1, 7}, fixedMatrix(0x1800, -0x0400, 0x0400, 0x7000, -0x6000, 0x10000)}}) {
    Scene s(700, 8, 10);
    BitmapRect& shape = s.add(c.rect, b.bitmap, c.inverse, RBitmapData::kClipped, true);
    ASSERT_NE(shape.fill.bitmap->samplerFlags & RBitmapData::kSmoothing, 0);
    s.r.flush();
    for (int32_t y = c.rect.ymin; y < c.rect.ymax; y++) {
      s.r.pixelRow = y;
      for (int32_t x = c.rect.xmin; x < c.rect.xmax; x++) {
        shape.fill.pixel(&shape.fill, x);
        ASSERT_EQ(s.at(x, y), packPixel(shape.fill.colorPixel())) << x << "," << y;
      }
    }
    shape.fill.freeCache();
  }
}

// A 16 x 16 checker of four colours, rotated by 30 degrees, scaled by 2.5 and smoothed, over 64 x 64 pixels;
// the second row of shapes shows it clipped and through the area filter at a third of its size.
PngImage renderBitmapScene(int32_t aa, int32_t size = 64, RasterWorkers* workers = nullptr) {
  std::vector<uint32_t> px(256);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      uint32_t colours[4] = {0xFFE03020, 0xFF2060E0, 0xFFF0F0F0, 0x80004000};
      px[size_t(y * 16 + x)] = colours[((x / 4) + (y / 4) * 2) & 3];
    }
  }
  Pixels32 b(16, 16, px, true);
  Scene s(size, size, 10, aa, workers);
  s.r.bitmapQuality = 5;
  double rad = 30 * M_PI / 180, k = 1 / 2.5;
  MATRIX inv = fixedMatrix(int32_t(std::lrint(std::cos(rad) * k * 65536)),
                           int32_t(std::lrint(-std::sin(rad) * k * 65536)),
                           int32_t(std::lrint(std::sin(rad) * k * 65536)),
                           int32_t(std::lrint(std::cos(rad) * k * 65536)), 3 << 16, 1 << 15);
  s.add({2, size - 2, 2, 40}, b.bitmap, inv, 0, true);
  s.add({2, 30, 44, 62}, b.bitmap, fixedMatrix(0x8000, 0, 0, 0x8000, -(2 << 15), -(44 << 15)),
        RBitmapData::kClipped, true);
  s.add({34, size - 2, 44, size - 2}, b.bitmap, fixedMatrix(0x30000, 0, 0, 0x30000, 0, 0), 0, true);
  s.r.flush();
  PngImage image{size, size, {}};
  for (int32_t y = 0; y < size; y++) {
    for (int32_t x = 0; x < size; x++) image.argb.push_back(s.at(x, y));
  }
  return image;
}

TEST(BitmapFill, BandsPaintTheSamePixels) {
  // Large enough for the paint pass to split it over worker bands; each band uses its own record clones.
  ThreadWorkers workers(8);
  PngImage one = renderBitmapScene(4, 128);
  PngImage banded = renderBitmapScene(4, 128, &workers);
  EXPECT_GT(workers.posts, 0);
  EXPECT_EQ(one.argb, banded.argb);
}

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='BitmapFill.GoldenScene*'
TEST(BitmapFill, GoldenScene) {
  for (int32_t aa : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "factor " << aa);
    PngImage got = renderBitmapScene(aa);
    std::string path = std::string(TARRO_TEST_DATA) + "/golden/bitmap_fill_aa" + std::to_string(aa) + ".png";
    expectMatchesGolden(path, got);
    // Known pixels: the clipped fill at double size shows the top-left block's colour, its right edge repeats
    // the bitmap's column 15 beyond the bitmap, and the corner outside every shape stays white.
    EXPECT_EQ(got.argb[size_t(46 * 64 + 4)], 0xFFE03020u);
    EXPECT_EQ(got.argb[0], 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace coreplayer
