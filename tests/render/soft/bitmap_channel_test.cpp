// copyChannel, merge and paletteMap on straight values; noise, perlinNoise (against the published
// turbulence reference code) and pixelDissolve.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "bitmap_test_util.h"
#include "render/soft/bitmap_core.h"

namespace coreplayer {
namespace {

using namespace testing_bitmaps;

TEST(BitmapChannel, CopyChannel) {
  Host host;
  auto src = makeCore(host, 2, 1, false, 0xFF000080);
  auto dst = makeCore(host, 2, 1, true, 0xFFFFFFFF);
  // Blue into alpha of a transparent bitmap: straight 0x80FFFFFF, stored premultiplied.
  dst->copyChannel(src->canvas(), {0, 2, 0, 1}, {0, 0}, 4, 8);
  EXPECT_EQ(stored(*dst, 0, 0), 0x80808080u);
  // Into the alpha of an opaque bitmap: nothing changes.
  auto opaque = makeCore(host, 2, 1, false, 0xFF112233);
  opaque->copyChannel(src->canvas(), {0, 2, 0, 1}, {0, 0}, 4, 8);
  EXPECT_EQ(stored(*opaque, 0, 0), 0xFF112233u);
  // Blue into red, clipped at the right edge; an unknown source channel copies 0.
  opaque->copyChannel(src->canvas(), {0, 2, 0, 1}, {1, 0}, 4, 1);
  EXPECT_EQ(stored(*opaque, 0, 0), 0xFF112233u);
  EXPECT_EQ(stored(*opaque, 1, 0), 0xFF802233u);
  opaque->copyChannel(src->canvas(), {0, 2, 0, 1}, {0, 0}, 3, 2);
  EXPECT_EQ(stored(*opaque, 0, 0), 0xFF110033u);
}

TEST(BitmapChannel, MergeMixesEachChannel) {
  Host host;
  struct Case {
    uint32_t mul, expect;
  };
  for (Case c : {Case{256, 0xFF0000FF}, Case{0, 0xFF00FF00}, Case{128, 0xFF007F7F}}) {
    SCOPED_TRACE(c.mul);
    auto src = makeCore(host, 1, 1, false, 0xFF0000FF);
    auto dst = makeCore(host, 1, 1, false, 0xFF00FF00);
    dst->merge(src->canvas(), {0, 1, 0, 1}, {0, 0}, c.mul, c.mul, c.mul, c.mul);
    EXPECT_EQ(stored(*dst, 0, 0), c.expect);
  }
  // Transparent destination: alpha mixes too and the result is premultiplied by it.
  auto src = makeCore(host, 1, 1, true, 0xFFFF0000);
  auto dst = makeCore(host, 1, 1, true, 0x00000000);
  dst->merge(src->canvas(), {0, 1, 0, 1}, {0, 0}, 256, 256, 256, 128);
  EXPECT_EQ(dst->getPixel32(0, 0) >> 24, 0x7Fu);
  EXPECT_EQ(stored(*dst, 0, 0), 0x7F7F0000u);
}

TEST(BitmapChannel, PaletteMapAddsTableEntries) {
  Host host;
  std::vector<int32_t> red(256), carry(256);
  for (int i = 0; i < 256; i++) {
    red[i] = i << 16;
    carry[i] = 0x100;  // carries into green
  }
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    auto src = makeCore(host, 2, 1, transparent, 0);
    stored(*src, 0, 0) = transparent ? 0x80400000 : 0xFF123456;
    stored(*src, 1, 0) = 0xFFABCDEF;
    auto dst = makeCore(host, 2, 1, transparent, 0);
    src->paletteMap(dst->canvas(), {0, 2, 0, 1}, {0, 0}, red.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(stored(*dst, 0, 0), stored(*src, 0, 0));
    EXPECT_EQ(stored(*dst, 1, 0), 0xFFABCDEFu);
  }
  auto src = makeCore(host, 1, 1, false, 0xFF0000FF);
  auto dst = makeCore(host, 1, 1, false, 0);
  src->paletteMap(dst->canvas(), {0, 1, 0, 1}, {0, 0}, nullptr, nullptr, carry.data(), nullptr);
  EXPECT_EQ(stored(*dst, 0, 0), 0xFF000100u);
}

TEST(BitmapChannel, OverlappingSourceAndDestinationReadTheOriginalPixels) {
  Host host;
  auto core = makeCore(host, 3, 1, false, 0xFF000000);
  stored(*core, 0, 0) = 0xFF0000FF;
  // Blue to red one pixel to the right, within one bitmap: each result comes from the pixel before it.
  core->copyChannel(core->canvas(), {0, 2, 0, 1}, {1, 0}, 4, 4);
  EXPECT_EQ(stored(*core, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(stored(*core, 2, 0), 0xFF000000u);
}

TEST(BitmapNoise, NoiseDrawsSelectedChannels) {
  Host host;
  auto a = makeCore(host, 8, 8, false, 0);
  a->noise({0, 8, 0, 8}, 77, 0, 0, 15, false);
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) ASSERT_EQ(stored(*a, x, y), 0xFF000000u);
  }
  auto s0 = makeCore(host, 8, 8, true, 0), s1 = makeCore(host, 8, 8, true, 0);
  s0->noise({0, 8, 0, 8}, 0, 0, 255, 15, false);
  s1->noise({0, 8, 0, 8}, 1, 0, 255, 15, false);
  std::set<uint32_t> distinct;
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      ASSERT_EQ(stored(*s0, x, y), stored(*s1, x, y));
      distinct.insert(stored(*s0, x, y));
    }
  }
  EXPECT_GT(distinct.size(), 60u);
  // The first pixel of seed 1 in grey: one draw, 16807 mod 256 = 167.
  auto g = makeCore(host, 1, 1, false, 0);
  g->noise({0, 1, 0, 1}, 1, 0, 255, 1, true);
  EXPECT_EQ(stored(*g, 0, 0), 0xFFA7A7A7u);
  // Blue only, within a range.
  auto b = makeCore(host, 16, 1, false, 0);
  b->noise({0, 16, 0, 1}, 5, 10, 12, 4, false);
  for (int32_t x = 0; x < 16; x++) {
    uint32_t p = stored(*b, x, 0);
    EXPECT_EQ(p & 0xFFFFFF00, 0xFF000000u);
    EXPECT_GE(p & 0xFF, 10u);
    EXPECT_LE(p & 0xFF, 12u);
  }
}

