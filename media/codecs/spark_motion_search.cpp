// The Spark encoder's motion estimation: per macroblock the periodic intra refresh, the zero-vector cost
// (favoured by 100), an integer search of -4..+3 pixels and a half-sample refinement for one vector, a small
// search per block for four vectors, and the intra test against the blocks' mean deviation. Half-sample
// candidates are formed with the decoder's interpolation, so a vector's cost is that of its prediction.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "media/codecs/spark_encoder_context.h"

namespace coreplayer::vcodec::spark {

namespace {

// The SAD of a size x size source block against the reference at half-pixel vector (vx, vy) from (x, y);
// stops once it reaches `best` (tested before each row).
int32_t sadAt(const SparkEncoderContext& c, const uint8_t* ref, int32_t x, int32_t y, int32_t vx, int32_t vy,
              int32_t size, int32_t best) {
  const ptrdiff_t rs = c.lumaStride;
  const uint8_t* src = c.sourcePlanes[0] + y * c.width16 + x;
  const uint8_t* r = ref + (y + (vy >> 1)) * rs + x + (vx >> 1);
  uint8_t predicted[16 * 16];
  const uint8_t* p = r;
  ptrdiff_t ps = rs;
  if ((vx | vy) & 1) {
    predictBlock(r, rs, vx & 1, vy & 1, predicted, 16, size);
    p = predicted, ps = 16;
  }
  int32_t sad = 0;
  for (int32_t row = 0; row < size; row++) {
    if (sad >= best) return sad;
    const uint8_t* a = src + row * c.width16;
    const uint8_t* b = p + row * ps;
    for (int32_t i = 0; i < size; i++) sad += std::abs(int32_t(a[i]) - int32_t(b[i]));
  }
  return sad;
}

struct Search {
  int32_t vx = 0, vy = 0;  // half pixels
  int32_t cost = INT_MAX;
};

// Whether a block at (x, y) with an integer offset keeps its top-left corner inside the search limits.
bool inside(const SparkEncoderContext& c, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return x + dx >= -8 && x + dx <= c.width16 - 8 && y + dy >= -8 && y + dy <= c.height16 - 8;
}

// Every integer offset of [lo, hi] pixels in both directions (rows outer) inside the limits; a strictly
// smaller SAD replaces the best.
void searchWindow(const SparkEncoderContext& c, const uint8_t* ref, int32_t x, int32_t y, int32_t size,
                  int32_t lo, int32_t hi, Search* s) {
  for (int32_t dy = lo; dy <= hi; dy++)
    for (int32_t dx = lo; dx <= hi; dx++) {
      if (!inside(c, x, y, dx, dy)) continue;
      const int32_t sad = sadAt(c, ref, x, y, 2 * dx, 2 * dy, size, s->cost);
      if (sad < s->cost) s->vx = 2 * dx, s->vy = 2 * dy, s->cost = sad;
    }
}

// The eight half-sample neighbours of the best vector whose integer neighbour in the step's direction lies
// in the window [lo, hi] (pixels) and inside the limits.
void refine(const SparkEncoderContext& c, const uint8_t* ref, int32_t x, int32_t y, int32_t size, int32_t lo,
            int32_t hi, Search* s) {
  const int32_t bx = s->vx, by = s->vy;
  for (int32_t hy = -1; hy <= 1; hy++) {
    for (int32_t hx = -1; hx <= 1; hx++) {
      if (!hx && !hy) continue;
      const int32_t nx = bx / 2 + hx, ny = by / 2 + hy;
      if (nx < lo || nx > hi || ny < lo || ny > hi || !inside(c, x, y, nx, ny)) continue;
      const int32_t sad = sadAt(c, ref, x, y, bx + hx, by + hy, size, s->cost);
      if (sad < s->cost) s->vx = bx + hx, s->vy = by + hy, s->cost = sad;
    }
  }
}

// The sum over the four luma blocks of their absolute deviation from the block's mean.
int32_t intraCost(const SparkEncoderContext& c, int32_t x, int32_t y) {
  int32_t total = 0;
  for (int32_t k = 0; k < 4; k++) {
    const uint8_t* b = c.sourcePlanes[0] + (y + (k >> 1) * 8) * c.width16 + x + (k & 1) * 8;
    int32_t sum = 0;
    for (int32_t r = 0; r < 8; r++)
      for (int32_t i = 0; i < 8; i++) sum += b[r * c.width16 + i];
    const int32_t mean = (sum + 32) >> 6;
    for (int32_t r = 0; r < 8; r++)
      for (int32_t i = 0; i < 8; i++) total += std::abs(int32_t(b[r * c.width16 + i]) - mean);
  }
  return total;
}

}  // namespace

int32_t zeroVectorSad(const SparkEncoderContext& c, const uint8_t* luma, int32_t mbX, int32_t mbY) {
  return sadAt(c, luma, mbX * 16, mbY * 16, 0, 0, 16, INT_MAX);
}

int32_t activityScore(int32_t largestSad, double scale, float frameRate) {
  int32_t d = int32_t(std::trunc((1 - largestSad / scale) * 100));
  if (d < 0) d = 0;
  const double rate = frameRate > 10 ? frameRate : 10;
  const int32_t a = d + int32_t(std::trunc((3000 - 30 * d) * 0.14 / rate));
  return a < 0 ? 0 : a > 100 ? 100 : a;
}

void estimateMotion(SparkEncoderContext& c, const uint8_t* const* reference, int32_t* largestZeroSad) {
  const uint8_t* ref = reference[0];
  *largestZeroSad = 0;
  for (int32_t mb = 0; mb < c.mbCount; mb++) {
    const int32_t mbX = mb % c.mbColumns, mbY = mb / c.mbColumns;
    const int32_t x = mbX * 16, y = mbY * 16;
    MacroblockVectors& v = c.searched[mb];
    v = {};
    const int32_t zero = zeroVectorSad(c, ref, mbX, mbY);
    if (zero > *largestZeroSad) *largestZeroSad = zero;
    if (++c.refresh[mb] == 132) {
      c.refresh[mb] = 0;
      c.modes[mb] = kModeIntra;
      continue;
    }
    Search one;
    one.cost = zero - 100;
    if (!c.motionSearchOff) {
      searchWindow(c, ref, x, y, 16, -4, 3, &one);
      refine(c, ref, x, y, 16, -4, 3, &one);
    }
    int32_t mode = kModeInter;
    int32_t interCost = one.cost;
    if (!c.motionSearchOff) {
      Search blocks[4];
      int32_t sum = 0;
      for (int32_t k = 0; k < 4; k++) {
        const int32_t bx = x + (k & 1) * 8, by = y + (k >> 1) * 8;
        Search& b = blocks[k];
        searchWindow(c, ref, bx, by, 8, -1, 0, &b);
        refine(c, ref, bx, by, 8, -1, 0, &b);
        sum += b.cost;
      }
      if (sum < one.cost - 100) {
        mode = kModeInterFour;
        interCost = sum;
        for (int32_t k = 0; k < 4; k++) v.v[k][0] = blocks[k].vx, v.v[k][1] = blocks[k].vy;
      }
    }
    if (mode == kModeInter)
      for (auto& block : v.v) block[0] = one.vx, block[1] = one.vy;
    if (intraCost(c, x, y) < interCost - 500) {
      v = {};
      mode = kModeIntra;
      c.refresh[mb] = 0;
    }
    c.modes[mb] = int16_t(mode);
  }
}

}  // namespace coreplayer::vcodec::spark
