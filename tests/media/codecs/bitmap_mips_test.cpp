// Sampling and mip levels of BitmapBits: the per-format fetch (16-bit widening, clamping), bilinear and box
// samples, the mip chain's sizes, the 2 x 2 halving, reduced decodes of purged images (lossless and JPEG,
// and below three halvings), the rebuild of changed rectangles and the levels' cache accounting.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "tests/media/codecs/image_tags.h"
#include "tests/support/jpeg_streams.h"

namespace coreplayer {
namespace {

using testing::Built;
using testing::Bytes;
using testing::TestHost;

// A 32-bit bitmap of its own pixels.
std::unique_ptr<BitmapBits> bits32(int32_t w, int32_t h, std::initializer_list<uint32_t> pixels = {}) {
  auto b = std::make_unique<BitmapBits>();
  EXPECT_TRUE(b->allocBits(bm32Bit, w, h, nullptr, false, false));
  uint32_t* p = reinterpret_cast<uint32_t*>(b->pixels());
  int i = 0;
  for (uint32_t v : pixels) p[i++] = v;
  return b;
}

std::vector<uint32_t> pixelsOf(BitmapBits* b) {
  std::vector<uint32_t> out;
  b->lockBits(false);
  for (int32_t y = 0; b->lockedPixels() && y < b->getHeight(); y++)
    for (int32_t x = 0; x < b->getWidth(); x++) out.push_back(b->getPixel(x, y));
  b->unlockBits();
  return out;
}

// A premultiplied lossless tag (format 5, tag 36) of random pixels, and the same pixels as words.
Bytes randomLossless(uint16_t w, uint16_t h, std::vector<uint32_t>* words) {
  std::mt19937 random(7);
  Bytes raw;
  for (int i = 0; i < w * h; i++) {
    const uint32_t a = random() & 0xFF, r = (random() & 0xFF) * a / 255, g = (random() & 0xFF) * a / 255,
                   b = (random() & 0xFF) * a / 255;
    raw.insert(raw.end(), {uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)});
    words->push_back(a << 24 | r << 16 | g << 8 | b);
  }
  return testing::tag(kDefineBitsLossless2, testing::lossless(bm32Bit, w, h, raw));
}

TEST(BitmapMipsTest, OnlyEvenSizesOfTwoOrMoreHaveAHalfSizeLevel) {
  TestHost host;
  auto odd = bits32(5, 4);
  EXPECT_EQ(odd->getMipChild(&host), nullptr);
  auto b = bits32(4, 4);
  BitmapBits* half = b->getMipChild(&host);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->getWidth(), 2);
  EXPECT_EQ(half->getHeight(), 2);
  EXPECT_EQ(half->format(), bm32Bit);
  EXPECT_EQ(half->rowBytes(), 8);
  EXPECT_EQ(half->mipParent(), b.get());
  EXPECT_EQ(b->getMipChild(&host), half) << "made once";
  BitmapBits* quarter = half->getMipChild(&host);
  ASSERT_NE(quarter, nullptr);
  EXPECT_EQ(quarter->getWidth(), 1);
  EXPECT_EQ(quarter->getMipChild(&host), nullptr);
  auto none = std::make_unique<BitmapBits>();
  ASSERT_TRUE(none->allocBits(bm32Bit, 4, 4, nullptr, false, true));
  EXPECT_EQ(none->getMipChild(&host), nullptr) << "marked without levels";
}

TEST(BitmapMipsTest, HalvingSumsEachBlockAndShiftsRightByTwo) {
  TestHost host;
  auto b = bits32(2, 2, {0xFFFF0000, 0xFFFF0000, 0, 0});
  BitmapBits* half = b->getMipChild(&host);
  EXPECT_EQ(pixelsOf(half), std::vector<uint32_t>{0x7F7F0000}) << "510 >> 2 is 127, not the rounded 128";
  EXPECT_EQ(host.cache.bytes(2), 32u) << "the level is accounted in its category, rows aligned to 32 bytes";
  // Indexed and 16-bit sources are read through their table and widening.
  BitmapColorTable table;
  table.count = 2;
  table.entries[0] = 0xFF0000FF;
  table.entries[1] = 0xFFFFFFFF;
  BitmapBits indexed;
  ASSERT_TRUE(indexed.allocBits(bm8Bit, 2, 2, &table, false, false));
  indexed.pixels()[0] = 1;
  EXPECT_EQ(pixelsOf(indexed.getMipChild(&host)), std::vector<uint32_t>{0xFF3F3FFF});
}

