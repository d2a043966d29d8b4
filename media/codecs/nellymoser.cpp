#include "media/codecs/nellymoser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/host/time_base.h"
#include "player/core/util/number_utils.h"

namespace coreplayer::nellymoser {
namespace {

constexpr int32_t kHalf = 128;
constexpr int32_t kBands = 23;
constexpr int32_t kCoded = 124;
constexpr int32_t kDetailBits = 198;
constexpr int32_t kReciprocal = 4228;  // Q15 of 16 / 124

constexpr int16_t kBandEdges[kBands + 1] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 21,  24,
                                            28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

constexpr int16_t kInitialLevels[64] = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116,
    12513, 12925, 13300, 13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804,
    17090, 17401, 17679, 17948, 18238, 18520, 18764, 19078, 19381, 19640, 19921, 20205, 20500,
    20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350, 23636, 23926, 24227, 24521,
    24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355};

constexpr int16_t kLevelDeltas[32] = {-11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039,
                                      -3507,  -3030, -2596, -2170, -1774, -1383, -1016, -660,
                                      -329,   -1,    337,   696,   1085,  1512,  1962,  2433,
                                      2968,   3569,  4314,  5279,  6622,  8154,  10076, 12975};

constexpr float kDequantisation[127] = {
    0.0f,           -0.847256005f,  0.722470999f,    -1.52474797f,  -0.453148007f,  0.375360996f,
    1.47178996f,    -1.98225796f,   -1.19293797f,    -0.582937002f, -0.0693780035f, 0.390956998f,
    0.906920016f,   1.486274f,      2.22154093f,     -2.38878703f,  -1.80675399f,   -1.41054201f,
    -1.07736099f,   -0.799501002f,  -0.555810988f,   -0.333402008f, -0.132449001f,  0.0568020009f,
    0.254877001f,   0.477355003f,   0.738685012f,    1.04430604f,   1.39544594f,    1.80987501f,
    2.39187598f,    -2.38938308f,   -1.98846805f,    -1.75140405f,  -1.56431198f,   -1.39221299f,
    -1.216465f,     -1.04694998f,   -0.890510023f,   -0.764558017f, -0.645457983f,  -0.52592802f,
    -0.405954987f,  -0.302971989f,  -0.209690005f,   -0.123986997f, -0.0479229987f, 0.025773f,
    0.100134f,      0.173718005f,   0.258554012f,    0.352290004f,  0.456988007f,   0.576775014f,
    0.700316012f,   0.842552006f,   1.00938797f,     1.18213499f,   1.35345602f,    1.53208196f,
    1.73326194f,    1.97223496f,    2.39781404f,     -2.5756309f,   -2.05733204f,   -1.89849198f,
    -1.77278101f,   -1.66626f,      -1.57421803f,    -1.49933195f,  -1.43166399f,   -1.36522806f,
    -1.30009902f,   -1.22809303f,   -1.15885794f,    -1.09212506f,  -1.013574f,     -0.920284986f,
    -0.828705013f,  -0.737488985f,  -0.644775987f,   -0.559094012f, -0.485713989f,  -0.411031991f,
    -0.345970005f,  -0.285115987f,  -0.234162003f,   -0.187058002f, -0.144250005f,  -0.110716999f,
    -0.0739680007f, -0.0365610011f, -0.00732900016f, 0.0203610007f, 0.0479039997f,  0.0751969963f,
    0.0980999991f,  0.122038998f,   0.145899996f,    0.169434994f,  0.197045997f,   0.225243002f,
    0.255686998f,   0.287010014f,   0.319709986f,    0.352582991f,  0.388906986f,   0.433492005f,
    0.476945996f,   0.520482004f,   0.564453006f,    0.612204015f,  0.668592989f,   0.734165013f,
    0.803215981f,   0.878404021f,   0.956620991f,    1.03970695f,   1.12937701f,    1.22111595f,
    1.30802798f,    1.40248001f,    1.50568199f,     1.62277305f,   1.77249599f,    1.94308805f,
    2.29039311f};

// The window and the twiddles of the orthonormal DCT-IV of 128 points (a 64-point complex FFT between a
// pre- and a post-rotation), made once.
constexpr int32_t kFft = kHalf / 2;

struct Tables {
  Tables() {
    for (int32_t n = 0; n < kHalf; n++) window[n] = float(std::sin((n + 0.5) * M_PI / 256.0));
    for (int32_t m = 0; m < kFft; m++) {
      // The orthonormal scale (1/8) goes with the pre-rotation.
      const double pre = -M_PI * (4 * m + 1) / (4.0 * kHalf), post = -M_PI * m / kHalf;
      preCos[m] = float(std::cos(pre) / 8), preSin[m] = float(std::sin(pre) / 8);
      postCos[m] = float(std::cos(post)), postSin[m] = float(std::sin(post));
      const double root = -2 * M_PI * m / kFft;
      rootCos[m] = float(std::cos(root)), rootSin[m] = float(std::sin(root));
      int32_t r = 0;
      for (int32_t bit = 0; bit < 6; bit++) r |= ((m >> bit) & 1) << (5 - bit);
      reversed[m] = uint8_t(r);
    }
  }
  float window[kHalf];
  float preCos[kFft], preSin[kFft], postCos[kFft], postSin[kFft], rootCos[kFft], rootSin[kFft];
  uint8_t reversed[kFft];
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void dct4(const float* in, float* out) {
  const Tables& t = tables();
  float re[kFft], im[kFft];
  for (int32_t m = 0; m < kFft; m++) {
    const float a = in[2 * m], b = in[kHalf - 1 - 2 * m];
    const int32_t r = t.reversed[m];
    re[r] = a * t.preCos[m] - b * t.preSin[m];
    im[r] = a * t.preSin[m] + b * t.preCos[m];
  }
  for (int32_t size = 2; size <= kFft; size *= 2) {
    const int32_t half = size / 2, stride = kFft / size;
    for (int32_t start = 0; start < kFft; start += size) {
      for (int32_t j = 0; j < half; j++) {
        const float wr = t.rootCos[j * stride], wi = t.rootSin[j * stride];
        const int32_t p = start + j, q = p + half;
        const float xr = re[q] * wr - im[q] * wi, xi = re[q] * wi + im[q] * wr;
        re[q] = re[p] - xr, im[q] = im[p] - xi;
        re[p] += xr, im[p] += xi;
      }
    }
  }
  for (int32_t k = 0; k < kFft; k++) {
    out[2 * k] = re[k] * t.postCos[k] - im[k] * t.postSin[k];
    out[kHalf - 1 - 2 * k] = -(re[k] * t.postSin[k] + im[k] * t.postCos[k]);
  }
}

void forwardTransform(const float* x, float* state, float* coefficients) {
  const float* w = tables().window;
  float d[kHalf];
  for (int32_t i = 0; i < 32; i++) {
    d[63 - i] = -w[i] * x[127 - i] - w[127 - i] * x[i];
    d[i] = -w[64 + i] * x[63 - i] - w[63 - i] * x[64 + i];
    d[64 + i] = state[i];
    d[127 - i] = state[63 - i];
    state[i] = w[i] * x[i] - w[127 - i] * x[127 - i];
    state[63 - i] = w[63 - i] * x[63 - i] - w[64 + i] * x[64 + i];
  }
  dct4(d, coefficients);
}

void inverseTransform(const float* coefficients, float* state, float* out) {
  const float* w = tables().window;
  float y[kHalf];
  dct4(coefficients, y);
  for (int32_t i = 0; i < 32; i++) {
    const float s0 = state[i], s1 = state[63 - i];
    out[i] = y[64 + i] * w[i] + s0 * w[127 - i];
    out[127 - i] = s0 * w[i] - y[64 + i] * w[127 - i];
    out[63 - i] = y[127 - i] * w[63 - i] + s1 * w[64 + i];
    out[64 + i] = s1 * w[63 - i] - y[127 - i] * w[64 + i];
    state[i] = -y[63 - i];
    state[63 - i] = -y[i];
  }
}

// Least significant bit first; a value starting at bit 0 overwrites its byte, else it is ORed in.
struct BitWriter {
  NellyBlockParams* p;
  void write(uint32_t value, int32_t count) {
    while (count > 0) {
      const int32_t take = std::min(count, 8 - int32_t(p->writeBit));
      const uint8_t part = uint8_t(value & ((1u << take) - 1));
      if (p->writeBit == 0)
        p->bits[p->writeByte] = part;
      else
        p->bits[p->writeByte] |= uint8_t(part << p->writeBit);
      value >>= take;
      count -= take;
      p->writeBit = uint8_t(p->writeBit + take);
      if (p->writeBit == 8) {
        p->writeBit = 0;
        if (++p->writeByte >= p->size) p->writeByte = 0;
      }
    }
  }
};

struct BitReader {
  NellyBlockParams* p;
  uint32_t read(int32_t count) {
    uint32_t value = 0;
    int32_t have = 0;
    while (count > 0) {
      const int32_t take = std::min(count, 8 - int32_t(p->readBit));
      value |= uint32_t((p->bits[p->readByte] >> p->readBit) & ((1u << take) - 1)) << have;
      have += take;
      count -= take;
      p->readBit = uint8_t(p->readBit + take);
      if (p->readBit == 8) {
        p->readBit = 0;
        if (++p->readByte >= p->size) p->readByte = 0;
      }
    }
    return value;
  }
};

int32_t headroom(int32_t v) {
  if (v == 0) return 31;
  const uint32_t magnitude = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
  return 30 - (31 - __builtin_clz(magnitude));
}

int32_t shiftBy(int32_t v, int32_t shift) {
  return shift >= 0 ? int32_t(uint32_t(v) << shift) : v >> -shift;
}

int32_t widthOf(int32_t s, int32_t offset, int32_t shift) {
  if (s < offset) return 0;
  return std::min(6, int32_t((int64_t(s) - offset + (int64_t(1) << (shift - 1))) >> shift));
}

int32_t totalBits(const int16_t* s, int32_t offset, int32_t shift) {
  int32_t total = 0;
  for (int32_t i = 0; i < kCoded; i++) total += widthOf(s[i], offset, shift);
  return total;
}

int32_t checkHandle(const NellyCodecHandle* h, uint8_t kind, int32_t wrongKind, const NellyBlockParams* p) {
  if (!h || h->magic != NellyCodecHandle::kMagic) return kNellyBadHandle;
  if (h->kind != kind) return wrongKind;
  if (!p) return kNellyNoParams;
  if (!p->bits) return kNellyNoBits;
  if (!p->samples) return kNellyNoSamples;
  if (p->readByte >= p->size) return kNellyBadReadByte;
  if (p->writeByte >= p->size) return kNellyBadWriteByte;
  if (p->readBit > 7) return kNellyBadReadBit;
  if (p->writeBit > 7) return kNellyBadWriteBit;
  return kNellyOk;
}

int32_t create(NellyCodecHandle** out, uint8_t kind) {
  if (!out) return kNellyNoParams;
  auto* h = new (std::nothrow) NellyCodecHandle;
  float* state = h ? new (std::nothrow) float[64]() : nullptr;
  if (!state) {
    delete h;
    *out = nullptr;
    return kNellyNoMemory;
  }
  h->magic = NellyCodecHandle::kMagic;
  h->kind = kind;
  h->state = state;
  *out = h;
  return kNellyOk;
}

int32_t destroy(NellyCodecHandle** handle, uint8_t kind) {
  if (!handle || !*handle) return kNellyNoParams;
  NellyCodecHandle* h = *handle;
  if (h->magic != NellyCodecHandle::kMagic) return kNellyBadHandle;
  if (h->kind != kind) return kNellyNotEncoder;
  h->magic = 0;
  h->kind = 0;
  delete[] h->state;
  delete h;
  *handle = nullptr;
  return kNellyOk;
}

// Each coded coefficient's quantised level from the band levels.
void spreadLevels(const int32_t* bandLevels, float* levels) {
  for (int32_t b = 0; b < kBands; b++)
    for (int32_t j = kBandEdges[b]; j < kBandEdges[b + 1]; j++) levels[j] = float(bandLevels[b]);
}

}  // namespace

void allocateBits(const float* levels, int32_t* widths) {
  float largest = 0;
  for (int32_t i = 0; i < kCoded; i++) largest = std::max(largest, levels[i]);
  const int32_t shift0 = headroom(int32_t(largest)) - 16;
  int16_t s[kCoded];
  int32_t sum = 0;
  for (int32_t i = 0; i < kCoded; i++) {
    s[i] = int16_t(shiftBy(int32_t(levels[i]), shift0));
    s[i] = int16_t((3 * s[i]) >> 2);
    sum += s[i];
  }
  const int32_t shift = shift0 + 11;
  int32_t o = int32_t(int64_t(sum) - (int64_t(kDetailBits) << shift));
  const int32_t h = headroom(o);
  o = shiftBy(o, h);
  int32_t offset = shiftBy(int16_t(((o >> 16) * kReciprocal) >> 15), 12 - h);
  int32_t total = totalBits(s, offset, shift);
  if (total != kDetailBits) {
    int32_t d = total - kDetailBits;
    int32_t k = 0;
    while (std::abs(d) <= 16383) d *= 2, k++;
    const int32_t step = shiftBy((d * kReciprocal) >> 15, shift - 4 - k);
    int32_t previousOffset = offset, previousTotal = total;
    int32_t c = 1;
    for (;; c++) {
      previousOffset = offset, previousTotal = total;
      offset += step;
      total = totalBits(s, offset, shift);
      if ((total - kDetailBits) * (previousTotal - kDetailBits) <= 0 || c == 19) break;
    }
    if (total != kDetailBits) {
      int32_t above = offset, aboveTotal = total, below = previousOffset, belowTotal = previousTotal;
      if (total <= kDetailBits) std::swap(above, below), std::swap(aboveTotal, belowTotal);
      for (c++; c <= 19 && total != kDetailBits; c++) {
        offset = int16_t((above + below) >> 1);
        total = totalBits(s, offset, shift);
        if (total > kDetailBits)
          above = offset, aboveTotal = total;
        else
          below = offset, belowTotal = total;
      }
      if (total != kDetailBits) {
        const bool takeBelow = std::abs(aboveTotal - kDetailBits) >= std::abs(belowTotal - kDetailBits);
        offset = takeBelow ? below : above;
      }
    }
  }
  total = 0;
  for (int32_t i = 0; i < kCoded; i++) {
    widths[i] = total >= kDetailBits ? 0 : widthOf(s[i], offset, shift);
    total += widths[i];
    if (total > kDetailBits) {
      widths[i] -= total - kDetailBits;
      total = kDetailBits;
    }
  }
}

int32_t createEncoder(NellyCodecHandle** out) {
  return create(out, NellyCodecHandle::kEncoder);
}
int32_t createDecoder(NellyCodecHandle** out) {
  return create(out, NellyCodecHandle::kDecoder);
}
int32_t destroyEncoder(NellyCodecHandle** handle) {
  return destroy(handle, NellyCodecHandle::kEncoder);
}
int32_t destroyDecoder(NellyCodecHandle** handle) {
  return destroy(handle, NellyCodecHandle::kDecoder);
}

int32_t nellyCodecEntry(NellyCodecHandle* handle, NellyBlockParams* p) {
  if (int32_t r = checkHandle(handle, NellyCodecHandle::kEncoder, kNellyNotEncoder, p)) return r;
  float x[kBlockSamples];
  for (int32_t i = 0; i < kBlockSamples; i++) x[i] = p->samples[i];
  float a[kHalf], b[kHalf];
  forwardTransform(x, handle->state, a);
  forwardTransform(x + kHalf, handle->state, b);

  BitWriter out{p};
  int32_t bandLevels[kBands];
  int32_t q = 0;
  for (int32_t band = 0; band < kBands; band++) {
    double e = 0;
    const int32_t first = kBandEdges[band], end = kBandEdges[band + 1];
    for (int32_t j = first; j < end; j++) e += double(a[j]) * a[j] + double(b[j]) * b[j];
    e /= 2.0 * (end - first);
    const int32_t level = int32_t(std::floor(std::log2(std::max(e, 1.0)) * 1024 + 0.5));
    const int16_t* table = band == 0 ? kInitialLevels : kLevelDeltas;
    const int32_t entries = band == 0 ? 64 : 32;
    const int32_t target = band == 0 ? level : level - q;
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < entries; i++) {
      const int64_t diff = int64_t(table[i]) - target;
      if (diff * diff < bestDistance) bestDistance = diff * diff, best = i;
    }
    out.write(uint32_t(best), band == 0 ? 6 : 5);
    q = band == 0 ? table[best] : q + table[best];
    bandLevels[band] = q;
  }
  float levels[kCoded];
  spreadLevels(bandLevels, levels);
  int32_t widths[kCoded];
  allocateBits(levels, widths);
  for (const float* half : {a, b}) {
    int32_t used = 0;
    for (int32_t j = 0; j < kCoded; j++) {
      const int32_t width = widths[j];
      if (width == 0) continue;
      const float value = half[j] / std::exp2(levels[j] / 2048.0f);
      const float* group = kDequantisation + (1 << width) - 1;
      const int32_t count = 1 << width;
      int32_t index = int32_t(std::lower_bound(group, group + count, value) - group);
      if (index == count || (index > 0 && value - group[index - 1] <= group[index] - value)) index--;
      out.write(uint32_t(index), width);
      used += width;
    }
    for (int32_t pad = kDetailBits - used; pad > 0; pad -= 8) out.write(0, std::min(pad, 8));
  }
  return kNellyOk;
}

