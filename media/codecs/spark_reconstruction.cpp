// The Spark sample arithmetic. The transforms are the accurate integer DCT of 13-bit constants with 2 bits of
// extra precision between passes (columns first, descaled by 11 bits; rows descaled by 18), without a level
// shift; they compute in 64 bits so that no coefficient a corrupt stream can give overflows.
#include "media/codecs/spark_reconstruction.h"

#include "media/codecs/spark_tables.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace coreplayer::vcodec {

namespace {

int16_t dequantTable[31][2048];
std::atomic<bool> dequantBuilt{false};
std::atomic<int32_t> dequantReferences{0};

void buildDequant() {
  for (int32_t q = 1; q <= 31; q++) {
    for (int32_t level = -1024; level <= 1023; level++) {
      int32_t v = 0;
      if (level != 0) {
        const int32_t m = std::abs(level);
        v = q * (2 * m + 1) - (q % 2 == 0 ? 1 : 0);
        if (level < 0) v = -v;
        v = v < -2048 ? -2048 : v > 2047 ? 2047 : v;
      }
      dequantTable[q - 1][level + 1024] = int16_t(v);
    }
  }
  dequantBuilt.store(true, std::memory_order_release);
}

constexpr int64_t kFix0298 = 2446, kFix0390 = 3196, kFix0541 = 4433, kFix0765 = 6270, kFix0899 = 7373,
                  kFix1175 = 9633, kFix1501 = 12299, kFix1847 = 15137, kFix1961 = 16069, kFix2053 = 16819,
                  kFix2562 = 20995, kFix3072 = 25172;
constexpr int kConstBits = 13, kPass1Bits = 2;

inline int64_t descale(int64_t x, int n) {
  return (x + (int64_t{1} << (n - 1))) >> n;
}

// One 8-point inverse transform of in[0], in[step], ... into out[0..7] before descaling.
struct Butterfly {
  int64_t o[8];
};
inline Butterfly inverse8(const int64_t* in) {
  int64_t z2 = in[2], z3 = in[6];
  int64_t z1 = (z2 + z3) * kFix0541;
  int64_t tmp2 = z1 + z3 * -kFix1847;
  int64_t tmp3 = z1 + z2 * kFix0765;
  z2 = in[0], z3 = in[4];
  int64_t tmp0 = (z2 + z3) << kConstBits;
  int64_t tmp1 = (z2 - z3) << kConstBits;
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  tmp0 = in[7], tmp1 = in[5], tmp2 = in[3], tmp3 = in[1];
  z1 = tmp0 + tmp3, z2 = tmp1 + tmp2, z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * kFix1175;
  tmp0 *= kFix0298, tmp1 *= kFix2053, tmp2 *= kFix3072, tmp3 *= kFix1501;
  z1 *= -kFix0899, z2 *= -kFix2562, z3 *= -kFix1961, z4 *= -kFix0390;
  z3 += z5, z4 += z5;
  tmp0 += z1 + z3, tmp1 += z2 + z4, tmp2 += z2 + z3, tmp3 += z1 + z4;
  return {{tmp10 + tmp3, tmp11 + tmp2, tmp12 + tmp1, tmp13 + tmp0, tmp13 - tmp0, tmp12 - tmp1, tmp11 - tmp2,
           tmp10 - tmp3}};
}

// The two passes into 64 values (row-major) before clamping.
void inverseTransform(const int32_t* c, int64_t* out) {
  // A block of a DC term alone comes out flat, as both passes give it.
  bool dcOnly = true;
  for (int i = 1; i < 64 && dcOnly; i++) dcOnly = c[i] == 0;
  if (dcOnly) {
    const int64_t v = descale(int64_t{c[0]} << kPass1Bits, kPass1Bits + 3);
    for (int i = 0; i < 64; i++) out[i] = v;
    return;
  }
  int64_t work[64];
  for (int col = 0; col < 8; col++) {
    int64_t in[8];
    bool acZero = true;
    for (int r = 0; r < 8; r++) {
      in[r] = c[r * 8 + col];
      if (r && in[r]) acZero = false;
    }
    if (acZero) {
      for (int r = 0; r < 8; r++) work[r * 8 + col] = in[0] << kPass1Bits;
      continue;
    }
    const Butterfly b = inverse8(in);
    for (int r = 0; r < 8; r++) work[r * 8 + col] = descale(b.o[r], kConstBits - kPass1Bits);
  }
  for (int row = 0; row < 8; row++) {
    const int64_t* in = work + row * 8;
    bool acZero = true;
    for (int i = 1; i < 8; i++)
      if (in[i]) acZero = false;
    if (acZero) {
      const int64_t dc = descale(in[0], kPass1Bits + 3);
      for (int i = 0; i < 8; i++) out[row * 8 + i] = dc;
      continue;
    }
    const Butterfly b = inverse8(in);
    for (int i = 0; i < 8; i++) out[row * 8 + i] = descale(b.o[i], kConstBits + kPass1Bits + 3);
  }
}

inline uint8_t clamp255(int64_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One 8-point forward transform, before descaling; out[0] and out[4] are the even sums unscaled.
inline Butterfly forward8(const int64_t* d) {
  int64_t tmp0 = d[0] + d[7], tmp7 = d[0] - d[7], tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
  int64_t tmp2 = d[2] + d[5], tmp5 = d[2] - d[5], tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  Butterfly b;
  b.o[0] = tmp10 + tmp11;
  b.o[4] = tmp10 - tmp11;
  int64_t z1 = (tmp12 + tmp13) * kFix0541;
  b.o[2] = z1 + tmp13 * kFix0765;
  b.o[6] = z1 + tmp12 * -kFix1847;
  z1 = tmp4 + tmp7;
  int64_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
  const int64_t z5 = (z3 + z4) * kFix1175;
  tmp4 *= kFix0298, tmp5 *= kFix2053, tmp6 *= kFix3072, tmp7 *= kFix1501;
  z1 *= -kFix0899, z2 *= -kFix2562, z3 *= -kFix1961, z4 *= -kFix0390;
  z3 += z5, z4 += z5;
  b.o[7] = tmp4 + z1 + z3;
  b.o[5] = tmp5 + z2 + z4;
  b.o[3] = tmp6 + z2 + z3;
  b.o[1] = tmp7 + z1 + z4;
  return b;
}

}  // namespace

void sparkDequantTableAcquire() {
  static std::once_flag once;
  std::call_once(once, buildDequant);
  dequantReferences.fetch_add(1);
}

void sparkDequantTableRelease() {
  spark::dropReference(dequantReferences);
}

namespace spark {

const uint8_t kDeblockStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4,  4,  4,  5,  5,  6,  6,  7,  7,
                                      7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

const int16_t* dequantRow(int32_t q) {
  if (!dequantBuilt.load(std::memory_order_acquire) || q < 1 || q > 31) return nullptr;
  return dequantTable[q - 1];
}

void inverseTransformIntra(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride) {
  int64_t v[64];
  inverseTransform(coefficients, v);
  for (int r = 0; r < 8; r++)
    for (int i = 0; i < 8; i++) out[r * stride + i] = clamp255(v[r * 8 + i]);
}

void inverseTransformResidual(const int32_t* coefficients, int16_t* out, ptrdiff_t stride) {
  int64_t v[64];
  inverseTransform(coefficients, v);
  for (int r = 0; r < 8; r++)
    for (int i = 0; i < 8; i++) {
      const int64_t x = v[r * 8 + i];
      out[r * stride + i] = int16_t(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
    }
}

void forwardTransform(const int16_t* samples, ptrdiff_t stride, int32_t* coefficients) {
  int64_t work[64];
  for (int row = 0; row < 8; row++) {
    int64_t d[8];
    for (int i = 0; i < 8; i++) d[i] = samples[row * stride + i];
    const Butterfly b = forward8(d);
    work[row * 8 + 0] = b.o[0] << kPass1Bits;
    work[row * 8 + 4] = b.o[4] << kPass1Bits;
    for (int k : {1, 2, 3, 5, 6, 7}) work[row * 8 + k] = descale(b.o[k], kConstBits - kPass1Bits);
  }
  // The final descale is 3 bits larger than the picture-coding form, so the coefficients come out at the
  // inverse transform's scale.
  for (int col = 0; col < 8; col++) {
    int64_t d[8];
    for (int r = 0; r < 8; r++) d[r] = work[r * 8 + col];
    const Butterfly b = forward8(d);
    coefficients[0 * 8 + col] = int32_t(descale(b.o[0], kPass1Bits + 3));
    coefficients[4 * 8 + col] = int32_t(descale(b.o[4], kPass1Bits + 3));
    for (int k : {1, 2, 3, 5, 6, 7})
      coefficients[k * 8 + col] = int32_t(descale(b.o[k], kConstBits + kPass1Bits + 3));
  }
}

void fillBlock(uint8_t* out, ptrdiff_t stride, uint8_t value) {
  for (int r = 0; r < 8; r++) std::memset(out + r * stride, value, 8);
}

void predictBlock(const uint8_t* ref, ptrdiff_t refStride, bool halfX, bool halfY, uint8_t* out,
                  ptrdiff_t outStride, int32_t size) {
  for (int32_t r = 0; r < size; r++) {
    const uint8_t* a = ref + r * refStride;
    const uint8_t* c = a + refStride;
    uint8_t* o = out + r * outStride;
    if (!halfX && !halfY) {
      std::memcpy(o, a, size_t(size));
    } else if (halfX && !halfY) {
      for (int32_t i = 0; i < size; i++) o[i] = uint8_t((a[i] + a[i + 1] + 1) >> 1);
    } else if (!halfX) {
      for (int32_t i = 0; i < size; i++) o[i] = uint8_t((a[i] + c[i] + 1) >> 1);
    } else {
      for (int32_t i = 0; i < size; i++) o[i] = uint8_t((a[i] + a[i + 1] + c[i] + c[i + 1] + 2) >> 2);
    }
  }
}

void addResidual(uint8_t* out, ptrdiff_t stride, const int16_t* residual, ptrdiff_t residualStride) {
  for (int r = 0; r < 8; r++)
    for (int i = 0; i < 8; i++)
      out[r * stride + i] = clamp255(int64_t{out[r * stride + i]} + residual[r * residualStride + i]);
}

void copyBlock(const uint8_t* from, ptrdiff_t fromStride, uint8_t* to, ptrdiff_t toStride, int32_t size) {
  for (int32_t r = 0; r < size; r++) std::memcpy(to + r * toStride, from + r * fromStride, size_t(size));
}

int32_t chromaVectorOne(int32_t v) {
  if (v == 0) return 0;
  const int32_t m = v < 0 ? -v : v;
  const int32_t c = (m / 2) | (m % 4 != 0 ? 1 : 0);
  return v < 0 ? -c : c;
}

int32_t chromaVectorFour(int32_t sum) {
  static constexpr int32_t kRound[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
  const int32_t m = sum < 0 ? -sum : sum;
  const int32_t c = 2 * (m / 16) + kRound[m % 16];
  return sum < 0 ? -c : c;
}

void extendBorders(uint8_t* plane, int32_t width, int32_t height, ptrdiff_t stride, int32_t border) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* row = plane + r * stride;
    std::memset(row - border, row[0], size_t(border));
    std::memset(row + width, row[width - 1], size_t(border));
  }
  const size_t span = size_t(width) + 2 * size_t(border);
  const uint8_t* first = plane - border;
  const uint8_t* last = plane + (height - 1) * stride - border;
  for (int32_t i = 1; i <= border; i++) {
    std::memcpy(plane - i * stride - border, first, span);
    std::memcpy(plane + (height - 1 + i) * stride - border, last, span);
  }
}

namespace {
// The filter across one edge (see filterEdge), inlined into the picture loops.
inline void edgeFilter(uint8_t* p, ptrdiff_t step, int32_t s) {
  const int32_t a = p[-2 * step], b = p[-step], c = p[0], d = p[step];
  int32_t t = a - 4 * b + 4 * c - d;
  const int32_t mag = (t < 0 ? -t : t) >> 3;
  if (mag == 0) return;  // most edges of a picture are flat
  const int32_t over = mag - s > 0 ? mag - s : 0;
  const int32_t d1m = mag - 2 * over > 0 ? mag - 2 * over : 0;
  const int32_t d1 = t < 0 ? -d1m : d1m;
  const int32_t ad = a - d;
  const int32_t adm = (ad < 0 ? -ad : ad) >> 2;
  const int32_t d2m = (d1m >> 1) < adm ? (d1m >> 1) : adm;
  const int32_t d2 = ad < 0 ? -d2m : ad > 0 ? d2m : 0;
  p[-step] = clamp255(b + d1);
  p[0] = clamp255(c - d1);
  p[-2 * step] = uint8_t(a - d2);
  p[step] = uint8_t(d + d2);
}
}  // namespace

void filterEdge(uint8_t* p, ptrdiff_t step, int32_t s) {
  edgeFilter(p, step, s);
}

namespace {

// `count` edges along a line: one filter per sample, `along` apart.
void filterLine(uint8_t* p, ptrdiff_t across, ptrdiff_t along, int32_t count, int32_t quantiser) {
  const int32_t s = kDeblockStrength[quantiser & 31];
  if (s == 0) return;
  for (int32_t i = 0; i < count; i++) edgeFilter(p + i * along, across, s);
}

}  // namespace

void deblockPicture(const PicturePlanes& in, const PicturePlanes& out, int32_t mbColumns, int32_t mbRows,
                    ptrdiff_t ls, ptrdiff_t cs, const int32_t* q) {
  const int32_t height = mbRows * 16;
  if (out.y != in.y) {
    std::memcpy(out.y, in.y, size_t(height) * size_t(ls));
    std::memcpy(out.u, in.u, size_t(height / 2) * size_t(cs));
    std::memcpy(out.v, in.v, size_t(height / 2) * size_t(cs));
  }
  auto quant = [&](int32_t col, int32_t row) { return q[row * mbColumns + col]; };
  // Horizontal edges, a macroblock row at a time from the top.
  for (int32_t row = 0; row < mbRows; row++) {
    for (int32_t col = 0; col < mbColumns; col++) {
      uint8_t* y = out.y + row * 16 * ls + col * 16;
      filterLine(y + 8 * ls, ls, 1, 16, quant(col, row));
      if (row + 1 == mbRows) continue;
      const int32_t below = quant(col, row + 1);
      filterLine(y + 16 * ls, ls, 1, 16, below);
      filterLine(out.u + (row * 8 + 8) * cs + col * 8, cs, 1, 8, below);
      filterLine(out.v + (row * 8 + 8) * cs + col * 8, cs, 1, 8, below);
    }
  }
  // Vertical edges, a macroblock column at a time from the left.
  for (int32_t col = 0; col < mbColumns; col++) {
    for (int32_t row = 0; row < mbRows; row++) {
      uint8_t* y = out.y + row * 16 * ls + col * 16;
      filterLine(y + 8, 1, ls, 16, quant(col, row));
      if (col + 1 == mbColumns) continue;
      const int32_t right = quant(col + 1, row);
      filterLine(y + 16, 1, ls, 16, right);
      filterLine(out.u + row * 8 * cs + col * 8 + 8, 1, cs, 8, right);
      filterLine(out.v + row * 8 * cs + col * 8 + 8, 1, cs, 8, right);
    }
  }
}

void predictVector(const MacroblockVectors* vectors, int32_t mbColumns, int32_t mbX, int32_t mbY,
                   int32_t block, int32_t* px, int32_t* py) {
  static constexpr int32_t kZero[2] = {0, 0};
  auto at = [&](int32_t x, int32_t y, int32_t b) -> const int32_t* {
    if (x < 0 || x >= mbColumns) return kZero;
    return vectors[y * mbColumns + x].v[b];
  };
  const int32_t* left;
  const int32_t* above;
  const int32_t* aboveRight;
  switch (block) {
    case 0:
      left = at(mbX - 1, mbY, 1);
      above = mbY ? at(mbX, mbY - 1, 2) : nullptr;
      aboveRight = mbY ? at(mbX + 1, mbY - 1, 2) : nullptr;
      break;
    case 1:
      left = at(mbX, mbY, 0);
      above = mbY ? at(mbX, mbY - 1, 3) : nullptr;
      aboveRight = mbY ? at(mbX + 1, mbY - 1, 2) : nullptr;
      break;
    case 2:
      left = at(mbX - 1, mbY, 3);
      above = at(mbX, mbY, 0);
      aboveRight = at(mbX, mbY, 1);
      break;
    default:  // the block above is the top-right one; the top-left stands in for the one above-right
      left = at(mbX, mbY, 2);
      above = at(mbX, mbY, 1);
      aboveRight = at(mbX, mbY, 0);
      break;
  }
  // In the first row the candidates above do not exist: every candidate is the left one.
  if (!above) {
    *px = left[0], *py = left[1];
    return;
  }
  auto median = [](int32_t a, int32_t b, int32_t c) {
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return c < lo ? lo : c > hi ? hi : c;
  };
  *px = median(left[0], above[0], aboveRight[0]);
  *py = median(left[1], above[1], aboveRight[1]);
}

}  // namespace spark
}  // namespace coreplayer::vcodec
