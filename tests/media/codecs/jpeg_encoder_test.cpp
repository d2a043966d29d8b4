// The JPEG encoder: files that the player's own decoder and the system library's decoder read back to the
// canvas's colours within the loss the quality allows, the rectangle and the premultiplied colours it takes,
// the quality's effect on size, and the refusals and failing writes that answer 0.
#include "media/codecs/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/jpeg_decoder.h"
#include "tests/media/codecs/test_canvas.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FailingOutput;
using testing::TestCanvas;

// Soft gradients in every channel: each channel moves by at most 3 levels between neighbours.
void paintGradients(TestCanvas& canvas, uint32_t alpha = 0xFF) {
  for (int32_t y = 0; y < canvas.height(); ++y)
    for (int32_t x = 0; x < canvas.width(); ++x)
      canvas.at(x, y) =
          alpha << 24 | uint32_t(40 + 2 * x) << 16 | uint32_t(30 + 3 * y) << 8 | uint32_t(200 - x - y);
}

Bytes encoded(TestCanvas& canvas, const PngRect& rect, int quality) {
  PngBufferOutput out;
  const int64_t size = JpegEncoder::encode(canvas, rect, out, quality);
  EXPECT_EQ(size, int64_t(out.bytes.size()));
  EXPECT_EQ(canvas.locks, 0);
  return out.bytes;
}

// The file through the player's decoder: B, G, R, A bytes a pixel.
Bytes ourDecode(const Bytes& file, int32_t* w, int32_t* h) {
  JpegDecoder decoder;
  BitmapBits bits;
  bool corrupt = false;
  if (!decoder.create()) return {};
  decoder.setSource(file.data(), file.size());
  if (!decoder.decode(&bits, &corrupt, 0, 1, nullptr)) return {};
  *w = bits.getWidth();
  *h = bits.getHeight();
  Bytes pixels;
  bits.lockBits(false);
  for (int32_t y = 0; y < *h; y++) {
    const uint8_t* row = bits.lockedPixels() + int64_t{y} * bits.rowBytes();
    pixels.insert(pixels.end(), row, row + *w * 4);
  }
  bits.unlockBits();
  return pixels;
}

Bytes libraryDecode(const Bytes& file, int32_t* w, int32_t* h) {
  tjhandle tj = tjInitDecompress();
  int sub = 0, space = 0;
  Bytes pixels;
  if (tjDecompressHeader3(tj, file.data(), file.size(), w, h, &sub, &space) == 0) {
    pixels.resize(size_t(*w) * size_t(*h) * 4);
    if (tjDecompress2(tj, file.data(), file.size(), pixels.data(), *w, *w * 4, *h, TJPF_BGRA, 0) != 0)
      pixels.clear();
  }
  tjDestroy(tj);
  return pixels;
}

struct Difference {
  int largest = 0;
  double mean = 0;
};

// Colour channels of the decoded pixels against the rectangle of the canvas (alpha ignored).
Difference compare(const Bytes& decoded, TestCanvas& canvas, const PngRect& rect) {
  Difference d;
  int64_t total = 0, count = 0;
  const int32_t w = rect.xmax - rect.xmin;
  for (int32_t y = rect.ymin; y < rect.ymax; ++y)
    for (int32_t x = rect.xmin; x < rect.xmax; ++x)
      for (int c = 0; c < 3; ++c) {
        const int want = int(canvas.at(x, y) >> (8 * c) & 0xFF);
        const int got = decoded[(size_t(y - rect.ymin) * size_t(w) + size_t(x - rect.xmin)) * 4 + size_t(c)];
        d.largest = std::max(d.largest, std::abs(want - got));
        total += std::abs(want - got);
        ++count;
      }
  d.mean = double(total) / double(count);
  return d;
}

// The loss allowed at each quality. At 100 every quantisation step is 1, so only the rounding of the
// colour conversion and the transforms and the averaging of chroma over 2 x 2 pixels (neighbours differ by
// at most 3 levels here) remain: a few levels at most. Below, the library scales its tables by
// (200 - 2q) %, so the steps of the low frequencies that carry a gradient grow to about 1.6 (q 90) and 4
// (q 75) levels on luminance and twice that on chroma; a pixel's error stays within about those steps, and
// on average within a level or two.
struct Bound {
  int quality;
  int largest;
  double mean;
};
constexpr Bound kBounds[] = {{100, 3, 0.75}, {90, 6, 1.25}, {75, 8, 2.0}};

