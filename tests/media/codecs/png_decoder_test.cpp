// The PNG decoder: every colour type, depth and interlace written with libpng against libspng's RGBA8
// premultiplied by (x * a) >> 8; premultiplication, colour keys, short palette transparency, Adam7 on a
// tiny image, gamma, and the chunk walk's ends (bad CRCs, no image data).
#include "media/codecs/png_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "tests/media/codecs/test_host.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
  int width = 1, height = 1, colorType = PNG_COLOR_TYPE_RGBA, depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes paletteAlpha;
  bool colorKey = false;
  png_color_16 key{};
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A PNG written by libpng from packed rows, with every row filter allowed.
Bytes writePng(const PngSpec& s, const std::vector<Bytes>& rows) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  if (s.colorKey) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&s.key));
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (const Bytes& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Result {
  bool ok = false;
  bool hasPixels = false;
  std::vector<uint32_t> pixels;
};

Result decodePng(const Bytes& data, ImageHost* host = nullptr) {
  Result r;
  BitmapBits bits;
  PngDecoder decoder(data.data(), data.size(), &bits, host);
  r.ok = decoder.decode();
  r.hasPixels = bits.hasPixels();
  if (!r.hasPixels) return r;
  bits.lockBits(false);
  for (int32_t y = 0; y < bits.getHeight(); y++)
    for (int32_t x = 0; x < bits.getWidth(); x++) r.pixels.push_back(bits.getPixel(x, y));
  bits.unlockBits();
  return r;
}

uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return 0;
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  return a << 24 | (r * a >> 8) << 16 | (g * a >> 8) << 8 | (b * a >> 8);
}

// libspng's RGBA8 with transparency applied, premultiplied.
std::vector<uint32_t> oracle(const Bytes& data) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, data.data(), data.size());
  size_t size = 0;
  std::vector<uint32_t> out;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    Bytes rgba(size);
    if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0)
      for (size_t i = 0; i < size; i += 4)
        out.push_back(premultiplied(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
  }
  spng_ctx_free(ctx);
  return out;
}

TEST(PngDecoderTest, EveryFormatMatchesLibspngPremultiplied) {
  struct Format {
    int colorType;
    std::vector<int> depths;
    int channels;
  } const formats[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, 1}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, 1},
      {PNG_COLOR_TYPE_RGB, {8, 16}, 3},           {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, 2},
      {PNG_COLOR_TYPE_RGBA, {8, 16}, 4},
  };
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    return uint8_t(seed >> 16);
  };
  for (const Format& f : formats) {
    for (int depth : f.depths) {
      for (bool interlaced : {false, true}) {
        for (bool keyed : {false, true}) {
          PngSpec s;
          s.width = 13;
          s.height = 11;
          s.colorType = f.colorType;
          s.depth = depth;
          s.interlaced = interlaced;
          if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i < (1 << depth); i++) s.palette.push_back({next(), next(), next()});
            if (keyed) s.paletteAlpha = {0, 128, 255, 7};
          } else if (keyed && (f.colorType == PNG_COLOR_TYPE_GRAY || f.colorType == PNG_COLOR_TYPE_RGB)) {
            s.colorKey = true;
            const uint16_t mask = uint16_t((1 << depth) - 1);
            s.key = {0, uint16_t(next() & mask), uint16_t(next() & mask), uint16_t(next() & mask), 1};
          }
          const size_t rowBytes = (size_t(s.width) * depth * f.channels + 7) / 8;
          std::vector<Bytes> rows(s.height, Bytes(rowBytes));
          for (Bytes& r : rows)
            for (uint8_t& b : r) b = next();
          // Smooth runs in half the rows, so that the encoder picks more than one filter.
          for (int y = 0; y < s.height; y += 2)
            for (size_t i = 0; i < rowBytes; i++) rows[y][i] = uint8_t(i * 3 + y);
          if (keyed && s.colorKey && depth == 8 && f.colorType == PNG_COLOR_TYPE_GRAY)
            rows[1][0] = uint8_t(s.key.gray);
          const Bytes png = writePng(s, rows);
          const std::string label = "type " + std::to_string(f.colorType) + " depth " +
                                    std::to_string(depth) + (interlaced ? " interlaced" : "") +
                                    (keyed ? " keyed" : "");
          ASSERT_FALSE(png.empty()) << label;
          const Result ours = decodePng(png);
          ASSERT_TRUE(ours.ok) << label;
          EXPECT_EQ(ours.pixels, oracle(png)) << label;
        }
      }
    }
  }
}

TEST(PngDecoderTest, ColoursArePremultipliedByTheirAlpha) {
  PngSpec s;
  const Result r = decodePng(writePng(s, {{200, 100, 50, 128}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pixels, std::vector<uint32_t>{0x80643219u});
}

TEST(PngDecoderTest, TransparencyByKeyAndByShortPalette) {
  PngSpec grey;
  grey.width = 4;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.depth = 2;
  grey.colorKey = true;
  grey.key.gray = 1;
  // Samples 0, 1, 2, 1.
  Result r = decodePng(writePng(grey, {{0x19}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0xFF000000, 0, 0xFFAAAAAA, 0}));

  PngSpec indexed;
  indexed.width = 4;
  indexed.colorType = PNG_COLOR_TYPE_PALETTE;
  indexed.depth = 8;
  indexed.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  indexed.paletteAlpha = {0, 128};
  r = decodePng(writePng(indexed, {{0, 1, 2, 3}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0, 0x80007F00, 0xFF0000FF, 0xFFFFFFFF}));
}

TEST(PngDecoderTest, AnInterlacedThreeByThreeImageIsFilledFromItsFivePasses) {
  PngSpec s;
  s.width = 3;
  s.height = 3;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.interlaced = true;
  const Result r = decodePng(writePng(s, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}));
  ASSERT_TRUE(r.ok);
  std::vector<uint32_t> want;
  for (uint32_t v = 10; v <= 90; v += 10) want.push_back(0xFF000000u | v * 0x010101u);
  EXPECT_EQ(r.pixels, want);
}

// A PNG put together chunk by chunk.
void chunk(Bytes* out, const char* type, const Bytes& data, bool badCrc = false) {
  const uint32_t n = uint32_t(data.size());
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(n >> s));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  if (badCrc) crc ^= 1;
  out->insert(out->end(), body.begin(), body.end());
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(crc >> s));
}

