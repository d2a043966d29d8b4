// JPEG XR images and texture containers as bitmaps: the JPEG XR pixels against JxrDecApp's, premultiplied as
// the surface needs; the container preview's layout; and both through the image builder's hooks.
#include "render/stage3d/atf/atf_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "render/stage3d/atf/block_decoders.h"
#include "render/stage3d/atf/jpegxr_bitmap.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/atf/support/jxr_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

// The bitmap's pixel (x, y) as blue, green, red, alpha bytes.
std::array<int, 4> bitmapPixel(BitmapBits& bits, int32_t x, int32_t y) {
  bits.lockBits(false);
  const uint8_t* p = bits.lockedPixels() + size_t(y) * bits.rowBytes() + size_t(x) * 4;
  std::array<int, 4> v = {p[0], p[1], p[2], p[3]};
  bits.unlockBits();
  return v;
}

Bytes fill(size_t n, uint8_t v) {
  return Bytes(n, v);
}

TEST(JpegXrBitmap, InterleavedAlphaIsPremultipliedByShifting) {
  Bytes bgra;
  for (int i = 0; i < 16 * 16; ++i) bgra.insert(bgra.end(), {255, 255, 255, 255});
  bgra[4] = 200, bgra[7] = 100;  // pixel 1: blue 200 under alpha 100
  const Bytes file = jxrEncode(0x0F, 16, 16, bgra);
  BitmapBits bits;
  JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
  ASSERT_TRUE(d.readHeader());
  EXPECT_TRUE(d.hasAlpha());
  ASSERT_TRUE(d.decode());
  EXPECT_EQ(bitmapPixel(bits, 0, 0), (std::array<int, 4>{254, 254, 254, 255}));
  EXPECT_EQ(bitmapPixel(bits, 1, 0),
            (std::array<int, 4>{(100 * 200) >> 8, (100 * 255) >> 8, (100 * 255) >> 8, 100}));
}

TEST(JpegXrBitmap, PremultipliedFormatKeepsColoursAtMostAlpha) {
  const Bytes pbgra = randomBytes(16 * 16 * 4, 80);
  const Bytes file = jxrEncode(0x10, 16, 16, pbgra);
  BitmapBits bits;
  JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
  ASSERT_TRUE(d.readHeader());
  ASSERT_TRUE(d.decode());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const auto p = bitmapPixel(bits, x, y);
      const uint8_t* s = &pbgra[(y * 16 + x) * 4];
      for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], std::min<int>(s[c], s[3])) << x << " " << y;
      EXPECT_EQ(p[3], s[3]);
    }
}

// Each format's pixels are JxrDecApp's, premultiplied: planar alpha by the rounded product.
TEST(JpegXrBitmap, PixelsAreThoseOfJxrDecApp) {
  struct Case {
    const char* name;
    uint8_t format;
    uint32_t bpp;
    bool planar;
  } cases[] = {{"24bppBGR", 0x0C, 3, false},
               {"8bppGray", 0x08, 1, false},
               {"16bppBGR565", 0x0A, 2, false},
               {"16bppBGR555", 0x09, 2, false},
               {"32bppBGRA, planar alpha", 0x0F, 4, true}};
  for (const Case& k : cases) {
    const uint32_t w = 24, h = 20;
    const Bytes file = jxrEncode(k.format, w, h, randomBytes(w * h * k.bpp, 81 + k.format), k.planar);
    uint32_t rw = 0, rh = 0;
    const Bytes ref = jxrDecAppPixels(file, &rw, &rh);
    ASSERT_EQ(ref.size(), size_t(w) * h * 4) << k.name;
    BitmapBits bits;
    JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
    bool separate = false;
    ASSERT_TRUE(d.readHeader(&separate)) << k.name;
    EXPECT_EQ(separate, k.planar) << k.name;
    EXPECT_EQ(d.hasAlpha(), k.planar) << k.name;
    ASSERT_TRUE(d.decode()) << k.name;
    ASSERT_EQ(bits.getWidth(), int32_t(w));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* r = &ref[(y * w + x) * 4];
        const int a = r[3];
        std::array<int, 4> want;
        for (int c = 0; c < 3; ++c) want[c] = k.planar ? (a * r[c] + ((a * r[c]) >> 8) + 1) >> 8 : r[c];
        want[3] = a;
        ASSERT_EQ(bitmapPixel(bits, int32_t(x), int32_t(y)), want) << k.name << " at " << x << ", " << y;
      }
  }
}

