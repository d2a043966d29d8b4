// The per-handle YUV-to-RGB table and the conversions of a handle's published picture: the whole picture
// into a 32-bit surface (plain, interleaved chroma, premultiplied alpha), spans and single pixels into 32-bit
// or 16-bit pixels.
//
// A table entry packs a sample's contribution to blue, green and red into three 10-bit groups at bits 2,
// 12 and 22. Every group of an entry sum is biased by 512, so no group ever borrows from the next: a
// channel value v in -256..511 sits in its group as v + 512. After flipping each group's top bit, a channel
// in 0..255 leaves both of its top bits clear, an underflow sets the top one and an overflow the one below:
// one mask test finds the common case, and only out-of-range channels are corrected.
#include <cmath>
#include <cstring>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

namespace {

constexpr int32_t kShift[3] = {2, 12, 22};  // blue, green, red
constexpr uint32_t kGroupBias = (512u << 2) | (512u << 12) | (512u << 22);
constexpr uint32_t kTopBits = (1u << 11) | (1u << 21) | (1u << 31);
constexpr uint32_t kRangeBits = (3u << 10) | (3u << 20) | (3u << 30);

struct Kr {
  double kr, kb;
};
Kr matrixConstants(int32_t matrix) {
  switch (matrix) {
    case 1:
      return {0.2126, 0.0722};
    case 2:
      return {0.212, 0.087};
    case 3:
      return {0.3, 0.11};
    default:
      return {0.299, 0.114};
  }
}

uint32_t pack(int64_t blue, int64_t green, int64_t red) {
  return uint32_t((blue << kShift[0]) + (green << kShift[1]) + (red << kShift[2]));
}

int32_t floorDiv256(double t) {
  return int32_t(std::floor(t / 256.0));
}

inline uint32_t fixChannel(uint32_t s, int32_t shift) {
  if (s & (2u << (shift + 8))) return 0;
  if (s & (1u << (shift + 8))) return 255;
  return (s >> shift) & 0xFF;
}

// A pixel from the sum of its three entries and the bias.
inline uint32_t packedFromSum(uint32_t sum) {
  const uint32_t s = sum ^ kTopBits;
  if ((s & kRangeBits) == 0)
    return 0xFF000000u | ((s >> 6) & 0xFF0000u) | ((s >> 4) & 0xFF00u) | ((s >> 2) & 0xFFu);
  return 0xFF000000u | fixChannel(s, kShift[2]) << 16 | fixChannel(s, kShift[1]) << 8 |
         fixChannel(s, kShift[0]);
}

inline uint32_t packedPixel(const YuvToRgbTable& t, uint32_t y, uint32_t u, uint32_t v) {
  return packedFromSum(t.luma[y] + t.cr[v] + t.cb[u] + kGroupBias);
}

// Premultiplied colour: alpha 0 is four zero bytes, else each channel limited to the alpha.
inline uint32_t withAlpha(uint32_t rgb, uint32_t alpha) {
  if (alpha == 0) return 0;
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  if (r > alpha) r = alpha;
  if (g > alpha) g = alpha;
  if (b > alpha) b = alpha;
  return alpha << 24 | r << 16 | g << 8 | b;
}

struct PictureRows {
  const YuvPlanes* planes;
  int32_t lumaStride, chromaStride, alphaStride;
};

// Row r of the picture into `out` (count pixels from column x0).
void convertRow(const YuvToRgbTable& t, const PictureRows& p, int32_t r, int32_t x0, int32_t count,
                uint32_t* out) {
  const uint8_t* y = p.planes->y + size_t(r) * p.lumaStride;
  const uint8_t* u = p.planes->u + size_t(r / 2) * p.chromaStride;
  const uint8_t* v = p.planes->v + size_t(r / 2) * p.chromaStride;
  // Interleaved chroma: U and V alternate, so a chroma column is two bytes wide.
  const int32_t step = p.planes->v == p.planes->u + 1 ? 2 : 1;
  const uint8_t* a = p.planes->a ? p.planes->a + size_t(r) * p.alphaStride : nullptr;
  int32_t x = x0;
  const int32_t end = x0 + count;
  if (a) {
    for (; x < end; x++)
      *out++ = withAlpha(packedPixel(t, y[x], u[(x >> 1) * step], v[(x >> 1) * step]), a[x]);
    return;
  }
  if (x & 1) {
    *out++ = packedPixel(t, y[x], u[(x >> 1) * step], v[(x >> 1) * step]);
    x++;
  }
  for (; x + 1 < end; x += 2) {
    // Two pixels share one chroma sample: its entries are summed once.
    const uint32_t chroma = t.cr[v[(x >> 1) * step]] + t.cb[u[(x >> 1) * step]] + kGroupBias;
    out[0] = packedFromSum(t.luma[y[x]] + chroma);
    out[1] = packedFromSum(t.luma[y[x + 1]] + chroma);
    out += 2;
  }
  if (x < end) *out = packedPixel(t, y[x], u[(x >> 1) * step], v[(x >> 1) * step]);
}

int32_t convertPicture(const YuvToRgbTable& t, int32_t width, int32_t rows, const PictureRows& p,
                       const RgbSurface* surface) {
  if (!surface || surface->format != 3) return kCodecBadSurface;
  if (!p.planes || !p.planes->y || !p.planes->u || !p.planes->v || width <= 0 || rows <= 0) return kCodecOk;
  if (surface->width < width || surface->height < rows || !surface->pixels) return kCodecOk;
  for (int32_t r = 0; r < rows; r++) {
    const int32_t target = surface->bottomUp ? surface->height - 1 - r : r;
    auto* out = reinterpret_cast<uint32_t*>(surface->pixels + size_t(target) * surface->rowBytes);
    convertRow(t, p, r, 0, width, out);
  }
  return kCodecOk;
}

bool spanInside(const VideoCodecHandle* h, int32_t x, int32_t y, int32_t count) {
  return h->planes && h->planes->y && h->planes->u && h->planes->v && h->table && x >= 0 && y >= 0 &&
         count >= 0 && y < h->height && int64_t{x} + count <= h->width;
}

PictureRows handleRows(const VideoCodecHandle* h) {
  return {h->planes, h->lumaStride, h->chromaStride, h->alphaStride};
}

uint16_t to16(uint32_t argb, int32_t format) {
  const uint32_t r = (argb >> 19) & 31, g = (argb >> 11) & 31, b = (argb >> 3) & 31;
  return uint16_t(format == 4 ? r << 10 | g << 5 | b : r << 11 | g << 6 | b);
}

}  // namespace

