// Building bits from hand-made image tags: the decoder each tag and signature picks, the alpha plane's
// smaller-of merge and early end, the lossless formats and their early end, corrupt lengths that halt,
// incomplete data, header-only builds, and the cache accounting of a build and its rebuild.
#include "media/codecs/image_builder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/jpeg_decoder.h"
#include "tests/media/codecs/image_tags.h"
#include "tests/media/codecs/test_host.h"
#include "tests/support/jpeg_streams.h"

namespace coreplayer {
namespace {

using testing::Built;
using testing::Bytes;
using testing::concat;
using testing::jpegWithAlpha;
using testing::lossless;
using testing::put16;
using testing::put32;
using testing::tag;
using testing::TestHost;
using testing::zlib;

Bytes pngFile(uint32_t w, uint32_t h, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr);
  Bytes png(size);
  png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
  png.resize(size);
  return png;
}

TEST(ImageBuilderTest, TheSignatureOfTheImageDataPicksTheDecoder) {
  struct Case {
    Bytes data;
    ImageBuilder::Kind kind;
  } const cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageBuilder::kPng},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, ImageBuilder::kJpeg},
      {{'G', 'I', 'F', '8', '9', 'a'}, ImageBuilder::kGif},
      {{'G', 'I', 'F', '8', '8', 'a'}, ImageBuilder::kJpeg},
      {{0x49, 0x49, 0xBC, 0x01}, ImageBuilder::kJpegXr},
      {{'A', 'T', 'F'}, ImageBuilder::kTextureContainer},
      {{0xFF, 0xD8}, ImageBuilder::kJpeg},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageBuilder::sniff(c.data.data(), c.data.size()), c.kind);
}

TEST(ImageBuilderTest, PngDataInAJpegTagDecodesAsPngWithItsOwnAlpha) {
  const Bytes png = pngFile(2, 1, {255, 0, 0, 255, 255, 255, 255, 0x40});
  Built b(tag(kDefineBitsJpeg2, png));
  b.build();
  ASSERT_TRUE(b.bits->hasPixels());
  EXPECT_EQ(b.bits->format(), uint32_t{bm32Bit});
  EXPECT_EQ(b.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b.pixel(1, 0), 0x403F3F3Fu) << "(x * a) >> 8";
  EXPECT_TRUE(b.bits->hasAlphaFlag());
  // An alpha plane after PNG data is not applied.
  Built j3(tag(kDefineBitsJpeg3, jpegWithAlpha(png, zlib(Bytes(2, 0)))));
  j3.build();
  EXPECT_EQ(j3.pixel(0, 0), 0xFFFF0000u);
}

TEST(ImageBuilderTest, TheAlphaPlaneIsMergedBySmallerOf) {
  // One flat pixel colour: B 200, G 100, R 50 (R G B order for the encoder).
  const Bytes jpeg = tarro::testing::jpegColourStream(8, 8, 50, 100, 200);
  Built plain(tag(kDefineBitsJpeg2, jpeg));
  plain.build();
  const uint32_t c = plain.pixel(3, 3);
  ASSERT_NEAR(c & 0xFF, 200, 3);
  ASSERT_NEAR(c >> 8 & 0xFF, 100, 3);
  ASSERT_NEAR(c >> 16 & 0xFF, 50, 3);
  EXPECT_FALSE(plain.bits->hasAlphaFlag());

  Built j3(tag(kDefineBitsJpeg3, jpegWithAlpha(jpeg, zlib(Bytes(64, 80)))));
  j3.build();
  EXPECT_TRUE(j3.bits->hasAlphaFlag());
  const uint32_t red = c >> 16 & 0xFF;
  EXPECT_EQ(j3.pixel(3, 3), 80u << 24 | std::min(red, 80u) << 16 | 80u << 8 | 80u);

  // An alpha plane that ends after 20 bytes leaves the rest transparent.
  Built early(tag(kDefineBitsJpeg3, jpegWithAlpha(jpeg, zlib(Bytes(20, 255)))));
  early.build();
  ASSERT_TRUE(early.bits->hasPixels());
  EXPECT_EQ(early.pixel(3, 2), c);
  EXPECT_EQ(early.pixel(4, 2), 0u);
  EXPECT_EQ(early.pixel(7, 7), 0u);

  // APPn segments after the image are passed over on the way to the alpha plane.
  const Bytes app = {0xFF, 0xE2, 0, 4, 9, 9};
  Bytes body;
  put32(&body, uint32_t(jpeg.size() + app.size()));
  Built skipped(tag(kDefineBitsJpeg3, concat({body, jpeg, app, zlib(Bytes(64, 80))})));
  skipped.build();
  EXPECT_EQ(skipped.pixel(0, 0) >> 24, 80u);
}