// A floating channel value at 8 bits: alpha linearly, colour through the sRGB transfer curve.
int channelOfFloat(double x, bool alpha) {
  if (!(x > 0)) return 0;
  if (!alpha) x = x <= 0.003130805 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return int(std::lround(std::min(x * 255, 255.0)));
}

// The value of an IEEE half-precision word.
double halfValue(uint16_t h) {
  const int e = (h >> 10) & 31, m = h & 1023;
  const double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(m + 1024, e - 25);
  return h & 0x8000 ? -v : v;
}

// The formats of 16-bit, half-float, float and fixed-point samples, of an unused fourth sample and of CMYK
// colour, by their rules: 16-bit samples shifted right by 8; floating and fixed-point (13 fraction bits)
// values to 8 bits, colour through the sRGB curve (linearly when premultiplied) and alpha linearly, clamped;
// CMYK as 255 - K - C (and M, Y) not below 0; alpha premultiplied as for 32bppBGRA (or bounding the colours,
// 64bppPRGBA and 128bppPRGBAFloat). The images are lossless, so the samples are those encoded.
TEST(JpegXrBitmap, FormatsBySampleRules) {
  struct Case {
    const char* name;
    uint8_t format;
    uint32_t bpp;
    char sample;  // b byte, w 16-bit, h half float, f 16-bit fixed point, x 32-bit fixed point, F float
    char model;   // G gray, B BGR, R RGB, E RGBE, C CMYK (also direct), N n channels
    bool alpha, premultiplied;
  } cases[] = {{"16bppGray", 0x0B, 2, 'w', 'G', false, false},
               {"16bppGrayHalf", 0x3E, 2, 'h', 'G', false, false},
               {"16bppGrayFixedPoint", 0x13, 2, 'f', 'G', false, false},
               {"32bppBGR", 0x0E, 4, 'b', 'B', false, false},
               {"48bppRGB", 0x15, 6, 'w', 'R', false, false},
               {"48bppRGBHalf", 0x3B, 6, 'h', 'R', false, false},
               {"48bppRGBFixedPoint", 0x12, 6, 'f', 'R', false, false},
               {"64bppRGBHalf", 0x42, 8, 'h', 'R', false, false},
               {"64bppRGBFixedPoint", 0x40, 8, 'f', 'R', false, false},
               {"32bppGrayFloat", 0x11, 4, 'F', 'G', false, false},
               {"128bppRGBFloat", 0x1B, 16, 'F', 'R', false, false},
               {"128bppRGBAFloat", 0x19, 16, 'F', 'R', true, false},
               {"128bppPRGBAFloat", 0x1A, 16, 'F', 'R', true, true},
               {"64bppRGBA", 0x16, 8, 'w', 'R', true, false},
               {"64bppPRGBA", 0x17, 8, 'w', 'R', true, true},
               {"64bppRGBAHalf", 0x3A, 8, 'h', 'R', true, false},
               {"64bppRGBAFixedPoint", 0x1D, 8, 'f', 'R', true, false},
               {"32bppRGBE", 0x3D, 4, 'b', 'E', false, false},
               {"32bppCMYK", 0x1C, 4, 'b', 'C', false, false},
               {"40bppCMYKAlpha", 0x2C, 5, 'b', 'C', true, false},
               {"64bppCMYK", 0x1F, 8, 'w', 'C', false, false},
               {"80bppCMYKAlpha", 0x2D, 10, 'w', 'C', true, false},
               {"32bppGrayFixedPoint", 0x3F, 4, 'x', 'G', false, false},
               {"96bppRGBFixedPoint", 0x18, 12, 'x', 'R', false, false},
               {"128bppRGBFixedPoint", 0x41, 16, 'x', 'R', false, false},
               {"128bppRGBAFixedPoint", 0x1E, 16, 'x', 'R', true, false},
               {"24bpp3Channels", 0x20, 3, 'b', 'N', false, false},
               {"32bpp4Channels", 0x21, 4, 'b', 'N', false, false},
               {"48bpp3Channels", 0x26, 6, 'w', 'N', false, false}};
  for (const Case& k : cases) {
    const uint32_t w = 20, h = 18;
    Bytes pixels = randomBytes(w * h * k.bpp, 60 + k.format);
    // CMYK inks mostly light, so that not every colour clamps to 0; half floats from about -0.5 to 2, fixed
    // points from -0.5 to about 1.1.
    for (Bytes::size_type i = 0; i < pixels.size(); ++i) {
      if (k.model == 'C') pixels[i] = uint8_t(pixels[i] / 3);
      if (k.sample == 'h' && i % 2 == 1)
        pixels[i] = uint8_t(pixels[i] % 5 == 0 ? 0xB8 : 0x20 + pixels[i] % 0x20);
      // RGBE pixels in the canonical form the encoder keeps exactly: red at least 128, exponents near 1.
      if (k.model == 'E' && i % 4 == 0) pixels[i] |= 0x80;
      if (k.model == 'E' && i % 4 == 3) pixels[i] = uint8_t(120 + pixels[i] % 20);
      if (k.sample == 'F' && i % 4 == 0) {
        // Floats of a few mantissa bits, which the encoder keeps exactly: -0.5 to 2.
        const float v = float(int(pixels[i]) - 64) / 128;
        std::memcpy(&pixels[i], &v, 4);
      }
      if (k.sample == 'f' && i % 2 == 1) pixels[i] = uint8_t(pixels[i] % 7 == 0 ? 0xF0 : pixels[i] % 0x24);
      // 32-bit fixed points (24 fraction bits) from about -1 to 1, of 8 significant bits, which the encoder
      // keeps exactly.
      if (k.sample == 'x' && i % 4 == 3) pixels[i] = uint8_t(pixels[i] % 7 == 0 ? 0xFF : 0);
      if (k.sample == 'x' && i % 4 <= 1) pixels[i] = 0;
    }
    const Bytes file = jxrEncode(k.format, w, h, pixels);
    BitmapBits bits;
    JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
    ASSERT_TRUE(d.readHeader()) << k.name;
    EXPECT_EQ(d.hasAlpha(), k.alpha) << k.name;
    ASSERT_TRUE(d.decode()) << k.name;
    const int alphaAt = k.model == 'C' ? 4 : 3;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * w + x) * k.bpp];
        auto sample = [&](int i) {
          if (k.sample == 'b') return int(p[i]);
          if (k.sample == 'F') {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            // The premultiplied format's colour is linear, as its alpha.
            return channelOfFloat(v, (k.alpha && i == alphaAt) || k.premultiplied);
          }
          const uint16_t v = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
          const bool alpha = k.alpha && i == alphaAt;
          if (k.sample == 'h') return channelOfFloat(halfValue(v), alpha);
          if (k.sample == 'f') return channelOfFloat(std::ldexp(int16_t(v), -13), alpha);
          if (k.sample == 'x') {
            int32_t fixed;
            std::memcpy(&fixed, p + 4 * i, 4);
            return channelOfFloat(float(std::ldexp(double(fixed), -24)), alpha);
          }
          return int(v >> 8);
        };
        int b, g, r, a = 255;
        switch (k.model) {
          case 'G':
            b = g = r = sample(0);
            break;
          case 'B':
            b = sample(0), g = sample(1), r = sample(2);
            break;
          case 'R':
          case 'N':
            r = sample(0), g = sample(1), b = sample(2);
            if (k.alpha) a = sample(3);
            break;
          case 'E':
            r = channelOfFloat(std::ldexp(p[0], p[3] - 136), false);
            g = channelOfFloat(std::ldexp(p[1], p[3] - 136), false);
            b = channelOfFloat(std::ldexp(p[2], p[3] - 136), false);
            break;
          default:
            r = std::max(0, 255 - sample(3) - sample(0));
            g = std::max(0, 255 - sample(3) - sample(1));
            b = std::max(0, 255 - sample(3) - sample(2));
            if (k.alpha) a = sample(4);
            break;
        }
        std::array<int, 4> want = {b, g, r, a};
        if (k.alpha)
          for (int c = 0; c < 3; ++c) want[c] = k.premultiplied ? std::min(want[c], a) : (a * want[c]) >> 8;
        ASSERT_EQ(bitmapPixel(bits, int32_t(x), int32_t(y)), want) << k.name << " at " << x << ", " << y;
      }
  }
}

