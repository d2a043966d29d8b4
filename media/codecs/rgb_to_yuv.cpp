// Camera pictures (24-bit or 32-bit RGB, blue first) into the encoder's 4:2:0 planes, BT.601 video range,
// through nine tables of 256 products built once per process. The planes are the picture's size rounded up
// to multiples of 16: columns past the source repeat each row's last luma value and the last chroma sample,
// row pairs past it repeat the last luma row and the last chroma row.
#include <cmath>
#include <cstring>
#include <mutex>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

namespace {

struct RgbToYuvTables {
  int32_t yr[256], yg[256], yb[256], ur[256], ug[256], ub[256], vr[256], vg[256], vb[256];
};

void fillProducts(int32_t* table, double k) {
  for (int32_t v = 0; v < 256; v++) table[v] = int32_t(std::trunc(v * k + (k > 0 ? 0.5 : -0.5)));
}

const RgbToYuvTables& rgbTables() {
  static RgbToYuvTables tables;
  static std::once_flag once;
  std::call_once(once, [] {
    fillProducts(tables.yr, 65.738), fillProducts(tables.yg, 129.057), fillProducts(tables.yb, 25.064);
    fillProducts(tables.ur, -37.945), fillProducts(tables.ug, -74.494), fillProducts(tables.ub, 112.439);
    fillProducts(tables.vr, 112.439), fillProducts(tables.vg, -94.154), fillProducts(tables.vb, -18.285);
  });
  return tables;
}

struct Rgb {
  int32_t r, g, b;
};

inline Rgb sourcePixel(const uint8_t* row, int32_t x, int32_t bytes) {
  const uint8_t* p = row + size_t(x) * bytes;
  return {p[2], p[1], p[0]};
}

inline uint8_t lumaOf(const RgbToYuvTables& t, Rgb p) {
  return uint8_t(((t.yr[p.r] + t.yg[p.g] + t.yb[p.b]) >> 8) + 16);
}

// The chroma of a 2 x 2 block from its components' sums of four (truncated averages).
inline void chromaOf(const RgbToYuvTables& t, Rgb sum, uint8_t* u, uint8_t* v) {
  const int32_t r = sum.r >> 2, g = sum.g >> 2, b = sum.b >> 2;
  *u = uint8_t(((t.ur[r] + t.ug[g] + t.ub[b]) >> 8) + 128);
  *v = uint8_t(((t.vr[r] + t.vg[g] + t.vb[b]) >> 8) + 128);
}

inline Rgb add(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}

}  // namespace

int32_t rgbSurfaceToYuv(const RgbSurface& s, uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane,
                        int32_t width16, int32_t height16) {
  if (s.format != 2 && s.format != 3) return kCodecBadSourceFormat;
  if (!s.pixels || s.width <= 0 || s.height <= 0 || s.width > width16 || s.height > height16) return kCodecOk;
  const RgbToYuvTables& t = rgbTables();
  const int32_t bytes = s.format == 2 ? 3 : 4;
  const int32_t chromaWidth = width16 / 2;
  auto sourceRow = [&](int32_t r) {
    return s.pixels + size_t(s.bottomUp ? s.height - 1 - r : r) * s.rowBytes;
  };
  const int32_t pairs = (s.height + 1) / 2;
  for (int32_t j = 0; j < pairs; j++) {
    const int32_t r0 = 2 * j;
    const bool single = r0 + 1 >= s.height;  // an odd last row, converted alone
    const uint8_t* a = sourceRow(r0);
    const uint8_t* b = single ? a : sourceRow(r0 + 1);
    uint8_t* y0 = yPlane + size_t(r0) * width16;
    uint8_t* y1 = y0 + width16;
    uint8_t* u = uPlane + size_t(j) * chromaWidth;
    uint8_t* v = vPlane + size_t(j) * chromaWidth;
    for (int32_t i = 0; 2 * i < s.width; i++) {
      const int32_t c0 = 2 * i;
      const bool lastColumn = c0 + 1 >= s.width;
      const Rgb p00 = sourcePixel(a, c0, bytes), p10 = sourcePixel(b, c0, bytes);
      const Rgb p01 = lastColumn ? p00 : sourcePixel(a, c0 + 1, bytes);
      const Rgb p11 = lastColumn ? p10 : sourcePixel(b, c0 + 1, bytes);
      y0[c0] = lumaOf(t, p00);
      y0[c0 + 1] = lastColumn ? y0[c0] : lumaOf(t, p01);
      y1[c0] = single ? y0[c0] : lumaOf(t, p10);
      y1[c0 + 1] = lastColumn ? y1[c0] : single ? y0[c0 + 1] : lumaOf(t, p11);
      // A missing column or row is the sum of the two samples there are, doubled.
      chromaOf(t, add(add(p00, p01), add(p10, p11)), &u[i], &v[i]);
    }
    const int32_t lastLuma = s.width - 1, lastChroma = (s.width - 1) / 2;
    for (int32_t x = s.width; x < width16; x++) y0[x] = y0[lastLuma], y1[x] = y1[lastLuma];
    for (int32_t x = lastChroma + 1; x < chromaWidth; x++) u[x] = u[lastChroma], v[x] = v[lastChroma];
  }
  const uint8_t* lastY = yPlane + size_t(2 * pairs - 1) * width16;
  const uint8_t* lastU = uPlane + size_t(pairs - 1) * chromaWidth;
  const uint8_t* lastV = vPlane + size_t(pairs - 1) * chromaWidth;
  for (int32_t r = 2 * pairs; r < height16; r++) std::memcpy(yPlane + size_t(r) * width16, lastY, width16);
  for (int32_t j = pairs; j < height16 / 2; j++) {
    std::memcpy(uPlane + size_t(j) * chromaWidth, lastU, chromaWidth);
    std::memcpy(vPlane + size_t(j) * chromaWidth, lastV, chromaWidth);
  }
  return kCodecOk;
}

}  // namespace coreplayer::vcodec
