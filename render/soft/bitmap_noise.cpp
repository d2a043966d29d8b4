// Generated pixels: random noise from the minimal standard generator, gradient (Perlin) noise as fractal
// sum or turbulence with optional stitching, and the pixel dissolve that walks the rectangle in the order
// of a maximal-length shift register.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_pixels.h"
#include "render/soft/colour_math.h"

namespace coreplayer {

namespace {

constexpr int32_t kRandModulus = 0x7FFFFFFF;

// 16807 * s mod (2^31 - 1) by Schrage's decomposition.
int32_t nextRandom(int32_t s) {
  int32_t r = 16807 * (s % 127773) - 2836 * (s / 127773);
  if (r <= 0) r += kRandModulus;
  return r;
}

bool isTransparent(const Canvas& c) {
  return c.format() == kPixelArgb32;
}

SRECT clipToCanvas(const SRECT& r, const Canvas& c) {
  return SRECT::intersect(r, {0, c.width(), 0, c.height()});
}

// The gradient-noise lattice: permutation and per-channel unit gradients, set up from the seed.
constexpr int kLattice = 256;
constexpr int kLatticeMask = 0xFF;
constexpr double kPerlinOffset = 4096;

struct NoiseTables {
  int32_t selector[kLattice + kLattice + 2];
  double gradient[4][kLattice + kLattice + 2][2];