Bytes greyHeader(uint32_t w, uint32_t h) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(&png, "IHDR", ihdr);
  return png;
}

// Four rows of a 2-wide grey image (unfiltered), compressed as two chunks of two rows each.
std::vector<Bytes> twoImageChunks() {
  const Bytes raw = {0, 50, 60, 0, 70, 80, 0, 90, 100, 0, 110, 120};
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytes> parts;
  for (int half = 0; half < 2; half++) {
    Bytes out(64);
    z.next_in = const_cast<Bytef*>(raw.data() + half * 6);
    z.avail_in = 6;
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, half == 0 ? Z_FULL_FLUSH : Z_FINISH);
    out.resize(out.size() - z.avail_out);
    parts.push_back(out);
  }
  deflateEnd(&z);
  return parts;
}

TEST(PngDecoderTest, TheChunkWalkEndsAtABadCrcAndKeepsWhatCameBefore) {
  const std::vector<Bytes> parts = twoImageChunks();
  Bytes whole = greyHeader(2, 4), badFirst = whole, badSecond = whole, none = whole;
  chunk(&whole, "IDAT", parts[0]);
  chunk(&whole, "IDAT", parts[1]);
  chunk(&badFirst, "IDAT", parts[0], true);
  chunk(&badSecond, "IDAT", parts[0]);
  chunk(&badSecond, "IDAT", parts[1], true);
  for (Bytes* b : {&whole, &badFirst, &badSecond, &none}) chunk(b, "IEND", {});

  Result r = decodePng(whole);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pixels.back(), 0xFF787878u);
  r = decodePng(badSecond);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0xFF323232, 0xFF3C3C3C, 0xFF464646, 0xFF505050, 0, 0, 0, 0}));
  for (const Bytes* b : {&badFirst, &none}) {
    r = decodePng(*b);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.hasPixels);
  }
}

TEST(PngDecoderTest, HeadersAndChunksThatAreRefused) {
  const std::vector<Bytes> parts = twoImageChunks();
  auto withChunk = [&](const char* type, const Bytes& data) {
    Bytes png = greyHeader(2, 4);
    chunk(&png, type, data);
    chunk(&png, "IDAT", parts[0]);
    chunk(&png, "IEND", {});
    return png;
  };
  Bytes badDepth = greyHeader(2, 4);
  badDepth[8 + 8 + 8] = 3;  // depth byte
  const uint32_t fixCrc = uint32_t(crc32(0, badDepth.data() + 12, 17));
  for (int i = 0; i < 4; i++) badDepth[29 + i] = uint8_t(fixCrc >> (24 - 8 * i));
  struct Case {
    const char* label;
    Bytes png;
  } const cases[] = {
      {"no signature", Bytes(40, 0)},
      {"too wide for the player", greyHeader(8192, 1)},
      {"zero high", greyHeader(1, 0)},
      {"bad depth", badDepth},
      {"gamma of three bytes", withChunk("gAMA", {0, 0, 1})},
      {"grey key of one byte", withChunk("tRNS", {1})},
  };
  testing::TestHost host;
  for (const Case& c : cases) EXPECT_FALSE(decodePng(c.png, &host).ok) << c.label;
}

TEST(PngDecoderTest, GammaNearOneIsTheIdentityForNewContent) {
  const std::vector<Bytes> parts = twoImageChunks();
  Bytes png = greyHeader(2, 4);
  chunk(&png, "gAMA", {0, 0, 0xB1, 0x8F});  // 45455
  chunk(&png, "IDAT", parts[0]);
  chunk(&png, "IDAT", parts[1]);
  chunk(&png, "IEND", {});
  for (int32_t version : {13, 12}) {
    testing::TestHost host;
    host.version = version;
    BitmapBits bits;
    PngDecoder decoder(png.data(), png.size(), &bits, &host);
    ASSERT_TRUE(decoder.decode());
    bool identity = true;
    for (int i = 0; i < 256; i++) identity &= decoder.gammaTable()[i] == i;
    EXPECT_EQ(identity, version >= 13) << version;
  }
  // A gamma of 0 is ignored.
  Bytes zero = greyHeader(2, 4);
  chunk(&zero, "gAMA", {0, 0, 0, 0});
  chunk(&zero, "IDAT", parts[0]);
  chunk(&zero, "IEND", {});
  BitmapBits bits;
  PngDecoder decoder(zero.data(), zero.size(), &bits, nullptr);
  ASSERT_TRUE(decoder.decode());
  EXPECT_EQ(decoder.gammaTable()[255], 0);
}

}  // namespace
}  // namespace coreplayer