TEST(BitmapMipsTest, SixteenBitPixelsWidenThroughTheRenderersTableAndPositionsClamp) {
  BitmapBits b;
  ASSERT_TRUE(b.allocBits(bm16Bit, 2, 1, nullptr, false, false));
  const uint16_t words[2] = {0x7FFF, 0x0001};
  std::memcpy(b.pixels(), words, 4);
  b.lockBits(false);
  EXPECT_EQ(b.getPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.getPixel(1, 0), 0xFF00000Fu) << "blue 15, green and red 0";
  EXPECT_EQ(b.getPixel(-3, -1), 0xFFFFFFFFu);
  EXPECT_EQ(b.getPixel(9, 4), 0xFF00000Fu);
  b.unlockBits();
}

TEST(BitmapMipsTest, BilinearSamplesHitPixelsExactlyAndClampWithoutBlendingOutwards) {
  auto b = bits32(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00});
  const BitmapSampler unit;
  EXPECT_EQ(b->sampleSmooth(1 << 16, 0, unit), 0xFFFFFFFFu);
  EXPECT_EQ(b->sampleSmooth(0, 1 << 16, unit), 0xFF0000FFu);
  // Half a pixel left of the first column: the edge pixel alone, no mix with anything outside.
  EXPECT_EQ(b->sampleSmooth(-0x8000, -0x8000, unit), 0xFF000000u);
  // Half way between the top two.
  EXPECT_EQ(b->sampleSmooth(0x8000, 0, unit), 0xFF7F7F7Fu);
}

TEST(BitmapMipsTest, TheBoxFilterWithTheModeFlagSkipsTransparentPixels) {
  auto b = bits32(4, 1, {0xFFFF0000, 0, 0, 0xFFFF0000});
  BitmapSampler reduce;
  reduce.rightDx = 4 << 16;
  reduce.downDy = 1 << 16;
  const uint32_t mixed = b->sampleSmooth(0, 0, reduce);
  EXPECT_LT(mixed >> 24, 0xFFu) << "transparent pixels thin the average";
  reduce.skipTransparent = true;
  // Weights 255 and 256 (first column, partial), each cut by the first row's 255 / 256: the reciprocal of
  // their sum, truncated to 24 bits, gives 254 of 255.
  EXPECT_EQ(b->sampleSmooth(0, 0, reduce), 0xFEFE0000u);
  // A footprint of transparent pixels only: nothing without the flag, the centre pixel with it.
  auto clear = bits32(4, 1, {0x00000000, 0, 0, 0});
  reduce.skipTransparent = false;
  EXPECT_EQ(clear->sampleSmooth(0, 0, reduce), 0u);
}

TEST(BitmapMipsTest, APurgedLosslessImageIsDecodedStraightIntoItsLevels) {
  std::vector<uint32_t> words;
  Built top(randomLossless(8, 8, &words));
  top.build();
  ASSERT_TRUE(top.bits->hasPixels());
  // The levels as halving the decoded top makes them.
  std::vector<uint32_t> fromPixels[3];
  BitmapBits* level = top.bits.get();
  for (auto& expected : fromPixels) {
    level = level->getMipChild(&top.host);
    expected = pixelsOf(level);
  }
  top.bits->purgeBits(true);
  ASSERT_FALSE(top.bits->hasPixels());
  // Each level alone, with nothing above it decoded: the same pixels, and the top stays purged.
  for (int k = 0; k < 3; k++) {
    level = top.bits.get();
    for (int i = 0; i <= k; i++) level = level->getMipChild(&top.host);
    EXPECT_EQ(pixelsOf(level), fromPixels[k]) << "level " << k + 1;
    EXPECT_FALSE(top.bits->hasPixels()) << "level " << k + 1;
    top.bits->dropMipChain();
  }
}