int32_t nellyDecoderEntry(NellyCodecHandle* handle, NellyBlockParams* p) {
  if (int32_t r = checkHandle(handle, NellyCodecHandle::kDecoder, kNellyNotDecoder, p)) return r;
  BitReader in{p};
  int32_t bandLevels[kBands];
  int32_t q = 0;
  for (int32_t band = 0; band < kBands; band++) {
    q = band == 0 ? kInitialLevels[in.read(6)] : q + kLevelDeltas[in.read(5)];
    bandLevels[band] = q;
  }
  float levels[kCoded], amplitudes[kCoded];
  spreadLevels(bandLevels, levels);
  for (int32_t j = 0; j < kCoded; j++) amplitudes[j] = std::exp2(levels[j] / 2048.0f);
  int32_t widths[kCoded];
  allocateBits(levels, widths);
  for (int32_t h = 0; h < 2; h++) {
    float coefficients[kHalf] = {};
    int32_t used = 0;
    for (int32_t j = 0; j < kCoded; j++) {
      const int32_t width = widths[j];
      if (width > 0) {
        coefficients[j] = kDequantisation[(1 << width) - 1 + int32_t(in.read(width))] * amplitudes[j];
        used += width;
      } else {
        const bool negative = mixInt32Hash(host::getElapsedMilliseconds()) < 16385;
        coefficients[j] = (negative ? -0.70710678f : 0.70710678f) * amplitudes[j];
      }
    }
    for (int32_t pad = kDetailBits - used; pad > 0; pad -= 8) in.read(std::min(pad, 8));
    float out[kHalf];
    inverseTransform(coefficients, handle->state, out);
    for (int32_t i = 0; i < kHalf; i++) {
      // Levels near the top of their range overflow the float amplitude: such a sample is not a number.
      const float v = std::isnan(out[i]) ? 0.0f : std::clamp(out[i], -32768.0f, 32767.0f);
      p->samples[h * kHalf + i] = int16_t(v);
    }
  }
  p->sampleCount = kBlockSamples;
  return kNellyOk;
}

}  // namespace coreplayer::nellymoser
