// Gradient fills: the stop record, the 257-entry colour ramps (packed and float), the player's shared ramp
// cache, the index rules of linear, radial and focal gradients with their spread modes, and the callbacks of
// gradient colour records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/core/util/hash_table.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

class RColor;
class RRaster;

inline constexpr int kGradientMaxStops = 16;
inline constexpr int kRampSize = 257;

// Stops in ascending ratio (0-255); colours are straight (not premultiplied) 0xAARRGGBB.
struct GradientRecord {
  uint8_t count = 0;
  uint8_t ratios[kGradientMaxStops] = {};
  SRGB colors[kGradientMaxStops] = {};
  bool operator==(const GradientRecord&) const = default;
};

// count stops from script values: the low byte of each ratio, the RGB of each colour and
// alpha = (int)(alphaPercent / 100 * 255). A count above 16 keeps the first 16.
void setGradientStops(GradientRecord* record, int count, const int32_t* ratios, const uint32_t* rgbColors,
                      const double* alphaPercents);

// Interpolation 1 blends in linear light; anything else in sRGB.
inline constexpr int kInterpolationLinearRgb = 1;
// Spread bits of spreadInterp.
inline constexpr uint8_t kSpreadReflect = 4;
inline constexpr uint8_t kSpreadRepeat = 8;

// 257 premultiplied 0xAARRGGBB colours.
void buildGradientRamp(const GradientRecord& gradient, uint32_t* ramp257, int interpolation);
// 257 x (red, green, blue, alpha) premultiplied floats in 0-255.
void buildFloatRamp(const GradientRecord& gradient, float* floatRamp257, int interpolation);

// The sRGB transfer on three bytes in place (truncated) and on three floats in 0-255.
void srgbToLinear3(uint8_t* pixel);
void linearToSrgb3(uint8_t* pixel);
void linearToSrgbFloat3(float* rgb);

// Spread codes of a ramp key: 0 pad, 1 reflect, 2 repeat.
uint8_t spreadCodeOf(uint8_t spreadInterp);

// Ramps shared by equal gradient definitions, counted by use, in a chained hash table keyed by the stops,
// the spread code and the interpolation. Used from the main thread only (colour records are built before
// any band work starts).
class GradientRampCache : private HashTable {
 public:
  // The key as the table hashes and compares it.
  struct Key {
    GradientRecord gradient;
    uint8_t mode = 0;  // the spread code; only its low two bits count
    int interpolation = 0;
  };
  GradientRampCache() : HashTable(31) {}
  ~GradientRampCache() override { removeAll(); }

  // The ramp of an equal key with one more use, else a new ramp with one use; null only when the table
  // refused the entry (the caller then builds its own ramp).
  const uint32_t* acquire(const GradientRecord& gradient, int interpolation, uint8_t spreadCode = 0);
  // Drops a use of a ramp that acquire gave; the last one frees it.
  void release(const uint32_t* ramp);
  size_t size() const { return static_cast<size_t>(entryCount()); }
  int32_t uses(const uint32_t* ramp) const;

  // (stops << 26) + (mode << 30) | ((first colour ^ last colour) & 0x3FFFFFFF), in 32 bits; with no stops
  // the colour part is the first colour alone.
  static uint32_t hashKey(const Key& key);
  // The low two bits of the modes, the stop counts, every stop's colour and ratio, and the interpolation.
  static bool sameKey(const Key& a, const Key& b);

 private:
  struct Ramp;
  uintptr_t hash(uintptr_t key) const override;
  bool equals(uintptr_t storedKey, uintptr_t key) const override;
  void releaseEntry(uintptr_t key, uintptr_t value) override;
};

// The gradient data of a colour record.
struct RGradientData {
  static constexpr int32_t kLinear = 16;
  static constexpr int32_t kRadial = 18;
  static constexpr int32_t kFocal = 19;

  int32_t kind = kLinear;
  MATRIX matrix;
  // Target pixels to gradient space (the square -16384..16384 on both axes); set by the shape builder.
  MATRIX inverse;
  GradientRecord gradient;
  uint8_t spreadInterp = 0;
  // The focal point ratio in 1/256 units, -256..255.
  int16_t focal = 0;

  // Built data (shared read-only by band clones): the packed ramp (from the cache, or owned when the
  // player has no cache) and the float ramp used at anti-alias factors above 4.
  // Shared with the player that made it: a record released after its player has gone still finds the table.
  std::shared_ptr<GradientRampCache> cache;
  const uint32_t* ramp = nullptr;
  std::unique_ptr<uint32_t[]> ownRamp;
  std::unique_ptr<float[]> floatRamp;
};

// A linear gradient row as painted into a 32-bit target: the same gradient data, ramp, spread, start, step,
// length and alpha force give the same pixels, so the next row with that key is a copy (a gradient that runs
// across the rows).
struct GradientRowMemo {
  const RGradientData* data = nullptr;
  const uint32_t* ramp = nullptr;
  uint8_t spread = 0;
  int32_t x0 = 0, count = 0, start = 0, step = 0;
  uint32_t opaque = 0;
  std::vector<uint32_t> pixels;

  // Compared field by field with the row's values as they are (a key built on the stack first is read
  // back wider than it was written, which stalls every row).
  bool matches(const RGradientData* d, const uint32_t* r, uint8_t sp, int32_t x, int32_t n, int32_t st,
               int32_t stp, uint32_t op) const {
    return data == d && ramp == r && spread == sp && x0 == x && count == n && start == st && step == stp &&
           opaque == op;
  }
};

// The ramp position t under the spread mode: reflect |t| mirrored every other unit, repeat its fraction,
// pad limited to [0, 1].
double spreadRatio(uint8_t spreadInterp, double t);
// The ramp index (0-256) of a gradient-space point for the packed ramp (the first pixel of a span).
int32_t gradientIndex(const RGradientData& g, int32_t gx, int32_t gy);
// The ramp position (0..1 after spreading) of a gradient-space point for the float ramp.
double gradientPosition(const RGradientData& g, int32_t gx, int32_t gy);
// The dithered, interpolated float-ramp colour at ramp position t for pixel (x, y).
RPixel floatRampColor(const float* floatRamp, double t, int32_t x, int32_t y);

// Binding of a gradient record to a context, and the release of its built data.
void bindGradient(RColor* c, RRaster* r);
void releaseGradient(RGradientData* g);

}  // namespace coreplayer
