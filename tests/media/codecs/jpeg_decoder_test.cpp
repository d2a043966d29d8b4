// The JPEG decoder: the library's own decoder as the oracle at every scale on cjpeg-made streams, grey and
// CMYK conversion, the refusals (empty, too wide), the deblocking strength and filter, the source's end
// past APPn segments, and the shared tables stream.
#include "media/codecs/jpeg_decoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "tests/support/jpeg_streams.h"
#include "tests/support/plain_deblock.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;
using tarro::testing::jpegImageStream;
using tarro::testing::jpegTablesStream;

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(TARRO_TEST_DATA) + "/data/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
  bool ok = false;
  int32_t width = 0, height = 0;
  Bytes pixels;  // rows of 4 * width bytes, B G R A
  JpegDecoder decoder;
};

void decode(const Bytes& data, Decoded* out, int scale = 1, uint16_t deblocking = 0) {
  BitmapBits bits;
  bool corrupt = false;
  ASSERT_TRUE(out->decoder.create());
  out->decoder.setSource(data.data(), data.size());
  out->ok = out->decoder.decode(&bits, &corrupt, deblocking, scale, nullptr);
  if (!out->ok) {
    EXPECT_FALSE(bits.hasPixels());
    return;
  }
  out->width = bits.getWidth();
  out->height = bits.getHeight();
  bits.lockBits(false);
  for (int32_t y = 0; y < out->height; y++) {
    const uint8_t* row = bits.lockedPixels() + int64_t{y} * bits.rowBytes();
    out->pixels.insert(out->pixels.end(), row, row + out->width * 4);
  }
  bits.unlockBits();
}

TEST(JpegDecoderTest, EveryScaleMatchesTheLibrarysOwnDecoderByteForByte) {
  tjhandle tj = tjInitDecompress();
  ASSERT_NE(tj, nullptr);
  for (const char* name : {"baseline.jpg", "progressive.jpg", "grayscale.jpg", "restart.jpg"}) {
    const Bytes jpeg = fixture(name);
    ASSERT_FALSE(jpeg.empty()) << name;
    for (int scale : {1, 2, 4, 8}) {
      Decoded ours;
      decode(jpeg, &ours, scale);
      ASSERT_TRUE(ours.ok) << name << " 1/" << scale;
      const tjscalingfactor factor{1, scale};
      const int w = TJSCALED(61, factor), h = TJSCALED(37, factor);
      ASSERT_EQ(ours.width, w) << name << " 1/" << scale;
      ASSERT_EQ(ours.height, h) << name << " 1/" << scale;
      Bytes theirs(size_t(w) * h * 4);
      ASSERT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), theirs.data(), w, w * 4, h, TJPF_BGRA, 0), 0);
      EXPECT_EQ(ours.pixels, theirs) << name << " 1/" << scale;
    }
  }
  tjDestroy(tj);
}

TEST(JpegDecoderTest, GreyIsOpaqueWithEqualChannels) {
  Decoded grey;
  decode(jpegImageStream(), &grey);
  ASSERT_TRUE(grey.ok);
  for (size_t i = 0; i < grey.pixels.size(); i += 4) {
    EXPECT_EQ(grey.pixels[i], grey.pixels[i + 1]);
    EXPECT_EQ(grey.pixels[i], grey.pixels[i + 2]);
    EXPECT_EQ(grey.pixels[i + 3], 255);
  }
}

// A flat CMYK image written with the library (it marks the stream with its colour-transform segment).
Bytes cmykStream(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  tarro::testing::jpeg_detail::Encoder e(16, 8, 4, JCS_CMYK, 100);
  jpeg_set_colorspace(&e.c, JCS_CMYK);
  jpeg_start_compress(&e.c, TRUE);
  std::vector<JSAMPLE> row;
  for (int x = 0; x < 16; x++) row.insert(row.end(), {c, m, y, k});
  return e.writeRows(row);
}

TEST(JpegDecoderTest, CmykIsMixedWithTheKeyChannel) {
  const Bytes stream = cmykStream(255, 128, 0, 255);
  // The library's own CMYK samples, mixed by the rule x = c * k, (x + (x >> 8) + 1) >> 8.
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream.data(), stream.size());
  jpeg_read_header(&d, TRUE);
  ASSERT_EQ(d.jpeg_color_space, JCS_CMYK);
  d.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&d);
  Bytes samples(16 * 4);
  JSAMPROW row = samples.data();
  jpeg_read_scanlines(&d, &row, 1);
  jpeg_abort_decompress(&d);
  jpeg_destroy_decompress(&d);
  auto mix = [](uint32_t a, uint32_t k) {
    const uint32_t v = a * k;
    return (v + (v >> 8) + 1) >> 8;
  };

  Decoded out;
  decode(stream, &out);
  ASSERT_TRUE(out.ok);
  for (int x = 0; x < 16; x++) {
    const uint8_t* s = samples.data() + x * 4;
    const uint8_t* p = out.pixels.data() + x * 4;
    EXPECT_EQ(p[2], mix(s[0], s[3])) << x;
    EXPECT_EQ(p[1], mix(s[1], s[3])) << x;
    EXPECT_EQ(p[0], mix(s[2], s[3])) << x;
    EXPECT_EQ(p[3], 255);
  }
  EXPECT_NEAR(out.pixels[2], 255, 1);
  EXPECT_NEAR(out.pixels[1], 128, 1);
  EXPECT_NEAR(out.pixels[0], 0, 1);
}

