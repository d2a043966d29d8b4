// The row codecs: every writable layout keeps the values it can represent, the palette and 16-bit readers
// take the bytes and bits their layouts name, the 4-bit writer dithers, and pixman converts the layouts the
// two share exactly as the codecs do.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/gl/renderer/pixel_row_codec.h"
#include "render/gl/renderer/texture_formats.h"

namespace coreplayer {
namespace {

std::vector<uint8_t> readAll(int32_t id, std::vector<uint8_t>& pixels, int32_t width,
                             const uint8_t* palette = nullptr) {
  auto codec = PixelRowCodec::create(id, pixels.data(), int64_t(pixels.size()), width, 1, palette);
  std::vector<uint8_t> out(size_t(width) * 4);
  codec->read(0, 0, width, out.data());
  return out;
}

int32_t bytesPerPixel(int32_t id) {
  return id == kPixelRgb888 ? 3 : id == kPixelAlpha8 ? 1 : id >= kPixelRgba4444 && id <= kPixelRgb565 ? 2 : 4;
}

TEST(PixelRowCodecs, EveryWritableLayoutRoundTripsWhatItRepresents) {
  std::mt19937 random(7);
  // The 4-bit writer dithers, so its values move by design (TheFourBitWriterAddsTheDitherMatrix).
  for (int32_t id = kPixelArgb1555; id < kPixelNoFormat; id++) {
    // Values the layout holds: read back from random stored pixels, written and read again.
    const int32_t width = 37;
    std::vector<uint8_t> stored(size_t(width) * bytesPerPixel(id));
    for (auto& b : stored) b = uint8_t(random());
    const std::vector<uint8_t> values = readAll(id, stored, width);
    std::vector<uint8_t> again(stored.size());
    auto writer = PixelRowCodec::create(id, again.data(), int64_t(again.size()), width, 1, nullptr);
    writer->write(0, 0, width, values.data());
    EXPECT_EQ(readAll(id, again, width), values) << "layout " << id;
  }
  EXPECT_EQ(PixelRowCodec::create(16, nullptr, 0, 1, 1, nullptr), nullptr);
  EXPECT_EQ(PixelRowCodec::create(-1, nullptr, 0, 1, 1, nullptr), nullptr);
}

TEST(PixelRowCodecs, PaletteReadersTakeEntryBytesTwoOneZeroThree) {
  uint8_t palette[256 * 4];
  for (int i = 0; i < 256; i++) {
    palette[i * 4 + 0] = uint8_t(i);        // blue
    palette[i * 4 + 1] = uint8_t(i + 1);    // green
    palette[i * 4 + 2] = uint8_t(i + 2);    // red
    palette[i * 4 + 3] = uint8_t(255 - i);  // alpha
  }
  struct Case {
    int32_t id;
    std::vector<uint8_t> row;
    std::vector<int> indices;
  };
  const Case cases[] = {
      {kPixelIndexed1, {0b10110000}, {1, 0, 1, 1}},
      {kPixelIndexed2, {0b11011000}, {3, 1, 2, 0}},
      {kPixelIndexed4, {0xA5, 0x3C}, {10, 5, 3, 12}},
      {kPixelIndexed8, {200, 7, 0, 255}, {200, 7, 0, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row = c.row;
    const auto got = readAll(c.id, row, int32_t(c.indices.size()), palette);
    for (size_t i = 0; i < c.indices.size(); i++) {
      const int e = c.indices[i];
      EXPECT_EQ(got[i * 4 + 0], uint8_t(e + 2)) << c.id << " pixel " << i;
      EXPECT_EQ(got[i * 4 + 1], uint8_t(e + 1)) << c.id << " pixel " << i;
      EXPECT_EQ(got[i * 4 + 2], uint8_t(e)) << c.id << " pixel " << i;
      EXPECT_EQ(got[i * 4 + 3], uint8_t(255 - e)) << c.id << " pixel " << i;
    }
    // Never a storage row: the writer leaves the bytes alone.
    auto writer = PixelRowCodec::create(c.id, row.data(), int64_t(row.size()), 4, 1, palette);
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255};
    writer->write(0, 0, 4, white);
    EXPECT_EQ(row, c.row);
  }
}

TEST(PixelRowCodecs, SixteenBitAlphaAndWidening) {
  // Format 5: alpha from bit 15; red 0x1F widens to 0xFF, 0x10 to 0x80; format 7 is always opaque.
  std::vector<uint8_t> px = {0x00, 0xFC, 0x00, 0x40};  // 0xFC00: alpha, red 31; 0x4000: red 16
  auto five = readAll(kPixelArgb1555, px, 2);
  EXPECT_EQ(std::vector<uint8_t>(five.begin(), five.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(five.begin() + 4, five.end()), (std::vector<uint8_t>{0x80, 0, 0, 0}));
  auto seven = readAll(kPixelXrgb1555, px, 2);
  EXPECT_EQ(seven[3], 255);
  EXPECT_EQ(seven[7], 255);
  // 565: green 6 bits (0x3F → 0xFF, 0x21 → 0x85 = 0x21 << 2 | 1).
  std::vector<uint8_t> g = {0xE0, 0x07, 0x20, 0x04};
  auto six = readAll(kPixelRgb565, g, 2);
  EXPECT_EQ(six[1], 0xFF);
  EXPECT_EQ(six[5], 0x85);
  EXPECT_EQ(six[7], 255);
}

TEST(PixelRowCodecs, TheFourBitWriterAddsTheDitherMatrix) {
  // A grey of 0x78 (nibble 7, 7 short of 8) becomes 8 exactly where the matrix adds 8 or more.
  const int32_t w = 4, h = 4;
  std::vector<uint8_t> grey(size_t(w) * 4, 0x78);
  std::vector<uint8_t> out(size_t(w) * h * 2);
  auto writer = PixelRowCodec::create(kPixelRgba4444, out.data(), w * 2, w, h, nullptr);
  for (int32_t y = 0; y < h; y++) writer->write(0, y, w, grey.data());
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      uint16_t v;
      std::memcpy(&v, out.data() + (y * w + x) * 2, 2);
      const uint16_t n = kDither4x4[y][x] >= 8 ? 8 : 7;
      EXPECT_EQ(v, uint16_t(n << 12 | n << 8 | n << 4 | n)) << x << "," << y;
    }
  }
  // Saturation: 0xFF plus any dither stays 0xF.
  std::vector<uint8_t> white(4, 0xFF);
  writer->write(1, 0, 1, white.data());
  uint16_t v;
  std::memcpy(&v, out.data() + 2, 2);
  EXPECT_EQ(v, 0xFFFF);
}

// pixman's formats named by the bytes they hold in memory on this (little-endian) machine.
struct PixmanPair {
  int32_t id;
  pixman_format_code_t format;
};
const PixmanPair kShared[] = {
    {kPixelBgra8888, PIXMAN_a8r8g8b8}, {kPixelBgrx8888, PIXMAN_x8r8g8b8}, {kPixelRgba8888, PIXMAN_a8b8g8r8},
    {kPixelRgbx8888, PIXMAN_x8b8g8r8}, {kPixelRgb888, PIXMAN_b8g8r8},     {kPixelAlpha8, PIXMAN_a8},
    {kPixelRgb565, PIXMAN_r5g6b5},     {kPixelArgb1555, PIXMAN_a1r5g5b5}, {kPixelXrgb1555, PIXMAN_x1r5g5b5},
};

// pixman's composite of `src` (format `from`) into a row of format `to`, as plain conversion.
std::vector<uint8_t> pixmanConvert(pixman_format_code_t from, std::vector<uint8_t> src,
                                   pixman_format_code_t to, int32_t width, int32_t dstBpp) {
  const int32_t srcStride = int32_t((src.size() + 3) & ~size_t(3));
  src.resize(size_t(srcStride));
  std::vector<uint8_t> dst(size_t((width * dstBpp + 3) & ~3));
  pixman_image_t* s =
      pixman_image_create_bits(from, width, 1, reinterpret_cast<uint32_t*>(src.data()), srcStride);
  pixman_image_t* d =
      pixman_image_create_bits(to, width, 1, reinterpret_cast<uint32_t*>(dst.data()), int(dst.size()));
  pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, width, 1);
  pixman_image_unref(s);
  pixman_image_unref(d);
  dst.resize(size_t(width * dstBpp));
  return dst;
}

TEST(PixelRowCodecs, PixmanAgreesOnTheSharedLayouts) {
  std::mt19937 random(11);
  const int32_t width = 61;
  for (const PixmanPair& p : kShared) {
    // Writing: random opaque or translucent intermediate pixels (as pixman's a8b8g8r8, the same bytes) into
    // the layout, by both.
    std::vector<uint8_t> rgba(size_t(width) * 4);
    for (auto& b : rgba) b = uint8_t(random());
    // The alpha layout stores the first byte of a pixel (its reader spreads the byte over all four): the two
    // agree on pixels whose red is their alpha.
    if (p.id == kPixelAlpha8)
      for (int32_t i = 0; i < width; i++) rgba[size_t(i) * 4] = rgba[size_t(i) * 4 + 3];
    std::vector<uint8_t> ours(size_t(width) * bytesPerPixel(p.id));
    auto writer = PixelRowCodec::create(p.id, ours.data(), int64_t(ours.size()), width, 1, nullptr);
    writer->write(0, 0, width, rgba.data());
    const auto theirs = pixmanConvert(PIXMAN_a8b8g8r8, rgba, p.format, width, bytesPerPixel(p.id));
    if (p.id == kPixelBgrx8888 || p.id == kPixelRgbx8888 || p.id == kPixelXrgb1555) {
      // The ignored byte or bit: ours leaves it (zero here), pixman may set it.
      for (int32_t i = 0; i < width; i++) {
        if (p.id == kPixelXrgb1555) {
          EXPECT_EQ(ours[i * 2], theirs[i * 2]) << p.id;
          EXPECT_EQ(ours[i * 2 + 1] & 0x7F, theirs[i * 2 + 1] & 0x7F) << p.id;
        } else {
          EXPECT_EQ(std::vector<uint8_t>(ours.begin() + i * 4, ours.begin() + i * 4 + 3),
                    std::vector<uint8_t>(theirs.begin() + i * 4, theirs.begin() + i * 4 + 3))
              << p.id;
        }
      }
    } else {
      EXPECT_EQ(ours, theirs) << "writing layout " << p.id;
    }
    // Reading: the 8-bit layouts widen nothing, so pixman's expansion to a8b8g8r8 is ours exactly.
    if (bytesPerPixel(p.id) == 2) continue;
    std::vector<uint8_t> stored(size_t(width) * bytesPerPixel(p.id));
    for (auto& b : stored) b = uint8_t(random());
    auto read = readAll(p.id, stored, width);
    if (p.id == kPixelAlpha8)
      for (int32_t i = 0; i < width; i++)
        read[size_t(i) * 4] = read[size_t(i) * 4 + 1] = read[size_t(i) * 4 + 2] = 0;
    EXPECT_EQ(read, pixmanConvert(p.format, stored, PIXMAN_a8b8g8r8, width, 4)) << "reading layout " << p.id;
  }
}

TEST(PixelRowCodecs, TheScalingCopyPicksNearestSourcePixels) {
  // 8 × 2 source of format 15 whose red byte is the column and green the row, shrunk to 3 × 1 and grown to
  // 16 × 4.
  std::vector<uint8_t> src(8 * 2 * 4);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &src[size_t((y * 8 + x) * 4)];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255;
    }
  auto reader = PixelRowCodec::create(kPixelRgba8888, src.data(), 32, 8, 2, nullptr);
  std::vector<uint8_t> small(3 * 4);
  auto shrunk = PixelRowCodec::create(kPixelRgba8888, small.data(), 12, 3, 1, nullptr);
  scaleCopyPixels(*reader, *shrunk);
  // step 8 × 256 / 3 = 682: columns 0, 682 >> 8 = 2, 1364 >> 8 = 5.
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[4], 2);
  EXPECT_EQ(small[8], 5);
  std::vector<uint8_t> big(16 * 4 * 4);
  auto grown = PixelRowCodec::create(kPixelRgba8888, big.data(), 64, 16, 4, nullptr);
  scaleCopyPixels(*reader, *grown);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 16; x++) {
      EXPECT_EQ(big[size_t((y * 16 + x) * 4)], x / 2);
      EXPECT_EQ(big[size_t((y * 16 + x) * 4 + 1)], y / 2);
    }
}

}  // namespace
}  // namespace coreplayer
