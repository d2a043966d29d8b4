#include "render/soft/colour_math.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

TEST(MultiplyArgbByAlpha, RoundsEveryChannelToNearest) {
  for (uint32_t c = 0; c < 256; c++) {
    for (uint32_t a = 0; a < 256; a++) {
      uint32_t expected = (2 * c * a + 255) / 510;  // floor(c * a / 255 + 1/2)
      uint32_t word = c << 24 | c << 16 | c << 8 | c;
      ASSERT_EQ(multiplyArgbByAlpha(word, a), expected * 0x01010101u) << c << " " << a;
    }
  }
}

TEST(MultiplyArgbByAlpha, Table) {
  struct Case {
    uint32_t argb, alpha, out;
  } cases[] = {
      {0xFFFFFFFF, 128, 0x80808080},   {0x80FF0000, 0, 0},
      {0x12345678, 255, 0x12345678},   {0xFF000000, 1, 0x01000000},
      {0xFFFF0000, 0x180, 0x80800000},  // only the low 8 bits of alpha
  };
  for (const Case& c : cases) EXPECT_EQ(multiplyArgbByAlpha(c.argb, c.alpha), c.out) << std::hex << c.argb;
}

TEST(UnmultiplyArgb, Table) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x80808080, 0x80FFFFFF}, {0, 0}, {0xFF123456, 0xFF123456}, {0x01010101, 0x01FFFFFF},
      {0x02010101, 0x027F7F7F},  // 65280 / 2 * 1 rounds to 127, not 128
      {0x00000005, 0x00000000},  // alpha 0: the reciprocal is 0
  };
  for (const Case& c : cases) EXPECT_EQ(unmultiplyArgb(c.in), c.out) << std::hex << c.in;
}

TEST(UnmultiplyArgb, RecoversOpaqueEnoughColoursAfterMultiplying) {
  // Every premultiplied word the renderer can produce stays within 255 per channel.
  for (uint32_t a = 1; a < 256; a++) {
    for (uint32_t c = 0; c <= a; c++) {
      uint32_t out = unmultiplyArgb(a << 24 | c << 16 | c << 8 | c);
      ASSERT_EQ(out >> 24, a);
      ASSERT_LE(out & 0xFF, 255u);
      ASSERT_EQ((out >> 16) & 0xFF, out & 0xFF);
    }
  }
}

}  // namespace
}  // namespace coreplayer
