// The box pass: a running window of 2R samples at the inner weight a, and for each output the two end taps
// at weight c added as c * entering - (a - c) * leaving, so the work per sample is constant whatever the
// width. The 32-bit kernel packs alpha with green and red with blue as 16-bit lanes of one word each; no
// lane overflows because every sum stays below 65536 (the weights total under 256). The end samples of a
// line stand for everything beyond its ends.
#include "render/soft/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "render/soft/blur_params.h"
#include "render/soft/wide_vectors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace coreplayer {

namespace {

// Division of a packed lane sum by the total weight: a shift when the weights allow it, else the 24-bit
// reciprocal; both give floor(sum / total) for every sum that occurs.
struct Divider {
  int32_t shift;
  uint64_t reciprocal24;
  uint32_t lane(uint32_t sum) const {
    return shift ? sum >> shift : uint32_t((uint64_t(sum) * reciprocal24) >> 24);
  }
};

// 32-bit pixels: two words of two 16-bit lanes.
struct ArgbLanes {
  using Sample = uint32_t;
  static constexpr int kBytes = 4;
  struct Sum {
    uint32_t ag = 0;  // alpha << 16 | green
    uint32_t rb = 0;  // red << 16 | blue
  };
  static Sum split(uint32_t p) { return {(p >> 8) & 0x00FF00FF, p & 0x00FF00FF}; }
  static void add(Sum& s, uint32_t p, uint32_t w) {
    Sum v = split(p);
    s.ag += v.ag * w;
    s.rb += v.rb * w;
  }
  static void sub(Sum& s, uint32_t p, uint32_t w) {
    Sum v = split(p);
    s.ag -= v.ag * w;
    s.rb -= v.rb * w;
  }
  static uint32_t divide(const Sum& s, const Divider& d) {
    if ((s.ag >> 16) == 0) return 0;  // no alpha: the whole pixel is transparent black
    uint32_t a = d.lane(s.ag >> 16), g = d.lane(s.ag & 0xFFFF);
    uint32_t r = d.lane(s.rb >> 16), b = d.lane(s.rb & 0xFFFF);
    return a << 24 | r << 16 | g << 8 | b;
  }
  static uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
};

struct AlphaLanes {
  using Sample = uint8_t;
  static constexpr int kBytes = 1;
  using Sum = uint32_t;
  static void add(Sum& s, uint8_t p, uint32_t w) { s += p * w; }
  static void sub(Sum& s, uint8_t p, uint32_t w) { s -= p * w; }
  static uint8_t divide(Sum s, const Divider& d) { return uint8_t(d.lane(s)); }
  static uint8_t load(const uint8_t* p) { return *p; }
  static void store(uint8_t* p, uint8_t v) { *p = v; }
};

// One pass over s[0..n-1]; output i goes to out + i * outStep.
template <typename L>
void boxPass(const typename L::Sample* s, int32_t n, uint8_t* out, ptrdiff_t outStep,
             const BoxBlurParams& p) {
  const uint32_t a = 1u << p.subShift, c = uint32_t(p.edgeWeight), comp = uint32_t(p.edgeComplement);
  const int32_t r = p.taps;
  const Divider d{p.totalShift, uint64_t(uint32_t(p.reciprocal24))};
  auto at = [&](int32_t j) { return s[std::clamp(j, 0, n - 1)]; };

  // The window of output i holds s[i - R .. i + R - 1].
  typename L::Sum w{};
  L::add(w, s[0], uint32_t(p.edgeRunWeight) / 2);  // s[-R .. -1] all stand for s[0]
  for (int32_t j = 0; j < r; j++) L::add(w, at(j), a);

  auto step = [&](int32_t i, typename L::Sample enter, typename L::Sample leave) {
    typename L::Sum sum = w;
    L::add(sum, enter, c);
    L::sub(sum, leave, comp);
    L::store(out + i * outStep, L::divide(sum, d));
    L::add(w, enter, a);
    L::sub(w, leave, a);
  };
  int32_t i = 0;
  // Head: the leaving sample lies left of the line; interior: both inside; tail: entering beyond the end.
  int32_t headEnd = std::min(r, n);
  for (; i < headEnd; i++) step(i, at(i + r), s[0]);
  int32_t tailStart = std::max(headEnd, n - r);
  for (; i < tailStart; i++) step(i, s[i + r], s[i - r]);
  for (; i < n; i++) step(i, s[n - 1], at(i - r));
}

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Eight lines at once where the processor has 256-bit vectors: lane k of every word vector is line k, and
// every operation is ArgbLanes' on that line's word (the same 32-bit wrapping sums, the same divisions).
using Words8 = uint32_t __attribute__((vector_size(32)));

// Divider::lane on every lane. The 24-bit reciprocal is taken in two 12-bit halves so that no product
// leaves 32 bits: floor(s * (h * 2^12 + l) / 2^24) = floor((s * h + floor(s * l / 2^12)) / 2^12).
__attribute__((target("avx2"), always_inline)) inline Words8 divideLanes(Words8 s, const Divider& d) {
  if (d.shift) return s >> d.shift;
  const uint32_t high = uint32_t(d.reciprocal24 >> 12), low = uint32_t(d.reciprocal24 & 0xFFF);
  return (s * high + ((s * low) >> 12)) >> 12;
}

// One pass over eight interleaved lines: word j * 8 + k of `in` (or, for the first pass, the gathered
// words) is sample j of line k; output i of the eight lines goes to out + i * 8.
template <typename Load>
__attribute__((target("avx2"), always_inline)) inline void boxPass8(const Load& load, int32_t n,
                                                                    uint32_t* out, const BoxBlurParams& p) {
  const uint32_t a = 1u << p.subShift, c = uint32_t(p.edgeWeight), comp = uint32_t(p.edgeComplement);
  const int32_t r = p.taps;
  const Divider d{p.totalShift, uint64_t(uint32_t(p.reciprocal24))};
  Words8 wag{}, wrb{};
  {
    const Words8 first = load(0);
    const uint32_t k = uint32_t(p.edgeRunWeight) / 2;
    wag += ((first >> 8) & 0x00FF00FF) * k;
    wrb += (first & 0x00FF00FF) * k;
  }
  for (int32_t j = 0; j < r; j++) {
    const Words8 v = load(std::clamp(j, 0, n - 1));
    wag += ((v >> 8) & 0x00FF00FF) * a;
    wrb += (v & 0x00FF00FF) * a;
  }
  for (int32_t i = 0; i < n; i++) {
    const Words8 enter = load(std::min(i + r, n - 1)), leave = load(std::max(i - r, 0));
    const Words8 eag = (enter >> 8) & 0x00FF00FF, erb = enter & 0x00FF00FF;
    const Words8 lag = (leave >> 8) & 0x00FF00FF, lrb = leave & 0x00FF00FF;
    const Words8 sag = wag + eag * c - lag * comp, srb = wrb + erb * c - lrb * comp;
    const Words8 alpha = sag >> 16;
    Words8 v = divideLanes(alpha, d) << 24 | divideLanes(srb >> 16, d) << 16 |
               divideLanes(sag & 0xFFFF, d) << 8 | divideLanes(srb & 0xFFFF, d);
    v &= reinterpret_cast<Words8>(alpha != 0);
    std::memcpy(out + size_t(i) * 8, &v, sizeof v);
    wag += eag * a - lag * a;
    wrb += erb * a - lrb * a;
  }
}

struct GatheredLines {
  const uint8_t* first;
  __m256i offsets;
  __attribute__((target("avx2"), always_inline)) Words8 operator()(int32_t j) const {
    return reinterpret_cast<Words8>(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(first + ptrdiff_t{j} * 4), offsets, 1));
  }
};