TEST(ImageBuilderTest, ATagNinetyWithoutAlphaDataIsOpaque) {
  const Bytes jpeg = tarro::testing::jpegColourStream(8, 8, 50, 100, 200);
  Bytes body;
  put32(&body, uint32_t(jpeg.size()));
  put16(&body, 0);
  Built j4(tag(kDefineBitsJpeg4, concat({body, jpeg})));
  j4.build(true);
  EXPECT_FALSE(j4.bits->hasAlphaFlag()) << "header only";
  j4.build();
  ASSERT_TRUE(j4.bits->hasPixels());
  EXPECT_FALSE(j4.bits->hasAlphaFlag());
  EXPECT_EQ(j4.pixel(0, 0) >> 24, 255u);

  Built withAlpha(tag(kDefineBitsJpeg4, concat({body, jpeg, zlib(Bytes(64, 9))})));
  withAlpha.build(true);
  EXPECT_TRUE(withAlpha.bits->hasAlphaFlag());
  EXPECT_FALSE(withAlpha.bits->hasPixels());
  withAlpha.build();
  EXPECT_EQ(withAlpha.pixel(5, 5) >> 24, 9u);
}

TEST(ImageBuilderTest, LosslessFormats) {
  // Tag 36, format 3, count byte 1: two 4-byte entries, then rows padded to 4.
  Built indexed(tag(kDefineBitsLossless2, lossless(3, 3, 1, {10, 20, 30, 40, 1, 2, 3, 0x80, 1, 0, 1, 0}, 1)));
  indexed.build();
  ASSERT_TRUE(indexed.bits->hasPixels());
  ASSERT_NE(indexed.bits->colorTable(), nullptr);
  EXPECT_EQ(indexed.bits->colorTable()->count, 2u);
  EXPECT_EQ(indexed.pixel(0, 0), 0x80010203u);
  EXPECT_EQ(indexed.pixel(1, 0), 0x280A141Eu);
  EXPECT_TRUE(indexed.bits->hasAlphaFlag());

  // Tag 20, format 5: the stored first byte stays as alpha, yet the bitmap reports none.
  Built rgb(tag(kDefineBitsLossless, lossless(5, 2, 1, {0x7F, 10, 20, 30, 0xFF, 1, 2, 3})));
  rgb.build();
  EXPECT_EQ(rgb.pixel(0, 0), 0x7F0A141Eu);
  EXPECT_EQ(rgb.pixel(1, 0), 0xFF010203u);
  EXPECT_FALSE(rgb.bits->hasAlphaFlag());

  // Format 4 in both tags: big-endian 1-5-5-5, rows padded to 4.
  for (uint16_t code : {kDefineBitsLossless, kDefineBitsLossless2}) {
    Built hi(tag(code, lossless(4, 1, 2, {0x7C, 0x00, 0, 0, 0x03, 0xE0, 0, 0})));
    hi.build();
    ASSERT_TRUE(hi.bits->hasPixels()) << code;
    EXPECT_EQ(hi.pixel(0, 0), 0xFFFF0000u) << code;
    EXPECT_EQ(hi.pixel(0, 1), 0xFF00FF00u) << code;
  }

  // A stream that ends after half the rows leaves the rest zero.
  Built half(tag(kDefineBitsLossless2, lossless(5, 1, 4, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6})));
  half.build();
  ASSERT_TRUE(half.bits->hasPixels());
  EXPECT_EQ(half.pixel(0, 1), 0xFF040506u);
  EXPECT_EQ(half.pixel(0, 2), 0u);
  EXPECT_EQ(half.pixel(0, 3), 0u);

  Built badFormat(tag(kDefineBitsLossless, lossless(7, 1, 1, {0, 0, 0, 0})));
  badFormat.build();
  EXPECT_FALSE(badFormat.bits->hasPixels());
  Built tooWide(tag(kDefineBitsLossless, lossless(5, 8192, 1, {0, 0, 0, 0})));
  tooWide.build();
  EXPECT_FALSE(tooWide.bits->hasPixels());
}

