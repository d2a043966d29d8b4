// Bitmap definitions decoded to premultiplied pixels: the lossless formats, the JPEG tags with shared
// tables and alpha planes, PNG data in a JPEG tag, and the refusals of damaged or oversized data.
#include "media/codecs/bitmap_decode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "media/codecs/jpeg_tables.h"
#include "tests/support/jpeg_streams.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;
using R = BitmapDecodeResult;

Bytes zlib(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  compress(out.data(), &size, raw.data(), raw.size());
  out.resize(size);
  return out;
}

void put16(Bytes* b, uint32_t v) {
  b->push_back(v & 0xFF);
  b->push_back(v >> 8 & 0xFF);
}

void put32(Bytes* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A lossless body: format, size, the colour count for format 3, then the compressed table and rows.
Bytes lossless(uint8_t format, uint16_t w, uint16_t h, const Bytes& raw, int colors = 0) {
  Bytes b{format};
  put16(&b, w);
  put16(&b, h);
  if (format == 3) b.push_back(static_cast<uint8_t>(colors - 1));
  Bytes z = zlib(raw);
  b.insert(b.end(), z.begin(), z.end());
  return b;
}

DecodedBitmap decoded(uint16_t code, const Bytes& body, R expect = R::kOk, JpegTables* tables = nullptr) {
  DecodedBitmap out;
  EXPECT_EQ(decodeBitmapTag(code, body.data(), body.size(), tables, &out), expect) << "tag " << code;
  return out;
}

TEST(BitmapDecodeTest, LosslessFormatsGivePremultipliedPixels) {
  // 32-bit, version 1: the first byte of a pixel is unused and every pixel opaque.
  DecodedBitmap rgb = decoded(kDefineBitsLossless, lossless(5, 2, 1, {0x00, 10, 20, 30, 0x7F, 1, 2, 3}));
  ASSERT_EQ(rgb.pixels.size(), 2u);
  EXPECT_EQ(rgb.pixels[0], 0xFF0A141Eu);
  EXPECT_EQ(rgb.pixels[1], 0xFF010203u);
  EXPECT_FALSE(rgb.transparent);

  // 32-bit, version 2: premultiplied with alpha first; a colour above its alpha is held to it.
  DecodedBitmap argb =
      decoded(kDefineBitsLossless2, lossless(5, 2, 1, {0x80, 0x40, 0x20, 0x10, 0x10, 0x90, 0, 0}));
  EXPECT_EQ(argb.pixels[0], 0x80402010u);
  EXPECT_EQ(argb.pixels[1], 0x10100000u);
  EXPECT_TRUE(argb.transparent);

  // Colour-mapped, 3 wide: rows are padded to 4 bytes; an index past the table is transparent.
  Bytes mapped = {255, 0, 0, 0, 0, 255};  // red, blue
  mapped.insert(mapped.end(), {0, 1, 7, 0xEE, 1, 0, 0, 0xEE});
  DecodedBitmap indexed = decoded(kDefineBitsLossless, lossless(3, 3, 2, mapped, 2));
  EXPECT_EQ(indexed.pixels,
            (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}));
  EXPECT_TRUE(indexed.transparent);

  // 15-bit, big-endian, rows padded to 4 bytes: pure red and pure green.
  DecodedBitmap hi = decoded(kDefineBitsLossless, lossless(4, 1, 2, {0x7C, 0x00, 0, 0, 0x03, 0xE0, 0, 0}));
  EXPECT_EQ(hi.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00}));
}

TEST(BitmapDecodeTest, DamagedOrOversizedDataIsRefused) {
  Bytes rows(8 * 2, 0);
  Bytes cut = lossless(5, 2, 2, rows);
  cut.resize(cut.size() - 8);  // into the compressed rows, not just the checksum
  struct Case {
    const char* label;
    uint16_t code;
    Bytes body;
    R expect;
  };
  const Case cases[] = {
      {"rows end early", kDefineBitsLossless, cut, R::kDamaged},
      {"fewer rows than the height", kDefineBitsLossless, lossless(5, 2, 3, rows), R::kDamaged},
      {"header cut", kDefineBitsLossless2, {5, 1, 0}, R::kDamaged},
      {"wider than the limit", kDefineBitsLossless, lossless(5, 8192, 1, rows), R::kTooLarge},
      {"more pixels than the limit", kDefineBitsLossless, lossless(5, 8191, 2049, rows), R::kTooLarge},
      {"no pixels", kDefineBitsLossless, lossless(5, 0, 4, rows), R::kTooLarge},
      {"15-bit in version 2", kDefineBitsLossless2, lossless(4, 1, 1, rows), R::kUnsupported},
      {"unknown format", kDefineBitsLossless, lossless(6, 1, 1, rows), R::kUnsupported},
      {"not a bitmap tag", 2, rows, R::kUnsupported},
      {"not an image", kDefineBitsJpeg2, Bytes(40, 0x55), R::kDamaged},
      {"alpha offset past the end", kDefineBitsJpeg3, {0xFF, 0xFF, 0, 0, 1}, R::kDamaged},
      {"GIF data", kDefineBitsJpeg2, {'G', 'I', 'F', '8', '9', 'a', 0, 0}, R::kUnsupported},
  };
  for (const Case& c : cases) {
    DecodedBitmap out;
    EXPECT_EQ(decodeBitmapTag(c.code, c.body.data(), c.body.size(), nullptr, &out), c.expect) << c.label;
  }
}

void expectNear(uint32_t pixel, uint32_t want, const char* label) {
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(pixel >> shift & 0xFF, want >> shift & 0xFF, 3) << label << " channel " << shift;
}

