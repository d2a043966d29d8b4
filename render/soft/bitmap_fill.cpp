// Bitmap fills: source bitmaps, fetchers, the area filter, mip selection, binding and the run painters.
#include "render/soft/bitmap_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/blend.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/wide_vectors.h"

namespace coreplayer {

// ---- Source bitmaps ------------------------------------------------------------------------------------

FillBitmap::FillBitmap(int32_t format, int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels,
                       bool transparent, const SRGB* palette)
    : transparent_(transparent) {
  format_.set(format);
  width_.set(std::max(width, 0));
  height_.set(std::max(height, 0));
  rowBytes_.set(rowBytes);
  pixels_.set(const_cast<uint8_t*>(pixels));
  if (format == kIndexed) {
    palette_.assign(256, 0xFF000000u);
    if (palette) std::copy(palette, palette + 256, palette_.begin());
  }
}

FillBitmap::~FillBitmap() = default;

void FillBitmap::setPalette(const SRGB* palette) {
  if (format() == kIndexed && palette) std::copy(palette, palette + 256, palette_.begin());
}

bool FillBitmap::lockPixels() {
  if (locks_ == 0 && !acquirePixels()) return false;
  locks_++;
  return true;
}

void FillBitmap::unlockPixels() {
  if (locks_ <= 0) return;
  if (--locks_ == 0) releasePixels();
}

FillBitmap* FillBitmap::halfSize() {
  if (half_) return half_.get();
  int32_t w = width(), h = height();
  if (noLevels_ || w < 2 || h < 2 || (w & 1) || (h & 1) || !hasPixels()) return nullptr;
  if (format() < kIndexed || format() > kPremultiplied32) return nullptr;
  int32_t hw = w / 2, hh = h / 2;
  const BitmapTexels t = texels();
  halfPixels_.assign(static_cast<size_t>(hw) * static_cast<size_t>(hh), 0);
  for (int32_t y = 0; y < hh; y++) {
    for (int32_t x = 0; x < hw; x++) {
      RPixel q[4] = {t.expandedAt(2 * x, 2 * y), t.expandedAt(2 * x + 1, 2 * y),
                     t.expandedAt(2 * x, 2 * y + 1), t.expandedAt(2 * x + 1, 2 * y + 1)};
      // Lanes hold at most 4 x 255 + 2: no carry between the two channels of a word.
      uint32_t gb = q[0].gb + q[1].gb + q[2].gb + q[3].gb + 0x00020002;
      uint32_t ar = q[0].ar + q[1].ar + q[2].ar + q[3].ar + 0x00020002;
      halfPixels_[size_t(y) * size_t(hw) + size_t(x)] =
          packPixel({(gb >> 2) & kLaneMask, (ar >> 2) & kLaneMask});
    }
  }
  half_ = std::make_unique<FillBitmap>(kPremultiplied32, hw, hh, hw * 4,
                                       reinterpret_cast<const uint8_t*>(halfPixels_.data()), transparent_);
  return half_.get();
}

namespace {

// ---- Texels ------------------------------------------------------------------------------------------

// The column and row of a 16.16 position; positions are inside the bitmap by the painters' rules, the
// clamp only keeps a mistake from reading outside the pixels.
inline int32_t column(const BitmapTexels& b, int32_t x) {
  return static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(x >> 16), uint32_t(b.width() - 1)));
}
inline int32_t rowOf(const BitmapTexels& b, int32_t y) {
  return static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(y >> 16), uint32_t(b.height() - 1)));
}

inline int32_t step(int32_t v, int32_t d) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

// w00..w11 of a bilinear sample at fractions fx, fy (0-255).
inline RPixel mix4(const RPixel p[4], uint32_t fx, uint32_t fy) {
  uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w10 = (fx * (256 - fy)) >> 8, w01 = ((256 - fx) * fy) >> 8;
  uint32_t w11 = 256 - w00 - w10 - w01;
  return {((p[0].gb * w00 + p[1].gb * w10 + p[2].gb * w01 + p[3].gb * w11) >> 8) & kLaneMask,
          ((p[0].ar * w00 + p[1].ar * w10 + p[2].ar * w01 + p[3].ar * w11) >> 8) & kLaneMask};
}

// The bilinear sample at (x, y) with the right and lower neighbours wrapping to column and row 0.
RPixel bilinearAt(const BitmapTexels& b, int32_t x, int32_t y) {
  int32_t c0 = column(b, x), r0 = rowOf(b, y);
  int32_t c1 = c0 + 1 >= b.width() ? 0 : c0 + 1;
  int32_t r1 = r0 + 1 >= b.height() ? 0 : r0 + 1;
  RPixel p[4] = {b.expandedAt(c0, r0), b.expandedAt(c1, r0), b.expandedAt(c0, r1), b.expandedAt(c1, r1)};
  return mix4(p, (static_cast<uint32_t>(x) >> 8) & 0xFF, (static_cast<uint32_t>(y) >> 8) & 0xFF);
}

// ---- The area filter ---------------------------------------------------------------------------------

// Beyond this many source pixels per axis a footprint only costs time: the steps are capped to it.
constexpr int32_t kMaxFootprint = 64 << 16;

bool usesAreaFilter(const RBitmapData& d) {
  if (!(d.samplerFlags & RBitmapData::kAreaFilter)) return false;
  int32_t g = std::max(std::abs(d.dx), std::abs(d.rowDx)), h = std::max(std::abs(d.dy), std::abs(d.rowDy));
  return g > 0x10000 || h > 0x10000;
}

int32_t placeIndex(int32_t i, int32_t size, bool clamp) {
  if (clamp) return std::clamp(i, 0, size - 1);
  int32_t m = i % size;
  return m < 0 ? m + size : m;
}