TEST(ImageBuilderTest, CorruptLengthsHaltThePlayer) {
  Bytes negativeTag;
  put16(&negativeTag, uint32_t(kDefineBitsJpeg2) << 6 | 0x3F);
  put32(&negativeTag, 0x80000000u);
  put16(&negativeTag, 1);
  Bytes imageLength;
  put32(&imageLength, 0x80000000u);
  Bytes huffman = tarro::testing::jpegImageStream();
  for (size_t i = 0; i + 6 < huffman.size(); i++)
    if (huffman[i] == 0xFF && huffman[i + 1] == 0xC4) {
      huffman[i + 5] = 0xFF;  // counts of the first table: more codes than a table holds
      huffman[i + 6] = 0xFF;
      break;
    }
  struct Case {
    const char* label;
    Bytes record;
  } const cases[] = {
      {"negative tag length", negativeTag},
      {"image data length 0x80000000", tag(kDefineBitsJpeg3, concat({imageLength, Bytes(8, 0)}))},
      {"corrupt Huffman table", tag(kDefineBitsJpeg2, huffman)},
  };
  for (const Case& c : cases) {
    Built b(c.record);
    b.build();
    EXPECT_EQ(b.host.halts, 1) << c.label;
    EXPECT_FALSE(b.bits->hasPixels()) << c.label;
  }
  // Damage of other kinds fails the build without halting.
  Built damaged(tag(kDefineBitsJpeg2, Bytes(40, 0x55)));
  damaged.build();
  EXPECT_EQ(damaged.host.halts, 0);
  EXPECT_FALSE(damaged.bits->hasPixels());
}

TEST(ImageBuilderTest, IncompleteDataBuildsNothingUntilItHasArrived) {
  Built b(tag(kDefineBitsLossless, lossless(5, 1, 1, {0xFF, 1, 2, 3})), nullptr, 10);
  b.build();
  EXPECT_FALSE(b.bits->hasPixels());
  EXPECT_EQ(b.host.halts, 0);
  b.bits->sourceData()->length.store(uint32_t(b.bytes.size()));
  b.bits->lockBits(false);
  EXPECT_NE(b.bits->lockedPixels(), nullptr) << "the next lock builds";
  b.bits->unlockBits();
  EXPECT_EQ(b.pixel(0, 0), 0xFF010203u);
}

TEST(ImageBuilderTest, HeaderOnlyBuildsGiveTheGeometryWithoutDecoding) {
  const Bytes png = pngFile(3, 2, Bytes(24, 0x80));
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 5, 0, 4, 0, 0, 0, 0, 0x3B};
  struct Case {
    const char* label;
    Bytes record;
    uint32_t format;
    int32_t w, h;
    bool alpha, pending;
  } const cases[] = {
      {"png", tag(kDefineBitsJpeg2, png), bm32Bit, 3, 2, true, false},
      {"gif", tag(kDefineBitsJpeg2, gif), bm8Bit, 5, 4, true, true},
      {"jpeg", tag(kDefineBitsJpeg2, tarro::testing::jpegColourStream(9, 7, 1, 2, 3)), bm32Bit, 9, 7, false,
       false},
      {"lossless 2", tag(kDefineBitsLossless2, lossless(5, 6, 5, {})), bm32Bit, 6, 5, true, false},
  };
  for (const Case& c : cases) {
    Built b(c.record);
    b.build(true);
    EXPECT_FALSE(b.bits->hasPixels()) << c.label;
    EXPECT_EQ(b.bits->format(), c.format) << c.label;
    EXPECT_EQ(b.bits->getWidth(), c.w) << c.label;
    EXPECT_EQ(b.bits->getHeight(), c.h) << c.label;
    EXPECT_EQ(b.bits->hasAlphaFlag(), c.alpha) << c.label;
    EXPECT_EQ(b.bits->alphaPending(), c.pending) << c.label;
  }
}