// The published turbulence reference code, transcribed in its own style (truncating lattice cells,
// stitch set-up from float products), with its stitch test mended.
namespace reference {
constexpr int BSize = 0x100, BM = 0xff, PerlinN = 0x1000;
constexpr long RAND_m = 2147483647, RAND_a = 16807, RAND_q = 127773, RAND_r = 2836;
int uLatticeSelector[BSize + BSize + 2];
double fGradient[4][BSize + BSize + 2][2];
struct StitchInfo {
  int nWidth, nHeight, nWrapX, nWrapY;
};
long setup_seed(long lSeed) {
  if (lSeed <= 0) lSeed = -(lSeed % (RAND_m - 1)) + 1;
  if (lSeed > RAND_m - 1) lSeed = RAND_m - 1;
  return lSeed;
}
long random(long lSeed) {
  long result = RAND_a * (lSeed % RAND_q) - RAND_r * (lSeed / RAND_q);
  if (result <= 0) result += RAND_m;
  return result;
}
void init(long lSeed) {
  double s;
  int i, j, k;
  lSeed = setup_seed(lSeed);
  for (k = 0; k < 4; k++) {
    for (i = 0; i < BSize; i++) {
      uLatticeSelector[i] = i;
      for (j = 0; j < 2; j++)
        fGradient[k][i][j] = (double)(((lSeed = random(lSeed)) % (BSize + BSize)) - BSize) / BSize;
      s = double(sqrt(fGradient[k][i][0] * fGradient[k][i][0] + fGradient[k][i][1] * fGradient[k][i][1]));
      fGradient[k][i][0] /= s;
      fGradient[k][i][1] /= s;
    }
  }
  while (--i) {
    k = uLatticeSelector[i];
    uLatticeSelector[i] = uLatticeSelector[j = (lSeed = random(lSeed)) % BSize];
    uLatticeSelector[j] = k;
  }
  for (i = 0; i < BSize + 2; i++) {
    uLatticeSelector[BSize + i] = uLatticeSelector[i];
    for (k = 0; k < 4; k++)
      for (j = 0; j < 2; j++) fGradient[k][BSize + i][j] = fGradient[k][i][j];
  }
}
double s_curve(double t) {
  return t * t * (3. - 2. * t);
}
double lerp(double t, double a, double b) {
  return a + t * (b - a);
}
double noise2(int nColorChannel, double vec[2], StitchInfo* pStitchInfo) {
  int bx0, bx1, by0, by1, b00, b10, b01, b11;
  double rx0, rx1, ry0, ry1, *q, sx, sy, a, b, t, u, v;
  int i, j;
  // As published the cells are masked to 8 bits before the stitch test below, which then never holds;
  // here they are masked after it, as stitching intends.
  t = vec[0] + PerlinN;
  bx0 = ((int)t);
  bx1 = (bx0 + 1);
  rx0 = t - (int)t;
  rx1 = rx0 - 1.0f;
  t = vec[1] + PerlinN;
  by0 = ((int)t);
  by1 = (by0 + 1);
  ry0 = t - (int)t;
  ry1 = ry0 - 1.0f;
  if (pStitchInfo != NULL) {
    if (bx0 >= pStitchInfo->nWrapX) bx0 -= pStitchInfo->nWidth;
    if (bx1 >= pStitchInfo->nWrapX) bx1 -= pStitchInfo->nWidth;
    if (by0 >= pStitchInfo->nWrapY) by0 -= pStitchInfo->nHeight;
    if (by1 >= pStitchInfo->nWrapY) by1 -= pStitchInfo->nHeight;
  }
  bx0 &= BM;
  bx1 &= BM;
  by0 &= BM;
  by1 &= BM;
  i = uLatticeSelector[bx0];
  j = uLatticeSelector[bx1];
  b00 = uLatticeSelector[i + by0];
  b10 = uLatticeSelector[j + by0];
  b01 = uLatticeSelector[i + by1];
  b11 = uLatticeSelector[j + by1];
  sx = double(s_curve(rx0));
  sy = double(s_curve(ry0));
  q = fGradient[nColorChannel][b00];
  u = rx0 * q[0] + ry0 * q[1];
  q = fGradient[nColorChannel][b10];
  v = rx1 * q[0] + ry0 * q[1];
  a = lerp(sx, u, v);
  q = fGradient[nColorChannel][b01];
  u = rx0 * q[0] + ry1 * q[1];
  q = fGradient[nColorChannel][b11];
  v = rx1 * q[0] + ry1 * q[1];
  b = lerp(sx, u, v);
  return lerp(sy, a, b);
}
double turbulence(int nColorChannel, double* point, double fBaseFreqX, double fBaseFreqY, int nNumOctaves,
                  bool bFractalSum, bool bDoStitching, double fTileX, double fTileY, double fTileWidth,
                  double fTileHeight) {
  StitchInfo stitch;
  StitchInfo* pStitchInfo = NULL;
  if (bDoStitching) {
    if (fBaseFreqX != 0.0) {
      double fLoFreq = double(floor(fTileWidth * fBaseFreqX)) / fTileWidth;
      double fHiFreq = double(ceil(fTileWidth * fBaseFreqX)) / fTileWidth;
      if (fBaseFreqX / fLoFreq < fHiFreq / fBaseFreqX)
        fBaseFreqX = fLoFreq;
      else
        fBaseFreqX = fHiFreq;
    }
    if (fBaseFreqY != 0.0) {
      double fLoFreq = double(floor(fTileHeight * fBaseFreqY)) / fTileHeight;
      double fHiFreq = double(ceil(fTileHeight * fBaseFreqY)) / fTileHeight;
      if (fBaseFreqY / fLoFreq < fHiFreq / fBaseFreqY)
        fBaseFreqY = fLoFreq;
      else
        fBaseFreqY = fHiFreq;
    }
    pStitchInfo = &stitch;
    stitch.nWidth = int(fTileWidth * fBaseFreqX + 0.5f);
    stitch.nWrapX = int(fTileX * fBaseFreqX + PerlinN + stitch.nWidth);
    stitch.nHeight = int(fTileHeight * fBaseFreqY + 0.5f);
    stitch.nWrapY = int(fTileY * fBaseFreqY + PerlinN + stitch.nHeight);
  }
  double fSum = 0.0f;
  double vec[2];
  vec[0] = point[0] * fBaseFreqX;
  vec[1] = point[1] * fBaseFreqY;
  double ratio = 1;
  for (int nOctave = 0; nOctave < nNumOctaves; nOctave++) {
    if (bFractalSum)
      fSum += double(noise2(nColorChannel, vec, pStitchInfo) / ratio);
    else
      fSum += double(fabs(noise2(nColorChannel, vec, pStitchInfo)) / ratio);
    vec[0] *= 2;
    vec[1] *= 2;
    ratio *= 2;
    if (pStitchInfo != NULL) {
      stitch.nWidth *= 2;
      stitch.nWrapX = 2 * stitch.nWrapX - PerlinN;
      stitch.nHeight *= 2;
      stitch.nWrapY = 2 * stitch.nWrapY - PerlinN;
    }
  }
  return fSum;
}
}  // namespace reference

