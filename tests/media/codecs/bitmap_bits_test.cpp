// The pixel record: row bytes per format, the empty fetch, has-alpha from the colour table, the counted
// lock, the transparent-border scan limit, the allocation limit, purge and rebuild, and the fatal check
// copies.
#include "media/codecs/bitmap_bits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace coreplayer {
namespace {

TEST(BitmapBitsTest, RowBytesFollowTheFormat) {
  struct Case {
    uint32_t format;
    int32_t width;
    int32_t rowBytes;
  } const cases[] = {
      {bm1Bit, 1, 4},  {bm1Bit, 33, 8}, {bm2Bit, 16, 4},  {bm4Bit, 9, 8},     {bm8Bit, 5, 8},
      {bm16Bit, 3, 8}, {bm16Bit, 2, 4}, {bm32Bit, 3, 12}, {bmExternal, 2, 8}, {7, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitmapBits::rowBytesFor(c.format, c.width), c.rowBytes) << c.format << " x " << c.width;
  EXPECT_EQ(BitmapBits::bitsPerPixel(7), 0);
  EXPECT_EQ(BitmapBits::bitsPerPixel(bm16Bit), 16);
}

TEST(BitmapBitsTest, AnEmptyBitmapFetchesOpaqueBlackAndHasNoPixels) {
  BitmapBits bits;
  EXPECT_FALSE(bits.allocBits(bm32Bit, 0, 5, nullptr, false, false));
  EXPECT_FALSE(bits.hasPixels());
  EXPECT_EQ(bits.getPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(bits.getPixel(3, 4), 0xFF000000u);
}

TEST(BitmapBitsTest, HasAlphaComesFromTheCountedTableEntries) {
  BitmapColorTable table;
  table.count = 2;
  table.entries[0] = 0xFF102030;
  table.entries[1] = 0xFF405060;
  table.entries[2] = 0x00000000;  // past the count
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm8Bit, 2, 2, &table, false, false));
  EXPECT_FALSE(bits.hasAlphaFlag());
  table.entries[1] = 0xFE405060;
  ASSERT_TRUE(bits.allocBits(bm8Bit, 2, 2, &table, false, false));
  EXPECT_TRUE(bits.hasAlphaFlag());
  // The indexed fetch reads the entry.
  bits.lockBits(false);
  bits.lockedPixels()[1] = 1;
  EXPECT_EQ(bits.getPixel(1, 0), 0xFE405060u);
  EXPECT_EQ(bits.getPixel(0, 0), 0xFF102030u);
  bits.unlockBits();
}

TEST(BitmapBitsTest, TheLockIsCounted) {
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm32Bit, 4, 4, nullptr, true, false));
  EXPECT_EQ(bits.rowBytes(), 32) << "aligned to 32";
  bits.lockBits(false);
  bits.lockBits(false);
  uint8_t* p = bits.lockedPixels();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, bits.pixels());
  bits.unlockBits();
  EXPECT_EQ(bits.lockedPixels(), p);
  bits.unlockBits();
  EXPECT_EQ(bits.lockedPixels(), nullptr);
}

TEST(BitmapBitsTest, OnlySmallThirtyTwoBitBitmapsAreScannedForATransparentBorder) {
  BitmapBits fits;
  ASSERT_TRUE(fits.allocBits(bm32Bit, 512, 512, nullptr, false, false));
  fits.scanTransparentBorder();
  EXPECT_TRUE(fits.borderScanned());
  EXPECT_TRUE(fits.borderTransparent()) << "zero-filled pixels";

  BitmapBits large;
  ASSERT_TRUE(large.allocBits(bm32Bit, 513, 512, nullptr, false, false));
  large.scanTransparentBorder();
  EXPECT_FALSE(large.borderScanned());
  EXPECT_FALSE(large.borderTransparent());

  // One visible border pixel clears the flag; the fetch then reads the border from memory.
  BitmapBits edge;
  ASSERT_TRUE(edge.allocBits(bm32Bit, 3, 3, nullptr, false, false));
  edge.lockBits(false);
  const uint32_t opaque = 0xFF112233;
  std::memcpy(edge.lockedPixels() + edge.rowBytes() * 2 + 8, &opaque, 4);
  edge.unlockBits();
  edge.scanTransparentBorder();
  EXPECT_TRUE(edge.borderScanned());
  EXPECT_FALSE(edge.borderTransparent());
  edge.lockBits(false);
  EXPECT_EQ(edge.getPixel(2, 2), opaque);
  edge.unlockBits();
}

TEST(BitmapBitsTest, APixelBlockAboveTheLimitIsRefusedAndLeavesTheRecordEmpty) {
  BitmapBits bits;
  // 4 x 32768 bytes a row, 16385 rows: just above 2^31 - 1.
  EXPECT_FALSE(bits.allocBits(bm32Bit, 32768, 16385, nullptr, false, false));
  EXPECT_FALSE(bits.hasPixels());
  EXPECT_EQ(bits.lockedPixels(), nullptr);
}

TEST(BitmapBitsTest, PurgingKeepsTheGeometryAndDropsThePixels) {
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm16Bit, 3, 2, nullptr, false, false));
  bits.purgeBits(false);
  EXPECT_FALSE(bits.hasPixels());
  EXPECT_EQ(bits.rowBytes(), 0);
  EXPECT_EQ(bits.getWidth(), 3);
  EXPECT_EQ(bits.getHeight(), 2);
  EXPECT_EQ(bits.format(), uint32_t{bm16Bit});
  // Without a source there is nothing to rebuild from.
  EXPECT_EQ(bits.getBaseAddress(), nullptr);
}

TEST(BitmapBitsTest, BorrowedPixelsAreNeitherLockedNorPurged) {
  uint32_t canvas[4] = {0x80402010, 0, 0, 0};
  BitmapBits bits;
  bits.borrowPixels(reinterpret_cast<uint8_t*>(canvas), bm32Bit, 2, 2, 8);
  bits.lockBits(true);
  EXPECT_EQ(bits.lockCount(), 0);
  bits.purgeBits(true);
  EXPECT_TRUE(bits.hasPixels());
  EXPECT_EQ(bits.getPixel(0, 0), 0x80402010u);
}

using BitmapBitsDeathTest = ::testing::Test;

TEST_F(BitmapBitsDeathTest, AnOverwrittenCheckCopyEndsTheProcess) {
  struct Case {
    const char* label;
    void (*corrupt)(BitmapBits&);
    void (*use)(BitmapBits&);
  } const cases[] = {
      {"width", [](BitmapBits& b) { *b.widthForTest().valueForTest() = 1000; },
       [](BitmapBits& b) { (void)b.getWidth(); }},
      {"row bytes", [](BitmapBits& b) { *b.rowBytesForTest().checkWordForTest() ^= 4; },
       [](BitmapBits& b) { (void)b.byteSize(); }},
      {"format", [](BitmapBits& b) { *b.formatForTest().valueForTest() = 3; },
       [](BitmapBits& b) { (void)b.format(); }},
      {"pixels", [](BitmapBits& b) { *b.pixelsForTest().valueForTest() += 64; },
       [](BitmapBits& b) { b.lockBits(false); }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          BitmapBits bits;
          bits.allocBits(bm32Bit, 4, 4, nullptr, false, false);
          c.corrupt(bits);
          c.use(bits);
        },
        "fatal: memory integrity check failed")
        << c.label;
  }
}

}  // namespace
}  // namespace coreplayer
