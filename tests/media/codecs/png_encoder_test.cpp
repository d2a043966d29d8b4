// The PNG encoder: colour type by canvas format and content, un-premultiplication, the filter of a row, the
// chunk sequence, decoding by libspng and by the player's own decoder, and every failing write or seek.
#include "media/codecs/png_encoder.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"
#include "tests/media/codecs/test_canvas.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;

using testing::FailingOutput;
using testing::TestCanvas;

struct Chunk {
  std::string type;
  Bytes data;
  bool crcOk = false;
};

uint32_t big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The chunks after the signature; empty when the signature or a length is wrong.
std::vector<Chunk> chunksOf(const Bytes& file) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<Chunk> out;
  if (file.size() < 8 || std::memcmp(file.data(), kSig, 8) != 0) return out;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t n = big32(&file[at]);
    if (at + 12 + n > file.size()) return {};
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    c.data.assign(file.begin() + static_cast<ptrdiff_t>(at + 8),
                  file.begin() + static_cast<ptrdiff_t>(at + 8 + n));
    c.crcOk = crc32(0, &file[at + 4], n + 4) == big32(&file[at + 8 + n]);
    out.push_back(c);
    at += 12 + n;
  }
  if (at != file.size()) return {};
  return out;
}

Bytes encode(TestCanvas& canvas, bool fast, const PngRect* rect = nullptr) {
  PngBufferOutput out;
  const int64_t result = PngEncoder::encode(canvas, rect ? *rect : canvas.whole(), out, fast);
  EXPECT_EQ(canvas.locks, 0);
  if (result == 0) return {};
  EXPECT_EQ(result, static_cast<int64_t>(out.bytes.size()));
  return out.bytes;
}

int colorTypeOf(const Bytes& file) {
  auto chunks = chunksOf(file);
  return chunks.empty() || chunks[0].type != "IHDR" ? -1 : chunks[0].data[9];
}

// libspng's RGBA8 of the file (CRCs checked), or empty.
Bytes spngRgba(const Bytes& file) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  size_t size = 0;
  Bytes rgba;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    rgba.resize(size);
    if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) rgba.clear();
  }
  spng_ctx_free(ctx);
  return rgba;
}

TEST(PngEncoder, ColourTypeByCanvasFormatAndContent) {
  struct Case {
    uint32_t format;
    bool translucentPixel;
    bool fast;
    int colorType;
  };
  const Case cases[] = {
      {PngCanvas::kOpaque, false, false, 2}, {PngCanvas::kOpaque, false, true, 2},
      {PngCanvas::kOpaque, true, true, 2},   {PngCanvas::kAlpha, false, false, 2},
      {PngCanvas::kAlpha, false, true, 6},   {PngCanvas::kAlpha, true, false, 6},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(7, 5, c.format, 0xFF336699u);
    if (c.translucentPixel) canvas.at(6, 4) = 0x80102030u;
    EXPECT_EQ(colorTypeOf(encode(canvas, c.fast)), c.colorType)
        << c.format << " " << c.translucentPixel << " " << c.fast;
  }
}

TEST(PngEncoder, PixelsAreUnpremultipliedAndDecodeWithLibspng) {
  TestCanvas canvas(4, 2, PngCanvas::kAlpha);
  canvas.at(0, 0) = 0x80400000u;  // alpha 128, red 64 -> red 128
  canvas.at(1, 0) = 0x01010000u;  // alpha 1, red 1 -> 256 clamped to 255
  canvas.at(2, 0) = 0x00123456u;  // alpha 0 keeps its bytes
  canvas.at(3, 0) = 0xFFABCDEFu;
  canvas.at(0, 1) = 0xC0302010u;  // (c * 256) / 192
  for (bool fast : {false, true}) {
    const Bytes rgba = spngRgba(encode(canvas, fast));
    ASSERT_EQ(rgba.size(), 4u * 8);
    const Bytes expected = {128, 0,  0,  128, 255, 0, 0, 1,   0x12, 0x34, 0x56, 0,   0xAB, 0xCD, 0xEF, 255,
                            64,  42, 21, 192, 0,   0, 0, 255, 0,    0,    0,    255, 0,    0,    0,    255};
    EXPECT_EQ(rgba, expected) << fast;
  }
}

TEST(PngEncoder, FileIsSignatureIhdrOneIdatIend) {
  TestCanvas canvas(64, 40, PngCanvas::kAlpha);
  uint32_t seed = 7;
  for (uint32_t& p : canvas.pixels) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t a = (seed >> 24) | 0x0F;
    p = a << 24 | ((seed >> 8 & 0xFF) * a / 255) << 16 | ((seed >> 16 & 0xFF) * a / 255) << 8 | (seed & 0x3F);
  }
  for (bool fast : {false, true}) {
    const auto chunks = chunksOf(encode(canvas, fast));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    for (const Chunk& c : chunks) EXPECT_TRUE(c.crcOk) << c.type;
    const Bytes ihdr = {0, 0, 0, 64, 0, 0, 0, 40, 8, 6, 0, 0, 0};
    EXPECT_EQ(chunks[0].data, ihdr);
  }
}

