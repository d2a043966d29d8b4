#include "render/soft/blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/soft/blur_params.h"

namespace coreplayer {
namespace {

TEST(BoxBlurParams, WorkedSizes) {
  BoxBlurParams p;
  ASSERT_TRUE(computeBoxBlurParams(100, &p, 3.0));
  EXPECT_EQ(p.subShift, 5);
  EXPECT_EQ(p.taps, 2);
  EXPECT_EQ(p.window, 4);
  EXPECT_EQ(p.edgeWeight, 0);
  EXPECT_EQ(p.edgeComplement, 32);
  EXPECT_EQ(p.complementShift, 5);
  EXPECT_EQ(p.totalShift, 0);
  EXPECT_EQ(p.reciprocal, 65536 / 96);
  EXPECT_EQ(p.reciprocal24, (1 << 24) / 96 + 1);
  EXPECT_EQ(p.interior, 96);

  ASSERT_TRUE(computeBoxBlurParams(100, &p, 4.0));
  EXPECT_EQ(p.subShift, 4);
  EXPECT_EQ(p.edgeWeight, 8);
  EXPECT_EQ(p.totalShift, 6);
  EXPECT_EQ(p.edgeShift, 3);
  EXPECT_EQ(p.complementShift, 3);

  ASSERT_TRUE(computeBoxBlurParams(100000, &p, 300.0));  // limited to 254
  EXPECT_EQ(p.subShift, 0);
  EXPECT_EQ(p.taps, 127);
  EXPECT_EQ(p.edgeWeight, 0);
}

TEST(BoxBlurParams, NothingToDo) {
  BoxBlurParams p{};
  p.taps = 77;
  EXPECT_FALSE(computeBoxBlurParams(100, &p, 1.0));
  EXPECT_FALSE(computeBoxBlurParams(100, &p, -5.0));
  EXPECT_FALSE(computeBoxBlurParams(2, &p, 50.0));  // half a 2-pixel line is 1
  EXPECT_FALSE(computeBoxBlurParams(100, &p, std::nan("")));
  EXPECT_EQ(p.taps, 77);
}

// floor((a * sum of 2B+1 taps + c * (two end taps)) / f), end samples standing for the outside.
std::vector<uint8_t> naivePass(const std::vector<uint8_t>& s, double size) {
  BoxBlurParams p;
  int n = int(s.size());
  if (!computeBoxBlurParams(n, &p, size)) return s;
  int a = 1 << p.subShift, c = p.edgeWeight, b = p.taps - 1;
  int f = a * (2 * b + 1) + 2 * c;
  auto at = [&](int j) { return int(s[std::clamp(j, 0, n - 1)]); };
  // Prefix sums over the line extended by b + 1 copies of each end sample.
  std::vector<int> prefix(1, 0);
  for (int j = -b - 1; j < n + b + 1; j++) prefix.push_back(prefix.back() + at(j));
  auto range = [&](int lo, int hi) { return prefix[hi + b + 2] - prefix[lo + b + 1]; };  // s[lo..hi]
  std::vector<uint8_t> out(n);
  for (int i = 0; i < n; i++) {
    int sum = c * (at(i - b - 1) + at(i + b + 1)) + a * range(i - b, i + b);
    out[i] = uint8_t(sum / f);
  }
  return out;
}

TEST(BlurLines, AlphaPassMatchesNaiveSumForEverySize) {
  std::mt19937 random(7);
  for (int step = 64; step <= 254 * 64; step++) {
    double size = step / 64.0;
    int n = 520 + int(random() % 64);
    std::vector<uint8_t> line(n);
    for (auto& v : line) v = uint8_t(random());
    std::vector<uint8_t> out(n);
    blurLinesAlpha(line.data(), n, out.data(), 1, n, 1, 1, size);
    ASSERT_EQ(out, naivePass(line, size)) << "size " << size;
  }
}

TEST(BlurLines, ArgbPassIsTheAlphaPassPerChannelAndTransposes) {
  std::mt19937 random(3);
  const int n = 300, rows = 3;
  for (double size : {1.5, 2.0, 3.0, 7.25, 40.0, 127.9, 200.0, 300.0}) {
    std::vector<uint32_t> src(n * rows);
    for (auto& p : src) {
      uint32_t a = random() & 0xFF;
      p = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
    }
    std::vector<uint32_t> dst(n * rows);
    blurLinesArgb(reinterpret_cast<uint8_t*>(src.data()), n * 4, reinterpret_cast<uint8_t*>(dst.data()),
                  rows * 4, n, rows, 1, size);
    for (int r = 0; r < rows; r++) {
      std::vector<std::vector<uint8_t>> ch(4, std::vector<uint8_t>(n));
      for (int j = 0; j < n; j++) {
        for (int k = 0; k < 4; k++) ch[k][j] = uint8_t(src[r * n + j] >> (8 * k));
      }
      for (auto& c : ch) c = naivePass(c, size);
      for (int j = 0; j < n; j++) {
        uint32_t expected = uint32_t(ch[3][j]) << 24 | ch[2][j] << 16 | ch[1][j] << 8 | ch[0][j];
        ASSERT_EQ(dst[j * rows + r], expected) << "size " << size << " row " << r << " at " << j;
      }
    }
  }
}

TEST(BlurLines, WorkedKernels) {
  std::vector<uint8_t> line = {0, 0, 90, 30, 0, 0, 0, 0};
  std::vector<uint8_t> out(8);
  blurLinesAlpha(line.data(), 8, out.data(), 1, 8, 1, 1, 3.0);  // (s[i-1] + s[i] + s[i+1]) / 3
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 30, 40, 40, 10, 0, 0, 0}));
  blurLinesAlpha(line.data(), 8, out.data(), 1, 8, 1, 1, 2.0);  // (16, 32, 16) >> 6
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 22, 52, 37, 7, 0, 0, 0}));
}

