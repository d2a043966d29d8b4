// VP6 reconstruction: the transforms, the prediction of inter blocks (bilinear, four-tap, the reference edge
// filter), the edge filter's correction, and the frame stores' borders and rotation.
#include <gtest/gtest.h>

#include <cstring>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"
#include "vp6_test_context.h"

namespace {

using namespace coreplayer::vcodec::vp6;

uint8_t clampTo8(int v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

TEST(Vp6Transform, DcOnlyBlock) {
  int16_t coefficients[64] = {1};
  int16_t dequant[64];
  for (int16_t& f : dequant) f = 188;
  int16_t residual[64];
  vp6IdctDc(coefficients, dequant, residual);
  for (int16_t r : residual) ASSERT_EQ(r, 6);  // (188 + 15) >> 5
  EXPECT_EQ(coefficients[0], 0);
}

// The reduced transforms equal the full one on the coefficients they cover and leave the others in place.
TEST(Vp6Transform, ReducedTransformsMatchTheFullOne) {
  int16_t dequant[64];
  for (int i = 0; i < 64; i++) dequant[i] = int16_t(i == 0 ? 100 : 120);
  uint32_t seed = 7;
  for (int trial = 0; trial < 50; trial++) {
    for (const auto& [transform, count] : {std::pair<Vp6Transform, int>{vp6Idct3, 3}, {vp6Idct10, 10}}) {
      int16_t a[64] = {}, b[64] = {};
      for (int i = 0; i < count; i++) {
        seed = seed * 1103515245 + 12345;
        a[i] = b[i] = int16_t(int((seed >> 16) % 121) - 60);
      }
      a[count] = 9;  // beyond the reduced transform's reach
      int16_t reduced[64], full[64];
      transform(a, dequant, reduced);
      vp6IdctFull(b, dequant, full);
      ASSERT_EQ(std::memcmp(reduced, full, sizeof full), 0) << "count " << count << " trial " << trial;
      EXPECT_EQ(a[count], 9);
      for (int i = 0; i < count; i++) EXPECT_EQ(a[i], 0);
    }
  }
}

// A 32 x 32 context whose previous frame holds `pixel(x, y)` over the whole bordered luma plane (x, y from
// the plane's top-left), with the function tables filled.
testvp6::ContextPtr predictionContext(uint8_t (*pixel)(int, int)) {
  vp6InitOnce();
  testvp6::ContextPtr c = testvp6::newContext(32, 32);
  VP6Frame& f = *c->previous;
  for (int y = 0; y < f.height + 2 * f.border; y++)
    for (int x = 0; x < f.yStride; x++) f.base[0][y * f.yStride + x] = pixel(x, y);
  c->quantiser = 10;
  return c;
}

// Block 0 of the picture's first macroblock with the vector, and its reference pixel (x, y) from the block.
struct PredictedBlock {
  uint8_t out[64];
  const uint8_t* reference;
  int stride;
};

PredictedBlock predict(VP6DecoderContext& c, VP6Vector v) {
  PredictedBlock p;
  VP6BlockRecord& block = c.blocks[0];
  block.offset = 16 * 3 * c.yStride + 48;
  block.type = 2;
  block.vx = v.x;
  block.vy = v.y;
  vp6PredictBlock(c, block, p.out);
  p.reference = c.previous->base[0] + block.offset;
  p.stride = c.yStride;
  return p;
}

uint8_t noise(int x, int y) {
  return uint8_t((x * 73 + y * 151 + (x * y) % 7 * 29) & 255);
}
// Soft 8 x 8 block edges (the filter corrects small steps only).
uint8_t checker8(int x, int y) {
  return ((x / 8 + y / 8) & 1) ? 110 : 100;
}
// 0, 255, 255, 0 across, shifted by two every two rows: the horizontal four-tap pass overshoots both ways.
uint8_t stripes(int x, int y) {
  const int phase = (x + 2 * ((y >> 1) & 1)) & 3;
  return phase == 1 || phase == 2 ? 255 : 0;
}

int bilinearAt(const uint8_t* p, int step, int f8) {
  return ((128 - 16 * f8) * p[0] + 16 * f8 * p[step] + 64) >> 7;
}

int fourTapAt(const uint8_t* p, int step, const int16_t* t) {
  return clampTo8((t[0] * p[-step] + t[1] * p[0] + t[2] * p[step] + t[3] * p[2 * step] + 64) >> 7);
}

TEST(Vp6Prediction, NegativeQuarterVectorUsesThePairAtMinus1And0) {
  auto c = predictionContext(noise);
  c->profile = 0;
  const PredictedBlock p = predict(*c, {-1, 0});
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++)
      ASSERT_EQ(p.out[8 * r + k], bilinearAt(p.reference + r * p.stride + k - 1, 1, 6)) << r << "," << k;
}

TEST(Vp6Prediction, WholeMultipleOf8VectorIsNotEdgeFiltered) {
  auto c = predictionContext(checker8);
  c->profile = 1;
  c->loopFilter = true;
  const PredictedBlock whole = predict(*c, {32, 32});  // 8 pixels both ways
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++)
      ASSERT_EQ(whole.out[8 * r + k], whole.reference[(r + 8) * whole.stride + k + 8]);
  const PredictedBlock shifted = predict(*c, {36, 32});  // 9 pixels across: an 8 x 8 edge inside the block
  int changed = 0;
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++)
      changed += shifted.out[8 * r + k] != shifted.reference[(r + 8) * shifted.stride + k + 9];
  EXPECT_GT(changed, 0);
}