// The footprint from (x, y) to (x + g, y + h), weighted per axis by its coverage of the first and last
// source pixel.
RPixel areaSample(const RBitmapData& d, int32_t x, int32_t y) {
  const BitmapTexels& b = d.texels;
  bool clamp = (d.fillFlags & RBitmapData::kClipped) != 0;
  int64_t g = std::min<int64_t>(std::max(std::abs(int64_t{d.dx}), std::abs(int64_t{d.rowDx})), kMaxFootprint);
  int64_t h = std::min<int64_t>(std::max(std::abs(int64_t{d.dy}), std::abs(int64_t{d.rowDy})), kMaxFootprint);
  int64_t xe = x + g, ye = y + h;
  int32_t c0 = x >> 16, c1 = static_cast<int32_t>(xe >> 16), r0 = y >> 16,
          r1 = static_cast<int32_t>(ye >> 16);
  auto weight = [](int32_t i, int32_t first, int32_t last, int64_t start, int64_t end) -> uint32_t {
    if (first == last) return 256;
    if (i == first) return 255 - static_cast<uint32_t>((start >> 8) & 0xFF);
    if (i == last) return static_cast<uint32_t>((end >> 8) & 0xFF);
    return 256;
  };
  uint64_t sb = 0, sg = 0, sr = 0, sa = 0, total = 0;
  for (int32_t ry = r0; ry <= r1; ry++) {
    uint32_t wy = weight(ry, r0, r1, y, ye);
    int32_t py = placeIndex(ry, b.height(), clamp);
    for (int32_t cx = c0; cx <= c1; cx++) {
      RPixel p = b.expandedAt(placeIndex(cx, b.width(), clamp), py);
      if (p.alpha() == 0 && d.opaque) continue;
      uint32_t w = (weight(cx, c0, c1, x, xe) * wy) >> 8;
      sb += uint64_t{p.blue()} * w;
      sg += uint64_t{p.green()} * w;
      sr += uint64_t{p.red()} * w;
      sa += uint64_t{p.alpha()} * w;
      total += w;
    }
  }
  if (sa == 0) {
    if (!d.opaque && total != 0) return {};
    return b.expandedAt(std::clamp(x >> 16, 0, b.width() - 1), std::clamp(y >> 16, 0, b.height() - 1));
  }
  auto avg = [total](uint64_t s) -> uint32_t {
    uint64_t v = total > 0xFFFF ? s / total : (s * (0x1000000 / total)) >> 24;
    return static_cast<uint32_t>(std::min<uint64_t>(v, 255));
  };
  return {avg(sg) << 16 | avg(sb), avg(sa) << 16 | avg(sr)};
}

// ---- Fetchers ----------------------------------------------------------------------------------------

void fetchZero(const RBitmapData&, SPOINT*, int32_t count, RPixel* out) {
  std::fill(out, out + count, RPixel{});
}

void fetchNearest(const RBitmapData& d, SPOINT* pos, int32_t count, RPixel* out) {
  const BitmapTexels& b = d.texels;
  int32_t x = pos->x, y = pos->y;
  for (int32_t i = 0; i < count; i++) {
    out[i] = b.expandedAt(column(b, x), rowOf(b, y));
    x = step(x, d.dx);
    y = step(y, d.dy);
  }
  *pos = {x, y};
}

void fetchBilinear(const RBitmapData& d, SPOINT* pos, int32_t count, RPixel* out) {
  const BitmapTexels& b = d.texels;
  int32_t x = pos->x, y = pos->y;
  bool area = usesAreaFilter(d);
  for (int32_t i = 0; i < count; i++) {
    out[i] = area ? areaSample(d, x, y) : bilinearAt(b, x, y);
    x = step(x, d.dx);
    y = step(y, d.dy);
  }
  *pos = {x, y};
}

// Straight into target pixels, without an expanded intermediate.
template <int32_t Target, int32_t Source>
void fetchDirectNearest(const RBitmapData& d, SPOINT* pos, int32_t count, void* outBytes) {
  const BitmapTexels& b = d.texels;
  int32_t x = pos->x, y = pos->y;
  const uint32_t opaque = d.opaque ? 0xFF000000u : 0;
  if constexpr (Target != 0 && Source == FillBitmap::kPremultiplied32) {
    // A row that maps one to one is a block copy.
    if (d.dy == 0 && d.dx == 0x10000 && (x >> 16) >= 0 && (x >> 16) + int64_t{count} <= b.width()) {
      const uint8_t* src = b.row(rowOf(b, y)) + ptrdiff_t{x >> 16} * 4;
      uint32_t* out = static_cast<uint32_t*>(outBytes);
      std::memcpy(out, src, size_t(count) * 4);
      if (opaque)
        for (int32_t i = 0; i < count; i++) out[i] |= opaque;
      *pos = {step(x, static_cast<int32_t>(static_cast<uint32_t>(count) << 16)), y};
      return;
    }
  }
  for (int32_t i = 0; i < count; i++) {
    int32_t cx = column(b, x);
    const uint8_t* r = b.row(rowOf(b, y));
    if constexpr (Target == 0) {
      uint16_t v;
      if constexpr (Source == FillBitmap::kRgb555) {
        std::memcpy(&v, r + ptrdiff_t{cx} * 2, 2);
      } else {
        v = pack555(b.expandedAt(cx, rowOf(b, y)));
      }
      std::memcpy(static_cast<uint8_t*>(outBytes) + ptrdiff_t{i} * 2, &v, 2);
    } else {
      uint32_t v;
      if constexpr (Source == FillBitmap::kPremultiplied32) {
        std::memcpy(&v, r + ptrdiff_t{cx} * 4, 4);
        v |= opaque;
      } else if constexpr (Source == FillBitmap::kRgb555) {
        v = packPixel(b.expandedAt(cx, rowOf(b, y)));
      } else {
        v = b.palette()[r[cx]];
        if (opaque) v |= opaque;
      }
      static_cast<uint32_t*>(outBytes)[i] = v;
    }
    x = step(x, d.dx);
    y = step(y, d.dy);
  }
  *pos = {x, y};
}

// Several 32-bit pixels at a time. A bilinear channel is (sum of channel x weight) >> 8 with the four weights
// summing to 256, so no lane exceeds 255 x 256: the lanes give exactly what mix4 gives on expanded pixels.
inline uint32_t word32(const uint8_t* row, int32_t column) {
  uint32_t v;
  std::memcpy(&v, row + ptrdiff_t{column} * 4, 4);
  return v;
}

// N packed pixels (N = 4 or 8) and the same bits as 2N 16-bit lanes, as PixelQuad and PixelLanes are for
// four.
template <int N>
struct PixelGroup;
template <>
struct PixelGroup<4> {
  using Words = PixelQuad;
  using Lanes = PixelLanes;
  using Bytes = uint8_t __attribute__((vector_size(16)));
};
template <>
struct PixelGroup<8> {
  using Words = uint32_t __attribute__((vector_size(32)));
  using Lanes = uint16_t __attribute__((vector_size(32)));
  using Bytes = uint8_t __attribute__((vector_size(32)));
};
template <int N>
using PixelWords = typename PixelGroup<N>::Words;
template <int N>
using PixelWordLanes = typename PixelGroup<N>::Lanes;