TEST(BlurLines, ConstantLineStaysConstantAndZeroAlphaIsZero) {
  std::vector<uint32_t> line(200, 0x80402010u);
  std::vector<uint32_t> out(200);
  blurLinesArgb(reinterpret_cast<uint8_t*>(line.data()), 800, reinterpret_cast<uint8_t*>(out.data()), 4, 200,
                1, 3, 37.3);
  for (uint32_t p : out) ASSERT_EQ(p, 0x80402010u);
  // Full white at every size: a lane that overflowed would carry into its neighbour.
  std::vector<uint32_t> white(520, 0xFFFFFFFFu), whiteOut(520);
  for (int step = 64; step <= 254 * 64; step += 3) {
    blurLinesArgb(reinterpret_cast<uint8_t*>(white.data()), 520 * 4,
                  reinterpret_cast<uint8_t*>(whiteOut.data()), 4, 520, 1, 1, step / 64.0);
    ASSERT_EQ(whiteOut, white) << step / 64.0;
  }

  // Colour without alpha (not premultiplied) still comes out as transparent black.
  std::vector<uint32_t> stray(50, 0x00FFFFFFu);
  blurLinesArgb(reinterpret_cast<uint8_t*>(stray.data()), 200, reinterpret_cast<uint8_t*>(out.data()), 4, 50,
                1, 1, 5.0);
  for (int i = 0; i < 50; i++) ASSERT_EQ(out[i], 0u);
}