TEST(BitmapDecodeTest, JpegTagsDecodeWithTheirTablesAndAlpha) {
  using tarro::testing::jpegColourStream;
  using tarro::testing::jpegTablesStream;
  const Bytes whole = jpegColourStream(16, 8, 200, 100, 50);

  DecodedBitmap j2 = decoded(kDefineBitsJpeg2, whole);
  ASSERT_EQ(j2.width, 16);
  ASSERT_EQ(j2.height, 8);
  expectNear(j2.pixels[5], 0xFFC86432, "JPEG2");
  EXPECT_FALSE(j2.transparent);

  // The stray end/start pair older tools wrote before the stream.
  Bytes stray = {0xFF, 0xD9, 0xFF, 0xD8};
  stray.insert(stray.end(), whole.begin(), whole.end());
  expectNear(decoded(kDefineBitsJpeg2, stray).pixels[0], 0xFFC86432, "stray markers");

  // DefineBits: the image alone, read with the movie's tables; without them it cannot decode.
  const Bytes tablesStream = jpegTablesStream(75);
  JpegTables tables;
  ASSERT_EQ(readJpegTables(&tables, tablesStream.data(), tablesStream.size()), 0);
  const Bytes image = jpegColourStream(8, 8, 10, 200, 30, true);
  expectNear(decoded(kDefineBits, image, R::kOk, &tables).pixels[63], 0xFF0AC81E, "shared tables");
  expectNear(decoded(kDefineBits, image, R::kOk, &tables).pixels[0], 0xFF0AC81E, "tables kept for the next");
  decoded(kDefineBits, image, R::kDamaged);

  // DefineBitsJPEG3: one alpha byte per pixel after the image; alpha 0x80 halves the colours.
  Bytes j3;
  put32(&j3, static_cast<uint32_t>(whole.size()));
  j3.insert(j3.end(), whole.begin(), whole.end());
  const Bytes alpha = zlib(Bytes(16 * 8, 0x80));
  Bytes withAlpha = j3;
  withAlpha.insert(withAlpha.end(), alpha.begin(), alpha.end());
  DecodedBitmap a3 = decoded(kDefineBitsJpeg3, withAlpha);
  expectNear(a3.pixels[3], 0x80643219, "JPEG3 alpha");
  EXPECT_TRUE(a3.transparent);
  EXPECT_FALSE(decoded(kDefineBitsJpeg3, j3).transparent) << "no alpha plane: opaque";
  Bytes shortAlpha = j3;
  const Bytes few = zlib(Bytes(10, 0x80));
  shortAlpha.insert(shortAlpha.end(), few.begin(), few.end());
  decoded(kDefineBitsJpeg3, shortAlpha, R::kDamaged);

  // DefineBitsJPEG4 has the deblocking strength before the image.
  Bytes j4;
  put32(&j4, static_cast<uint32_t>(whole.size()));
  put16(&j4, 0x0100);
  j4.insert(j4.end(), whole.begin(), whole.end());
  j4.insert(j4.end(), alpha.begin(), alpha.end());
  expectNear(decoded(kDefineBitsJpeg4, j4).pixels[0], 0x80643219, "JPEG4");
}

TEST(BitmapDecodeTest, PngDataInAJpegTagKeepsItsOwnAlpha) {
  // 2 x 1: opaque red, then white at alpha 0x40.
  const uint32_t straight[] = {0xFFFF0000, 0x40FFFFFF};
  Bytes rgba;
  for (uint32_t p : straight)
    rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
  Bytes png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
  png.resize(size);

  DecodedBitmap out = decoded(kDefineBitsJpeg2, png);
  EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0xFFFF0000, 0x40404040}));
  EXPECT_TRUE(out.transparent);
  Bytes j3;  // an alpha plane after PNG data is not applied
  put32(&j3, static_cast<uint32_t>(png.size()));
  j3.insert(j3.end(), png.begin(), png.end());
  const Bytes alpha = zlib(Bytes(2, 0x00));
  j3.insert(j3.end(), alpha.begin(), alpha.end());
  EXPECT_EQ(decoded(kDefineBitsJpeg3, j3).pixels[0], 0xFFFF0000u);
}

TEST(BitmapDecodeTest, ADefinitionIsReadFromItsLongTagHeader) {
  const Bytes body = lossless(5, 1, 1, {0, 1, 2, 3});
  Bytes def;
  put16(&def, kDefineBitsLossless << 6 | 0x3F);
  put32(&def, static_cast<uint32_t>(body.size() + 2));
  put16(&def, 7);  // the character id
  def.insert(def.end(), body.begin(), body.end());
  def.insert(def.end(), {0xAA, 0xBB});  // the next tag: not the bitmap's

  DecodedBitmap out;
  uint16_t code = 0;
  ASSERT_EQ(decodeBitmapDefinition(def.data(), def.size(), nullptr, &out, &code), R::kOk);
  EXPECT_EQ(code, kDefineBitsLossless);
  EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0xFF010203}));

  Bytes shortHeader = def;
  shortHeader[0] = static_cast<uint8_t>((kDefineBitsLossless << 6 | 10) & 0xFF);
  EXPECT_EQ(decodeBitmapDefinition(shortHeader.data(), shortHeader.size(), nullptr, &out), R::kDamaged);
  EXPECT_EQ(decodeBitmapDefinition(def.data(), 7, nullptr, &out), R::kDamaged);
  Bytes cutBody(def.begin(), def.begin() + 8 + 6 + 2);  // the tag claims more than the movie holds
  EXPECT_EQ(decodeBitmapDefinition(cutBody.data(), cutBody.size(), nullptr, &out), R::kDamaged);
}

}  // namespace
}  // namespace coreplayer