// The fractions (bits 8 to 15) of N 16.16 positions, each in both 16-bit halves of its word: the byte
// spread over its word by one shuffle, then masked.
template <int N>
__attribute__((always_inline)) inline void fractionLanes(const PixelWords<N>& positions,
                                                         PixelWordLanes<N>* out) {
  using Bytes = typename PixelGroup<N>::Bytes;
  const Bytes b = reinterpret_cast<Bytes>(positions);
  Bytes spread;
  if constexpr (N == 4) {
    spread = __builtin_shufflevector(b, b, 1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13);
  } else {
    spread = __builtin_shufflevector(b, b, 1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13, 17, 17, 17, 17,
                                     21, 21, 21, 21, 25, 25, 25, 25, 29, 29, 29, 29);
  }
  *out = reinterpret_cast<PixelWordLanes<N>>(spread) & 0xFF;
}

// Vectors pass by reference: a 256-bit vector by value would change the calling convention between the
// wide variants and the rest. fx and fy: fractions as fractionLanes gives them.
template <int N>
__attribute__((always_inline)) inline void groupWeights(const PixelWordLanes<N>& fx,
                                                        const PixelWordLanes<N>& fy, PixelWordLanes<N> k[4]) {
  using L = PixelWordLanes<N>;
  // The weights of mix4 in 16-bit lanes. Fractions are at most 255, so a = fx(256 - fy) and b = fx fy stay
  // below 2^16 - 255: w10 = a >> 8; w00 = (256(256 - fy) - a) >> 8 = (256 - fy) - ceil(a / 256);
  // w01 = (256fy - b) >> 8 = fy - ceil(b / 256); and w11 = 256 - w00 - w10 - w01 = ceil(a / 256) - w10 +
  // ceil(b / 256).
  const L gy = 256 - fy;
  const L a = fx * gy, b = fx * fy;
  const L ca = (a + 255) >> 8, cb = (b + 255) >> 8, w10 = a >> 8;
  k[0] = gy - ca;
  k[1] = w10;
  k[2] = fy - cb;
  k[3] = ca - w10 + cb;
}

// The corners p weighted by k (from groupWeights).
template <int N>
__attribute__((always_inline)) inline void groupSum(const PixelWords<N> p[4], const PixelWordLanes<N> k[4],
                                                    PixelWords<N>* out) {
  using W = PixelWords<N>;
  using L = PixelWordLanes<N>;
  // Each lane's sum is at most 255 x 256.
  L gb = L{}, ar = L{};
  for (int j = 0; j < 4; j++) {
    gb += reinterpret_cast<L>(p[j] & kLaneMask) * k[j];
    ar += (reinterpret_cast<L>(p[j]) >> 8) * k[j];
  }
  *out = reinterpret_cast<W>(gb >> 8) | (reinterpret_cast<W>(ar) & ~kLaneMask);
}

template <int N>
__attribute__((always_inline)) inline void groupMix(const PixelWords<N> p[4], const PixelWordLanes<N>& fx,
                                                    const PixelWordLanes<N>& fy, PixelWords<N>* out) {
  PixelWordLanes<N> k[4];
  groupWeights<N>(fx, fy, k);
  groupSum<N>(p, k, out);
}

// Whole groups of N; returns how many pixels were written. With SameRow the positions step along x only
// (dy 0), so the two source rows and the vertical fraction are those of the first pixel.
template <int N, bool SameRow>
__attribute__((always_inline)) inline int32_t bilinearGroups32(const RBitmapData& d, int32_t* px, int32_t* py,
                                                               int32_t count, uint32_t opaque,
                                                               uint32_t* out) {
  using W = PixelWords<N>;
  const BitmapTexels& b = d.texels;
  int32_t x = *px, y = *py;
  const int32_t firstRow = rowOf(b, y);
  const uint8_t* fixedTop = b.row(firstRow);
  const uint8_t* fixedBottom = b.row(firstRow + 1 >= b.height() ? 0 : firstRow + 1);
  int32_t i = 0;
  for (; i + N <= count; i += N) {
    uint32_t corners[4][N], xs[N], ys[N];
    for (int k = 0; k < N; k++) {
      const int32_t left = column(b, x), right = left + 1 >= b.width() ? 0 : left + 1;
      const uint8_t* top = fixedTop;
      const uint8_t* bottom = fixedBottom;
      if constexpr (!SameRow) {
        const int32_t r0 = rowOf(b, y);
        top = b.row(r0);
        bottom = b.row(r0 + 1 >= b.height() ? 0 : r0 + 1);
      }
      corners[0][k] = word32(top, left);
      corners[1][k] = word32(top, right);
      corners[2][k] = word32(bottom, left);
      corners[3][k] = word32(bottom, right);
      xs[k] = static_cast<uint32_t>(x);
      ys[k] = static_cast<uint32_t>(y);
      x = step(x, d.dx);
      y = step(y, d.dy);
    }
    W p[4], fx, fy;
    for (int j = 0; j < 4; j++) std::memcpy(&p[j], corners[j], sizeof(W));
    std::memcpy(&fx, xs, sizeof fx);
    std::memcpy(&fy, ys, sizeof fy);
    PixelWordLanes<N> fracX, fracY;
    fractionLanes<N>(fx, &fracX);
    fractionLanes<N>(fy, &fracY);
    W v;
    groupMix<N>(p, fracX, fracY, &v);
    v |= opaque;
    std::memcpy(out + i, &v, sizeof v);
  }
  *px = x;
  *py = y;
  return i;
}

// The groups of four every x86-64 has, and of eight with the 256-bit instructions of processors that have
// them: the same lane arithmetic, only wider.
template <bool SameRow>
int32_t bilinearQuads32(const RBitmapData& d, int32_t* px, int32_t* py, int32_t count, uint32_t opaque,
                        uint32_t* out) {
  return bilinearGroups32<4, SameRow>(d, px, py, count, opaque, out);
}

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
__attribute__((target("avx2"))) inline PixelWords<8> gatherWords(const int* row, PixelWords<8> at) {
  return reinterpret_cast<PixelWords<8>>(_mm256_i32gather_epi32(row, reinterpret_cast<__m256i>(at), 4));
}

