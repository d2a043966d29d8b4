// Bitmap contexts over the caller's memory: a filled rectangle lands in the rows and columns it covers, with
// user space starting at the bottom-left; padding and other pixels stay untouched; unsupported layouts fail.
#include "platform/host/gfx/bitmap_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace host::gfx {
namespace {

constexpr size_t kWidth = 8;
constexpr size_t kHeight = 6;
constexpr size_t kRowBytes = 40;  // 8 bytes of padding per row

uint32_t wordAt(const std::vector<uint8_t>& memory, size_t x, size_t y) {
  uint32_t word;
  std::memcpy(&word, memory.data() + y * kRowBytes + x * 4, 4);
  return word;
}

TEST(BitmapContext, FilledRectangleCoversItsPixelsCountedFromTheBottom) {
  struct Case {
    CGImageAlphaInfo alpha;
    CGFloat fillAlpha;
    uint32_t fillWord;  // 0xAARRGGBB as the memory holds it
  } cases[] = {
      {kCGImageAlphaNoneSkipFirst, 1.0, 0x00FF0000u},  // the skipped byte is left as cairo writes it
      {kCGImageAlphaPremultipliedFirst, 1.0, 0xFFFF0000u},
      {kCGImageAlphaPremultipliedFirst, 0.5, 0x80800000u},  // over transparent: premultiplied half red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha info " << c.alpha << ", fill alpha " << c.fillAlpha);
    std::vector<uint8_t> memory(kRowBytes * kHeight, 0);
    for (size_t y = 0; y < kHeight; y++) std::memset(memory.data() + y * kRowBytes + kWidth * 4, 0xAB, 8);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(memory.data(), kWidth, kHeight, 8, kRowBytes, space,
                                                 kCGBitmapByteOrder32Little | c.alpha);
    CGColorSpaceRelease(space);  // the context keeps its own reference
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CGBitmapContextGetData(context), memory.data());
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), kRowBytes);
    CGContextSetRGBFillColor(context, 1, 0, 0, c.fillAlpha);
    CGContextFillRect(context,
                      CGRect::make(1, 1, 3, 2));  // x 1..3, y 1..2 from the bottom: memory rows 3 and 4
    CGContextRelease(context);
    for (size_t y = 0; y < kHeight; y++) {
      for (size_t x = 0; x < kWidth; x++) {
        const bool inside = x >= 1 && x <= 3 && (y == 3 || y == 4);
        const uint32_t word = wordAt(memory, x, y);
        if (c.alpha == kCGImageAlphaNoneSkipFirst) {
          EXPECT_EQ(word & 0x00FFFFFFu, inside ? c.fillWord & 0x00FFFFFFu : 0u) << x << "," << y;
        } else {
          EXPECT_EQ(word, inside ? c.fillWord : 0u) << x << "," << y;
        }
      }
      for (size_t i = kWidth * 4; i < kRowBytes; i++) ASSERT_EQ(memory[y * kRowBytes + i], 0xAB) << "padding";
    }
  }
}

TEST(BitmapContext, LayoutsWithoutACairoFormOrBadSizesGiveNone) {
  std::vector<uint8_t> memory(kRowBytes * kHeight);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  struct Case {
    const char* what;
    void* data;
    size_t width, height, bitsPerComponent, rowBytes;
    CGBitmapInfo info;
  } cases[] = {
      {"no memory", nullptr, kWidth, kHeight, 8, kRowBytes,
       kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst},
      {"16-bit 5-5-5", memory.data(), kWidth, kHeight, 5, kRowBytes,
       kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst},
      {"row bytes below width", memory.data(), kWidth, kHeight, 8, kWidth * 4 - 4,
       kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst},
      {"big-endian order", memory.data(), kWidth, kHeight, 8, kRowBytes,
       kCGBitmapByteOrder32Big | kCGImageAlphaPremultipliedFirst},
      {"alpha last", memory.data(), kWidth, kHeight, 8, kRowBytes,
       kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedLast},
      {"empty", memory.data(), 0, kHeight, 8, kRowBytes,
       kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst},
      {"too wide", memory.data(), 40000, 1, 8, 160000,
       kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGBitmapContextCreate(c.data, c.width, c.height, c.bitsPerComponent, c.rowBytes, space, c.info),
              nullptr)
        << c.what;
  }
  CGColorSpaceRelease(space);
}

}  // namespace
}  // namespace host::gfx
