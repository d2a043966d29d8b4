// The convolution filter: growth and kernel centre, the divisor rules, edge handling, alpha and a golden
// image of a small sharpening kernel.
#include "render/soft/filter_convolution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/soft/colour_math.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

// Applies f to a 12 x 12 source into a canvas of the grown size.
std::unique_ptr<MemoryCanvas> run(ConvolutionFilterCore& f, MemoryCanvas& src) {
  SRECT content{0, src.width(), 0, src.height()}, q;
  EXPECT_TRUE(f.growBounds(content, content, &q, 1, {}));
  auto dst = std::make_unique<MemoryCanvas>(q.width(), q.height(), kPixelArgb32);
  EXPECT_TRUE(f.apply(&src, content, dst.get(), q, content, {}));
  return dst;
}

std::unique_ptr<ConvolutionFilterCore> make(int32_t x, int32_t y, std::vector<double> m,
                                            std::optional<double> divisor = {}) {
  auto f = std::make_unique<ConvolutionFilterCore>();
  ConvolutionArguments a;
  a.matrixX = x;
  a.matrixY = y;
  a.matrix = std::move(m);
  a.divisor = divisor;
  f->setFromScript(a);
  return f;
}

void pattern(MemoryCanvas& src) {
  fill(src,
       [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 20) << 8; });
}

TEST(ConvolutionFilter, GrowthAndKernelCentre) {
  SRECT in{0, 10, 0, 10}, out;
  auto three = make(3, 3, {});
  ASSERT_TRUE(three->growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{-1, 11, -1, 11}));
  // 4 x 4 grows by 2; its only weight in the first column and row reads (cx - 2, cy - 2).
  std::vector<double> m(16, 0.0);
  m[0] = 1;
  auto four = make(4, 4, m, 1.0);
  ASSERT_TRUE(four->growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{-2, 12, -2, 12}));
  MemoryCanvas src(12, 12, kPixelArgb32);
  pattern(src);
  auto d = run(*four, src);
  // Destination (x, y) is centred on source (x - 2, y - 2) and reads (x - 4, y - 4).
  EXPECT_EQ(*d->pixel32(9, 7), *src.pixel32(5, 3));
}

TEST(ConvolutionFilter, DivisorRules) {
  auto ones = make(3, 3, std::vector<double>(9, 1.0));
  EXPECT_EQ(ones->divisor, 9.0f);
  EXPECT_EQ(make(0, 0, {})->divisor, 0.0f);
  // Divisor 0 divides by 1: the identity kernel copies opaque pixels exactly.
  std::vector<double> id(9, 0.0);
  id[4] = 1;
  auto zero = make(3, 3, id, 0.0);
  MemoryCanvas src(12, 12, kPixelArgb32);
  pattern(src);
  auto d = run(*zero, src);
  for (int32_t y = 0; y < 12; y++) {
    for (int32_t x = 0; x < 12; x++) ASSERT_EQ(*d->pixel32(x + 1, y + 1), *src.pixel32(x, y));
  }
  // A NaN divisor or bias counts as 0.
  zero->divisor = NAN;
  zero->bias = NAN;
  auto n = run(*zero, src);
  EXPECT_EQ(*n->pixel32(5, 5), *src.pixel32(4, 4));
}

