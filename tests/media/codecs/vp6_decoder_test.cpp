// The VP6 decoder's operations on a codec handle: failures and their codes, peeking, publishing at a
// requested size, the early-stopped frame, the previous type across rows, the alpha pairing, sinks, surfaces
// and the recorded post-processing mode.
#include <gtest/gtest.h>

#include <cstring>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "vp6_fixtures.h"

namespace {

using namespace coreplayer::vcodec;
using testvp6::FramePlan;

struct Handle {
  VideoCodecHandle* h = vp6DecoderCreate();
  ~Handle() { vp6DecoderDestroy(h); }
  vp6::VP6DecoderContext& context() const { return *static_cast<vp6::VP6DecoderContext*>(h->context); }
  int32_t decode(const std::vector<uint8_t>& frame) const {
    return vp6DecoderDecodeFrame(h, frame.data(), uint32_t(frame.size()));
  }
};

std::vector<uint8_t> keyFrameOf(int columns, int rows, uint32_t seed = 1) {
  testvp6::Vp6Writer writer;
  return writer.writeFrame(testvp6::keyPlan(columns, rows, seed));
}

TEST(Vp6Decoder, CreateAndDestroy) {
  Handle d;
  ASSERT_NE(d.h, nullptr);
  ASSERT_NE(d.h->planes, nullptr);
  EXPECT_EQ(d.h->planes->y, nullptr);
  ASSERT_NE(d.h->table, nullptr);
  EXPECT_EQ(d.context().width, 0);
  EXPECT_EQ(vp6DecoderDestroy(nullptr), 0);
}

TEST(Vp6Decoder, GetFrameBeforeAnyDecodeGives7) {
  Handle d;
  EXPECT_EQ(vp6DecoderGetFrame(d.h, nullptr, 16, 16), kVp6DecodeFailed);
  EXPECT_EQ(d.h->planes->y, nullptr);
}

TEST(Vp6Decoder, InvalidHeaderGives7ToDecodeAnd5ToPeek) {
  Handle d;
  const std::vector<uint8_t> inter = {0xA8, 0, 0, 0};  // an inter frame before any key frame
  int32_t w = -1, h = -1;
  EXPECT_EQ(vp6DecoderPeekHeader(d.h, inter.data(), uint32_t(inter.size()), &w, &h), kVp6InvalidHeader);
  EXPECT_EQ(d.decode(inter), kVp6DecodeFailed);
  ASSERT_EQ(d.decode(keyFrameOf(2, 2)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(d.h, nullptr, 32, 32), 0);
  std::vector<uint8_t> version9 = keyFrameOf(2, 2);
  version9[1] = uint8_t(9 << 3 | 1 << 1);
  EXPECT_EQ(d.decode(version9), kVp6DecodeFailed);
  EXPECT_EQ(vp6DecoderGetFrame(d.h, nullptr, 32, 32), kVp6DecodeFailed);
  EXPECT_EQ(d.decode({}), kVp6DecodeFailed);
  EXPECT_EQ(vp6DecoderDecodeFrame(d.h, nullptr, 10), kVp6DecodeFailed);
}

TEST(Vp6Decoder, PeekingAKeyFrameOfANewSizeResizesAtOnce) {
  Handle d;
  ASSERT_EQ(d.decode(keyFrameOf(2, 2)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(d.h, nullptr, 32, 32), 0);
  const std::vector<uint8_t> bigger = keyFrameOf(3, 2);
  int32_t w = 0, h = 0;
  ASSERT_EQ(vp6DecoderPeekHeader(d.h, bigger.data(), uint32_t(bigger.size()), &w, &h), 0);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(d.context().width, 48);
  EXPECT_EQ(d.context().yStride, 48 + 96);
  EXPECT_EQ(d.h->planes->y, nullptr);  // the published planes are cleared
  EXPECT_EQ(d.h->width, 0);
}

TEST(Vp6Decoder, SmallerRequestedSizePublishesTheFullPlanes) {
  Handle d;
  ASSERT_EQ(d.decode(keyFrameOf(3, 2)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(d.h, nullptr, 44, 30), 0);
  const vp6::VP6Frame& picture = *d.context().picture;
  YuvPlanes planes;
  int32_t ys = 0, cs = 0, as = -1;
  vp6DecoderGetPlanes(d.h, &planes, &ys, &cs, &as);
  EXPECT_EQ(planes.y, picture.origin[0]);
  EXPECT_EQ(planes.u, picture.origin[1]);
  EXPECT_EQ(planes.v, picture.origin[2]);
  EXPECT_EQ(ys, 48 + 96);
  EXPECT_EQ(cs, picture.chromaStride);
  EXPECT_EQ(as, 0);
  EXPECT_EQ(d.h->width, 44);
  EXPECT_EQ(d.h->height, 30);
  EXPECT_EQ(vp6DecoderGetFrame(d.h, nullptr, 64, 32), kVp6DecodeFailed);  // larger than coded
  EXPECT_EQ(d.h->planes->y, nullptr);
  EXPECT_EQ(d.h->width, 0);
}

struct SinkCall {
  int calls = 0;
  int32_t firstRow = -1, rows = 0, lumaStride = 0;
  const uint8_t* y = nullptr;
};

void recordSink(void* sink, int32_t firstRow, int32_t rows, const YuvPlanes& planes, int32_t lumaStride,
                int32_t) {
  auto* call = static_cast<SinkCall*>(sink);
  call->calls++;
  call->firstRow = firstRow;
  call->rows = rows;
  call->y = planes.y;
  call->lumaStride = lumaStride;
}

TEST(Vp6Decoder, SinkAndSurface) {
  Handle d;
  ASSERT_EQ(d.decode(keyFrameOf(2, 1)), 0);
  SinkCall call;
  // The sink sees the picture even when the requested size is refused afterwards.
  EXPECT_EQ(vp6DecoderGetFrame(d.h, nullptr, 64, 16, &call, recordSink), kVp6DecodeFailed);
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.rows, 16);
  EXPECT_EQ(call.firstRow, 0);
  EXPECT_EQ(call.y, d.context().picture->origin[0]);
  std::vector<uint32_t> pixels(32 * 16, 0);
  RgbSurface surface{3, 32, 16, false, 32 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
  ASSERT_EQ(vp6DecoderGetFrame(d.h, &surface, 32, 16), 0);
  const vp6::VP6Frame& picture = *d.context().picture;
  EXPECT_EQ(pixels[0],
            yuvPixel(*d.h->table, picture.origin[0][0], picture.origin[1][0], picture.origin[2][0]));
  RgbSurface wrong = surface;
  wrong.format = 1;
  EXPECT_EQ(vp6DecoderGetFrame(d.h, &wrong, 32, 16), kVp6ConversionFailed);
  EXPECT_EQ(d.h->planes->y, picture.origin[0]);  // published before the conversion failed
}

// Key frame K, inter frame A (every macroblock changed), then an inter frame whose first macroblock's
// vector leaves the range: the loop stops there, and the picture is the work frame, which holds K.
TEST(Vp6Decoder, EarlyStoppedFrameStillPublishes) {
  testvp6::Vp6Writer writer;
  Handle d;
  ASSERT_EQ(d.decode(writer.writeFrame(testvp6::keyPlan(2, 2, 4))), 0);
  ASSERT_EQ(vp6DecoderGetFrame(d.h, nullptr, 32, 32), 0);
  const auto key = testvp6::decodeOurs({testvp6::Vp6Writer().writeFrame(testvp6::keyPlan(2, 2, 4))});
  FramePlan changed;
  changed.key = false;
  changed.macroblocks.resize(4);
  for (auto& mb : changed.macroblocks) {
    mb.type = 0;
    for (auto& block : mb.blocks) block.coefficients[0] = 20;
  }
  ASSERT_EQ(d.decode(writer.writeFrame(changed)), 0);
  FramePlan far;
  far.key = false;
  far.macroblocks.resize(4);
  far.macroblocks[0].type = 2;
  far.macroblocks[0].vector = {0, -255};  // 64 pixels up from the first row: out of range
  ASSERT_EQ(d.decode(writer.writeFrame(far)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(d.h, nullptr, 32, 32), 0);
  const uint8_t* y = d.h->planes->y;
  for (int r = 0; r < 32; r++)
    ASSERT_EQ(std::memcmp(y + r * d.h->lumaStride, &key[0].y[size_t(r) * 32], 32), 0) << "row " << r;
}

// Row 0 ends with type 5 and row 1 starts with it, coded as "the same type again"; the frame's first
// macroblock repeats type 0.
TEST(Vp6Decoder, PreviousTypeCarriesAcrossRows) {
  const std::vector<std::vector<uint8_t>> sequences = {
      {0, 5, 5, 2}, {0, 0, 7, 7}, {3, 9, 9, 1}, {6, 8, 8, 8}};
  for (const auto& types : sequences) {
    testvp6::Vp6Writer writer;
    Handle d;
    ASSERT_EQ(d.decode(writer.writeFrame(testvp6::keyPlan(2, 2, 2))), 0);
    FramePlan p = testvp6::interPlan(2, 2, 8, types, 6);
    ASSERT_EQ(d.decode(writer.writeFrame(p)), 0);
    const vp6::VP6DecoderContext& c = d.context();
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(c.mbTypes[(3 + i / 2) * c.mbColumnsBordered + 3 + i % 2], types[size_t(i)])
          << "macroblock " << i;
  }
}

TEST(Vp6Decoder, AlphaHandleOfAnotherSizeGives12AndDetaches) {
  Handle colour, alpha, small;
  ASSERT_EQ(colour.decode(keyFrameOf(3, 2)), 0);
  ASSERT_EQ(alpha.decode(keyFrameOf(3, 2, 5)), 0);
  ASSERT_EQ(small.decode(keyFrameOf(2, 2, 6)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(alpha.h, nullptr, 48, 32), 0);
  ASSERT_EQ(vp6DecoderGetFrame(small.h, nullptr, 32, 32), 0);
  ASSERT_EQ(vp6DecoderGetFrame(colour.h, nullptr, 48, 32), 0);
  ASSERT_EQ(vp6DecoderAttachAlpha(colour.h, alpha.h), 0);
  EXPECT_TRUE(alpha.context().alphaOnly);
  EXPECT_EQ(colour.h->planes->a, alpha.h->planes->y);
  EXPECT_EQ(colour.h->alphaStride, alpha.h->lumaStride);
  // With the alpha attached, only its size may be asked for.
  EXPECT_EQ(vp6DecoderGetFrame(colour.h, nullptr, 40, 32), kVp6SizeMismatch);
  ASSERT_EQ(vp6DecoderGetFrame(colour.h, nullptr, 48, 32), 0);
  EXPECT_EQ(vp6DecoderAttachAlpha(colour.h, small.h), kVp6SizeMismatch);
  EXPECT_EQ(colour.h->planes->a, nullptr);
  EXPECT_EQ(colour.h->alphaStride, 0);
  EXPECT_EQ(vp6DecoderGetFrame(colour.h, nullptr, 40, 32), 0);  // detached: no size constraint
  EXPECT_EQ(vp6DecoderAttachAlpha(colour.h, nullptr), 0);
}

// An alpha-only decoder reconstructs luma only; its frames after the switch carry no chroma.
TEST(Vp6Decoder, AlphaOnlyDecodingKeepsLuma) {
  Handle colour, alpha, plain;
  ASSERT_EQ(alpha.decode(keyFrameOf(2, 2, 3)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(alpha.h, nullptr, 32, 32), 0);
  ASSERT_EQ(vp6DecoderAttachAlpha(colour.h, alpha.h), 0);
  ASSERT_EQ(alpha.decode(keyFrameOf(3, 2, 9)), 0);  // a new size: frames without chroma
  EXPECT_EQ(alpha.context().picture->origin[1], nullptr);
  ASSERT_EQ(plain.decode(keyFrameOf(3, 2, 9)), 0);
  ASSERT_EQ(vp6DecoderGetFrame(alpha.h, nullptr, 48, 32), 0);
  ASSERT_EQ(vp6DecoderGetFrame(plain.h, nullptr, 48, 32), 0);
  for (int r = 0; r < 32; r++)
    ASSERT_EQ(std::memcmp(alpha.h->planes->y + r * alpha.h->lumaStride,
                          plain.h->planes->y + r * plain.h->lumaStride, 48),
              0);
}

TEST(Vp6Decoder, PostProcessingIsRecordedOnly) {
  Handle d;
  vp6DecoderSetPostProcessing(d.h, 3, false);
  EXPECT_EQ(d.context().postProcessingMode, 3);
  EXPECT_EQ(d.context().postProcessingLevel, 2);
  vp6DecoderSetPostProcessing(d.h, 9, true);
  EXPECT_EQ(d.context().postProcessingBudget, 140);
  vp6DecoderSetPostProcessing(d.h, 9, false);  // the same mode: nothing changes
  EXPECT_EQ(d.context().postProcessingBudget, 140);
  vp6DecoderSetPostProcessing(d.h, -1, false);
  EXPECT_EQ(d.context().postProcessingMode, 0);
  EXPECT_EQ(d.context().postProcessingBudget, 70);
}

}  // namespace
