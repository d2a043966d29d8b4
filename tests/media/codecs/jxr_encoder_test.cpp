// The JPEG XR encoder: files the system library decodes back to the rectangle (exactly when lossless, close
// at a coarser quantization), with the chroma format asked, the alpha plane of a transparent canvas, the
// trim count of an opaque one, and the refusals and the failing write that answer 0.
#include "media/codecs/jxr_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/media/codecs/test_canvas.h"

// The library's header defines min and max as macros: it comes after every standard header, and they go.
#include <JXRGlue.h>
#undef min
#undef max

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FailingOutput;
using testing::TestCanvas;

struct Decoded {
  bool ok = false;
  int32_t width = 0, height = 0;
  bool alpha = false;
  COLORFORMAT chroma = Y_ONLY;
  Bytes samples;  // R, G, B (and A) bytes a pixel
};

Decoded decode(Bytes file) {
  Decoded d;
  PKImageDecode* decoder = nullptr;
  WMPStream* stream = nullptr;
  if (Failed(PKImageDecode_Create_WMP(&decoder))) return d;
  if (Failed(CreateWS_Memory(&stream, file.data(), file.size())) ||
      Failed(decoder->Initialize(decoder, stream))) {
    if (stream) stream->Close(&stream);
    decoder->Release(&decoder);
    return d;
  }
  decoder->fStreamOwner = TRUE;
  // The library decodes a file's alpha plane only when asked to.
  if (decoder->WMP.bHasAlpha) decoder->WMP.wmiSCP.uAlphaMode = 2;
  PKPixelFormatGUID format;
  decoder->GetPixelFormat(decoder, &format);
  decoder->GetSize(decoder, &d.width, &d.height);
  d.alpha = std::memcmp(&format, &GUID_PKPixelFormat32bppRGBA, sizeof(format)) == 0;
  const bool rgb = std::memcmp(&format, &GUID_PKPixelFormat24bppRGB, sizeof(format)) == 0;
  d.chroma = decoder->WMP.wmiSCP.cfColorFormat;
  const size_t channels = d.alpha ? 4 : 3;
  d.samples.resize(size_t(d.width) * size_t(d.height) * channels);
  const PKRect all{0, 0, d.width, d.height};
  d.ok = (d.alpha || rgb) &&
         !Failed(decoder->Copy(decoder, &all, d.samples.data(), U32(size_t(d.width) * channels)));
  decoder->Release(&decoder);
  return d;
}

Bytes encoded(TestCanvas& canvas, const PngRect& rect, uint32_t quantization,
              JxrEncoder::Chroma chroma = JxrEncoder::Chroma::k444, uint32_t trim = 0) {
  PngBufferOutput out;
  const int64_t size = JxrEncoder::encode(canvas, rect, out, quantization, chroma, trim);
  EXPECT_EQ(size, int64_t(out.bytes.size()));
  EXPECT_EQ(canvas.locks, 0);
  return out.bytes;
}

// The largest difference of the decoded samples from the rectangle's stored bytes (alpha too, if decoded).
int largestDifference(const Decoded& d, TestCanvas& canvas, const PngRect& rect) {
  int largest = 0;
  const size_t channels = d.alpha ? 4 : 3;
  for (int32_t y = rect.ymin; y < rect.ymax; ++y)
    for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
      const uint32_t word = canvas.at(x, y);
      const int want[4] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF), int(word >> 24)};
      const uint8_t* got =
          &d.samples[(size_t(y - rect.ymin) * size_t(d.width) + size_t(x - rect.xmin)) * channels];
      for (size_t c = 0; c < channels; ++c) largest = (std::max)(largest, std::abs(want[c] - int(got[c])));
    }
  return largest;
}

void paintGradients(TestCanvas& canvas, bool premultiplied) {
  for (int32_t y = 0; y < canvas.height(); ++y)
    for (int32_t x = 0; x < canvas.width(); ++x) {
      const uint32_t a = premultiplied ? uint32_t(255 - 4 * x) : 255;
      const uint32_t r = (40 + 2 * x) * a / 255, g = (30 + 3 * y) * a / 255, b = (200 - x - y) * a / 255;
      canvas.at(x, y) = a << 24 | r << 16 | g << 8 | b;
    }
}

// Quantization 0 is lossless: the rectangle (sizes that are not whole macroblocks) comes back exactly, as
// RGB from an opaque canvas and as RGBA with the stored premultiplied colours from a transparent one.
TEST(JxrEncoder, LosslessCodingGivesTheRectangleBackExactly) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    TestCanvas canvas(41, 29, transparent ? PngCanvas::kAlpha : PngCanvas::kOpaque);
    paintGradients(canvas, transparent);
    const PngRect rect{3, 40, 2, 23};
    const Decoded d = decode(encoded(canvas, rect, 0));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 21);
    EXPECT_EQ(d.alpha, transparent);
    EXPECT_EQ(largestDifference(d, canvas, rect), 0);
  }
}