  explicit NoiseTables(int32_t seed) {
    if (seed <= 0) seed = -(seed % (kRandModulus - 1)) + 1;
    if (seed > kRandModulus - 1) seed = kRandModulus - 1;
    int i = 0;
    for (int k = 0; k < 4; k++) {
      for (i = 0; i < kLattice; i++) {
        selector[i] = i;
        for (int j = 0; j < 2; j++) {
          seed = nextRandom(seed);
          gradient[k][i][j] = static_cast<double>((seed % (kLattice + kLattice)) - kLattice) / kLattice;
        }
        double* g = gradient[k][i];
        const double s = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        // A zero draw stays a zero gradient instead of dividing by zero.
        if (s > 0) {
          g[0] /= s;
          g[1] /= s;
        }
      }
    }
    while (--i) {
      const int k = selector[i];
      seed = nextRandom(seed);
      const int j = seed % kLattice;
      selector[i] = selector[j];
      selector[j] = k;
    }
    for (i = 0; i < kLattice + 2; i++) {
      selector[kLattice + i] = selector[i];
      for (int k = 0; k < 4; k++) {
        gradient[k][kLattice + i][0] = gradient[k][i][0];
        gradient[k][kLattice + i][1] = gradient[k][i][1];
      }
    }
  }
};

struct Stitch {
  int32_t width = 0, height = 0, wrapX = 0, wrapY = 0;
};

double sCurve(double t) {
  return t * t * (3. - 2. * t);
}
double lerp(double t, double a, double b) {
  return a + t * (b - a);
}

// The lattice cell of t (round to nearest even of t - 0.5) and the fraction within it.
void cellOf(double t, int32_t* cell, double* fraction) {
  const double c = std::nearbyint(t - 0.5);
  *cell = static_cast<int32_t>(std::clamp(c, -2147483648.0, 2147483647.0));
  *fraction = t - c;
}

double noise2(const NoiseTables& tables, int channel, double vx, double vy, const Stitch* stitch) {
  int32_t bx0, by0;
  double rx0, ry0;
  cellOf(vx, &bx0, &rx0);
  cellOf(vy, &by0, &ry0);
  int64_t bx1 = int64_t{bx0} + 1, by1 = int64_t{by0} + 1;
  int64_t x0 = bx0, y0 = by0;
  if (stitch) {
    if (x0 >= stitch->wrapX) x0 -= stitch->width;
    if (bx1 >= stitch->wrapX) bx1 -= stitch->width;
    if (y0 >= stitch->wrapY) y0 -= stitch->height;
    if (by1 >= stitch->wrapY) by1 -= stitch->height;
  }
  x0 &= kLatticeMask;
  bx1 &= kLatticeMask;
  y0 &= kLatticeMask;
  by1 &= kLatticeMask;
  const double rx1 = rx0 - 1.0, ry1 = ry0 - 1.0;
  const int i = tables.selector[x0], j = tables.selector[bx1];
  const int b00 = tables.selector[i + y0], b10 = tables.selector[j + y0];
  const int b01 = tables.selector[i + by1], b11 = tables.selector[j + by1];
  const double sx = sCurve(rx0), sy = sCurve(ry0);
  const auto& g = tables.gradient[channel];
  const double a = lerp(sx, rx0 * g[b00][0] + ry0 * g[b00][1], rx1 * g[b10][0] + ry0 * g[b10][1]);
  const double b = lerp(sx, rx0 * g[b01][0] + ry1 * g[b01][1], rx1 * g[b11][0] + ry1 * g[b11][1]);
  return lerp(sy, a, b);
}

// The base frequency nearer by ratio among those that fit a whole number of periods into size.
double stitchedFrequency(double f, double size) {
  if (f == 0) return f;
  const double lo = std::floor(f * size) / size, hi = std::ceil(f * size) / size;
  return f / lo < hi / f ? lo : hi;
}

int32_t saturate(double v) {
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// The shift-register taps of a maximal-length sequence by register width.
constexpr uint32_t kDissolveTaps[33] = {
    0,         0,         0x3,        0x6,        0xC,        0x14,       0x30,     0x60,      0xB8,
    0x110,     0x240,     0x500,      0xCA0,      0x1B00,     0x3500,     0x6000,   0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,    0x140000,   0x300000,   0x420000,   0xD80000, 0x1200000, 0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

int significantBits(uint32_t v) {
  int n = 0;
  while (v) {
    n++;
    v >>= 1;
  }
  return n;
}

}  // namespace

void SBitmapCore::noise(SRECT rect, int32_t seed, uint32_t low, uint32_t high, uint32_t channels,
                        bool greyScale) {
  Canvas* c = canvas();
  if (!c || !c->hasStorage() || !c->is32Bit()) return;
  rect = clipToCanvas(rect, *c);
  if (rect.isEmpty()) return;
  CanvasLock lock(c, rect);
  if (!lock.ok()) return;
  low = std::min<uint32_t>(low, 255);
  high = high < low ? low : std::min<uint32_t>(high, 255);
  const uint32_t range = high - low + 1;
  uint32_t state = static_cast<uint32_t>(seed);
  if (state == 0) state = 1;
  if (state > 0x7FFFFFFE) state = 0x7FFFFFFE;
  int32_t s = static_cast<int32_t>(state);
  auto draw = [&] {
    s = nextRandom(s);
    return low + static_cast<uint32_t>(s) % range;
  };
  const bool alpha = isTransparent(*c) && (channels & 8);
  for (int32_t y = rect.ymin; y < rect.ymax; y++) {
    uint32_t* px = row(y);
    for (int32_t x = rect.xmin; x < rect.xmax; x++) {
      uint32_t r = 0, g = 0, b = 0;
      if (greyScale) {
        r = g = b = draw();
      } else {
        if (channels & 1) r = draw();
        if (channels & 2) g = draw();
        if (channels & 4) b = draw();
      }
      const uint32_t colour = 0xFF000000u | r << 16 | g << 8 | b;
      px[x] = alpha ? multiplyArgbByAlpha(colour, draw()) : colour;
    }
  }
}

bool SBitmapCore::perlinNoise(SRECT rect, int32_t octaves, int32_t seed, bool stitch, bool fractal,
                              uint32_t channels, bool greyScale, double baseX, double baseY,
                              const double* xOffsets, const double* yOffsets) {
  Canvas* c = canvas();
  if (!c || !c->hasStorage() || !c->is32Bit()) return false;
  rect = clipToCanvas(rect, *c);
  if (rect.isEmpty()) return false;
  CanvasLock lock(c, rect);
  if (!lock.ok()) return false;
  auto tables = std::make_unique<NoiseTables>(seed);
  double fx = baseX == 0 ? 0 : 1 / std::fabs(baseX);
  double fy = baseY == 0 ? 0 : 1 / std::fabs(baseY);
  const double w = rect.width(), h = rect.height();
  Stitch base;
  const bool stitching = stitch && w != 0 && h != 0;
  if (stitching) {
    fx = stitchedFrequency(fx, w);
    fy = stitchedFrequency(fy, h);
    base.width = saturate(fx * w);
    base.height = saturate(fy * h);
    base.wrapX = base.width + 4096;
    base.wrapY = base.height + 4096;
  }
  // Which gradient tables feed which channel: grey uses one, else one per selected colour channel in
  // order, then alpha.
  int computed = 0;
  int redCh = -1, greenCh = -1, blueCh = -1, alphaCh = -1;
  if (greyScale) {
    redCh = greenCh = blueCh = computed++;
  } else {
    if (channels & 1) redCh = computed++;
    if (channels & 2) greenCh = computed++;
    if (channels & 4) blueCh = computed++;
  }
  if (isTransparent(*c) && (channels & 8)) alphaCh = computed++;
  octaves = std::max(octaves, 0);
  for (int32_t y = rect.ymin; y < rect.ymax; y++) {
    uint32_t* px = row(y);
    for (int32_t x = rect.xmin; x < rect.xmax; x++) {
      double sums[4] = {0, 0, 0, 0};
      Stitch st = base;
      double scale = 1, amplitude = 255;
      for (int32_t k = 0; k < octaves; k++) {
        const double ox = xOffsets ? xOffsets[k] : 0, oy = yOffsets ? yOffsets[k] : 0;
        const double vx = (double(x - rect.xmin) + ox) * fx * scale + kPerlinOffset;
        const double vy = (double(y - rect.ymin) + oy) * fy * scale + kPerlinOffset;
        for (int ch = 0; ch < computed; ch++) {
          const double n = noise2(*tables, ch, vx, vy, stitching ? &st : nullptr);
          sums[ch] += amplitude * (fractal ? n : std::fabs(n));
        }
        scale *= 2;
        amplitude /= 2;
        if (stitching) {
          st.width *= 2;
          st.wrapX = 2 * st.wrapX - 4096;
          st.height *= 2;
          st.wrapY = 2 * st.wrapY - 4096;
        }
      }
      auto value = [&](int ch) -> int32_t {
        if (ch < 0) return 0;
        return fractal ? saturate(sums[ch] + 255) >> 1 : saturate(sums[ch]);
      };
      const int32_t a = alphaCh >= 0 ? std::clamp(value(alphaCh), 0, 255) : 255;
      const int32_t r = std::clamp(value(redCh), 0, a);
      const int32_t g = std::clamp(value(greenCh), 0, a);
      const int32_t b = std::clamp(value(blueCh), 0, a);
      px[x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
  }
  return true;
}

int32_t SBitmapCore::pixelDissolve(Canvas* src, SRECT srcRect, Canvas* dst, SPOINT dstPoint, int32_t seed,
                                   int32_t count, uint32_t color, CanvasFactory* views) {
  if (!dst || !src) return seed;
  if (!clipRectPair(&srcRect, src->width(), src->height(), &dstPoint.x, &dstPoint.y, dst->width(),
                    dst->height())) {
    return seed;
  }
  if (!dst->is32Bit() || !src->is32Bit()) return seed;
  const uint32_t fill = isTransparent(*dst) ? color : color | 0xFF000000u;
  const bool sameCanvas = src == dst;
  const int32_t w = srcRect.width(), h = srcRect.height();
  std::unique_ptr<Canvas> temporary;
  if (!sameCanvas && src->format() != dst->format()) {
    if (!views || !src->hasStorage()) return seed;
    temporary = views->createCanvas(w, h, dst->format(), 256);
    if (!temporary || !temporary->hasStorage()) return seed;
    CanvasLock from(src, srcRect, true);
    CanvasLock to(temporary.get(), {0, w, 0, h});
    if (!from.ok() || !to.ok()) return seed;
    PixelRows in(*src), out(*temporary);
    // Between the two 32-bit formats: opaque words already carry alpha 0xFF, and premultiplied colours
    // without their alpha are the pixel over black.
    for (int32_t y = 0; y < h; y++) {
      const uint32_t* s = in.row(srcRect.ymin + y) + srcRect.xmin;
      uint32_t* d = out.row(y);
      for (int32_t x = 0; x < w; x++) d[x] = s[x] | 0xFF000000u;
    }
    src = temporary.get();
    srcRect = {0, w, 0, h};
  }
  if (!src->hasStorage() || !dst->hasStorage()) return seed;
  CanvasLock srcLock(src, srcRect, true);
  if (!srcLock.ok()) return seed;
  CanvasLock dstLock(dst, {dstPoint.x, dstPoint.x + w, dstPoint.y, dstPoint.y + h});
  if (!dstLock.ok()) return seed;
  const int bx = significantBits(uint32_t(w - 1)), by = significantBits(uint32_t(h - 1));
  if (h == 1 || bx == 0 || bx + by > 32) return seed;
  const uint32_t mask = kDissolveTaps[bx + by];
  PixelRows in(*src), out(*dst);
  auto put = [&](uint32_t x, uint32_t y) {
    out.row(dstPoint.y + int32_t(y))[dstPoint.x + int32_t(x)] =
        sameCanvas ? fill : in.row(srcRect.ymin + int32_t(y))[srcRect.xmin + int32_t(x)];
  };
  // The register never holds 0, so the top-left pixel is written apart and not counted.
  put(0, 0);
  uint32_t r = seed == 0 ? mask : static_cast<uint32_t>(seed);
  const uint32_t xMask = static_cast<uint32_t>((uint64_t{1} << bx) - 1);
  // One period of the register visits every position once; a count above the number of positions stops
  // there instead of cycling forever. Seed bits above the register width shift out within 32 steps.
  const uint64_t period = (uint64_t{1} << (bx + by)) - 1;
  const uint64_t maxSteps = period + 32;
  int64_t written = 0;
  for (uint64_t step = 0; written < count && step < maxSteps; step++) {
    const uint32_t x = r & xMask, y = static_cast<uint32_t>(uint64_t{r} >> bx);
    if (x < uint32_t(w) && y < uint32_t(h)) {
      put(x, y);
      written++;
    }
    r = (r >> 1) ^ ((r & 1) ? mask : 0);
  }
  return static_cast<int32_t>(r);
}

}  // namespace coreplayer
