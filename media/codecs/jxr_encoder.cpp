// The JPEG XR encoder: the library's parameters from the options, the rectangle's rows as the library's
// RGB or RGBA samples, and a growable stream the library codes into (it seeks back to patch its headers).
#include "media/codecs/jxr_encoder.h"

#include <JXRGlue.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace coreplayer {
namespace {

// The coded file may not grow past this (the output's own limit is a byte array's 4 GB).
constexpr size_t kJxrStreamLimit = size_t{1} << 31;

// A WMPStream over a byte vector; the library calls through the function pointers, with `base` first.
struct JxrStream {
  WMPStream base;
  std::vector<uint8_t>* bytes;
  size_t position;
};

JxrStream* jxrStreamOf(WMPStream* s) {
  return reinterpret_cast<JxrStream*>(s);
}

ERR closeJxrStream(WMPStream** s) {
  *s = nullptr;
  return WMP_errSuccess;
}

Bool jxrStreamAtEnd(WMPStream* s) {
  return jxrStreamOf(s)->position >= jxrStreamOf(s)->bytes->size();
}

ERR readJxrStream(WMPStream* s, void* to, size_t length) {
  JxrStream* j = jxrStreamOf(s);
  if (length > j->bytes->size() || j->position > j->bytes->size() - length) return WMP_errBufferOverflow;
  if (length) std::memcpy(to, j->bytes->data() + j->position, length);
  j->position += length;
  return WMP_errSuccess;
}

ERR writeJxrStream(WMPStream* s, const void* from, size_t length) {
  JxrStream* j = jxrStreamOf(s);
  if (length > kJxrStreamLimit || j->position > kJxrStreamLimit - length) return WMP_errBufferOverflow;
  const size_t end = j->position + length;
  if (end > j->bytes->size()) j->bytes->resize(end);
  if (length) std::memcpy(j->bytes->data() + j->position, from, length);
  j->position = end;
  return WMP_errSuccess;
}

ERR setJxrStreamPosition(WMPStream* s, size_t position) {
  JxrStream* j = jxrStreamOf(s);
  if (position > j->bytes->size()) return WMP_errBufferOverflow;
  j->position = position;
  return WMP_errSuccess;
}

ERR getJxrStreamPosition(WMPStream* s, size_t* position) {
  *position = jxrStreamOf(s)->position;
  return WMP_errSuccess;
}

struct ReleaseEncoder {
  PKImageEncode* encoder = nullptr;
  ~ReleaseEncoder() {
    if (encoder) encoder->Release(&encoder);
  }
};

}  // namespace

uint8_t JxrEncoder::quantisationParameter(uint32_t q) {
  if (q == 0) return 1;  // the library's lossless setting
  if (q <= 15) return static_cast<uint8_t>(2 * q);
  if (q <= 48) return static_cast<uint8_t>(q + 18);
  return static_cast<uint8_t>(q + 20);
}

int64_t JxrEncoder::encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, uint32_t quantization,
                           Chroma chroma, uint32_t trim) {
  if (quantization > kMaxQuantization || trim > kMaxTrim) return 0;
  if (chroma != Chroma::k420 && chroma != Chroma::k422 && chroma != Chroma::k444) return 0;
  const uint32_t format = canvas.format();
  if (format != PngCanvas::kOpaque && format != PngCanvas::kAlpha) return 0;
  if (!rect.within(canvas.width(), canvas.height())) return 0;
  const bool alpha = format == PngCanvas::kAlpha;
  const size_t width = static_cast<size_t>(rect.xmax - rect.xmin);
  const size_t height = static_cast<size_t>(rect.ymax - rect.ymin);
  const size_t channels = alpha ? 4 : 3;

  // The rectangle as the library's samples: red, green, blue (and alpha) bytes of the stored words.
  std::vector<uint8_t> samples;
  {
    const PngCanvasPixels pixels(canvas, rect);
    if (!pixels.top) return 0;
    samples.resize(width * height * channels);
    uint8_t* out = samples.data();
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* p = pixels.top + static_cast<ptrdiff_t>(y) * pixels.rowBytes;
      for (size_t x = 0; x < width; ++x, p += 4) {
        *out++ = p[2];
        *out++ = p[1];
        *out++ = p[0];
        if (alpha) *out++ = p[3];
      }
    }
  }

  std::vector<uint8_t> coded;
  JxrStream stream{};
  stream.base.fMem = TRUE;
  stream.base.Close = closeJxrStream;
  stream.base.EOS = jxrStreamAtEnd;
  stream.base.Read = readJxrStream;
  stream.base.Write = writeJxrStream;
  stream.base.SetPos = setJxrStreamPosition;
  stream.base.GetPos = getJxrStreamPosition;
  stream.bytes = &coded;

  CWMIStrCodecParam params{};
  params.bVerbose = FALSE;
  params.cfColorFormat = static_cast<COLORFORMAT>(chroma);
  params.bdBitDepth = BD_LONG;
  params.bfBitstreamFormat = SPATIAL;
  params.olOverlap = OL_ONE;
  params.sbSubband = SB_ALL;
  params.uiDefaultQPIndex = quantisationParameter(quantization);
  params.uiDefaultQPIndexAlpha = params.uiDefaultQPIndex;
  params.uAlphaMode = alpha ? 2 : 0;
  params.uiTrimFlexBits = static_cast<U8>(alpha ? 0 : trim);

  ReleaseEncoder release;
  if (Failed(PKImageEncode_Create_WMP(&release.encoder))) return 0;
  PKImageEncode* encoder = release.encoder;
  if (Failed(encoder->Initialize(encoder, &stream.base, &params, sizeof(params)))) return 0;
  if (alpha) encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = params.uiDefaultQPIndexAlpha;
  if (Failed(encoder->SetPixelFormat(encoder,
                                     alpha ? GUID_PKPixelFormat32bppRGBA : GUID_PKPixelFormat24bppRGB)) ||
      Failed(encoder->SetSize(encoder, static_cast<I32>(width), static_cast<I32>(height))) ||
      Failed(encoder->SetResolution(encoder, 96.0f, 96.0f)) ||
      Failed(encoder->WritePixels(encoder, static_cast<U32>(height), samples.data(),
                                  static_cast<U32>(width * channels))))
    return 0;
  if (!output.begin(canvas) || !output.write(coded.data(), coded.size())) return 0;
  return output.finish();
}

}  // namespace coreplayer