// BlackWhite, one bit a pixel with the row's first pixel in the top bit: 1 is black, 0 white, opaque.
TEST(JpegXrBitmap, BlackWhiteIsABitAPixel) {
  const uint32_t w = 21, h = 9, rowBytes = (w + 7) / 8;
  Bytes pixels(size_t(w) * h, 0);  // rows of w bytes: the encoder reads the format's bytes at that stride
  const Bytes bits = randomBytes(rowBytes * h, 5);
  for (uint32_t y = 0; y < h; ++y) std::copy_n(&bits[y * rowBytes], rowBytes, &pixels[size_t(y) * w]);
  const Bytes file = jxrEncode(0x05, w, h, pixels);
  BitmapBits out;
  JpegXrBitmapDecoder d(&out, file.data(), file.size(), nullptr);
  ASSERT_TRUE(d.readHeader());
  EXPECT_FALSE(d.hasAlpha());
  ASSERT_TRUE(d.decode());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool black = (pixels[size_t(y) * w + x / 8] >> (7 - x % 8)) & 1;
      const int grey = black ? 0 : 255;
      ASSERT_EQ(bitmapPixel(out, int32_t(x), int32_t(y)), (std::array<int, 4>{grey, grey, grey, 255}))
          << x << ", " << y;
    }
}