TEST(JpegDecoderTest, BadStreamsFailAndLeaveNoPixels) {
  Bytes wide = jpegImageStream();
  // The frame header's width (after marker, length, precision and height).
  for (size_t i = 0; i + 9 < wide.size(); i++)
    if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
      wide[i + 7] = 65501 >> 8;
      wide[i + 8] = 65501 & 0xFF;
      break;
    }
  struct Case {
    const char* label;
    Bytes data;
  } const cases[] = {
      {"empty", {}},
      {"too wide", wide},
      {"not a stream", Bytes(64, 0x5A)},
  };
  for (const Case& c : cases) {
    Decoded out;
    decode(c.data, &out);
    EXPECT_FALSE(out.ok) << c.label;
    EXPECT_LT(out.decoder.status(), 0) << c.label;
  }
}

// The stream with its own strength segment placed after the start-of-image marker.
Bytes withOwnStrength(const Bytes& jpeg, uint16_t strength) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const uint8_t segment[] = {
      0xFF, 0xEE, 0, 11, 'V', 'e', 'x', 'i', 'l', 0, 0, uint8_t(strength >> 8), uint8_t(strength)};
  out.insert(out.end(), std::begin(segment), std::end(segment));
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(JpegDecoderTest, TheDeblockingStrengthComesFromTheParameterAndTheStream) {
  const Bytes jpeg = fixture("baseline.jpg");
  Decoded plain, zero, doubled;
  decode(jpeg, &plain);
  decode(jpeg, &zero, 1, 0);
  EXPECT_FALSE(zero.decoder.deblocked());
  EXPECT_EQ(zero.pixels, plain.pixels);
  decode(jpeg, &doubled, 1, 512);
  EXPECT_TRUE(doubled.decoder.deblocked());
  EXPECT_EQ(doubled.decoder.strength(), 512);
  EXPECT_NE(doubled.pixels, plain.pixels) << "a quality-60 picture has edges to smooth";

  struct Case {
    uint16_t own, parameter, strength;
    bool deblocked;
  } const cases[] = {
      {300, 0, 300, true},
      {300, 512, 600, true},
      {0, 0, 0, false},
      {0xF000, 0x0400, 0xFFFF, true},
  };
  for (const Case& c : cases) {
    Decoded out;
    decode(withOwnStrength(jpeg, c.own), &out, 1, c.parameter);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.decoder.strength(), c.strength) << c.own << " x " << c.parameter;
    EXPECT_EQ(out.decoder.deblocked(), c.deblocked) << c.own << " x " << c.parameter;
  }
  // The library still reads the colour-transform segment it shares the marker with.
  Decoded cmyk;
  decode(withOwnStrength(cmykStream(255, 128, 0, 255), 0), &cmyk);
  ASSERT_TRUE(cmyk.ok);
  EXPECT_NEAR(cmyk.pixels[2], 255, 1);
}

TEST(JpegDecoderTest, TheFilterLeavesFlatAreasAndCorrectsDetailedEdgesByDelta) {
  constexpr int32_t w = 24, h = 16;
  std::vector<uint8_t> flat(w * h, 77), scratch(w * h);
  deblockPlane(flat.data(), scratch.data(), w, h, 400);
  EXPECT_EQ(flat, std::vector<uint8_t>(w * h, 77));

  // Every row a ramp of 2 per column with a step of 10 at the edge at column 8: the correction
  // ((p-2 - p1) + 3 (p0 - p-1) + 4) >> 3 is 3, folded by the limit L = t / 4.
  struct Case {
    int32_t strength;
    int delta;
  } const cases[] = {{400, 3}, {8, 1}, {4, 0}, {0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> plane(w * h);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) plane[y * w + x] = uint8_t(2 * x + (x >= 8 ? 10 : 0));
    const std::vector<uint8_t> before = plane;
    deblockPlane(plane.data(), scratch.data(), w, h, c.strength);
    for (int32_t y = 0; y < h; y++) {
      EXPECT_EQ(plane[y * w + 7], before[y * w + 7] + c.delta) << c.strength;
      EXPECT_EQ(plane[y * w + 8], before[y * w + 8] - c.delta) << c.strength;
      EXPECT_EQ(plane[y * w + 12], before[y * w + 12]) << "a plain ramp stays, strength " << c.strength;
    }
  }
}

