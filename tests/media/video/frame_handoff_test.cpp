// The display decoders' pixel access over a picture of the test's own planes: conversions shared with the
// player's background workers give the one-thread conversion's bytes, a bottom-up target gets the rows
// reversed, reads outside the picture give the converter's blank pixels, and the span filler's row caches
// say when a row segment must be converted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/video_display_decoder.h"
#include "platform/host/threads/background_threads.h"
#include "tests/media/video/video_fakes.h"

namespace coreplayer {
namespace {

using testdecode::PlaneDecoder;

struct ReleasePlaneDecoder {
  void operator()(VideoDisplayDecoder* d) const { d->release(); }
};
using PlaneDecoderPtr = std::unique_ptr<PlaneDecoder, ReleasePlaneDecoder>;

std::vector<uint32_t> convert(PlaneDecoder& d, int32_t width, int32_t height,
                              VideoDisplayDecoder::ConversionSplit* split) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0x12345678u);
  EXPECT_TRUE(
      d.convertFrameToArgb(reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height, split));
  return pixels;
}

TEST(FrameHandoff, LargeFramesAreSharedWithIdleWorkersAndGiveTheOneThreadBytes) {
  host::BackgroundThreadManager workers(3);
  ASSERT_EQ(workers.count(), 3);
  struct Case {
    int32_t width, height;
    bool alpha;
    int32_t workers, rowsPerWorker;  // the calling thread takes the rest
  };
  const Case cases[] = {
      {1920, 1080, false, 3, 270},
      {400, 400, false, 0, 0},   // under 480 rows: the calling thread only
      {64, 726, false, 3, 180},  // 726 / 4 = 181, made even so that each band starts on a chroma row
      {320, 480, true, 3, 120},  // the alpha plane goes with the bands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    testdecode::TestVideoHost alone, shared;
    shared.workers = &workers;
    PlaneDecoderPtr one(new PlaneDecoder(&alone, c.width, c.height, c.alpha));
    PlaneDecoderPtr many(new PlaneDecoder(&shared, c.width, c.height, c.alpha));
    VideoDisplayDecoder::ConversionSplit split;
    const std::vector<uint32_t> expected = convert(*one, c.width, c.height, &split);
    EXPECT_EQ(split.workers, 0) << "no pool, no workers";
    const std::vector<uint32_t> got = convert(*many, c.width, c.height, &split);
    EXPECT_EQ(split.workers, c.workers);
    EXPECT_EQ(split.rowsPerWorker, c.rowsPerWorker);
    ASSERT_TRUE(got == expected);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x12345678u), 0) << "every pixel written";
    // Every worker is free again.
    EXPECT_EQ(workers.acquire(3, nullptr, true), 3);
    for (int i = 0; i < 3; ++i) workers.worker(i)->waitDone();
  }
}

TEST(FrameHandoff, ANegativeRowStrideFillsTheTargetBottomUp) {
  testdecode::TestVideoHost host;
  PlaneDecoderPtr d(new PlaneDecoder(&host, 48, 30));
  const std::vector<uint32_t> topDown = convert(*d, 48, 30, nullptr);
  std::vector<uint32_t> memory(48 * 30);
  uint8_t* lastRow = reinterpret_cast<uint8_t*>(memory.data() + 48 * 29);
  ASSERT_TRUE(d->convertFrameToArgb(lastRow, -48 * 4, 48, 30));
  for (int32_t row = 0; row < 30; ++row)
    ASSERT_EQ(std::memcmp(&memory[size_t(29 - row) * 48], &topDown[size_t(row) * 48], 48 * 4), 0) << row;
  // A target smaller than the picture, or no picture, is refused.
  EXPECT_FALSE(d->convertFrameToArgb(lastRow, 48 * 4, 47, 30));
  EXPECT_FALSE(d->convertFrameToArgb(lastRow, 40 * 4, 48, 30));
  d->dropPicture();
  EXPECT_FALSE(d->convertFrameToArgb(lastRow, 48 * 4, 48, 30));
}