// 128bppPRGBAFloat with a separate alpha image: the linear colour goes through the sRGB curve and is then
// multiplied by the alpha (the rounded product), where interleaved alpha only bounds it.
TEST(JpegXrBitmap, PlanarAlphaOverLinearColourIsCurvedThenMultiplied) {
  const uint32_t w = 17, h = 16;
  Bytes pixels = randomBytes(w * h * 16, 19);
  for (Bytes::size_type i = 0; i < pixels.size(); i += 4) {
    const float v = float(pixels[i] % 129) / 128;  // 0 to 1, a few mantissa bits
    std::memcpy(&pixels[i], &v, 4);
  }
  const Bytes file = jxrEncode(0x1A, w, h, pixels, true);
  BitmapBits bits;
  JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
  bool separate = false;
  ASSERT_TRUE(d.readHeader(&separate));
  ASSERT_TRUE(separate);
  ASSERT_TRUE(d.decode());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float v[4];
      std::memcpy(v, &pixels[(size_t(y) * w + x) * 16], 16);
      const int a = channelOfFloat(v[3], true);
      std::array<int, 4> want = {0, 0, 0, a};
      for (int c = 0; c < 3; ++c) {
        const int curved = channelOfFloat(float(channelOfFloat(v[2 - c], true)) / 255.0f, false);
        want[c] = (a * curved + ((a * curved) >> 8) + 1) >> 8;
      }
      ASSERT_EQ(bitmapPixel(bits, int32_t(x), int32_t(y)), want) << x << ", " << y;
    }
}

TEST(JpegXrBitmap, HeaderFailsWhatThePlayerRefuses) {
  // 8192 wide passes the container (below 65536) but not the player's bitmap size check.
  const Bytes file = jxrEncode(0x08, 8192, 1, fill(8192, 7));
  JpegXrBitmapDecoder d(nullptr, file.data(), file.size(), nullptr);
  EXPECT_FALSE(d.readHeader());
  BitmapBits bits;
  JpegXrBitmapDecoder undecoded(&bits, file.data(), file.size(), nullptr);
  EXPECT_FALSE(undecoded.decode());  // without a header read, only the header is read
  EXPECT_FALSE(bits.hasPixels());
  const Bytes small = jxrEncode(0x08, 8191, 1, fill(8191, 7));
  JpegXrBitmapDecoder ok(nullptr, small.data(), small.size(), nullptr);
  EXPECT_TRUE(ok.readHeader());
}