TEST(JpegEncoder, BothDecodersReadTheRectangleBackWithinTheQualitysLoss) {
  TestCanvas canvas(53, 37, PngCanvas::kOpaque);
  paintGradients(canvas);
  const PngRect rect{5, 50, 3, 36};
  for (const Bound& bound : kBounds) {
    SCOPED_TRACE(::testing::Message() << "quality " << bound.quality);
    const Bytes file = encoded(canvas, rect, bound.quality);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    for (auto decode : {ourDecode, libraryDecode}) {
      int32_t w = 0, h = 0;
      const Bytes pixels = decode(file, &w, &h);
      ASSERT_EQ(w, 45);
      ASSERT_EQ(h, 33);
      const Difference d = compare(pixels, canvas, rect);
      EXPECT_LE(d.largest, bound.largest);
      EXPECT_LE(d.mean, bound.mean);
    }
  }
}

// The fourth byte of a word is not read: a transparent canvas gives its stored, premultiplied colours.
TEST(JpegEncoder, ATransparentCanvasGivesItsPremultipliedColours) {
  TestCanvas canvas(16, 16, PngCanvas::kAlpha, 0x80402010u);
  const Bytes file = encoded(canvas, canvas.whole(), 100);
  int32_t w = 0, h = 0;
  const Bytes pixels = libraryDecode(file, &w, &h);
  ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
  EXPECT_LE(compare(pixels, canvas, canvas.whole()).largest, 1);
}

TEST(JpegEncoder, LowerQualityMakesSmallerFiles) {
  TestCanvas canvas(64, 64, PngCanvas::kOpaque);
  for (size_t i = 0; i < canvas.pixels.size(); ++i)
    canvas.pixels[i] = 0xFF000000u | (static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
  size_t previous = 0;
  for (int quality : {0, 10, 50, 90, 100}) {
    const size_t size = encoded(canvas, canvas.whole(), quality).size();
    EXPECT_GT(size, previous) << "quality " << quality;
    previous = size;
  }
}

TEST(JpegEncoder, RefusesWhatItCannotEncode) {
  TestCanvas canvas(8, 8, PngCanvas::kOpaque);
  TestCanvas wide(JpegEncoder::kMaxSide + 1, 1, PngCanvas::kOpaque);
  TestCanvas locked(8, 8, PngCanvas::kOpaque);
  locked.refuseLock = true;
  const struct {
    const char* name;
    TestCanvas& canvas;
    PngRect rect;
    int quality;
  } cases[] = {
      {"quality below 0", canvas, canvas.whole(), -1},
      {"quality above 100", canvas, canvas.whole(), 101},
      {"an empty rectangle", canvas, {2, 2, 0, 8}, 80},
      {"a rectangle past the canvas", canvas, {0, 9, 0, 8}, 80},
      {"a canvas wider than the largest side", wide, {0, 8, 0, 1}, 80},
      {"a canvas that does not lock", locked, locked.whole(), 80},
  };
  for (const auto& c : cases) {
    PngBufferOutput out;
    EXPECT_EQ(JpegEncoder::encode(c.canvas, c.rect, out, c.quality), 0) << c.name;
    EXPECT_EQ(c.canvas.locks, 0) << c.name;
  }
  PngBufferOutput out;
  EXPECT_GT(JpegEncoder::encode(canvas, canvas.whole(), out, 100), 0);
}

TEST(JpegEncoder, AnyFailedWriteAnswersZero) {
  TestCanvas canvas(120, 80, PngCanvas::kOpaque);
  for (size_t i = 0; i < canvas.pixels.size(); ++i)
    canvas.pixels[i] = 0xFF000000u | (static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
  FailingOutput probe(-1, -1);
  ASSERT_GT(JpegEncoder::encode(canvas, canvas.whole(), probe, 100), 0);
  ASSERT_GT(probe.writes, 2);  // full pieces and the last one
  for (int n = 1; n <= probe.writes; ++n) {
    FailingOutput out(n, -1);
    EXPECT_EQ(JpegEncoder::encode(canvas, canvas.whole(), out, 100), 0) << "write " << n;
    EXPECT_EQ(canvas.locks, 0);
  }
}

}  // namespace
}  // namespace coreplayer
