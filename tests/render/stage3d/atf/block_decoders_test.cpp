// The block decoders: the cases where they differ from or add to the block formats' own documents, and DXT
// against libsquish's decompression on random blocks.
#include "render/stage3d/atf/block_decoders.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <vector>

#include "tests/render/stage3d/atf/support/atf_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

struct Pixel {
  int b, g, r, a;
};

Pixel at(const Bytes& px, uint32_t w, uint32_t x, uint32_t y) {
  const uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BlockDecoders, Dxt1EqualEndpointsUseTheThreeColourSet) {
  // c0 = c1 = pure red (0xF800); indices: pixel 0 → 2, pixel 1 → 3.
  const Bytes block = {0x00, 0xF8, 0x00, 0xF8, 0x02 | 0x03 << 2, 0, 0, 0};
  Bytes px(4 * 4 * 4, 0);
  decodeDxt1Blocks(block.data(), px.data(), 4, 4);
  const Pixel two = at(px, 4, 0, 0), three = at(px, 4, 1, 0);
  EXPECT_EQ(two.r, 255);
  EXPECT_EQ(two.g, 0);
  EXPECT_EQ(two.a, 255);
  EXPECT_EQ(three.r + three.g + three.b, 0);
  EXPECT_EQ(three.a, 255);
}

// DXT5 colours use the four-colour set whatever the order of the endpoints, as libsquish and the GPUs do.
TEST(BlockDecoders, Dxt5ColoursAlwaysUseFourColours) {
  Bytes block(16, 0);
  block[0] = block[1] = 255;
  // c0 = black < c1 = white; pixel 0 index 3: a third of the way from c1 to ... (c0 + 2 c1) / 3.
  block[10] = 0xFF, block[11] = 0xFF, block[12] = 0x03;
  Bytes px(64, 0);
  decodeDxt5Blocks(block.data(), px.data(), 4, 4);
  EXPECT_EQ(at(px, 4, 0, 0).r, (0 + 2 * 255 + 1) / 3);
  EXPECT_EQ(at(px, 4, 0, 0).a, 255);
}

TEST(BlockDecoders, Dxt5EqualAlphaEndpointsUseTheSixValueSet) {
  Bytes block(16, 0);
  block[0] = block[1] = 100;
  // Pixel 0 index 6, pixel 1 index 7, pixel 2 index 0.
  const uint64_t bits = 6 | 7 << 3;
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
  Bytes px(64, 0);
  decodeDxt5Blocks(block.data(), px.data(), 4, 4);
  EXPECT_EQ(at(px, 4, 0, 0).a, 0);
  EXPECT_EQ(at(px, 4, 1, 0).a, 255);
  EXPECT_EQ(at(px, 4, 2, 0).a, 100);
}

TEST(BlockDecoders, Etc1DifferentialColourWrapsRatherThanClamps) {
  // Base red 31, difference +1, codewords 0, no flip: the right half's red base wraps to 0.
  const Bytes block = {31 << 3 | 1, 0, 0, 0x02, 0, 0, 0, 0};
  Bytes px(64, 0);
  decodeEtc1Blocks(block.data(), px.data(), 4, 4, 0);
  EXPECT_EQ(at(px, 4, 0, 0).r, 255);
  EXPECT_EQ(at(px, 4, 3, 0).r, 2);  // 0 + the first modifier
  EXPECT_EQ(at(px, 4, 3, 0).a, 255);
  // Mode 1 writes only alpha, from green.
  Bytes alpha(64, 7);
  const Bytes green = {0, 0x80, 0, 0, 0, 0, 0, 0};  // individual mode, green 8 | 8 << 4
  decodeEtc1Blocks(green.data(), alpha.data(), 4, 4, 1);
  EXPECT_EQ(at(alpha, 4, 0, 0).a, 0x88 + 2);
  EXPECT_EQ(at(alpha, 4, 0, 0).g, 7);
}

TEST(BlockDecoders, EacWithoutMultiplierGivesTheBase) {
  Bytes block = randomBytes(16, 3);
  block[0] = 77;
  block[1] = 0x0B;  // multiplier 0, table 11
  Bytes px(64, 0);
  decodeEtc2Blocks(block.data(), px.data(), 4, 4, true);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at(px, 4, x, y).a, 77);
}

// Without alpha the level is opaque: a zero-filled buffer's alpha would make the texture invisible.
TEST(BlockDecoders, Etc2WithoutAlphaIsOpaque) {
  const Bytes blocks = randomBytes(8 * 4, 5);
  Bytes px(8 * 8 * 4, 0);
  decodeEtc2Blocks(blocks.data(), px.data(), 8, 8, false);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(at(px, 8, x, y).a, 255);
}