TEST(BitmapNoise, PerlinNoiseMatchesTheTurbulenceReference) {
  Host host;
  struct Case {
    int32_t seed, octaves;
    bool fractal, stitch;
    double baseX, baseY;
  };
  const Case cases[] = {
      {7, 1, true, false, 16, 12},
      {123, 3, false, false, 20, 9.5},
      {-5, 4, true, true, 13, 17},
      {42, 2, false, true, 7, 7},
  };
  const int32_t w = 24, h = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    auto core = makeCore(host, w, h, true, 0);
    ASSERT_TRUE(core->perlinNoise({0, w, 0, h}, c.octaves, c.seed, c.stitch, c.fractal, 1 | 2 | 4 | 8, false,
                                  c.baseX, c.baseY, nullptr, nullptr));
    reference::init(c.seed);
    int worst = 0;
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        double point[2] = {double(x), double(y)};
        int v[4];
        for (int ch = 0; ch < 4; ch++) {
          double t = reference::turbulence(ch, point, 1 / c.baseX, 1 / c.baseY, c.octaves, c.fractal,
                                           c.stitch, 0, 0, w, h);
          double value = c.fractal ? (t * 255 + 255) / 2 : t * 255;
          v[ch] = int(std::lround(value));
        }
        const int a = std::clamp(v[3], 0, 255);
        const uint32_t p = stored(*core, x, y);
        worst = std::max(worst, std::abs(int(p >> 24) - a));
        for (int ch = 0; ch < 3; ch++) {
          const int expect = std::clamp(v[ch], 0, a);
          worst = std::max(worst, std::abs(int((p >> (16 - 8 * ch)) & 0xFF) - expect));
        }
      }
    }
    // Rounding of the half-way values may differ by one.
    EXPECT_LE(worst, 1);
  }
}