// The words at offsets 0 to 8 x Blocks - 1 from row, one per lane.
template <int Blocks>
__attribute__((target("avx2"), always_inline)) inline PixelWords<8> windowWords(const int* row,
                                                                                const PixelWords<8>& at) {
  const __m256i i = reinterpret_cast<__m256i>(at);
  __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), i);
  for (int k = 1; k < Blocks; k++) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * k));
    v = _mm256_blendv_epi8(v, _mm256_permutevar8x32_epi32(block, i),
                           reinterpret_cast<__m256i>(at > static_cast<uint32_t>(8 * k - 1)));
  }
  return reinterpret_cast<PixelWords<8>>(v);
}

// The four corners of eight pixels at columns left (each at most the last) from a window of 8 x Blocks words
// of the row pair, when every column and its right neighbour lie in it (so no neighbour wraps); else false.
template <int Blocks>
__attribute__((target("avx2"), always_inline)) inline bool windowCorners(const int* top, const int* bottom,
                                                                         const PixelWords<8>& left,
                                                                         int32_t width, PixelWords<8>* p) {
  constexpr uint32_t kWords = 8 * Blocks;
  const uint32_t window = std::min({left[0], left[7], static_cast<uint32_t>(width) - kWords});
  const PixelWords<8> at = left - window;
  if (_mm256_movemask_epi8(reinterpret_cast<__m256i>(at > kWords - 2)) != 0) return false;
  const PixelWords<8> next = at + 1;
  p[0] = windowWords<Blocks>(top + window, at);
  p[1] = windowWords<Blocks>(top + window, next);
  p[2] = windowWords<Blocks>(bottom + window, at);
  p[3] = windowWords<Blocks>(bottom + window, next);
  return true;
}

// The largest step along a row for which seven steps cross at most six source columns.
constexpr int32_t kWindowStep = 6 * 0x10000 / 7;

// The four corners of eight pixels at columns window + at (at most 7) of the row pair, from the eight words
// of each row there. Without LastWords every right neighbour is the next word of the window (at is at most
// 6); with it the window holds the rows' last eight words and the neighbour of the last column, at 7, wraps
// to column 0.
template <bool LastWords>
__attribute__((target("avx2"), always_inline)) inline void windowPairCorners(
    const int* top, const int* bottom, uint32_t window, const PixelWords<8>& at, PixelWords<8>* p) {
  using W = PixelWords<8>;
  const __m256i rowTop = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + window));
  const __m256i rowBottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + window));
  const __m256i left = reinterpret_cast<__m256i>(at), right = reinterpret_cast<__m256i>(at + 1);
  __m256i topRight = _mm256_permutevar8x32_epi32(rowTop, right);
  __m256i bottomRight = _mm256_permutevar8x32_epi32(rowBottom, right);
  if constexpr (LastWords) {
    const __m256i wraps = reinterpret_cast<__m256i>(at == 7);
    topRight = _mm256_blendv_epi8(topRight, _mm256_set1_epi32(top[0]), wraps);
    bottomRight = _mm256_blendv_epi8(bottomRight, _mm256_set1_epi32(bottom[0]), wraps);
  }
  p[0] = reinterpret_cast<W>(_mm256_permutevar8x32_epi32(rowTop, left));
  p[1] = reinterpret_cast<W>(topRight);
  p[2] = reinterpret_cast<W>(_mm256_permutevar8x32_epi32(rowBottom, left));
  p[3] = reinterpret_cast<W>(bottomRight);
}

// Octets of an enlarged row from x on (end pixels, a whole number of octets) whose corners lie in the eight
// words from each octet's first column, as bilinearRowOctets32 finds them; xs: the positions of the first
// octet, left at those after the last. With SameWeights every octet has the fractions of the first.
template <bool SameWeights>
__attribute__((target("avx2"), always_inline)) inline void enlargedRowOctets32(
    const int* top, const int* bottom, uint32_t x, uint32_t dx, const PixelWordLanes<8>& fy, int32_t end,
    uint32_t opaque, uint32_t* out, PixelWords<8>* xs) {
  using W = PixelWords<8>;
  PixelWordLanes<8> k[4];
  if constexpr (SameWeights) {
    PixelWordLanes<8> fx;
    fractionLanes<8>(*xs, &fx);
    groupWeights<8>(fx, fy, k);
  }
  for (int32_t i = 0; i < end; i += 8) {
    if constexpr (!SameWeights) {
      PixelWordLanes<8> fx;
      fractionLanes<8>(*xs, &fx);
      groupWeights<8>(fx, fy, k);
    }
    const uint32_t first = x >> 16;
    W p[4];
    windowPairCorners<false>(top, bottom, first, (*xs >> 16) - first, p);
    W v;
    groupSum<8>(p, k, &v);
    v |= opaque;
    std::memcpy(out + i, &v, sizeof v);
    *xs += 8 * dx;
    x += 8 * dx;
  }
}