// Planes of many shapes (line counts that fill the filter's groups and ones that do not, narrow and tall
// ones) with noise, steps, flat runs and saturated values, at strengths from none to past the limit: the
// same bytes as the filter read plainly.
TEST(JpegDecoderTest, TheFilterGivesTheBytesOfItsPlainReading) {
  const struct {
    int32_t w, h;
  } shapes[] = {{8, 8}, {16, 16}, {24, 40}, {40, 24}, {64, 72}, {136, 8}, {8, 136}, {48, 264}};
  const int32_t strengths[] = {0, 4, 37, 400, 1000};
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  for (const auto& shape : shapes) {
    for (int32_t strength : strengths) {
      std::vector<uint8_t> plane(size_t(shape.w) * shape.h);
      for (int32_t y = 0; y < shape.h; y++) {
        for (int32_t x = 0; x < shape.w; x++) {
          const uint32_t kind = (x / 8 + y / 8 + strength) % 4;
          uint8_t v = kind == 0   ? uint8_t(next())                       // noise
                      : kind == 1 ? uint8_t(60 + (x % 8 < 4 ? 0 : 12))    // a step inside the block
                      : kind == 2 ? uint8_t(200 + (next() & 1))           // nearly flat
                                  : uint8_t((x + y) % 16 < 8 ? 0 : 255);  // saturated
          plane[size_t(y) * shape.w + x] = v;
        }
      }
      std::vector<uint8_t> expected = plane, scratch(plane.size()), plainScratch(plane.size());
      tarro::testing::deblockPlainly(expected.data(), plainScratch.data(), shape.w, shape.h, strength);
      deblockPlane(plane.data(), scratch.data(), shape.w, shape.h, strength);
      EXPECT_EQ(plane, expected) << shape.w << " x " << shape.h << ", strength " << strength;
    }
  }
}

TEST(JpegDecoderTest, TheSourceEndsPastTheApplicationSegmentsAfterTheImage) {
  const Bytes jpeg = jpegImageStream();
  Bytes data = jpeg;
  const uint8_t app[] = {0xFF, 0xE1, 0, 4, 1, 2, 0xFF, 0xE5, 0, 2, 'z', 'z'};
  data.insert(data.end(), std::begin(app), std::end(app));
  Decoded out;
  decode(data, &out);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.decoder.consumed(), jpeg.size() + 10);
}

TEST(JpegDecoderTest, ATablesStreamIsReadOnceAndServesAbbreviatedImages) {
  const Bytes tables = jpegTablesStream(75);
  JpegDecoder shared;
  ASSERT_TRUE(shared.readTables(tables.data(), tables.size()));
  EXPECT_TRUE(shared.opened());
  EXPECT_EQ(shared.quantTableCount(), 2);
  EXPECT_EQ(shared.huffmanTableCount(), 4);
  const Bytes image = tarro::testing::jpegColourStream(8, 8, 10, 200, 30, true);
  for (int i = 0; i < 2; i++) {
    BitmapBits bits;
    bool corrupt = false;
    shared.setSource(image.data(), image.size());
    ASSERT_TRUE(shared.decode(&bits, &corrupt, 0, 1, nullptr)) << "image " << i;
    bits.lockBits(false);
    const uint32_t p = bits.getPixel(7, 7);
    EXPECT_NEAR(p >> 16 & 0xFF, 10, 3);
    EXPECT_NEAR(p >> 8 & 0xFF, 200, 3);
    EXPECT_NEAR(p & 0xFF, 30, 3);
    bits.unlockBits();
  }

  // An image with tables of its own (quality 5) decodes with them, and leaves the next abbreviated image
  // decoding with the movie's tables as before.
  tarro::testing::jpeg_detail::Encoder coarse(8, 8, 3, JCS_RGB, 5);
  jpeg_start_compress(&coarse.c, TRUE);
  const Bytes ownTables = coarse.writeRows({200, 40, 90, 200, 40, 90, 200, 40, 90, 200, 40, 90,
                                            200, 40, 90, 200, 40, 90, 200, 40, 90, 200, 40, 90});
  for (const Bytes* next : {&ownTables, &image}) {
    BitmapBits bits;
    bool corrupt = false;
    shared.setSource(next->data(), next->size());
    ASSERT_TRUE(shared.decode(&bits, &corrupt, 0, 1, nullptr));
    bits.lockBits(false);
    const uint32_t p = bits.getPixel(7, 7);
    const int r = next == &image ? 10 : 200, g = next == &image ? 200 : 40;
    EXPECT_NEAR(p >> 16 & 0xFF, r, next == &image ? 3 : 24);
    EXPECT_NEAR(p >> 8 & 0xFF, g, next == &image ? 3 : 24);
    bits.unlockBits();
  }

  Bytes cut(tables.begin(), tables.begin() + long(tables.size() / 2));
  Bytes flipped = tables;
  flipped[3] ^= 0xFF;  // the first table's marker
  const std::string text = "not a jpeg stream at all";
  struct Case {
    const char* label;
    Bytes bytes;
  } const refused[] = {
      {"empty", {}},
      {"a whole image", jpegImageStream()},
      {"cut short", cut},
      {"damaged marker", flipped},
      {"text", Bytes(text.begin(), text.end())},
  };
  for (const Case& c : refused) {
    JpegDecoder d;
    EXPECT_FALSE(d.readTables(c.bytes.data(), c.bytes.size())) << c.label;
    EXPECT_FALSE(d.opened()) << c.label;
  }
}

}  // namespace
}  // namespace coreplayer