struct InterleavedLines {
  const uint32_t* words;
  __attribute__((target("avx2"), always_inline)) Words8 operator()(int32_t j) const {
    Words8 v;
    std::memcpy(&v, words + size_t(j) * 8, sizeof v);
    return v;
  }
};

// Eight lines from src (line k at src + k * rowBytes) through `passes` passes into out (interleaved);
// bufA and bufB hold n * 8 words each.
__attribute__((target("avx2"))) void blurEightLinesArgb(const uint8_t* src, ptrdiff_t rowBytes, int32_t n,
                                                        int32_t passes, const BoxBlurParams& p, uint32_t* out,
                                                        uint32_t* bufA, uint32_t* bufB) {
  const int32_t b = int32_t(rowBytes);
  const GatheredLines lines{src, _mm256_setr_epi32(0, b, 2 * b, 3 * b, 4 * b, 5 * b, 6 * b, 7 * b)};
  uint32_t* target = passes > 1 ? bufA : out;
  boxPass8(lines, n, target, p);
  for (int32_t k = 1; k < passes; k++) {
    const uint32_t* in = target;
    target = k == passes - 1 ? out : (in == bufA ? bufB : bufA);
    boxPass8(InterleavedLines{in}, n, target, p);
  }
}
#pragma GCC diagnostic pop
#endif

