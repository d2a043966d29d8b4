// Blend modes of display objects on expanded pixels (one pixel and a span), and the blend-group path a
// grouped colour record carries: per level the layer number, the blend mode, the colour transform with its
// lookup table, and the shader of a shader-mode level.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "render/soft/colour_transform_table.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

// The blend mode numbers of the movie format; 0, 1, 2 and unlisted values are normal.
enum BlendMode : uint8_t {
  kBlendNormal = 1,
  kBlendLayer = 2,
  kBlendMultiply = 3,
  kBlendScreen = 4,
  kBlendLighten = 5,
  kBlendDarken = 6,
  kBlendDifference = 7,
  kBlendAdd = 8,
  kBlendSubtract = 9,
  kBlendInvert = 10,
  kBlendAlpha = 11,
  kBlendErase = 12,
  kBlendOverlay = 13,
  kBlendHardlight = 14,
  kBlendShader = 15,
};

// The shader of a shader-mode level: computes the blended pixels from the source and the destination (out)
// into out, count at most 4 per call.
class BlendShader {
 public:
  virtual ~BlendShader() = default;
  virtual void blend(const RPixel* source, RPixel* out, int count, bool constantSource) = 0;
};

// (x + (x >> 8) + 1) >> 8.
inline uint32_t div255(uint32_t x) {
  return (x + (x >> 8) + 1) >> 8;
}

// Normal mode: out = S + ((out * (256 - Sa)) >> 8) per lane.
void overSpan(const RPixel* source, RPixel* out, int count);
void overConstant(RPixel color, RPixel* out, int count);

// count source pixels (or source[0] for all when constantSource) blended into out with mode. Shader mode
// without a shader blends as normal.
void blendSpan(const RPixel* source, RPixel* out, int count, uint8_t mode, bool constantSource,
               BlendShader* shader);
// One pixel; shader mode without a shader gives the marker pixel (blue 255, green 255, red 0, alpha 0).
RPixel blendPixel(RPixel source, RPixel dest, uint8_t mode, BlendShader* shader);

// A level's colour transform with its lookup table.
struct RLevelTransform {
  ColorTransform transform;
  std::unique_ptr<ColorTransformTable> table;
  bool tableBuilt = false;
};

struct RLayerPath {
  static constexpr int kMaxLevels = 24;
  static constexpr uint8_t kDeeperLevels = 0x80;

  uint8_t levelCount = 0;
  // Bits 0-6 the level being composited; bit 7: apply the transforms of that level and all deeper ones.
  uint8_t cursor = 0;
  uint16_t levelId[kMaxLevels] = {};
  uint8_t levelMode[kMaxLevels] = {};
  RLevelTransform* levelTransform[kMaxLevels] = {};
  BlendShader* levelShader[kMaxLevels] = {};
  // The level transforms a path made for itself, shared with its copies (the records of one shape, band
  // clones), which keeps them alive as long as any copy points at them.
  std::shared_ptr<RLevelTransform[]> ownedTransforms;

  // Builds every level's table. Called on the main thread before the path is painted, so band workers only
  // ever read the tables.
  void prepareTables();
  // Whether level has a usable table (none without a transform or for an identity transform).
  const ColorTransformTable* levelTable(int level) const;
  // The next table to apply: with an iterator and bit 7 of the cursor, the tables of the levels from the
  // cursor level + *iterator deeper, one per call (the iterator is advanced past the level returned), then
  // null; otherwise the table of the cursor level.
  const ColorTransformTable* nextLevelTable(int* iterator) const;
  // Applies the tables nextLevelTable yields to n pixels.
  void applyTables(RPixel* pixels, int n) const;
};

class RColor;

// Blends a grouped record's own pixels (or one colour for all, with constantSource) into out: the path's
// tables from the cursor level deeper first, then the record's mode and shader.
void blendGroupedRun(RColor* c, const RPixel* pixels, RPixel* out, int n, bool constantSource);

// Composites the records of one group for n pixels into out (span form). The stack's bottom entry is
// stack[count - 1] and it is walked upward (towards index 0); level is -1 at the top call. Returns the number
// of entries left above the group. With layerBlendsEnabled false, records under an alpha or erase level are
// not drawn.
int compositeGroupSpan(RColor* const* stack, int count, int32_t x0, int32_t x1, RPixel* out, int level,
                       bool layerBlendsEnabled);

// The same for one pixel of an anti-aliased run: color evaluates a record at the pixel (with its tag cache).
using RecordColorFn = RPixel (*)(RColor* c, int32_t column, int32_t row);
int compositeGroupPixel(RColor* const* stack, int count, int32_t column, int32_t row, RPixel* out, int level,
                        bool layerBlendsEnabled, RecordColorFn color);

}  // namespace coreplayer