// A 256 x 256 raw RGB block container: three versions side by side, the smaller levels in a row below.
TEST(AtfBitmap, BlockContainerPreviewsItsThreeVersions) {
  const uint32_t levels = 3;
  AtfWriter w(3, 8, 8, levels);
  std::vector<Bytes> dxt;
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t side = 256 >> l, blocks = (side / 4) * (side / 4);
    dxt.push_back(randomBytes(blocks * 8, 90 + l));
    w.plane(dxt.back()).plane(randomBytes(blocks * 8, 95 + l)).plane(randomBytes(blocks * 8, 99 + l));
    w.plane(randomBytes(blocks * 8, 103 + l));
  }
  const Bytes c = w.finish();
  BitmapBits bits;
  AtfBitmapDecoder d(c.data(), c.size(), &bits, nullptr);
  ASSERT_TRUE(d.readHeader());
  EXPECT_EQ(d.width(), 768);
  EXPECT_EQ(d.height(), 384);
  EXPECT_FALSE(d.hasAlpha());
  ASSERT_TRUE(d.decode());
  // Level 0 of the DXT version at the top left, level 1 at (0, 256), level 2 right of it.
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t side = 256 >> l;
    Bytes px(size_t(side) * side * 4);
    decodeDxt1Blocks(dxt[l].data(), px.data(), side, side);
    const int32_t ox = l == 0 ? 0 : l == 1 ? 0 : 128, oy = l == 0 ? 0 : 256;
    for (uint32_t y = 0; y < side; y += 37)
      for (uint32_t x = 0; x < side; x += 29) {
        const uint8_t* p = &px[(y * side + x) * 4];
        EXPECT_EQ(bitmapPixel(bits, ox + int32_t(x), oy + int32_t(y)),
                  (std::array<int, 4>{p[0], p[1], p[2], 255}))
            << "level " << l << " at " << x << ", " << y;
      }
  }
  // The PVRTC version starts at x = 256, the ETC1 one at 512; the corner right of the smaller levels stays
  // the opaque fill.
  EXPECT_EQ(bitmapPixel(bits, 767, 383), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(AtfBitmap, CubePreviewIsACross) {
  // Format 0 cube, 64 x 64, two levels; faces of one grey each, level 1 left empty.
  AtfWriter w(0x80, 6, 6, 2);
  for (int face = 0; face < 6; ++face) {
    w.plane(jxrEncode(0x0C, 64, 64, fill(64 * 64 * 3, uint8_t(10 + 40 * face))));
    w.length(0);
  }
  const Bytes c = w.finish();
  BitmapBits bits;
  AtfBitmapDecoder d(c.data(), c.size(), &bits, nullptr);
  ASSERT_TRUE(d.readHeader());
  EXPECT_EQ(d.width(), 256);
  EXPECT_EQ(d.height(), 288);
  ASSERT_TRUE(d.decode());
  const int32_t cross[6][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
  for (int face = 0; face < 6; ++face) {
    const int v = 10 + 40 * face;
    EXPECT_EQ(bitmapPixel(bits, cross[face][0] * 64 + 5, cross[face][1] * 64 + 7),
              (std::array<int, 4>{v, v, v, 255}))
        << face;
  }
  // The empty level 1 is skipped: its row stays the fill; so does the cross's empty corner.
  EXPECT_EQ(bitmapPixel(bits, 10, 3 * 64 + 10), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(bitmapPixel(bits, 10, 10), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(AtfBitmap, PreviewSizeIsCheckedBeforeDecoding) {
  // A header asking for a 4096 x 4096 cube of pixels: the preview would be 16384 wide.
  AtfWriter w(0x80, 12, 12, 2);
  const Bytes c = w.finish();
  BitmapBits bits;
  AtfBitmapDecoder d(c.data(), c.size(), &bits, nullptr);
  EXPECT_FALSE(d.readHeader());
  EXPECT_FALSE(d.decode());
  EXPECT_FALSE(bits.hasPixels());
}

// Through the hooks the runtime installs: header, then the decode into the bits.
TEST(AtfBitmap, HooksDecodeBothFormats) {
  installAtfImageDecoders();
  const Bytes jxr = jxrEncode(0x0C, 4, 4, fill(48, 100));
  int32_t w = 0, h = 0;
  bool alpha = true;
  ASSERT_TRUE(jpegXrDecoderHooks().header(jxr.data(), jxr.size(), &w, &h, &alpha));
  EXPECT_EQ(w, 4);
  EXPECT_FALSE(alpha);
  BitmapBits a;
  ASSERT_TRUE(jpegXrDecoderHooks().decode(jxr.data(), jxr.size(), &a, nullptr));
  EXPECT_EQ(bitmapPixel(a, 3, 3), (std::array<int, 4>{100, 100, 100, 255}));
  AtfWriter container(7, 2, 2, 1);
  container.plane(fill(32, 0x5A));
  const Bytes atf = container.finish();
  ASSERT_TRUE(textureContainerHooks().header(atf.data(), atf.size(), &w, &h, &alpha));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 6);
  BitmapBits b;
  ASSERT_TRUE(textureContainerHooks().decode(atf.data(), atf.size(), &b, nullptr));
  EXPECT_EQ(bitmapPixel(b, 0, 0)[3], 255);
  EXPECT_FALSE(jpegXrDecoderHooks().header(atf.data(), atf.size(), &w, &h, &alpha));
}

}  // namespace
}  // namespace atf_testing

namespace atf_testing {
namespace {

// A codestream that crashes the JPEG XR library inside its entropy decoder (found by the fuzz target, kept
// in its corpus): the decode fails, and this process goes on.
TEST(JpegXrBitmap, CodestreamThatCrashesTheLibraryFails) {
  std::ifstream in(
      std::string(TARRO_TEST_DATA) + "/../../../../fuzz/jpegxr_bitmap/corpus/damaged_highpass_run",
      std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  coreplayer::BitmapBits bits;
  coreplayer::JpegXrBitmapDecoder d(&bits, file.data(), file.size(), nullptr);
  ASSERT_TRUE(d.readHeader());
  EXPECT_FALSE(d.decode());
  EXPECT_FALSE(bits.hasPixels());
}

}  // namespace
}  // namespace atf_testing