TEST(Vp6Prediction, FilterMode2UsesFourTapsOnlyWithinTheVectorLength) {
  auto c = predictionContext(noise);
  c->profile = 1;
  c->filterMode = 2;
  c->maxVectorCode = 1;  // 2 << 1: four quarter pixels
  c->varianceThreshold = 0;
  c->filterSelection = 16;
  const PredictedBlock near = predict(*c, {3, 0});
  const PredictedBlock far = predict(*c, {7, 0});
  int fourTapDiffers = 0;
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++) {
      const uint8_t* n = near.reference + r * near.stride + k;
      ASSERT_EQ(near.out[8 * r + k], fourTapAt(n, 1, kVp6FourTapFilters[16][6])) << r << "," << k;
      const uint8_t* f = far.reference + r * far.stride + k + 1;
      ASSERT_EQ(far.out[8 * r + k], bilinearAt(f, 1, 6)) << r << "," << k;
      fourTapDiffers += fourTapAt(n, 1, kVp6FourTapFilters[16][6]) != bilinearAt(n, 1, 6);
    }
  EXPECT_GT(fourTapDiffers, 0);
  // Code 0 sets no length limit.
  c->maxVectorCode = 0;
  const PredictedBlock unlimited = predict(*c, {7, 0});
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++)
      ASSERT_EQ(unlimited.out[8 * r + k],
                fourTapAt(unlimited.reference + r * unlimited.stride + k + 1, 1, kVp6FourTapFilters[16][6]));
}

TEST(Vp6Prediction, FourTapOutputIsClampedInBothPasses) {
  auto c = predictionContext(stripes);
  c->profile = 1;
  c->filterMode = 1;
  c->filterSelection = 16;
  const PredictedBlock p = predict(*c, {1, 1});  // eighth position 2 both ways
  const int16_t* t = kVp6FourTapFilters[16][2];
  int unclampedDiffers = 0;
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++) {
      int clamped[4], raw[4];
      for (int j = 0; j < 4; j++) {
        const uint8_t* q = p.reference + (r + j - 1) * p.stride + k;
        const int sum = (t[0] * q[-1] + t[1] * q[0] + t[2] * q[1] + t[3] * q[2] + 64) >> 7;
        clamped[j] = clampTo8(sum);
        raw[j] = sum;
      }
      auto vertical = [&](const int* v) {
        return clampTo8((t[0] * v[0] + t[1] * v[1] + t[2] * v[2] + t[3] * v[3] + 64) >> 7);
      };
      ASSERT_EQ(p.out[8 * r + k], vertical(clamped)) << r << "," << k;
      unclampedDiffers += vertical(raw) != vertical(clamped);
    }
  EXPECT_GT(unclampedDiffers, 0);
}