TEST(ConvolutionFilter, EdgesAndAlpha) {
  MemoryCanvas src(6, 6, kPixelArgb32);
  fill(src, [](int32_t, int32_t) { return 0xFF000000u; });
  *src.pixel32(3, 3) = 0x80402010u;  // half transparent
  *src.pixel32(2, 3) = 0;            // transparent
  std::vector<double> id(9, 0.0);
  id[4] = 1;
  auto f = make(3, 3, id);
  auto d = run(*f, src);
  EXPECT_EQ(*d->pixel32(4, 4), multiplyArgbByAlpha(unmultiplyArgb(0x80402010u) | 0xFF000000u, 0x80));
  EXPECT_EQ(*d->pixel32(3, 4), 0u);  // preserveAlpha keeps a transparent pixel transparent

  // Outside the source: the clamped edge, or the colour.
  auto box = make(3, 3, std::vector<double>(9, 1.0));
  box->clamp = false;
  box->color = 0xFF00FF00u;
  box->preserveAlpha = false;
  auto g = run(*box, src);
  EXPECT_EQ((*g->pixel32(1, 1) >> 8) & 0xFF, 141u);  // five of nine samples green: 1275 / 9 - 0.499
  box->clamp = true;
  auto c = run(*box, src);
  EXPECT_EQ((*c->pixel32(1, 1) >> 8) & 0xFF, 0u);
  // A weighted value of 10.9 rounds down (the bias carries -0.499), 11.0 stays.
  for (auto [weight, want] : {std::pair{10.9 / 255, 10u}, std::pair{11.0 / 255, 11u}}) {
    MemoryCanvas white(1, 1, kPixelArgb32);
    *white.pixel32(0, 0) = 0xFFFFFFFFu;
    auto k = make(1, 1, {weight}, 1.0);
    auto out = run(*k, white);
    EXPECT_EQ(*out->pixel32(0, 0) & 0xFF, want) << weight;
  }
}

TEST(ConvolutionFilter, ZeroSizeCopiesResizeAndRecord) {
  MemoryCanvas src(12, 12, kPixelArgb32);
  pattern(src);
  auto none = make(0, 3, {});
  auto d = run(*none, src);
  EXPECT_EQ(*d->pixel32(7, 1), *src.pixel32(7, 1));  // a plain copy to the region's corner

  auto f = make(2, 2, {1, 2, 3, 4});
  f->resizeMatrix(3, 2);
  EXPECT_EQ(f->count(), 6);
  EXPECT_EQ(f->matrix[3], 4.0f);
  EXPECT_EQ(f->matrix[5], 0.0f);
  f->resizeMatrix(1, 1);
  EXPECT_EQ(f->count(), 6);  // never shrinks
  EXPECT_TRUE(f->equals(*f->clone()));

  Record r = Record().u8(2).u8(1).f32(2).f32(1).f32(1).f32(1).u8(1).u8(2).u8(3).u8(4).u8(2);
  SwfBitParser p = r.parser();
  auto rec = ConvolutionFilterCore::fromRecord(p);
  EXPECT_EQ(rec->matrixX, 2);
  EXPECT_EQ(rec->divisor, 2.0f);
  EXPECT_EQ(rec->color, 0x04010203u);
  EXPECT_FALSE(rec->preserveAlpha);
  EXPECT_TRUE(rec->clamp);
  Record cut = Record().u8(255).u8(255).f32(1);
  SwfBitParser q = cut.parser();
  auto big = ConvolutionFilterCore::fromRecord(q);
  EXPECT_EQ(big->count(), 65025);
  EXPECT_FALSE(big->preserveAlpha || big->clamp);
}

// A sharpening kernel over a soft disc: symmetric left to right.
TEST(ConvolutionFilter, GoldenSharpen) {
  MemoryCanvas src(16, 16, kPixelArgb32);
  fill(src, [](int32_t x, int32_t y) {
    int32_t r = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
    uint32_t a = r < 100 ? 255u : r < 200 ? 128u : 0u;
    return multiplyArgbByAlpha(0xFFC08040u, a);
  });
  auto f = make(3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0});
  f->preserveAlpha = false;
  auto d = run(*f, src);
  int32_t n = d->width();
  for (int32_t y = 0; y < n; y++) {
    for (int32_t x = 0; x < n; x++) ASSERT_EQ(*d->pixel32(x, y), *d->pixel32(n - 1 - x, y)) << x << "," << y;
  }
  expectGolden("filter_convolution.png", *d);
}

}  // namespace
}  // namespace coreplayer