// Eight pixels of one source row pair at a time, the corners read by vector gathers: the columns are what
// column() gives (the arithmetic shift, then the unsigned clamp) and the right neighbours wrap to 0. With
// Blocks (rows shrunk by 1 to 2 or by 2 to 3, forwards or mirrored, from at least 8 x Blocks columns) the
// corners come from a window of 8 x Blocks source words where they fit; loops of their own keep the other
// rows' registers.
template <int Blocks>
__attribute__((target("avx2"))) int32_t bilinearRowOctets32(const RBitmapData& d, int32_t* px, int32_t y,
                                                            int32_t count, uint32_t opaque, uint32_t* out) {
  using W = PixelWords<8>;
  using S = int32_t __attribute__((vector_size(32)));
  const BitmapTexels& b = d.texels;
  const int32_t firstRow = rowOf(b, y);
  const int* top = reinterpret_cast<const int*>(b.row(firstRow));
  const int* bottom = reinterpret_cast<const int*>(b.row(firstRow + 1 >= b.height() ? 0 : firstRow + 1));
  const uint32_t dx = static_cast<uint32_t>(d.dx);
  const W last = W{} + static_cast<uint32_t>(b.width() - 1), width = W{} + static_cast<uint32_t>(b.width());
  const PixelWordLanes<8> fy =
      PixelWordLanes<8>{} + static_cast<uint16_t>((static_cast<uint32_t>(y) >> 8) & 0xFF);
  W xs = W{0, 1, 2, 3, 4, 5, 6, 7} * dx + static_cast<uint32_t>(*px);
  int32_t i = 0;
  if (Blocks == 0 && d.dx > 0 && d.dx <= kWindowStep && *px >= 0) {
    // Enlarged forwards: the octets whose first position lies below xEnd (all of them from the first up to
    // one) have every column inside the row, unclamped, within 6 of the first one, and no wrapping
    // neighbour, which is what the window test of the loop below finds for them. They go without it.
    const int64_t xEnd =
        std::min((int64_t{b.width()} - 7) * 0x10000, int64_t{INT32_MAX} - 7 * int64_t{d.dx} + 1);
    const int64_t octets = *px < xEnd ? (xEnd - 1 - *px) / (8 * int64_t{d.dx}) + 1 : 0;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(octets, count / 8)) * 8;
    // When eight steps make whole columns (enlarged 2, 4 or 8 times, for instance) every octet has the
    // fractions, so the weights, of the first.
    if ((8 * dx & 0xFFFF) == 0) {
      enlargedRowOctets32<true>(top, bottom, static_cast<uint32_t>(*px), dx, fy, end, opaque, out, &xs);
    } else {
      enlargedRowOctets32<false>(top, bottom, static_cast<uint32_t>(*px), dx, fy, end, opaque, out, &xs);
    }
    i = end;
  }
  for (; i + 8 <= count; i += 8) {
    W left = reinterpret_cast<W>(reinterpret_cast<S>(xs) >> 16);
    left = left < last ? left : last;
    // Enlarged, the eight pixels lie over at most seven source columns: two loads of eight words and
    // four permutes instead of the gathers, when the words are inside the row and no neighbour wraps.
    W p[4];
    const uint32_t first = left[0];
    const W offset = left - first;
    if (Blocks == 0 && first + 8 <= static_cast<uint32_t>(b.width()) &&
        _mm256_movemask_epi8(reinterpret_cast<__m256i>(offset > 6)) == 0) {
      windowPairCorners<false>(top, bottom, first, offset, p);
    } else if (Blocks == 0 && b.width() >= 8 &&
               _mm256_movemask_epi8(reinterpret_cast<__m256i>(left < static_cast<uint32_t>(b.width() - 8))) ==
                   0) {
      // All eight columns among the row's last eight words (a row's end, where a repeated fill wraps).
      const uint32_t window = static_cast<uint32_t>(b.width() - 8);
      windowPairCorners<true>(top, bottom, window, left - window, p);
    } else if (Blocks == 0 || !windowCorners<std::max(Blocks, 1)>(top, bottom, left, b.width(), p)) {
      W right = left + 1;
      right &= reinterpret_cast<W>(right < width);
      p[0] = gatherWords(top, left);
      p[1] = gatherWords(top, right);
      p[2] = gatherWords(bottom, left);
      p[3] = gatherWords(bottom, right);
    }
    W v;
    PixelWordLanes<8> fx;
    fractionLanes<8>(xs, &fx);
    groupMix<8>(p, fx, fy, &v);
    v |= opaque;
    std::memcpy(out + i, &v, sizeof v);
    xs += 8 * dx;
  }
  *px = static_cast<int32_t>(static_cast<uint32_t>(*px) + static_cast<uint32_t>(i) * dx);
  return i;
}

template <bool SameRow>
__attribute__((target("avx2"))) int32_t bilinearOctets32(const RBitmapData& d, int32_t* px, int32_t* py,
                                                         int32_t count, uint32_t opaque, uint32_t* out) {
  int32_t i;
  if constexpr (SameRow) {
    const uint32_t step = d.dx < 0 ? 0u - static_cast<uint32_t>(d.dx) : static_cast<uint32_t>(d.dx);
    const int32_t w = d.texels.width();
    if (step >= 0x10000 && step <= 0x20000 && w >= 16) {
      i = bilinearRowOctets32<2>(d, px, *py, count, opaque, out);
    } else if (step > 0x20000 && step <= 0x30000 && w >= 24) {
      i = bilinearRowOctets32<3>(d, px, *py, count, opaque, out);
    } else {
      i = bilinearRowOctets32<0>(d, px, *py, count, opaque, out);
    }
    if (i < count) {
      // The last one to seven pixels from one more octet, its further positions clamped into the bitmap as
      // any position is.
      int32_t x = *px;
      uint32_t octet[8];
      bilinearRowOctets32<0>(d, &x, *py, 8, opaque, octet);
      std::copy(octet, octet + (count - i), out + i);
      *px = static_cast<int32_t>(static_cast<uint32_t>(*px) +
                                 static_cast<uint32_t>(d.dx) * static_cast<uint32_t>(count - i));
      i = count;
    }
    return i;
  } else {
    i = bilinearGroups32<8, SameRow>(d, px, py, count, opaque, out);
  }
  return i + bilinearGroups32<4, SameRow>(d, px, py, count - i, opaque, out + i);
}
#pragma GCC diagnostic pop

#endif

template <bool SameRow>
int32_t bilinearRuns32(const RBitmapData& d, int32_t* px, int32_t* py, int32_t count, uint32_t opaque,
                       uint32_t* out) {
#if defined(__x86_64__)
  if (hasWideVectors()) return bilinearOctets32<SameRow>(d, px, py, count, opaque, out);
#endif
  return bilinearQuads32<SameRow>(d, px, py, count, opaque, out);
}

void fetchDirectBilinear32(const RBitmapData& d, SPOINT* pos, int32_t count, void* outBytes) {
  const BitmapTexels& b = d.texels;
  int32_t x = pos->x, y = pos->y;
  const uint32_t opaque = d.opaque ? 0xFF000000u : 0;
  uint32_t* out = static_cast<uint32_t*>(outBytes);
  int32_t i = d.dy == 0 ? bilinearRuns32<true>(d, &x, &y, count, opaque, out)
                        : bilinearRuns32<false>(d, &x, &y, count, opaque, out);
  for (; i < count; i++) {
    out[i] = packPixel(bilinearAt(b, x, y)) | opaque;
    x = step(x, d.dx);
    y = step(y, d.dy);
  }
  *pos = {x, y};
}

