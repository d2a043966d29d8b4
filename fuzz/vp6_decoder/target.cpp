// VP6 frames through the decoder handle as a stream plays them, with or without an alpha partner. The first
// byte chooses the alpha partner (bit 0) and the post-processing mode (bits 4..7); then each record is a
// 16-bit length and a colour frame, followed for an alpha stream by a 16-bit length and its alpha frame.
// Key frames above 24 x 24 macroblocks are skipped (found by the header's own readers) so that each run
// stays small. Every status must be one of the decoder's, and a published picture is read whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/vp6_key_frame_size.h"
#include "media/codecs/vp6/vp6_decoder.h"

namespace {

using namespace coreplayer::vcodec;

bool next(const uint8_t* data, size_t size, size_t& at, std::vector<uint8_t>& out) {
  if (at + 2 > size) return false;
  const size_t length = size_t(data[at]) << 8 | data[at + 1];
  at += 2;
  const size_t n = length < size - at ? length : size - at;
  out.assign(data + at, data + at + n);  // exactly the frame's bytes, so any read beyond them is caught
  at += n;
  return true;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

uint32_t readPublished(VideoCodecHandle* h) {
  YuvPlanes planes;
  int32_t ys = 0, cs = 0, as = 0;
  vp6DecoderGetPlanes(h, &planes, &ys, &cs, &as);
  uint32_t sum = 0;
  if (!planes.y) return sum;
  for (int32_t r = 0; r < h->height; r++)
    for (int32_t x = 0; x < h->width; x++) sum += planes.y[r * ys + x];
  for (int32_t r = 0; r < (h->height + 1) / 2; r++)
    for (int32_t x = 0; x < (h->width + 1) / 2; x++) sum += planes.u[r * cs + x] + planes.v[r * cs + x];
  if (planes.a)
    for (int32_t r = 0; r < h->height; r++)
      for (int32_t x = 0; x < h->width; x++) sum += planes.a[r * as + x];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool withAlpha = data[0] & 1;
  VideoCodecHandle* colour = vp6DecoderCreate();
  VideoCodecHandle* alpha = withAlpha ? vp6DecoderCreate() : nullptr;
  if (!colour) return 0;
  vp6DecoderSetPostProcessing(colour, data[0] >> 4, (data[0] & 2) != 0);
  std::vector<uint8_t> frame, alphaFrame;
  std::vector<uint32_t> pixels;
  size_t at = 1;
  volatile uint32_t sink = 0;
  for (int records = 0; records < 48 && next(data, size, at, frame); records++) {
    if (withAlpha && !next(data, size, at, alphaFrame)) break;
    int32_t rows = 0, columns = 0;
    tarro::fuzzing::vp6KeyFrameSize(frame.data(), frame.size(), rows, columns);
    if (rows > 24 || columns > 24) continue;
    if (withAlpha) {
      tarro::fuzzing::vp6KeyFrameSize(alphaFrame.data(), alphaFrame.size(), rows, columns);
      if (rows > 24 || columns > 24) continue;
    }
    int32_t width = 0, height = 0;
    const int32_t peek = vp6DecoderPeekHeader(colour, frame.data(), uint32_t(frame.size()), &width, &height);
    check(peek == kVp6Ok || peek == kVp6InvalidHeader);
    if (peek == kVp6Ok) check(width % 16 == 0 && height % 16 == 0 && width <= 24 * 16 && height <= 24 * 16);
    if (alpha) {
      const int32_t a = vp6DecoderDecodeFrame(alpha, alphaFrame.data(), uint32_t(alphaFrame.size()));
      check(a == kVp6Ok || a == kVp6DecodeFailed);
      const int32_t g = vp6DecoderGetFrame(alpha, nullptr, width, height);
      check(g == kVp6Ok || g == kVp6DecodeFailed);
    }
    const int32_t decoded = vp6DecoderDecodeFrame(colour, frame.data(), uint32_t(frame.size()));
    check(decoded == kVp6Ok || decoded == kVp6DecodeFailed);
    if (alpha) {
      const int32_t attach = vp6DecoderAttachAlpha(colour, alpha);
      check(attach == kVp6Ok || attach == kVp6SizeMismatch);
    }
    // Cropped by the record's parity, converted every third record.
    const int32_t w = width - (records & 1) * 3, h = height - (records & 1) * 5;
    RgbSurface surface;
    const bool convert = records % 3 == 0 && w > 0 && h > 0;
    if (convert) {
      pixels.assign(size_t(w) * size_t(h), 0);
      surface = RgbSurface{3, w, h, (records & 2) != 0, w * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    }
    const int32_t got = vp6DecoderGetFrame(colour, convert ? &surface : nullptr, w, h);
    check(got == kVp6Ok || got == kVp6DecodeFailed || got == kVp6SizeMismatch || got == kVp6ConversionFailed);
    sink = sink + readPublished(colour);
  }
  vp6DecoderDestroy(colour);
  vp6DecoderDestroy(alpha);
  return 0;
}
