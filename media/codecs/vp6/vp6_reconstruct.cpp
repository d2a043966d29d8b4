// VP6 pixels from coefficients: the inverse transform and its reduced variants, the prediction of inter
// blocks from the previous or golden frame (copy, bilinear or four-tap, with the reference edge filter) and
// the residual adders. The hot steps go through the process-wide function table filled once; the frame
// stores are vp6_frame_store.cpp's.
#include <cstring>
#include <mutex>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace coreplayer::vcodec::vp6 {

namespace {

constexpr int32_t C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

// x * C >> 16 in 32-bit arithmetic (the product wraps as the format's integer transform does).
inline int32_t mul(int32_t x, int32_t c) {
  return int32_t(uint32_t(x) * uint32_t(c)) >> 16;
}

inline uint8_t clamp255(int32_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One dimension over x[0], x[s], ..., x[7s]; with Low, x[4s] .. x[7s] are known to be zero (the same
// arithmetic, with the products of zeros left out).
template <bool Low, typename In>
void idct1d(const In* x, int32_t s, int32_t* y) {
  const int32_t x0 = x[0], x1 = x[s], x2 = x[2 * s], x3 = x[3 * s];
  const int32_t x4 = Low ? 0 : x[4 * s], x5 = Low ? 0 : x[5 * s], x6 = Low ? 0 : x[6 * s],
                x7 = Low ? 0 : x[7 * s];
  const int32_t A = mul(x7, C7) + mul(x1, C1), B = mul(x5, C5) + mul(x3, C3);
  const int32_t E = mul(x0 + x4, C4), G = mul(x6, C6) + mul(x2, C2);
  const int32_t Bb = mul(x1, C7) - mul(x7, C1), Db = mul(x5, C3) - mul(x3, C5);
  const int32_t F = mul(x0 - x4, C4), Ad = mul(A - B, C4), Bd = mul(Bb - Db, C4);
  const int32_t H = mul(x2, C6) - mul(x6, C2);
  y[0] = A + B + G + E;
  y[7] = G + E - A - B;
  y[1] = Ad + F + H + Bd;
  y[2] = Ad + F - H - Bd;
  y[3] = Bb + Db + E - G;
  y[4] = E - G - Bb - Db;
  y[5] = F + Bd - Ad - H;
  y[6] = F + H - Ad - Bd;
}

// The first `count` zigzag coefficients dequantised into a natural-order matrix of 16-bit values (the
// format's transform works at that width), transformed, and cleared. Rows without a value are skipped, and
// each pass leaves out the half of its inputs that is known to be zero.
void idctPartial(int16_t* coefficients, const int16_t* dequant, int16_t* residual, int32_t count) {
  int16_t matrix[64] = {};
  uint32_t rowsUsed = 0, columnsUsed = 0;
  for (int32_t i = 0; i < count; i++) {
    if (!coefficients[i]) continue;
    const int32_t position = kZigzag[i];
    matrix[position] = int16_t(int32_t(coefficients[i]) * dequant[i]);
    rowsUsed |= 1u << (position >> 3);
    columnsUsed |= 1u << (position & 7);
    coefficients[i] = 0;
  }
  int16_t rows[64];
  int32_t y[8];
  for (int32_t r = 0; r < 8; r++) {
    if (!(rowsUsed >> r & 1)) {
      std::memset(rows + 8 * r, 0, 8 * sizeof(int16_t));
      continue;
    }
    if (columnsUsed & 0xF0)
      idct1d<false>(matrix + 8 * r, 1, y);
    else
      idct1d<true>(matrix + 8 * r, 1, y);
    for (int32_t k = 0; k < 8; k++) rows[8 * r + k] = int16_t(y[k]);
  }
  if (rowsUsed <= 1) {
    // Only the first row: every column is its DC alone, the same value all the way down.
    for (int32_t col = 0; col < 8; col++) {
      const int16_t v = int16_t((mul(rows[col], C4) + 8) >> 4);
      for (int32_t k = 0; k < 8; k++) residual[8 * k + col] = v;
    }
    return;
  }
  for (int32_t col = 0; col < 8; col++) {
    if (rowsUsed & 0xF0)
      idct1d<false>(rows + col, 8, y);
    else
      idct1d<true>(rows + col, 8, y);
    for (int32_t k = 0; k < 8; k++) residual[8 * k + col] = int16_t((y[k] + 8) >> 4);
  }
}

void copyBlock8(const uint8_t* source, int32_t stride, uint8_t* out) {
  for (int32_t r = 0; r < 8; r++) std::memcpy(out + 8 * r, source + r * stride, 8);
}

void addResidual8(const uint8_t* prediction, int32_t predictionStride, const int16_t* residual, uint8_t* out,
                  int32_t stride) {
  for (int32_t r = 0; r < 8; r++)
    for (int32_t k = 0; k < 8; k++)
      out[r * stride + k] = clamp255(prediction[r * predictionStride + k] + residual[8 * r + k]);
}

void putIntra8(const int16_t* residual, uint8_t* out, int32_t stride) {
  for (int32_t r = 0; r < 8; r++)
    for (int32_t k = 0; k < 8; k++) out[r * stride + k] = clamp255(residual[8 * r + k] + 128);
}

void copyReference12(const uint8_t* source, int32_t stride, uint8_t* work) {
  for (int32_t r = 0; r < 12; r++) std::memcpy(work + 16 * r, source + r * stride, 12);
}

// The correction of one edge position: full up to t, falling to none at 2t.
inline int32_t edgeCorrection(int32_t v, int32_t t) {
  const int32_t shifted = v >> 3;
  const int32_t magnitude = shifted < 0 ? -shifted : shifted;
  const int32_t w = magnitude < 2 * t ? t - (magnitude > t ? magnitude - t : t - magnitude) : 0;
  return shifted < 0 ? -w : w;
}

// 12 positions along an edge; `across` steps over it, `along` to the next position.
void edgeFilter(uint8_t* p, int32_t across, int32_t along, int32_t t) {
  for (int32_t i = 0; i < 12; i++, p += along) {
    const int32_t a = p[-2 * across], b = p[-across], c = p[0], d = p[across];
    const int32_t w = edgeCorrection(a - d + 3 * (c - b) + 4, t);
    p[-across] = clamp255(b + w);
    p[0] = clamp255(c - w);
  }
}

void edgeFilterVertical12(uint8_t* column, int32_t stride, int32_t threshold) {
  edgeFilter(column, 1, stride, threshold);
}

void edgeFilterHorizontal12(uint8_t* row, int32_t stride, int32_t threshold) {
  edgeFilter(row, stride, 1, threshold);
}

Vp6Functions gFunctions;

void fillFunctions() {
  for (int32_t s = 0; s <= 64; s++)
    gFunctions.transform[s] = s <= 1 ? vp6IdctDc : s <= 3 ? vp6Idct3 : s <= 10 ? vp6Idct10 : vp6IdctFull;
  gFunctions.copyBlock = copyBlock8;
  gFunctions.addResidual = addResidual8;
  gFunctions.putIntra = putIntra8;
  gFunctions.copyReference = copyReference12;
  gFunctions.edgeFilterVertical = edgeFilterVertical12;
  gFunctions.edgeFilterHorizontal = edgeFilterHorizontal12;
}

// Bilinear at eighth positions fx, fy (one pass when one of them is 0).
void bilinear(const uint8_t* src, int32_t stride, int32_t fx, int32_t fy, uint8_t* out) {
  const int32_t hx0 = 128 - 16 * fx, hx1 = 16 * fx, vy0 = 128 - 16 * fy, vy1 = 16 * fy;
  if (fy == 0) {
    for (int32_t r = 0; r < 8; r++)
      for (int32_t k = 0; k < 8; k++)
        out[8 * r + k] = uint8_t((hx0 * src[r * stride + k] + hx1 * src[r * stride + k + 1] + 64) >> 7);
    return;
  }
  if (fx == 0) {
    for (int32_t r = 0; r < 8; r++)
      for (int32_t k = 0; k < 8; k++)
        out[8 * r + k] = uint8_t((vy0 * src[r * stride + k] + vy1 * src[(r + 1) * stride + k] + 64) >> 7);
    return;
  }
  uint8_t tmp[9 * 8];
  for (int32_t r = 0; r < 9; r++)
    for (int32_t k = 0; k < 8; k++)
      tmp[8 * r + k] = uint8_t((hx0 * src[r * stride + k] + hx1 * src[r * stride + k + 1] + 64) >> 7);
  for (int32_t r = 0; r < 8; r++)
    for (int32_t k = 0; k < 8; k++)
      out[8 * r + k] = uint8_t((vy0 * tmp[8 * r + k] + vy1 * tmp[8 * (r + 1) + k] + 64) >> 7);
}

template <typename In>
inline uint8_t fourTap(const In* p, int32_t step, const int16_t* t) {
  return clamp255((t[0] * p[-step] + t[1] * p[0] + t[2] * p[step] + t[3] * p[2 * step] + 64) >> 7);
}

void fourTapBlock(const uint8_t* src, int32_t stride, const int16_t* hx, const int16_t* vy, bool horizontal,
                  bool vertical, uint8_t* out) {
  if (!vertical) {
    for (int32_t r = 0; r < 8; r++)
      for (int32_t k = 0; k < 8; k++) out[8 * r + k] = fourTap(src + r * stride + k, 1, hx);
    return;
  }
  if (!horizontal) {
    for (int32_t r = 0; r < 8; r++)
      for (int32_t k = 0; k < 8; k++) out[8 * r + k] = fourTap(src + r * stride + k, stride, vy);
    return;
  }
  // One row above the block to two below its last, clamped, then the vertical pass over them.
  uint8_t tmp[11 * 8];
  for (int32_t r = 0; r < 11; r++)
    for (int32_t k = 0; k < 8; k++) tmp[8 * r + k] = fourTap(src + (r - 1) * stride + k, 1, hx);
  for (int32_t r = 0; r < 8; r++)
    for (int32_t k = 0; k < 8; k++) out[8 * r + k] = fourTap(tmp + 8 * (r + 1) + k, 8, vy);
}

VP6Frame* referenceOf(VP6DecoderContext& c, uint8_t type) {
  return vp6ReferenceOfType(type) == 2 ? c.golden : c.previous;
}

}  // namespace

void vp6InitOnce() {
  static std::once_flag once;
  std::call_once(once, fillFunctions);
}

const Vp6Functions& vp6Functions() {
  return gFunctions;
}

void vp6IdctDc(int16_t* coefficients, const int16_t* dequant, int16_t* residual) {
  const int16_t v = int16_t((int32_t(coefficients[0]) * dequant[0] + 15) >> 5);
  coefficients[0] = 0;
  for (int32_t i = 0; i < 64; i++) residual[i] = v;
}

void vp6Idct3(int16_t* coefficients, const int16_t* dequant, int16_t* residual) {
  idctPartial(coefficients, dequant, residual, 3);
}

void vp6Idct10(int16_t* coefficients, const int16_t* dequant, int16_t* residual) {
  idctPartial(coefficients, dequant, residual, 10);
}

void vp6IdctFull(int16_t* coefficients, const int16_t* dequant, int16_t* residual) {
  idctPartial(coefficients, dequant, residual, 64);
}

int32_t vp6BlockVariance(const uint8_t* source, int32_t stride) {
  int32_t sum = 0, squares = 0;
  for (int32_t r = 0; r < 8; r += 2)
    for (int32_t k = 0; k < 8; k += 2) {
      const int32_t v = source[r * stride + k];
      sum += v;
      squares += v * v;
    }
  return (16 * squares - sum * sum) >> 8;
}

void vp6EdgeFilterVertical(uint8_t* column, int32_t stride, int32_t threshold) {
  edgeFilterVertical12(column, stride, threshold);
}

void vp6EdgeFilterHorizontal(uint8_t* row, int32_t stride, int32_t threshold) {
  edgeFilterHorizontal12(row, stride, threshold);
}

void vp6PredictBlock(VP6DecoderContext& c, VP6BlockRecord& block, uint8_t* prediction) {
  const Vp6Functions& f = gFunctions;
  const VP6Frame* reference = referenceOf(c, block.type);
  const int32_t divisor = 1 << block.shift;
  const int32_t ix = block.vx / divisor, iy = block.vy / divisor;
  int32_t stride = block.stride;
  const uint8_t* src = reference->base[block.plane] + block.offset + ix + iy * stride;
  if (c.profile != 0 && c.loopFilter) {
    f.copyReference(src - 2 * stride - 2, stride, block.work);
    const int32_t threshold = kEdgeFilterThreshold[c.quantiser];
    if (ix & 7) f.edgeFilterVertical(block.work + ((-ix) & 7) + 2, 16, threshold);
    if (iy & 7) f.edgeFilterHorizontal(block.work + 16 * (((-iy) & 7) + 2), 16, threshold);
    src = block.work + 2 * 16 + 2;
    stride = 16;
  }
  const int32_t fx = block.vx & block.mask, fy = block.vy & block.mask;
  if (!fx && !fy) {
    f.copyBlock(src, stride, prediction);
    return;
  }
  const bool luma = block.plane == 0;
  bool useFourTap = false;
  if (luma && c.profile != 0) {
    if (c.filterMode == 1) {
      useFourTap = true;
    } else if (c.filterMode == 2) {
      const int32_t limit = 2 << c.maxVectorCode;
      const int32_t ax = block.vx < 0 ? -block.vx : block.vx, ay = block.vy < 0 ? -block.vy : block.vy;
      useFourTap = (c.maxVectorCode == 0 || (ax <= limit && ay <= limit)) &&
                   (c.varianceThreshold == 0 || vp6BlockVariance(src, stride) >= c.varianceThreshold);
    }
  }
  // The pair around the true position: one step back for a negative component with a fraction.
  if (block.vx < 0 && fx) src -= 1;
  if (block.vy < 0 && fy) src -= stride;
  const int32_t ex = luma ? 2 * fx : fx, ey = luma ? 2 * fy : fy;
  if (useFourTap) {
    const int32_t selection = c.filterSelection < 0 ? 0 : c.filterSelection > 16 ? 16 : c.filterSelection;
    fourTapBlock(src, stride, kVp6FourTapFilters[selection][ex], kVp6FourTapFilters[selection][ey], ex != 0,
                 ey != 0, prediction);
  } else {
    bilinear(src, stride, ex, ey, prediction);
  }
}

void vp6ReconstructBlock(VP6DecoderContext& c, VP6BlockRecord& block) {
  const Vp6Functions& f = gFunctions;
  uint8_t* out = c.work->base[block.plane] + block.offset;
  switch (block.type) {
    case 1:
      f.putIntra(block.residual, out, block.stride);
      break;
    case 0:
    case 5: {
      const uint8_t* ref = referenceOf(c, block.type)->base[block.plane] + block.offset;
      f.addResidual(ref, block.stride, block.residual, out, block.stride);
      break;
    }
    default:
      vp6PredictBlock(c, block, block.prediction);
      f.addResidual(block.prediction, 8, block.residual, out, block.stride);
      break;
  }
}

}  // namespace coreplayer::vcodec::vp6