// Only elements keepFirst .. keepFirst + keepCount - 1 of each line's result are written, element j to byte
// offset (j - keepFirst) * dstStep of its column.
template <typename L>
void blurLines(const uint8_t* src, ptrdiff_t srcRowBytes, uint8_t* dst, ptrdiff_t dstStep, int32_t n,
               int32_t rows, int32_t passes, double width, int32_t keepFirst, int32_t keepCount) {
  if (n <= 0 || rows <= 0) return;
  keepFirst = std::clamp(keepFirst, 0, n);
  const int32_t keepEnd = keepFirst + std::clamp(keepCount, 0, n - keepFirst);
  using S = typename L::Sample;
  BoxBlurParams p;
  if (passes <= 0 || !computeBoxBlurParams(n, &p, width)) {
    for (int32_t i = 0; i < rows; i++) {
      const uint8_t* line = src + i * srcRowBytes;
      for (int32_t j = keepFirst; j < keepEnd; j++) {
        L::store(dst + (j - keepFirst) * dstStep + i * L::kBytes, L::load(line + j * L::kBytes));
      }
    }
    return;
  }
  // Lines are blurred in groups whose results are gathered column-wise first, so that the transposed
  // writes into dst fill whole runs of a row instead of touching one pixel per row.
  constexpr int32_t kGroup = 8;
  std::vector<S> bufA(static_cast<size_t>(n)), bufB(static_cast<size_t>(n));
  std::vector<S> gathered(static_cast<size_t>(n) * kGroup);
#if defined(__x86_64__)
  // Byte offsets of eight lines as 32-bit gather indices.
  const bool wide = std::is_same_v<L, ArgbLanes> && hasWideVectors() && srcRowBytes > -(INT32_MAX / 8) &&
                    srcRowBytes < INT32_MAX / 8;
  std::vector<uint32_t> wideA(wide && passes > 1 ? size_t(n) * 8 : 0),
      wideB(wide && passes > 2 ? size_t(n) * 8 : 0);
#endif
  for (int32_t i0 = 0; i0 < rows; i0 += kGroup) {
    const int32_t group = std::min(kGroup, rows - i0);
#if defined(__x86_64__)
    if constexpr (std::is_same_v<L, ArgbLanes>) {
      if (wide && group == 8) {
        blurEightLinesArgb(src + i0 * srcRowBytes, srcRowBytes, n, passes, p,
                           reinterpret_cast<uint32_t*>(gathered.data()), wideA.data(), wideB.data());
        for (int32_t j = keepFirst; j < keepEnd; j++) {
          std::memcpy(dst + (j - keepFirst) * dstStep + i0 * L::kBytes, gathered.data() + size_t(j) * kGroup,
                      size_t(group) * L::kBytes);
        }
        continue;
      }
    }
#endif
    for (int32_t g = 0; g < group; g++) {
      const S* in = reinterpret_cast<const S*>(src + (i0 + g) * srcRowBytes);
      std::vector<S>* target = &bufA;
      for (int32_t k = 1; k < passes; k++) {
        boxPass<L>(in, n, reinterpret_cast<uint8_t*>(target->data()), L::kBytes, p);
        in = target->data();
        target = target == &bufA ? &bufB : &bufA;
      }
      boxPass<L>(in, n, reinterpret_cast<uint8_t*>(gathered.data() + g), kGroup * L::kBytes, p);
    }
    for (int32_t j = keepFirst; j < keepEnd; j++) {
      std::memcpy(dst + (j - keepFirst) * dstStep + i0 * L::kBytes, gathered.data() + size_t(j) * kGroup,
                  size_t(group) * L::kBytes);
    }
  }
}

// The transposed block of one blur. Each thread keeps its block for its next blur, as filters blur
// same-sized surfaces frame after frame and fresh blocks of megabytes cost their page faults every time; a
// block beyond kKeptPixels is let go when the blur is done.
class ThreadBlock {
 public:
  static constexpr size_t kKeptPixels = size_t{2048} * 2048;

  explicit ThreadBlock(size_t pixels) {
    if (pixels > capacity_) {
      block_.reset();
      capacity_ = 0;
      block_.reset(new (std::nothrow) uint32_t[pixels]);
      if (block_) capacity_ = pixels;
    }
  }
  ~ThreadBlock() {
    if (capacity_ > kKeptPixels) {
      block_.reset();
      capacity_ = 0;
    }
  }
  ThreadBlock(const ThreadBlock&) = delete;
  ThreadBlock& operator=(const ThreadBlock&) = delete;
  // Null without memory.
  uint32_t* data() const { return block_.get(); }

 private:
  static thread_local std::unique_ptr<uint32_t[]> block_;
  static thread_local size_t capacity_;
};

thread_local std::unique_ptr<uint32_t[]> ThreadBlock::block_;
thread_local size_t ThreadBlock::capacity_ = 0;

}  // namespace

