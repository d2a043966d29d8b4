#include "player/core/util/gif_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/player/core/gif_test_support.h"

namespace coreplayer {
namespace {

using testing::GifWriter;
using testing::TestBitmap;

constexpr int kClear = 8, kEnd = 9;  // minimum code size 3

struct Decoded {
  std::unique_ptr<GifDecoder> decoder;
  bool header = false;
  bool image = false;
};

// The header step, then (when it passed) the image step, as the image loading code calls them.
Decoded decode(const std::vector<uint8_t>& bytes, TestBitmap* bitmap) {
  Decoded d;
  d.decoder = std::make_unique<GifDecoder>(bytes.data(), static_cast<int32_t>(bytes.size()), bitmap);
  d.header = d.decoder->readHeader();
  if (d.header) d.image = d.decoder->readFirstImage();
  return d;
}

TEST(GifDecoderHeader, SignatureAndScreenDescriptor) {
  GifWriter ok(300, 2);
  TestBitmap bitmap;
  Decoded d = decode(ok.bytes(), &bitmap);
  ASSERT_TRUE(d.header);
  GifDecoder* decoder = d.decoder.get();
  EXPECT_EQ(decoder->screenWidth(), 300);
  EXPECT_EQ(decoder->screenHeight(), 2);
  EXPECT_EQ(decoder->globalTableSize(), 16);
  EXPECT_EQ(decoder->globalPalette().count, 16);
  EXPECT_EQ(decoder->globalPalette().entries[5], 0xFF050505u);

  GifWriter wrongVersion(1, 1);
  wrongVersion.bytes()[5] = 'b';
  EXPECT_FALSE(decode(wrongVersion.bytes(), &bitmap).header);
  GifWriter shortScreen(1, 1, 0, false);
  shortScreen.bytes().resize(12);
  EXPECT_FALSE(decode(shortScreen.bytes(), &bitmap).header);
  GifWriter shortTable(1, 1, 7);  // 256 entries announced
  shortTable.bytes().resize(13 + 255 * 3);
  EXPECT_FALSE(decode(shortTable.bytes(), &bitmap).header);
  GifDecoder empty(nullptr, 10, &bitmap);
  EXPECT_FALSE(empty.readHeader());
}

TEST(GifDecoderImage, PlainImageOnTheBackgroundWithMaskedIndices) {
  GifWriter gif(4, 3, 2, true, 3);  // 8-entry table, background 3
  gif.imageDescriptor(1, 1, 2, 2);
  gif.codes(3, {kClear, 1, 2, 7, 0x5, kEnd});
  gif.trailer();
  TestBitmap bitmap;
  ASSERT_TRUE(decode(gif.bytes(), &bitmap).image);
  const std::vector<uint8_t> expected = {3, 3, 3, 3,  //
                                         3, 1, 2, 3,  //
                                         3, 7, 5, 3};
  EXPECT_EQ(bitmap.pixels, expected);
  EXPECT_EQ(bitmap.locks, 0);
  EXPECT_FALSE(bitmap.hasAlpha);
}

TEST(GifDecoderImage, RepeatedStringsThroughTheTableAndTheCodeBeingDefined) {
  GifWriter gif(8, 1);
  gif.imageDescriptor(0, 0, 8, 1);
  // 1, 2, then 10 = "1 2", then 13 = the entry being defined ("1 2" + "1"), then a literal.
  gif.codes(3, {1, 2, 10, 12, 4, kEnd});
  TestBitmap bitmap;
  ASSERT_TRUE(decode(gif.bytes(), &bitmap).image);
  EXPECT_EQ(bitmap.pixels, (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 4}));
}

TEST(GifDecoderImage, InterlacedRowsComeInPassOrder) {
  const int height = 10;
  GifWriter gif(1, height, 3);
  gif.imageDescriptor(0, 0, 1, height, 0x40);
  std::vector<int> codes = {16};                        // clear code of minimum size 4
  for (int i = 0; i < height; i++) codes.push_back(i);  // the i-th row of data carries the value i
  codes.push_back(17);
  gif.codes(4, codes);
  TestBitmap bitmap;
  ASSERT_TRUE(decode(gif.bytes(), &bitmap).image);
  const int order[height] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < height; i++) EXPECT_EQ(bitmap.at(0, order[i]), i) << "data row " << i;
}

TEST(GifDecoderImage, TransparencyFromTheGraphicControlExtension) {
  GifWriter gif(2, 1);
  gif.raw({0x21, 0xFE, 2, 'h', 'i', 0});  // a comment is skipped
  gif.graphicControl(2);
  gif.imageDescriptor(0, 0, 2, 1);
  gif.codes(3, {2, 1, kEnd});
  TestBitmap bitmap;
  Decoded d = decode(gif.bytes(), &bitmap);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.decoder->transparentIndex(), 2);
  EXPECT_TRUE(bitmap.hasAlpha);
  EXPECT_EQ(bitmap.palette.entries[2], 0u);
  EXPECT_EQ(bitmap.palette.entries[1], 0xFF010101u);
}