TEST(BlurLines, LinesBlurredTogetherMatchLinesBlurredAlone) {
  // Whole groups of eight lines go through the wide variant where the processor has one, the rest one by
  // one: every line must come out as it does alone. Sizes dividing by a shift and by the reciprocal, one to
  // three passes, a short line, lines read upwards, full white and colour without alpha among them.
  std::mt19937 random(11);
  const int rows = 19;
  for (int n : {5, 131}) {
    std::vector<uint32_t> src(size_t(n) * rows);
    for (auto& p : src) {
      uint32_t a = random() & 0xFF;
      p = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
    }
    std::fill_n(src.begin() + 4 * n, n, 0xFFFFFFFFu);
    std::fill_n(src.begin() + 9 * n, n, 0x00FFFFFFu);
    for (double size : {2.0, 4.0, 3.0, 7.25, 40.0, 200.0}) {
      for (int passes : {1, 2, 3}) {
        for (bool upwards : {false, true}) {
          const uint8_t* first =
              reinterpret_cast<const uint8_t*>(src.data() + (upwards ? (rows - 1) * n : 0));
          const ptrdiff_t step = upwards ? -4 * n : 4 * n;
          std::vector<uint32_t> together(src.size()), alone(n);
          blurLinesArgb(first, step, reinterpret_cast<uint8_t*>(together.data()), rows * 4, n, rows, passes,
                        size);
          for (int r = 0; r < rows; r++) {
            blurLinesArgb(first + r * step, n * 4, reinterpret_cast<uint8_t*>(alone.data()), 4, n, 1, passes,
                          size);
            for (int j = 0; j < n; j++) {
              ASSERT_EQ(together[size_t(j) * rows + r], alone[j])
                  << "n " << n << " size " << size << " passes " << passes << " row " << r << " at " << j;
            }
          }
        }
      }
    }
  }
}

TEST(BlurLines, NoPassCopiesIntoColumns) {
  uint8_t src[2][3] = {{1, 2, 3}, {4, 5, 6}};
  uint8_t dst[3][2] = {};
  blurLinesAlpha(&src[0][0], 3, &dst[0][0], 2, 3, 2, 0, 50.0);
  const uint8_t expected[3][2] = {{1, 4}, {2, 5}, {3, 6}};
  EXPECT_EQ(std::memcmp(dst, expected, 6), 0);
  uint8_t one = 9, outOne = 0;
  blurLinesAlpha(&one, 1, &outOne, 1, 1, 1, 3, 10.0);  // a one-sample line is copied
  EXPECT_EQ(outOne, 9);
}

TEST(BlurQuality, Factors) {
  EXPECT_EQ(blurQualityFactor(0), 0.0f);
  EXPECT_EQ(blurQualityFactor(1), 1.0f);
  EXPECT_EQ(blurQualityFactor(3), 2.7f);
  EXPECT_EQ(blurQualityFactor(10), 4.6f);
  EXPECT_EQ(blurQualityFactor(11), 5.0f);
  EXPECT_EQ(blurQualityFactor(15), 7.0f);
  EXPECT_EQ(blurQualityFactor(20), 10.0f);
}

class BlurCanvas : public ::testing::Test {
 protected:
  BlurCanvas() : src(9, 9, kPixelArgb32), dst(9, 9, kPixelArgb32) {
    *src.pixel32(4, 4) = 0xFFFFFFFF;
    for (int y = 0; y < 9; y++) {
      for (int x = 0; x < 9; x++) *dst.pixel32(x, y) = 0x11111111;
    }
  }
  MemoryCanvas src, dst;
  MemoryCanvasFactory factory;
};

TEST_F(BlurCanvas, SinglePixelSpreadsIntoABox) {
  BlurSettings b{3, 3, 1};
  ASSERT_TRUE(blurCanvasRect(b, src, {0, 9, 0, 9}, dst, 0, 0, {}, &factory));
  for (int y = 0; y < 9; y++) {
    for (int x = 0; x < 9; x++) {
      bool inBox = std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1;
      ASSERT_EQ(*dst.pixel32(x, y), inBox ? 0x1C1C1C1Cu : 0u) << x << "," << y;  // 255 / 3 / 3 = 28
    }
  }
}