void yuvTableSetup(YuvToRgbTable* t, int32_t matrix, bool fullRange) {
  if (!t) return;
  if (matrix < 0 || matrix > 3) matrix = 0;
  if (t->matrix == matrix && t->fullRange == fullRange) return;
  const Kr k = matrixConstants(matrix);
  const double kg = 1 - k.kr - k.kb;
  double crR = 2 - 2 * k.kr, cbB = 2 - 2 * k.kb;
  double crG = k.kr * (2 - 2 * k.kr) / kg, cbG = k.kb * (2 - 2 * k.kb) / kg;
  double scale = 1;
  int32_t offset = 0;
  if (!fullRange) {
    const double f = 1.1383928571428572;
    crR *= f, cbB *= f, crG *= f, cbG *= f;
    scale = 1.1643835616438356;
    offset = 16;
  }
  for (int32_t i = 0; i < 256; i++) {
    const int32_t y = i < 16 ? 16 : i > 235 ? 235 : i;
    const int32_t luma = floorDiv256(std::trunc((y - offset) * scale * 256 + 128));
    const int32_t c = i - 128 < -112 ? -112 : i - 128 > 112 ? 112 : i - 128;
    const int32_t red = floorDiv256(std::trunc(crR * 256 * c + 128));
    const int32_t greenV = floorDiv256(std::trunc(128 - crG * 256 * c));
    const int32_t greenU = floorDiv256(std::trunc(128 - cbG * 256 * c));
    const int32_t blue = floorDiv256(std::trunc(cbB * 256 * c + 128));
    t->luma[i] = pack(luma, luma, luma);
    t->cr[i] = pack(0, greenV, red);
    t->cb[i] = pack(blue, greenU, 0);
  }
  t->lumaOffset = offset;
  t->lumaScale128 = int32_t(std::trunc(scale * 128 + 0.5));
  t->crToR64 = int32_t(std::trunc(crR * 64 + 0.5));
  t->cbToB64 = int32_t(std::trunc(cbB * 64 + 0.5));
  t->crToG64 = int32_t(std::trunc(crG * 64 + 0.5));
  t->cbToG64 = int32_t(std::trunc(cbG * 64 + 0.5));
  t->chromaBias = 128;
  t->matrix = matrix;
  t->fullRange = fullRange;
}