TEST(BitmapNoise, PerlinNoiseWithoutFrequencyIsFlatAndOffsetsShiftIt) {
  Host host;
  auto flat = makeCore(host, 5, 5, false, 0);
  ASSERT_TRUE(flat->perlinNoise({0, 5, 0, 5}, 3, 9, false, true, 7, false, 0, 0, nullptr, nullptr));
  for (int32_t y = 0; y < 5; y++) {
    for (int32_t x = 0; x < 5; x++) ASSERT_EQ(stored(*flat, x, y), stored(*flat, 0, 0));
  }
  // An offset of 3 pixels in x moves the pattern 3 pixels left.
  auto a = makeCore(host, 10, 4, false, 0), b = makeCore(host, 10, 4, false, 0);
  const double zero[2] = {0, 0}, three[2] = {3, 3};
  ASSERT_TRUE(a->perlinNoise({0, 10, 0, 4}, 2, 4, false, false, 7, true, 8, 8, zero, zero));
  ASSERT_TRUE(b->perlinNoise({0, 10, 0, 4}, 2, 4, false, false, 7, true, 8, 8, three, zero));
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 7; x++) EXPECT_EQ(stored(*b, x, y), stored(*a, x + 3, y));
  }
}

TEST(BitmapNoise, PixelDissolveWalksTheShiftRegister) {
  Host host;
  MemoryCanvasFactory views;
  auto count = [](SBitmapCore& c, uint32_t v) {
    int n = 0;
    for (int32_t y = 0; y < c.getHeight(); y++) {
      for (int32_t x = 0; x < c.getWidth(); x++) n += stored(c, x, y) == v;
    }
    return n;
  };
  // 1 x n and n x 1 change nothing.
  for (SRECT r : {SRECT{0, 1, 0, 8}, SRECT{0, 8, 0, 1}}) {
    auto core = makeCore(host, 8, 8, false, 0xFF000000);
    EXPECT_EQ(SBitmapCore::pixelDissolve(core->canvas(), r, core->canvas(), {0, 0}, 99, 10, 0xFF0000, &views),
              99);
    EXPECT_EQ(count(*core, 0xFFFF0000), 0);
  }
  // Count 0: only the top-left pixel; the seed (or the mask for seed 0) comes back.
  auto core = makeCore(host, 8, 8, false, 0xFF000000);
  EXPECT_EQ(SBitmapCore::pixelDissolve(core->canvas(), {0, 8, 0, 8}, core->canvas(), {0, 0}, 0, 0, 0xFF0000,
                                       &views),
            0x30);
  EXPECT_EQ(count(*core, 0xFFFF0000), 1);
  EXPECT_EQ(stored(*core, 0, 0), 0xFFFF0000u);
  // Two calls continuing from the returned seed write what one call of both counts writes.
  auto once = makeCore(host, 8, 8, false, 0xFF000000), twice = makeCore(host, 8, 8, false, 0xFF000000);
  int32_t s1 = SBitmapCore::pixelDissolve(once->canvas(), {0, 8, 0, 8}, once->canvas(), {0, 0}, 5, 30,
                                          0xFF0000, &views);
  int32_t s2 = SBitmapCore::pixelDissolve(twice->canvas(), {0, 8, 0, 8}, twice->canvas(), {0, 0}, 5, 12,
                                          0xFF0000, &views);
  s2 = SBitmapCore::pixelDissolve(twice->canvas(), {0, 8, 0, 8}, twice->canvas(), {0, 0}, s2, 18, 0xFF0000,
                                  &views);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(count(*once, 0xFFFF0000), 31);
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) EXPECT_EQ(stored(*once, x, y), stored(*twice, x, y));
  }
  // More pixels than positions: one register period covers the rectangle, then the call returns.
  auto all = makeCore(host, 6, 5, false, 0xFF000000);
  SBitmapCore::pixelDissolve(all->canvas(), {0, 6, 0, 5}, all->canvas(), {0, 0}, 1, 1000000, 0xFF0000,
                             &views);
  EXPECT_EQ(count(*all, 0xFFFF0000), 30);
  // From another bitmap of the other format: source pixels are copied, through a temporary canvas.
  auto src = makeCore(host, 4, 4, true, 0x80FF0000);
  auto dst = makeCore(host, 4, 4, false, 0xFF000000);
  SBitmapCore::pixelDissolve(src->canvas(), {0, 4, 0, 4}, dst->canvas(), {0, 0}, 1, 100, 0, &views);
  EXPECT_EQ(count(*dst, 0xFF800000), 16);
  EXPECT_EQ(views.created, 1);
}

}  // namespace
}  // namespace coreplayer