RBitmapData::FetchDirectFn directNearestFor(int32_t target, int32_t source) {
  bool t16 = target == 0;
  if (target < 0 || target > 2) return nullptr;
  switch (source) {
    case FillBitmap::kIndexed:
      return t16 ? fetchDirectNearest<0, FillBitmap::kIndexed> : fetchDirectNearest<1, FillBitmap::kIndexed>;
    case FillBitmap::kRgb555:
      return t16 ? fetchDirectNearest<0, FillBitmap::kRgb555> : fetchDirectNearest<1, FillBitmap::kRgb555>;
    case FillBitmap::kPremultiplied32:
      return t16 ? fetchDirectNearest<0, FillBitmap::kPremultiplied32>
                 : fetchDirectNearest<1, FillBitmap::kPremultiplied32>;
  }
  return nullptr;
}

// ---- Wrapping ------------------------------------------------------------------------------------------

// v moved into [0, period) by whole periods.
int32_t wrapInto(int64_t v, int64_t period) {
  // Within a period of the range, as most positions are, without a division.
  if (v >= 0 && v < period) return static_cast<int32_t>(v);
  if (v >= period && v - period < period) return static_cast<int32_t>(v - period);
  if (v < 0 && v + period >= 0) return static_cast<int32_t>(v + period);
  int64_t q = v / period;
  if (v % period < 0) q--;
  int64_t r = v - q * period;
  return static_cast<int32_t>(r == period ? 0 : r);
}

// How many pixels from v with step s stay inside [0, period).
int64_t stepsInside(int32_t v, int32_t s, int64_t period) {
  if (s > 0) return (period - 1 - v) / s + 1;
  if (s < 0) return int64_t{v} / -int64_t{s} + 1;
  return INT64_MAX;
}

int64_t wrapPeriod(int32_t size) {
  return (int64_t{std::min(size, FillBitmap::kMaxWrap)} << 16) - 1;
}

// ---- Run painting --------------------------------------------------------------------------------------

RBitmapData& dataOf(RColor* c) {
  return *c->bitmap;
}

// The first sample of pixel column x on the context's row.
SPOINT mapStart(const RBitmapData& d, int32_t x, int32_t row) {
  SPOINT p = d.sourceInverse.transformPoint({static_cast<int32_t>(static_cast<uint32_t>(x) << 16),
                                             static_cast<int32_t>(static_cast<uint32_t>(row) << 16)});
  if (d.samplerFlags & RBitmapData::kCentreOffsets) p = {step(p.x, d.offsetX), step(p.y, d.offsetY)};
  return p;
}

bool smoothing(const RBitmapData& d) {
  return (d.samplerFlags & RBitmapData::kSmoothing) != 0;
}

bool insideClipped(const RBitmapData& d, int64_t x, int64_t y) {
  int64_t w = d.texels.width(), h = d.texels.height();
  if (!smoothing(d)) return x >= 0 && (x >> 16) < w && y >= 0 && (y >> 16) < h;
  int64_t lo = (d.samplerFlags & RBitmapData::kCentreOffsets) ? 0x10000 : 0;
  return x >= lo && (x >> 16) < w - 1 && y >= lo && (y >> 16) < h - 1;
}

int32_t clampToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

RPixel clampedSample(const RBitmapData& d, int32_t x, int32_t y) {
  if (smoothing(d)) return sampleSmoothClamped(d, x, y);
  const BitmapTexels& b = d.texels;
  return b.expandedAt(std::clamp(x >> 16, 0, b.width() - 1), std::clamp(y >> 16, 0, b.height() - 1));
}

// Where the pixels of a run go. expanded(i, pixels, n): n pixels for run offset i, colour table not yet
// applied. direct(i, n): the direct fetcher's destination for n pixels at run offset i, or null.
template <typename Sink>
void paintRun(RColor* c, int32_t x0, int32_t x1, Sink& sink) {
  const RBitmapData& d = dataOf(c);
  const BitmapTexels& b = d.texels;
  if (b.isEmpty() || x1 <= x0) return;
  SPOINT p = mapStart(d, x0, c->raster->pixelRow);
  int32_t first = 0, end = x1 - x0;
  if (d.fillFlags & RBitmapData::kClipped) {
    auto at = [&](int32_t i, int64_t* x, int64_t* y) {
      *x = p.x + int64_t{i} * d.dx;
      *y = p.y + int64_t{i} * d.dy;
    };
    int64_t sx, sy;
    RPixelScratch<256> buf;
    // Along a row (dy 0) a smoothed sample clamped at a column from 0 to the last is the bilinear sample at
    // the row clamped into the bitmap: its right and lower neighbours there carry no weight. Those samples
    // are fetched as the inner ones are, from the clamped row.
    const bool alongRow = d.dy == 0 && smoothing(d) && !usesAreaFilter(d);
    const int64_t lastColumn = int64_t{b.width() - 1} << 16;
    auto fetched = [&](int64_t x, int64_t y) {
      return alongRow ? x >= 0 && x <= lastColumn : insideClipped(d, x, y);
    };
    // The other samples at both ends are clamped one by one and written a run at a time: the leading ones
    // from the front, the trailing ones from the back into the buffer's end.
    int32_t held = 0;
    for (; first < end; first++) {
      at(first, &sx, &sy);
      if (fetched(sx, sy)) break;
      if (held == 256) {
        sink.expanded(first - held, buf, held);
        held = 0;
      }
      buf[held++] = clampedSample(d, clampToInt(sx), clampToInt(sy));
    }
    if (held) sink.expanded(first - held, buf, held);
    held = 0;
    while (end > first) {
      at(end - 1, &sx, &sy);
      if (fetched(sx, sy)) break;
      if (held == 256) {
        sink.expanded(end, buf, held);
        held = 0;
      }
      buf[256 - ++held] = clampedSample(d, clampToInt(sx), clampToInt(sy));
      end--;
    }
    if (held) sink.expanded(end, buf + (256 - held), held);
    if (first >= end) return;
    at(first, &sx, &sy);
    if (alongRow) sy = std::clamp<int64_t>(sy, 0, int64_t{b.height() - 1} << 16);
    SPOINT q{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
    for (int32_t i = first; i < end;) {
      int32_t n = std::min(end - i, 256);
      if (void* dst = d.fetchDirect ? sink.direct(i, n) : nullptr) {
        d.fetchDirect(d, &q, n, dst);
      } else {
        d.fetchExpanded(d, &q, n, buf);
        sink.expanded(i, buf, n);
      }
      i += n;
    }
    return;
  }
  int64_t px = wrapPeriod(b.width()), py = wrapPeriod(b.height());
  if (px <= 0 || py <= 0) return;
  int32_t x = wrapInto(p.x, px), y = wrapInto(p.y, py);
  RPixelScratch<256> buf;
  for (int32_t i = first; i < end;) {
    x = wrapInto(x, px);
    y = wrapInto(y, py);
    int64_t n = std::min<int64_t>({end - i, 256, stepsInside(x, d.dx, px), stepsInside(y, d.dy, py)});
    int32_t k = static_cast<int32_t>(std::max<int64_t>(n, 1));
    SPOINT q{x, y};
    if (void* dst = d.fetchDirect ? sink.direct(i, k) : nullptr) {
      d.fetchDirect(d, &q, k, dst);
    } else {
      d.fetchExpanded(d, &q, k, buf);
      sink.expanded(i, buf, k);
    }
    // The position after the piece, wrapped again at the next piece.
    x = wrapInto(x + int64_t{k} * d.dx, px);
    y = wrapInto(y + int64_t{k} * d.dy, py);
    i += k;
  }
}

// Into the target row.
struct DrawSink {
  RColor* c;
  int32_t x0;
  bool forceOpaque;
  void expanded(int32_t i, RPixel* px, int32_t n) {
    RRaster* r = c->raster;
    if (c->bitmap->colorTable) applyColorTable(*c->bitmap->colorTable, px, n);
    r->writeRow(r, x0 + i, x0 + i + n, px, forceOpaque);
  }
  void* direct(int32_t i, int32_t n) {
    RRaster* r = c->raster;
    if (!r->rowPixels) return nullptr;
    int32_t bpp = r->pixelFormat == 0 ? 2 : 4;
    uint8_t* p = r->rowPixels + (int64_t{x0} + i + r->xOffset) * bpp;
    // The whole piece must lie in the locked memory; else it goes through the clipping row writer.
    if (p < r->pixels || p + int64_t{n} * bpp > r->pixelsEnd) return nullptr;
    return p;
  }
};

// Into an expanded buffer: written for an opaque record, blended for a transparent one.
struct BuildSink {
  RColor* c;
  RPixel* out;
  bool blend;
  void expanded(int32_t i, RPixel* px, int32_t n) {
    if (c->bitmap->colorTable) applyColorTable(*c->bitmap->colorTable, px, n);
    RPixel* dst = out + i;
    if (!blend) {
      std::copy(px, px + n, dst);
    } else if (c->layerPath && c->mode >= 2) {
      blendGroupedRun(c, px, dst, n, false);
    } else {
      for (int32_t k = 0; k < n; k++) dst[k] = blendOver(px[k], dst[k]);
    }
  }
  void* direct(int32_t, int32_t) { return nullptr; }
};

void bitmapDrawRun(RColor* c, int32_t x0, int32_t x1, bool forceOpaque) {
  if (!c->raster->writeRow) return;
  DrawSink sink{c, x0, forceOpaque};
  paintRun(c, x0, x1, sink);
}

void bitmapBuildRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  BuildSink sink{c, buffer, false};
  paintRun(c, x0, x1, sink);
}

void bitmapBlendRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  BuildSink sink{c, buffer, true};
  paintRun(c, x0, x1, sink);
}

// Source-over of a 32-bit bitmap row that maps one to one, straight from its words.
void bitmapBlend32(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  const RBitmapData& d = dataOf(c);
  const BitmapTexels& b = d.texels;
  int32_t n = x1 - x0;
  SPOINT p = mapStart(d, x0, c->raster->pixelRow);
  if (c->mode != 1 || b.isEmpty() || p.x < 0 || p.y < 0 || (p.y >> 16) >= b.height() ||
      (p.x >> 16) + int64_t{n} > b.width()) {
    bitmapBlendRun(c, x0, x1, buffer);
    return;
  }
  const uint8_t* src = b.row(p.y >> 16) + ptrdiff_t{p.x >> 16} * 4;
  for (int32_t i = 0; i < n; i++) {
    uint32_t w;
    std::memcpy(&w, src + ptrdiff_t{i} * 4, 4);
    uint32_t a = w >> 24;
    if (a == 0) continue;
    RPixel s = expandPixel(w);
    buffer[i] = a == 255 ? s : blendOver(s, buffer[i]);
  }
}

void bitmapPixel(RColor* c, int32_t col) {
  const RBitmapData& d = dataOf(c);
  const BitmapTexels& b = d.texels;
  if (b.isEmpty()) return;
  SPOINT p = mapStart(d, col, c->raster->pixelRow);
  RPixel px;
  if (d.fillFlags & RBitmapData::kClipped) {
    px = clampedSample(d, p.x, p.y);
  } else {
    int64_t wx = int64_t{std::min(b.width(), FillBitmap::kMaxWrap)} << 16;
    int64_t wy = int64_t{std::min(b.height(), FillBitmap::kMaxWrap)} << 16;
    SPOINT q{wrapInto(p.x, wx), wrapInto(p.y, wy)};
    d.fetchExpanded(d, &q, 1, &px);
  }
  if (d.colorTable) applyColorTable(*d.colorTable, &px, 1);
  c->setColorPixel(px);
}

// A mapping that shows the bitmap at its own size, unrotated.
bool isUnitMapping(const MATRIX& m) {
  return ((std::abs(m.a) + 15) & ~31) == 0x10000 && m.b == 0 && m.c == 0;
}

double sq(int32_t v) {
  return static_cast<double>(v) * static_cast<double>(v);
}

}  // namespace

int chooseMipLevel(MATRIX* m, FillBitmap** bitmap) {
  double s2 = std::min({sq(m->a) + sq(m->b), sq(m->c) + sq(m->d), sq(m->a) + sq(m->c), sq(m->b) + sq(m->d)});
  int64_t s = static_cast<int64_t>(std::sqrt(s2));
  int level = 0;
  if (s <= 0x1FFFF) return 0;
  for (;;) {
    FillBitmap* half = (*bitmap)->halfSize();
    if (!half) break;
    *bitmap = half;
    m->a /= 2;
    m->b /= 2;
    m->c /= 2;
    m->d /= 2;
    m->tx /= 2;
    m->ty /= 2;
    level++;
    if (s < 0x40000) break;
    s /= 2;
  }
  return level;
}