TEST(ImageBuilderTest, GifDataDecodesIntoIndexedBits) {
  // 2 x 1 GIF: global table of two colours, the second transparent, LZW data for indices 0, 1.
  const Bytes gif = {'G', 'I', 'F', '8', '9',  'a',  2, 0, 1, 0,    0x80, 0, 0,    255, 0,
                     0,   0,   0,   255, 0x21, 0xF9, 4, 1, 0, 0,    1,    0, 0x2C, 0,   0,
                     0,   0,   2,   0,   1,    0,    0, 2, 2, 0x44, 0x0A, 0, 0x3B};
  Built b(tag(kDefineBitsJpeg2, gif));
  b.build();
  ASSERT_TRUE(b.bits->hasPixels());
  EXPECT_EQ(b.bits->format(), uint32_t{bm8Bit});
  EXPECT_EQ(b.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b.pixel(1, 0), 0u);
  EXPECT_TRUE(b.bits->hasAlphaFlag());
}

TEST(ImageBuilderTest, SharedTablesDecodeTagSixAndMarkTheBits) {
  const Bytes tablesStream = tarro::testing::jpegTablesStream(75);
  JpegDecoder tables;
  ASSERT_TRUE(tables.readTables(tablesStream.data(), tablesStream.size()));
  const Bytes image = tarro::testing::jpegColourStream(8, 8, 10, 200, 30, true);
  Built b(tag(kDefineBits, image), &tables);
  b.build();
  ASSERT_TRUE(b.bits->hasPixels());
  EXPECT_TRUE(b.bits->sharedTables());
  EXPECT_NEAR(b.pixel(7, 7) >> 8 & 0xFF, 200, 3);
}

TEST(ImageBuilderTest, ABuildIsAccountedAndAPurgedBitmapIsBuiltAgainOnTheNextLock) {
  Built b(tag(kDefineBitsLossless, lossless(5, 2, 2, Bytes(16, 0x40))));
  b.build();
  ASSERT_TRUE(b.bits->hasPixels());
  EXPECT_EQ(b.host.cache.bytes(1), 16u);
  EXPECT_EQ(b.host.cache.items(1), 1u);
  EXPECT_EQ(b.host.cache.purgeOlderThan(BitmapCache::kEverything), 16u);
  EXPECT_FALSE(b.bits->hasPixels());
  EXPECT_EQ(b.host.cache.bytes(), 0u);
  EXPECT_EQ(b.bits->getWidth(), 2);
  EXPECT_EQ(b.pixel(1, 1), 0x40404040u) << "the lock builds again";
  EXPECT_EQ(b.host.cache.bytes(1), 16u);
  // A rebuild inside a lock keeps that lock: the pixels stay locked until the matching unlock.
  b.host.cache.purgeOlderThan(BitmapCache::kEverything);
  b.bits->lockBits(false);
  EXPECT_EQ(b.bits->lockCount(), 1);
  EXPECT_NE(b.bits->lockedPixels(), nullptr);
  b.bits->unlockBits();
  EXPECT_EQ(b.bits->lockCount(), 0);
  EXPECT_EQ(b.bits->lockedPixels(), nullptr);
}

}  // namespace
}  // namespace coreplayer