TEST(GifDecoderImage, LocalTableAndNoGlobalTable) {
  GifWriter noTables(2, 1, 0, false);
  noTables.imageDescriptor(0, 0, 2, 1);
  noTables.codes(3, {7, 6, kEnd});
  TestBitmap bitmap;
  ASSERT_TRUE(decode(noTables.bytes(), &bitmap).image);
  EXPECT_EQ(bitmap.palette.count, 0);
  EXPECT_EQ(bitmap.pixels, (std::vector<uint8_t>{7, 6}));  // a count of 0 masks nothing

  GifWriter local(2, 1, 2);
  local.imageDescriptor(0, 0, 2, 1, 0x80);  // a local table of 2 entries masks with 1
  local.table(2);
  local.codes(3, {7, 6, kEnd});
  TestBitmap localBitmap;
  ASSERT_TRUE(decode(local.bytes(), &localBitmap).image);
  EXPECT_EQ(localBitmap.palette.count, 2);
  EXPECT_EQ(localBitmap.pixels, (std::vector<uint8_t>{1, 0}));
}

TEST(GifDecoderImage, OnlyTheFirstImageAndOnlyInsideTheScreen) {
  GifWriter gif(3, 2);
  gif.imageDescriptor(-1, 1, 3, 2);  // one column left of the screen, one row below it
  gif.codes(3, {1, 2, 3, 4, 5, 6, kEnd});
  gif.imageDescriptor(0, 0, 3, 2);
  gif.codes(3, {7, 7, 7, 7, 7, 7, kEnd});
  gif.trailer();
  TestBitmap bitmap;
  ASSERT_TRUE(decode(gif.bytes(), &bitmap).image);
  EXPECT_EQ(bitmap.pixels, (std::vector<uint8_t>{0, 0, 0, 2, 3, 0}));
}

TEST(GifDecoderImage, TerminatorWithoutEndCodeSucceedsAndTruncationFails) {
  GifWriter noEnd(2, 1);
  noEnd.imageDescriptor(0, 0, 2, 1);
  noEnd.codes(3, {1, 2});
  TestBitmap bitmap;
  EXPECT_TRUE(decode(noEnd.bytes(), &bitmap).image);

  // Two sub-blocks of codes; the second is cut short, so the first one's pixels are written.
  GifWriter cut(600, 1);
  cut.imageDescriptor(0, 0, 600, 1);
  std::vector<int> codes = {kClear};
  for (int i = 0; i < 600; i++) codes.push_back(1 + i % 7);
  cut.codes(3, codes, false);
  cut.bytes().resize(cut.bytes().size() - 1);
  TestBitmap cutBitmap;
  EXPECT_FALSE(decode(cut.bytes(), &cutBitmap).image);
  EXPECT_EQ(cutBitmap.at(0, 0), 1);  // pixels decoded before the failure stay
  EXPECT_EQ(cutBitmap.locks, 0);
}

TEST(GifDecoderImage, MalformedStructuresFail) {
  struct Case {
    const char* name;
    void (*build)(GifWriter&);
  };
  const Case cases[] = {
      {"graphic control block of 5 bytes", [](GifWriter& g) { g.graphicControl(1, 5); }},
      {"trailer before any image", [](GifWriter& g) { g.trailer(); }},
      {"unknown introducer", [](GifWriter& g) { g.raw({0x42}); }},
      {"image descriptor cut short",
       [](GifWriter& g) {
         g.raw({0x2C, 0, 0, 0, 0});
       }},
      {"code above the next free code",
       [](GifWriter& g) {
         g.imageDescriptor(0, 0, 4, 1);
         g.codes(3, {1, 11, kEnd});  // next free is 10
       }},
      {"table code first after a clear",
       [](GifWriter& g) {
         g.imageDescriptor(0, 0, 4, 1);
         g.codes(3, {1, 2, kClear, 10, kEnd});
       }},
      {"code being defined as the very first code",
       [](GifWriter& g) {
         g.imageDescriptor(0, 0, 4, 1);
         g.codes(3, {10, kEnd});
       }},
      {"minimum code size 12",
       [](GifWriter& g) {
         g.imageDescriptor(0, 0, 4, 1);
         g.raw({12, 1, 0, 0});
       }},
      {"table full without a clear code",
       [](GifWriter& g) {
         g.imageDescriptor(0, 0, 255, 20);
         std::vector<int> codes(4100, 1);
         g.codes(3, codes);
       }},
  };
  for (const auto& c : cases) {
    GifWriter gif(4, 1);
    c.build(gif);
    TestBitmap bitmap;
    Decoded d = decode(gif.bytes(), &bitmap);
    EXPECT_TRUE(d.header) << c.name;
    EXPECT_FALSE(d.image) << c.name;
    EXPECT_EQ(bitmap.locks, 0) << c.name;
  }
}

TEST(GifDecoderImage, WithoutATargetTheImageIsOnlyChecked) {
  GifWriter gif(2, 1);
  gif.imageDescriptor(0, 0, 2, 1);
  gif.codes(3, {1, 2, kEnd});
  EXPECT_TRUE(decode(gif.bytes(), nullptr).image);
}

}  // namespace
}  // namespace coreplayer