RPixel sampleSmoothClamped(const RBitmapData& d, int32_t x, int32_t y) {
  const BitmapTexels& b = d.texels;
  if (b.isEmpty()) return {0, 0x00FF0000};
  if (usesAreaFilter(d)) {
    RBitmapData clamped;
    clamped.source = d.source;
    clamped.texels = d.texels;
    clamped.fillFlags = RBitmapData::kClipped;
    clamped.samplerFlags = d.samplerFlags;
    clamped.dx = d.dx;
    clamped.dy = d.dy;
    clamped.rowDx = d.rowDx;
    clamped.rowDy = d.rowDy;
    clamped.opaque = d.opaque;
    return areaSample(clamped, x, y);
  }
  int32_t cx = std::clamp(x, 0, (b.width() - 1) << 16), cy = std::clamp(y, 0, (b.height() - 1) << 16);
  int32_t c0 = cx >> 16, r0 = cy >> 16;
  int32_t c1 = std::min(c0 + 1, b.width() - 1), r1 = std::min(r0 + 1, b.height() - 1);
  RPixel p[4] = {b.expandedAt(c0, r0), b.expandedAt(c1, r0), b.expandedAt(c0, r1), b.expandedAt(c1, r1)};
  return mix4(p, (static_cast<uint32_t>(cx) >> 8) & 0xFF, (static_cast<uint32_t>(cy) >> 8) & 0xFF);
}

RPixel sampleSmoothWrapped(const BitmapTexels& b, int32_t x, int32_t y) {
  if (b.isEmpty()) return {0, 0x00FF0000};
  return bilinearAt(b, x, y);
}

RBitmapData* lockBitmapRecord(RColor* c, RRaster* r) {
  RBitmapData* d = c->bitmap.get();
  FillBitmap* source = d ? d->bitmap.get() : nullptr;
  if (!d || !source || !source->lockPixels()) {
    // Nothing to show: the record paints as fully transparent.
    c->setSolid(nullptr, 0, 0, 0, 0);
    c->build(r);
    return nullptr;
  }
  d->locked = source;
  d->opaque = c->mode == 0;
  return d;
}

void bindBitmap(RColor* c, RRaster* r) {
  RBitmapData* d = c->bitmap.get();
  if (!d || !d->bitmap) {
    lockBitmapRecord(c, r);
    return;
  }
  // The level is chosen before anything is locked, so that a reduced level of a purged image is rebuilt at
  // its own size without the full image; a level that cannot be had falls back to the bitmap itself.
  FillBitmap* top = d->bitmap.get();
  MATRIX m = d->inverse;
  // The fetchers step by the 16.16 components.
  if (m.isFloat()) m.toFixedForm();
  FillBitmap* source = top;
  int32_t format = top->format();
  int level = 0;
  if (format >= FillBitmap::kIndexed && format <= FillBitmap::kPremultiplied32)
    level = chooseMipLevel(&m, &source);
  if (level > 0 && source->lockPixels()) {
    d->locked = source;
    d->opaque = c->mode == 0;
  } else if (level > 0) {
    level = 0;
    source = top;
    m = d->inverse;
    if (m.isFloat()) m.toFixedForm();
  }
  if (level == 0 && !lockBitmapRecord(c, r)) return;
  bool transparent = c->mode != 0 || c->layerPath;
  c->drawRun = bitmapDrawRun;
  c->buildRun = transparent ? bitmapBlendRun : bitmapBuildRun;
  c->pixel = bitmapPixel;
  d->source = source;
  d->sourceInverse = m;
  d->mipLevel = static_cast<uint8_t>(level);
  d->texels = d->source->texels();
  d->dx = m.a;
  d->dy = m.b;
  d->rowDx = m.c;
  d->rowDy = m.d;
  int32_t version = r->contentVersion;
  d->colorTable = buildColorTable(version, d->colorTransform, transparent);
  d->fetchDirect = nullptr;
  d->samplerFlags = 0;
  d->offsetX = d->offsetY = 0;
  if (version >= 8) {
    d->samplerFlags |= RBitmapData::kCentreOffsets;
    if (r->bitmapQuality & 4) d->samplerFlags |= RBitmapData::kAreaFilter;
    d->offsetX = std::min(m.a, m.c) < 0 ? std::min(m.a, m.c) : 0;
    d->offsetY = std::min(m.b, m.d) < 0 ? std::min(m.b, m.d) : 0;
  }
  bool knownFormat = format >= FillBitmap::kIndexed && format <= FillBitmap::kPremultiplied32;
  bool fractional = version >= 8 && ((m.tx & 0xFFFF) != 0 || (m.ty & 0xFFFF) != 0);
  bool smooth = (r->bitmapQuality & 1) && !(d->fillFlags & RBitmapData::kNotSmoothed) &&
                (!isUnitMapping(m) || fractional);
  double lenX = std::sqrt(sq(m.a) + sq(m.c)), lenY = std::sqrt(sq(m.b) + sq(m.d));
  if (smooth) {
    d->samplerFlags |= RBitmapData::kSmoothing;
    d->fetchExpanded = knownFormat ? fetchBilinear : fetchZero;
    if (version >= 8) {
      d->offsetX = step(d->offsetX, -static_cast<int32_t>(rintToInt64((65536 - lenX) * 0.5)));
      d->offsetY = step(d->offsetY, -static_cast<int32_t>(rintToInt64((65536 - lenY) * 0.5)));
    }
    if ((r->pixelFormat == 1 || r->pixelFormat == 2) && !(d->samplerFlags & RBitmapData::kAreaFilter) &&
        !d->colorTable && format == FillBitmap::kPremultiplied32)
      d->fetchDirect = fetchDirectBilinear32;
  } else {
    d->fetchExpanded = knownFormat ? fetchNearest : fetchZero;
    if (!d->colorTable && knownFormat) d->fetchDirect = directNearestFor(r->pixelFormat, format);
    if (version >= 8) {
      d->offsetX = step(d->offsetX, static_cast<int32_t>(rintToInt64(lenX * 0.5)));
      d->offsetY = step(d->offsetY, static_cast<int32_t>(rintToInt64(lenY * 0.5)));
    }
  }
  if (c->buildRun == bitmapBlendRun && !c->layerPath && d->dx == 0x10000 && d->dy == 0 && !smooth &&
      !d->colorTable && format == FillBitmap::kPremultiplied32)
    c->buildRun = bitmapBlend32;
}

void releaseBitmap(RBitmapData* d) {
  if (d->locked) d->locked->unlockPixels();
  d->locked = nullptr;
  d->colorTable.reset();
  d->source = nullptr;
}

}  // namespace coreplayer