TEST(FrameHandoff, PixelReadsMatchTheConversionAndAreBlankOutsideThePicture) {
  testdecode::TestVideoHost host;
  PlaneDecoderPtr d(new PlaneDecoder(&host, 40, 20));
  const std::vector<uint32_t> frame = convert(*d, 40, 20, nullptr);
  uint32_t row[40];
  ASSERT_TRUE(d->readPixelRow32(0, 7 << 16, 40, row));
  EXPECT_EQ(std::memcmp(row, &frame[7 * 40], sizeof row), 0);
  uint32_t pixel = 0;
  ASSERT_TRUE(d->readPixel32(13, 9, &pixel));
  EXPECT_EQ(pixel, frame[9 * 40 + 13]);
  uint16_t wide = 0, narrow = 0;
  ASSERT_TRUE(d->readPixel16(13, 9, &wide, true));
  ASSERT_TRUE(d->readPixel16(13, 9, &narrow, false));
  const uint32_t r = pixel >> 16 & 255, g = pixel >> 8 & 255, b = pixel & 255;
  EXPECT_EQ(wide, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)) << "5-6-5";
  EXPECT_EQ(narrow & 0x7FFF, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) << "1-5-5-5";
  // Outside: opaque black for 32 bits, 0 for 16.
  for (const auto& [x, y] : {std::pair{-1, 0}, {40, 5}, {3, 20}, {0, -1}}) {
    ASSERT_TRUE(d->readPixel32(x, y, &pixel));
    EXPECT_EQ(pixel, 0xFF000000u) << x << "," << y;
    ASSERT_TRUE(d->readPixel16(x, y, &wide, true));
    EXPECT_EQ(wide, 0) << x << "," << y;
  }
  // A 16-bit bitmap gets the 5-6-5 rows.
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm16Bit, 40, 20, nullptr, false, true));
  ASSERT_TRUE(d->convertFrameToBitmap16(&bits));
  bits.lockBits(false);
  uint16_t stored = 0;
  std::memcpy(&stored, bits.getBaseAddress() + 9 * bits.rowBytes() + 13 * 2, 2);
  bits.unlockBits();
  ASSERT_TRUE(d->readPixel16(13, 9, &wide, true));
  EXPECT_EQ(stored, wide);
  // Without a picture nothing is read.
  d->dropPicture();
  EXPECT_FALSE(d->readPixel32(0, 0, &pixel));
  EXPECT_FALSE(d->readPixelRow16(0, 0, 4, &wide, true));
}

TEST(FrameHandoff, RowCachesAskForAConversionOnlyWhenTheKeyOrCountChanges) {
  testdecode::TestVideoHost host;
  PlaneDecoderPtr d(new PlaneDecoder(&host, 16, 16));
  const int32_t key = 5 << 16 | 3;
  EXPECT_TRUE(d->rowCacheCheck(key, 10, 0)) << "first time";
  EXPECT_FALSE(d->rowCacheCheck(key, 10, 0));
  EXPECT_FALSE(d->rowCacheCheck(key, 4, 0)) << "fewer pixels are cached already";
  EXPECT_TRUE(d->rowCacheCheck(key, 11, 0)) << "more pixels";
  EXPECT_FALSE(d->rowCacheCheck(key, 11, 0));
  EXPECT_TRUE(d->rowCacheCheck(key, 11, 3)) << "each render slot has its own";
  EXPECT_TRUE(d->rowCacheCheck(6 << 16 | 3, 11, 0)) << "another row";
  EXPECT_TRUE(d->rowCacheCheck(-1, 1, -1));
  EXPECT_TRUE(d->rowCacheCheck(-1, 1, -1)) << "key -1 is never cached";
  EXPECT_TRUE(d->rowCacheCheck(key, 1, 14));
  EXPECT_FALSE(d->rowCacheCheck(key, 1, 14)) << "slot 14 is the last";
  EXPECT_TRUE(d->rowCacheCheck(key, 1, 15));
  EXPECT_EQ(d->rowCacheBuffer(64, 15), nullptr);

  uint8_t* buffer = d->rowCacheBuffer(256, 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(d->rowCacheCheck(key, 8, 0));
  EXPECT_EQ(d->rowCacheBuffer(100, 0), buffer) << "large enough: kept";
  EXPECT_FALSE(d->rowCacheCheck(key, 8, 0)) << "and so is its row";
  std::memset(d->rowCacheBuffer(1024, 0), 0, 1024);  // room for what was asked
  EXPECT_TRUE(d->rowCacheCheck(key, 8, 0)) << "a reallocation forgets the row";
}

}  // namespace
}  // namespace coreplayer