TEST(BlockDecoders, SmallLevelsWriteOnlyTheirPixels) {
  const Bytes block = randomBytes(16, 9);
  for (uint32_t side : {1u, 2u}) {
    Bytes px(side * side * 4 + 16, 0xEE);
    decodeDxt5Blocks(block.data(), px.data(), side, side);
    for (size_t i = side * side * 4; i < px.size(); ++i) ASSERT_EQ(px[i], 0xEE) << side;
  }
}

TEST(BlockDecoders, PvrtcReadsTwoByTwoBlocksWithinBlockBytes) {
  // Four opaque blocks of one colour (RGB 555 in colour B, 554 in colour A), modulation 0 → colour A.
  Bytes blocks;
  for (int i = 0; i < 4; ++i) {
    const uint32_t a = 0x8000 | 31 << 10 | 0 << 5 | 0 << 1, b = 0x8000 | 0 << 10 | 31 << 5 | 0;
    const uint32_t w1 = a | b << 16;
    blocks.insert(blocks.end(),
                  {0, 0, 0, 0, uint8_t(w1), uint8_t(w1 >> 8), uint8_t(w1 >> 16), uint8_t(w1 >> 24)});
  }
  Bytes px(64, 0);
  decodePvrtc4Blocks(blocks.data(), px.data(), 4, 4, 0, blocks.size());
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const Pixel p = at(px, 4, x, y);
      EXPECT_EQ(p.r, 255);
      EXPECT_EQ(p.g, 0);
      EXPECT_EQ(p.a, 255);
    }
  // One block short: no pixel needs fewer than the four, so nothing is written and nothing read past.
  Bytes shortPx(64, 0);
  std::vector<uint8_t> exact(blocks.begin(), blocks.begin() + 24);
  decodePvrtc4Blocks(exact.data(), shortPx.data(), 4, 4, 0, exact.size());
  EXPECT_EQ(shortPx, Bytes(64, 0));
}

TEST(BlockDecoders, YCoCgToBgra) {
  Bytes px = {200, 128, 128, 100};
  ycocgToBgra(px.data(), 1, 1);
  EXPECT_EQ(px, (Bytes{100, 100, 100, 200}));
}

TEST(BlockDecoders, PvrtcMortonIndexOrdersSquareAndLongSides) {
  struct Case {
    uint32_t down, across, row, column, index;
  } cases[] = {
      {4, 4, 0, 0, 0},  {4, 4, 1, 0, 1},  {4, 4, 0, 1, 2},  {4, 4, 1, 1, 3},
      {4, 4, 2, 0, 4},  {4, 4, 3, 3, 15}, {2, 8, 1, 5, 11}, {2, 8, 0, 7, 14},
      {8, 2, 5, 1, 11}, {8, 2, 7, 0, 13}, {1, 4, 0, 3, 3},  {4, 1, 3, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pvrtcMortonIndex(c.down, c.across, c.row, c.column), c.index)
        << c.down << "x" << c.across << " (" << c.row << ", " << c.column << ")";
}

// libsquish decodes DXT1 and DXT5 independently; channels agree within 1 (its interpolation truncates).
TEST(BlockDecoders, DxtAgreesWithLibsquish) {
  for (bool alpha : {false, true}) {
    const size_t blockSize = alpha ? 16 : 8;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      const Bytes block = randomBytes(blockSize, seed + (alpha ? 1000 : 0));
      Bytes ours(64, 0);
      if (alpha)
        decodeDxt5Blocks(block.data(), ours.data(), 4, 4);
      else
        decodeDxt1Blocks(block.data(), ours.data(), 4, 4);
      squish::u8 theirs[64];
      squish::Decompress(theirs, block.data(), alpha ? squish::kDxt5 : squish::kDxt1);
      for (int i = 0; i < 16; ++i) {
        const uint8_t* o = &ours[i * 4];
        const squish::u8* t = &theirs[i * 4];  // r, g, b, a
        ASSERT_LE(std::abs(o[2] - t[0]), 1) << seed << " pixel " << i;
        ASSERT_LE(std::abs(o[1] - t[1]), 1) << seed << " pixel " << i;
        ASSERT_LE(std::abs(o[0] - t[2]), 1) << seed << " pixel " << i;
        // libsquish makes DXT1's fourth colour of the three-colour set transparent; it is opaque here.
        if (alpha) ASSERT_LE(std::abs(o[3] - t[3]), 1) << seed << " pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace atf_testing