TEST(BitmapMipsTest, ThreeHalvingsBelowAPurgedJpegDecodeAtOneEighthWithoutAFullDecode) {
  const Bytes jpeg = tarro::testing::jpegColourStream(64, 64, 200, 40, 40);
  Built top(testing::tag(kDefineBitsJpeg2, jpeg));
  top.build();
  ASSERT_TRUE(top.bits->hasPixels());
  const uint32_t full = top.bits->getPixel(30, 30);
  top.bits->purgeBits(true);
  BitmapBits* level = top.bits.get();
  for (int i = 0; i < 3; i++) level = level->getMipChild(&top.host);
  ASSERT_EQ(level->getWidth(), 8);
  level->lockBits(false);
  ASSERT_NE(level->lockedPixels(), nullptr);
  const uint32_t reduced = level->getPixel(4, 4);
  level->unlockBits();
  EXPECT_FALSE(top.bits->hasPixels()) << "the top was never decoded";
  EXPECT_EQ(top.host.cache.bytes(1), 0u);
  EXPECT_EQ(top.host.cache.bytes(2), 8u * 8u * 4u);
  for (int c = 0; c < 24; c += 8) EXPECT_NEAR(int(reduced >> c & 0xFF), int(full >> c & 0xFF), 3) << c;
  // Four halvings down: the 1/8 level is decoded first and halved once.
  BitmapBits* sixteenth = level->getMipChild(&top.host);
  level->purgeBits(false);
  ASSERT_FALSE(level->hasPixels());
  EXPECT_EQ(pixelsOf(sixteenth).size(), 16u);
  EXPECT_TRUE(level->hasPixels());
  EXPECT_FALSE(top.bits->hasPixels());
}

TEST(BitmapMipsTest, AJpegWithAnAlphaPlaneAveragesTheAlphaOverEachBlock) {
  const Bytes jpeg = tarro::testing::jpegColourStream(16, 16, 255, 255, 255);
  Bytes alpha(256);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) alpha[size_t(y * 16 + x)] = x < 8 ? 0x40 : 0xFF;
  Built top(testing::tag(kDefineBitsJpeg3, testing::jpegWithAlpha(jpeg, testing::zlib(alpha))));
  BitmapBits* half = top.bits->getMipChild(&top.host);
  EXPECT_EQ(half, nullptr) << "no size before the first build";
  top.build(true);
  half = top.bits->getMipChild(&top.host);
  ASSERT_NE(half, nullptr);
  half->lockBits(false);
  ASSERT_NE(half->lockedPixels(), nullptr);
  EXPECT_TRUE(half->hasAlphaFlag());
  EXPECT_EQ(half->getPixel(0, 0) >> 24, 0x40u);
  EXPECT_EQ(half->getPixel(7, 7) >> 24, 0xFFu);
  EXPECT_LE(half->getPixel(0, 0) & 0xFF, 0x40u) << "no colour above its alpha";
  half->unlockBits();
  EXPECT_FALSE(top.bits->hasPixels());
}

TEST(BitmapMipsTest, InvalidatingARectangleRebuildsOnlyItsHalfInTheLevels) {
  TestHost host;
  auto b = bits32(8, 8);
  uint32_t* p = reinterpret_cast<uint32_t*>(b->pixels());
  BitmapBits* half = b->getMipChild(&host);
  BitmapBits* quarter = half->getMipChild(&host);
  ASSERT_EQ(pixelsOf(half).size(), 16u);
  ASSERT_EQ(pixelsOf(quarter).size(), 4u);
  ASSERT_TRUE(half->hasPixels());
  std::fill(p, p + 64, 0xFFFFFFFFu);
  b->invalidateMipRect({0, 3, 0, 1});
  const std::vector<uint32_t> h = pixelsOf(half);
  EXPECT_EQ(h[0], 0xFFFFFFFFu);
  EXPECT_EQ(h[1], 0xFFFFFFFFu);
  EXPECT_EQ(h[4], 0u) << "row 1 of the half level lies outside rows 0 to 0";
  EXPECT_EQ(h[2], 0u) << "column 2 lies outside columns 0 to 1";
  const std::vector<uint32_t> q = pixelsOf(quarter);
  EXPECT_EQ(q[0], 0x7F7F7F7Fu) << "two rebuilt half pixels summed with two that stayed";
  EXPECT_EQ(q[1], 0u);
}

TEST(BitmapMipsTest, PurgedLevelsLeaveTheCacheAndComeBackWhenLocked) {
  std::vector<uint32_t> words;
  Built top(randomLossless(4, 4, &words));
  top.build();
  BitmapBits* half = top.bits->getMipChild(&top.host);
  const std::vector<uint32_t> first = pixelsOf(half);
  EXPECT_EQ(top.host.cache.items(2), 1u);
  top.host.cache.purgeOlderThan(BitmapCache::kEverything);
  EXPECT_FALSE(half->hasPixels());
  EXPECT_EQ(top.host.cache.bytes(2), 0u);
  EXPECT_EQ(pixelsOf(half), first);
  EXPECT_EQ(top.host.cache.bytes(2), 16u);
}

}  // namespace
}  // namespace coreplayer