// The inflated IDAT of a file.
Bytes inflated(const Bytes& file) {
  auto chunks = chunksOf(file);
  if (chunks.size() != 3) return {};
  Bytes out(1 << 20);
  uLongf n = out.size();
  if (uncompress(out.data(), &n, chunks[1].data.data(), chunks[1].data.size()) != Z_OK) return {};
  out.resize(n);
  return out;
}

TEST(PngEncoder, OneRowInflatesToItsFilterByteAndSamples) {
  struct Case {
    const char* name;
    uint32_t (*pixel)(int32_t x);
    bool fast;
    uint8_t filter;
  };
  const Case cases[] = {
      // A ramp: Sub leaves small steps; None and Up (against the zero row above) keep the large values.
      {"ramp", [](int32_t x) { return 0xFF000000u | uint32_t(100 + 3 * x) << 16; }, false, 1},
      {"ramp fast", [](int32_t x) { return 0xFF000000u | uint32_t(100 + 3 * x) << 16; }, true, 0},
      // Small values score lowest unfiltered: None wins the tie-free case.
      {"dark", [](int32_t x) { return 0xFF000000u | uint32_t(x & 1); }, false, 0},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(30, 3, PngCanvas::kOpaque);
    for (int32_t x = 0; x < 30; ++x) canvas.at(x, 1) = c.pixel(x);
    const PngRect oneRow{0, 30, 1, 2};
    const Bytes data = inflated(encode(canvas, c.fast, &oneRow));
    ASSERT_EQ(data.size(), 3u * 30 + 1) << c.name;
    EXPECT_EQ(data[0], c.filter) << c.name;
  }
}

TEST(PngEncoder, OpaqueRectangleRoundTripsThroughThePlayersDecoder) {
  TestCanvas canvas(37, 29, PngCanvas::kOpaque);
  uint32_t seed = 99;
  for (int32_t y = 0; y < 29; ++y)
    for (int32_t x = 0; x < 37; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Smooth areas and noise, so that every filter gets chosen somewhere.
      canvas.at(x, y) =
          0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | (y > 14 ? seed >> 24 : 0);
    }
  const PngRect rect{3, 35, 2, 27};
  for (bool fast : {false, true}) {
    const Bytes file = encode(canvas, fast, &rect);
    BitmapBits bits;
    PngDecoder decoder(file.data(), file.size(), &bits, nullptr);
    ASSERT_TRUE(decoder.decode());
    ASSERT_EQ(bits.getWidth(), 32);
    ASSERT_EQ(bits.getHeight(), 25);
    bits.lockBits(false);
    int mismatches = 0;
    for (int32_t y = 0; y < 25; ++y)
      for (int32_t x = 0; x < 32; ++x) mismatches += bits.getPixel(x, y) != canvas.at(x + 3, y + 2);
    bits.unlockBits();
    EXPECT_EQ(mismatches, 0) << fast;
  }
}

TEST(PngEncoder, UnencodableCanvasesAnswerZero) {
  TestCanvas opaque(4, 4, PngCanvas::kOpaque);
  TestCanvas sixteenBit(4, 4, 0);
  TestCanvas refusing(4, 4, PngCanvas::kAlpha);
  refusing.refuseLock = true;
  PngBufferOutput out;
  EXPECT_EQ(PngEncoder::encode(sixteenBit, sixteenBit.whole(), out, false), 0);
  EXPECT_EQ(PngEncoder::encode(refusing, refusing.whole(), out, false), 0);
  const PngRect bad[] = {{0, 5, 0, 4}, {-1, 2, 0, 4}, {2, 2, 0, 4}, {0, 4, 3, 1}};
  for (const PngRect& r : bad) EXPECT_EQ(PngEncoder::encode(opaque, r, out, false), 0);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_EQ(opaque.locks, 0);
}

TEST(PngEncoder, AnyFailedWriteOrSeekAnswersZero) {
  TestCanvas canvas(120, 40, PngCanvas::kAlpha, 0x80402010u);
  for (size_t i = 0; i < canvas.pixels.size(); ++i)
    canvas.pixels[i] ^= static_cast<uint32_t>(i * 2654435761u) & 0x3F3F3F;
  FailingOutput probe(-1, -1);
  ASSERT_GT(PngEncoder::encode(canvas, canvas.whole(), probe, false), 0);
  ASSERT_GT(probe.writes, 6);  // the compressed data leaves in several pieces
  for (int n = 1; n <= probe.writes; ++n) {
    FailingOutput out(n, -1);
    EXPECT_EQ(PngEncoder::encode(canvas, canvas.whole(), out, false), 0) << "write " << n;
    EXPECT_EQ(canvas.locks, 0);
  }
  for (int n = 1; n <= probe.seeks; ++n) {
    FailingOutput out(-1, n);
    EXPECT_EQ(PngEncoder::encode(canvas, canvas.whole(), out, false), 0) << "seek " << n;
  }
}

}  // namespace
}  // namespace coreplayer