TEST_F(BlurCanvas, CopiesWhenNothingToBlur) {
  for (BlurSettings b : {BlurSettings{8, 8, 0}, BlurSettings{1, 1, 3}, BlurSettings{std::nan(""), 1, 1}}) {
    ASSERT_TRUE(blurCanvasRect(b, src, {3, 6, 3, 6}, dst, 0, 0, {}, &factory));
    EXPECT_EQ(*dst.pixel32(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(*dst.pixel32(0, 0), 0u);
    EXPECT_EQ(*dst.pixel32(4, 4), 0x11111111u);  // outside the copied 3 x 3
  }
}

TEST_F(BlurCanvas, AWindowWritesThatPartOfTheWholeBlur) {
  // The whole source rectangle is blurred (its ends stand for what lies beyond) and only the window lands,
  // at the destination point; without a blur the window is copied. A window outside the rectangle, or
  // placed past the destination, writes nothing.
  MemoryCanvas big(37, 23, kPixelArgb32);
  std::mt19937 random(9);
  for (int y = 0; y < 23; y++) {
    for (int x = 0; x < 37; x++) {
      uint32_t a = random() & 0xFF;
      *big.pixel32(x, y) =
          a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
    }
  }
  const SRECT rect{2, 35, 1, 22}, window{5, 29, 3, 17};
  for (BlurSettings b : {BlurSettings{7, 5, 2}, BlurSettings{4, 4, 0}}) {
    MemoryCanvas whole(33, 21, kPixelArgb32), part(30, 20, kPixelArgb32);
    ASSERT_TRUE(blurCanvasRect(b, big, rect, whole, 0, 0, {}, &factory));
    ASSERT_TRUE(blurCanvasRect(b, big, rect, part, 3, 2, {}, &factory, &window));
    for (int y = 0; y < 20; y++) {
      for (int x = 0; x < 30; x++) {
        bool inside = x >= 3 && x < 3 + window.width() && y >= 2 && y < 2 + window.height();
        uint32_t want = inside ? *whole.pixel32(window.xmin + x - 3, window.ymin + y - 2) : 0u;
        ASSERT_EQ(*part.pixel32(x, y), want) << x << "," << y << " quality " << b.quality;
      }
    }
    const SRECT outside{20, 34, 0, 5};
    EXPECT_FALSE(blurCanvasRect(b, big, rect, part, 0, 0, {}, &factory, &outside));
    EXPECT_FALSE(blurCanvasRect(b, big, rect, part, 10, 0, {}, &factory, &window));
  }
}

TEST_F(BlurCanvas, LeavesSixteenBitAndClippedAwayDestinationsAlone) {
  MemoryCanvas d16(9, 9, kPixelRgb555);
  EXPECT_FALSE(blurCanvasRect({4, 4, 1}, src, {0, 9, 0, 9}, d16, 0, 0, {}, &factory));
  for (int i = 0; i < 9 * d16.getRowBytes(); i++) ASSERT_EQ(d16.pixels()[i], 0);
  EXPECT_FALSE(blurCanvasRect({4, 4, 1}, src, {0, 9, 0, 9}, dst, 9, 0, {}, &factory));
  EXPECT_EQ(*dst.pixel32(8, 0), 0x11111111u);
}

TEST_F(BlurCanvas, OtherSourceFormatGoesThroughATemporaryAndBottomUpRowsAreHonoured) {
  MemoryCanvas opaque(9, 9, kPixelRgb32, /*bottomUp=*/true);
  *opaque.pixel32(4, 4) = 0xFFFFFFFF;
  MemoryCanvas bottomUpDst(9, 9, kPixelArgb32, /*bottomUp=*/true);
  ASSERT_TRUE(blurCanvasRect({3, 3, 1}, opaque, {0, 9, 0, 9}, bottomUpDst, 0, 0, {}, &factory));
  EXPECT_EQ(factory.created, 1);
  EXPECT_EQ(*bottomUpDst.pixel32(3, 5), 0x1C1C1C1Cu);
  EXPECT_EQ(*bottomUpDst.pixel32(2, 2), 0u);
}

}  // namespace
}  // namespace coreplayer