// Each chroma format is the file's, and a gradient comes back close at the default quantization 20 (the
// library's parameter 38: a step of about 2.4 levels on the low frequencies that carry it, a little more
// once chroma is subsampled).
TEST(JxrEncoder, TheChromaFormatAskedIsTheFilesAndTheImageComesBackClose) {
  TestCanvas canvas(48, 40, PngCanvas::kOpaque);
  paintGradients(canvas, false);
  const struct {
    JxrEncoder::Chroma chroma;
    COLORFORMAT file;
    int largest;
  } cases[] = {{JxrEncoder::Chroma::k444, YUV_444, 4},
               {JxrEncoder::Chroma::k422, YUV_422, 6},
               {JxrEncoder::Chroma::k420, YUV_420, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.chroma));
    const Decoded d = decode(encoded(canvas, canvas.whole(), 20, c.chroma));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.chroma, c.file);
    EXPECT_LE(largestDifference(d, canvas, canvas.whole()), c.largest);
  }
}

TEST(JxrEncoder, QuantizationMapsToTheLibrarysParameter) {
  const struct {
    uint32_t quantization;
    uint8_t parameter;
  } cases[] = {{0, 1}, {1, 2}, {15, 30}, {16, 34}, {48, 66}, {49, 69}, {100, 120}};
  for (const auto& c : cases)
    EXPECT_EQ(JxrEncoder::quantisationParameter(c.quantization), c.parameter) << c.quantization;
}

// Trimmed refinement bits make an opaque file smaller; a transparent canvas is always coded untrimmed.
TEST(JxrEncoder, TheTrimCountAppliesToOpaqueCanvasesOnly) {
  for (bool transparent : {false, true}) {
    TestCanvas canvas(32, 32, transparent ? PngCanvas::kAlpha : PngCanvas::kOpaque);
    for (size_t i = 0; i < canvas.pixels.size(); ++i)
      canvas.pixels[i] = 0xFF000000u | (static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
    const Bytes whole = encoded(canvas, canvas.whole(), 1, JxrEncoder::Chroma::k444, 0);
    const Bytes trimmed = encoded(canvas, canvas.whole(), 1, JxrEncoder::Chroma::k444, 8);
    if (transparent)
      EXPECT_EQ(trimmed, whole);
    else
      EXPECT_LT(trimmed.size(), whole.size());
    EXPECT_TRUE(decode(trimmed).ok);
  }
}

TEST(JxrEncoder, RefusesWhatItCannotEncode) {
  TestCanvas canvas(8, 8, PngCanvas::kOpaque);
  TestCanvas locked(8, 8, PngCanvas::kOpaque);
  locked.refuseLock = true;
  TestCanvas unknown(8, 8, 7);
  const struct {
    const char* name;
    TestCanvas& canvas;
    PngRect rect;
    uint32_t quantization;
    JxrEncoder::Chroma chroma;
    uint32_t trim;
  } cases[] = {
      {"quantization above 100", canvas, canvas.whole(), 101, JxrEncoder::Chroma::k444, 0},
      {"a trim count above 255", canvas, canvas.whole(), 20, JxrEncoder::Chroma::k444, 256},
      {"a chroma format outside the table", canvas, canvas.whole(), 20, JxrEncoder::Chroma(0), 0},
      {"an empty rectangle", canvas, {2, 8, 3, 3}, 20, JxrEncoder::Chroma::k444, 0},
      {"a rectangle past the canvas", canvas, {0, 8, 0, 9}, 20, JxrEncoder::Chroma::k444, 0},
      {"a canvas that does not lock", locked, locked.whole(), 20, JxrEncoder::Chroma::k444, 0},
      {"a canvas of another format", unknown, unknown.whole(), 20, JxrEncoder::Chroma::k444, 0},
  };
  for (const auto& c : cases) {
    PngBufferOutput out;
    EXPECT_EQ(JxrEncoder::encode(c.canvas, c.rect, out, c.quantization, c.chroma, c.trim), 0) << c.name;
    EXPECT_EQ(c.canvas.locks, 0) << c.name;
    EXPECT_TRUE(out.bytes.empty()) << c.name;
  }
  FailingOutput failing(1, -1);
  EXPECT_EQ(JxrEncoder::encode(canvas, canvas.whole(), failing, 20, JxrEncoder::Chroma::k444, 0), 0);
}

}  // namespace
}  // namespace coreplayer