float blurQualityFactor(int32_t quality) {
  static constexpr float kFactors[] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
  if (quality < 0) return 0.0f;
  if (quality <= 10) return kFactors[quality];
  return float(quality / 2);
}

void blurLinesArgb(const uint8_t* src, ptrdiff_t srcRowBytes, uint8_t* dst, ptrdiff_t dstStep, int32_t n,
                   int32_t rows, int32_t passes, double width) {
  blurLines<ArgbLanes>(src, srcRowBytes, dst, dstStep, n, rows, passes, width, 0, n);
}

void blurLinesAlpha(const uint8_t* src, ptrdiff_t srcRowBytes, uint8_t* dst, ptrdiff_t dstStep, int32_t n,
                    int32_t rows, int32_t passes, double width) {
  blurLines<AlphaLanes>(src, srcRowBytes, dst, dstStep, n, rows, passes, width, 0, n);
}

bool blurCanvasRect(const BlurSettings& blur, Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX,
                    int32_t dstY, const FilterScale& scale, CanvasFactory* factory, const SRECT* window) {
  // A NaN size blurs like 0; the filter's own field keeps the NaN the script stored.
  double bx = std::isnan(blur.blurX) ? 0.0 : blur.blurX;
  double by = std::isnan(blur.blurY) ? 0.0 : blur.blurY;
  double ex = (bx - 1) * scale.x + 1;
  double ey = (by - 1) * scale.y + 1;

  SRECT from = srcRect;
  SRECT keep;
  if (window) {
    // The whole rectangle is blurred; only the window, inside it and inside dst at dstPoint, is written.
    if (from.isEmpty() || from.width() <= 0 || from.height() <= 0 || from.xmin < 0 || from.ymin < 0 ||
        from.xmax > src.width() || from.ymax > src.height())
      return false;
    keep = *window;
    if (keep.isEmpty() || keep.width() <= 0 || keep.height() <= 0 || keep.xmin < 0 || keep.ymin < 0 ||
        keep.xmax > from.width() || keep.ymax > from.height() || dstX < 0 || dstY < 0 ||
        int64_t{dstX} + keep.width() > dst.width() || int64_t{dstY} + keep.height() > dst.height()) {
      return false;
    }
  } else {
    if (!clipRectPair(&from, src.width(), src.height(), &dstX, &dstY, dst.width(), dst.height()))
      return false;
    keep = {0, from.width(), 0, from.height()};
  }
  if (!dst.is32Bit() || !dst.hasStorage()) return false;
  if (blur.quality <= 0 || (ex <= 1.00001 && ey <= 1.00001)) {
    if (!src.hasStorage() || !src.is32Bit()) return false;
    copyPixels32(src,
                 {from.xmin + keep.xmin, from.xmin + keep.xmax, from.ymin + keep.ymin, from.ymin + keep.ymax},
                 dst, dstX, dstY);
    return true;
  }

  Canvas* source = &src;
  std::unique_ptr<Canvas> temp;
  if (src.format() != dst.format()) {
    // The two 32-bit formats share one word layout; a 16-bit source would need the canvas's own
    // conversion, which this path does not have.
    if (!src.is32Bit() || !src.hasStorage() || factory == nullptr) return false;
    temp = factory->createCanvas(from.width(), from.height(), dst.format(), 0x100);
    if (!temp || !temp->hasStorage()) return false;
    copyPixels32(src, from, *temp, 0, 0);
    SRECT whole{0, from.width(), 0, from.height()};
    if (!temp->lock(whole)) return false;
    source = temp.get();
    from = whole;
  }
  if (!source->hasStorage()) return false;

  // Every row is blurred across (the block holds the result transposed); then the window's columns down,
  // writing the window's rows.
  int32_t w = from.width(), h = from.height();
  ThreadBlock scratch(size_t(w) * size_t(h));
  uint32_t* block = scratch.data();
  bool wrote = false;
  if (block) {
    uint8_t* t = reinterpret_cast<uint8_t*>(block);
    blurLines<ArgbLanes>(source->row(from.ymin) + 4 * ptrdiff_t{from.xmin}, source->rowStep(), t,
                         ptrdiff_t{h} * 4, w, h, blur.quality, std::max(ex, 1.0), 0, w);
    blurLines<ArgbLanes>(t + ptrdiff_t{keep.xmin} * h * 4, ptrdiff_t{h} * 4,
                         dst.row(dstY) + 4 * ptrdiff_t{dstX}, dst.rowStep(), h, keep.width(), blur.quality,
                         std::max(ey, 1.0), keep.ymin, keep.height());
    wrote = true;
  }
  if (temp) temp->unlock(false);
  return wrote;
}

}  // namespace coreplayer