YuvToRgbTable* yuvTableCreate(int32_t matrix, bool fullRange) {
  auto* t = static_cast<YuvToRgbTable*>(codecAllocZeroed(sizeof(YuvToRgbTable), 0));
  if (!t) return nullptr;
  t->matrix = -1;
  yuvTableSetup(t, matrix, fullRange);
  return t;
}

void yuvTableFree(YuvToRgbTable* table) {
  codecFree(table);
}

uint32_t yuvPixel(const YuvToRgbTable& table, uint8_t y, uint8_t u, uint8_t v) {
  return packedPixel(table, y, u, v);
}

int32_t videoHandleToRgb(const VideoCodecHandle* h, const RgbSurface* surface) {
  if (!h) return kCodecOk;
  if (!h->table) return surface && surface->format == 3 ? kCodecOk : kCodecBadSurface;
  return convertPicture(*h->table, h->width, h->height, handleRows(h), surface);
}

int32_t videoHandlePlanesToArgb(const VideoCodecHandle* h, int32_t width, int32_t rows,
                                const YuvPlanes& planes, int32_t lumaStride, int32_t chromaStride,
                                int32_t alphaStride, const RgbSurface* surface) {
  if (!h) return kCodecOk;
  if (!h->table) return surface && surface->format == 3 ? kCodecOk : kCodecBadSurface;
  return convertPicture(*h->table, width, rows, {&planes, lumaStride, chromaStride, alphaStride}, surface);
}

int32_t videoHandleSpanToArgb(const VideoCodecHandle* h, int32_t x, int32_t y, int32_t count, uint32_t* out) {
  if (!h) return kCodecOk;
  const int32_t ix = x >> 16, iy = y >> 16;
  if (!spanInside(h, ix, iy, count)) {
    for (int32_t i = 0; i < count; i++) out[i] = 0xFF000000u;
    return kCodecOk;
  }
  convertRow(*h->table, handleRows(h), iy, ix, count, out);
  return kCodecOk;
}

int32_t videoHandlePixelToArgb(const VideoCodecHandle* h, int32_t x, int32_t y, uint32_t* out) {
  if (!h) return kCodecOk;
  if (!spanInside(h, x, y, 1)) {
    *out = 0xFF000000u;
    return kCodecOk;
  }
  convertRow(*h->table, handleRows(h), y, x, 1, out);
  return kCodecOk;
}

int32_t videoHandleSpanTo16(const VideoCodecHandle* h, int32_t x, int32_t y, int32_t count, uint16_t* out,
                            int32_t format) {
  if (!h) return kCodecOk;
  const int32_t ix = x >> 16, iy = y >> 16;
  if (!spanInside(h, ix, iy, count)) {
    for (int32_t i = 0; i < count; i++) out[i] = 0;
    return kCodecOk;
  }
  uint32_t buffer[256];
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < 256 ? count - done : 256;
    convertRow(*h->table, handleRows(h), iy, ix + done, n, buffer);
    for (int32_t i = 0; i < n; i++) out[done + i] = to16(buffer[i], format);
    done += n;
  }
  return kCodecOk;
}

int32_t videoHandlePixelTo16(const VideoCodecHandle* h, int32_t x, int32_t y, uint16_t* out, int32_t format) {
  if (!h) return kCodecOk;
  if (!spanInside(h, x, y, 1)) {
    *out = 0;
    return kCodecOk;
  }
  uint32_t argb = 0;
  convertRow(*h->table, handleRows(h), y, x, 1, &argb);
  *out = to16(argb, format);
  return kCodecOk;
}

int32_t videoHandleGetPlanes(const VideoCodecHandle* h, YuvPlanes* planes, int32_t* lumaStride,
                             int32_t* chromaStride, int32_t* alphaStride) {
  if (!h) return kCodecOk;
  if (planes) *planes = h->planes ? *h->planes : YuvPlanes{};
  if (lumaStride) *lumaStride = h->lumaStride;
  if (chromaStride) *chromaStride = h->chromaStride;
  if (alphaStride) *alphaStride = h->alphaStride;
  return kCodecOk;
}

}  // namespace coreplayer::vcodec