TEST(Vp6Prediction, BlockVariance) {
  uint8_t block[8 * 8];
  for (int i = 0; i < 64; i++) block[i] = uint8_t(i % 2 ? 0 : (i / 16) * 10);  // sampled: 0, 10, 20, 30 rows
  // Sum 4 * 60 = 240, squares 4 * 1400 = 5600: (16 * 5600 - 240^2) >> 8 = 125.
  EXPECT_EQ(vp6BlockVariance(block, 8), 125);
}

TEST(Vp6EdgeFilter, CorrectionByEdgeDifference) {
  struct Case {
    int b, c;  // a = d = 100 around them
    int t;
    int b2, c2;  // after the filter
  };
  // v = a - d + 3 (c - b) + 4, V = |v >> 3|: full correction up to t, falling to none at 2t.
  const Case cases[] = {
      {100, 120, 8, 108, 112},  // V = 8 = t: full
      {100, 132, 8, 104, 128},  // V = 12: t - 4
      {100, 142, 8, 100, 142},  // V = 16 = 2t: none
      {120, 100, 8, 113, 107},  // negative, V = |(-56) >> 3| = 7
      {100, 101, 8, 100, 101},  // V = 0
  };
  for (const Case& k : cases) {
    uint8_t rows[12][4];
    for (auto& row : rows) {
      row[0] = 100;
      row[1] = uint8_t(k.b);
      row[2] = uint8_t(k.c);
      row[3] = 100;
    }
    vp6EdgeFilterVertical(&rows[0][2], 4, k.t);
    for (const auto& row : rows) {
      ASSERT_EQ(row[1], k.b2) << k.b << " " << k.c;
      ASSERT_EQ(row[2], k.c2) << k.b << " " << k.c;
      ASSERT_EQ(row[0], 100);
    }
  }
  // The horizontal filter is the same across a row edge.
  uint8_t column[4][12];
  for (int x = 0; x < 12; x++) column[0][x] = column[3][x] = 100, column[1][x] = 100, column[2][x] = 120;
  vp6EdgeFilterHorizontal(&column[2][0], 12, 8);
  EXPECT_EQ(column[1][5], 108);
  EXPECT_EQ(column[2][11], 112);
}

TEST(Vp6FrameStore, BordersRepeatTheEdgesAndGoldenFollowsKeyFrames) {
  auto c = testvp6::newContext(32, 16);
  VP6Frame& f = *c->work;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) f.origin[0][y * f.yStride + x] = uint8_t(x + 10 * y);
  for (int p = 1; p < 3; p++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 16; x++) f.origin[p][y * f.chromaStride + x] = uint8_t(p * 50 + x + y);
  c->keyFrame = true;
  VP6Frame* work = c->work;
  vp6RotateFrames(*c);
  ASSERT_EQ(c->previous, work);
  ASSERT_EQ(c->picture, work);
  const VP6Frame& g = *c->golden;
  EXPECT_EQ(g.origin[0][-48 * g.yStride - 48], 0);                    // top-left corner: pixel (0, 0)
  EXPECT_EQ(g.origin[0][(15 + 48) * g.yStride + 31 + 47], 31 + 150);  // bottom-right corner
  EXPECT_EQ(g.origin[0][5 * g.yStride - 1], 50);                      // left border of row 5
  EXPECT_EQ(g.origin[2][-24 * g.chromaStride + 15 + 24], 100 + 15);
  // An inter frame without golden refresh leaves the golden frame.
  c->keyFrame = false;
  c->goldenRefresh = false;
  c->work->origin[0][0] = 77;
  vp6RotateFrames(*c);
  EXPECT_EQ(c->previous->origin[0][0], 77);
  EXPECT_EQ(c->golden->origin[0][0], 0);
}

}  // namespace
