// The colour record (fill) of the rasteriser: its type, stacking order, clip link, toggle or winding state,
// per-band clones and the three span callbacks chosen when it is bound to a context. The scan loop only ever
// calls the callbacks; the per-type decisions are taken once, at build time. This file holds the record,
// the solid, erase and clip types; the bitmap, gradient, glyph and shader types add their own data.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

class RRaster;
struct RGradientData;
struct GradientRowMemo;
struct RBitmapData;
class FillBitmap;
class GlyphRun;
class GlyphCache;
class GlyphCoverageRun;
class GlyphCoverageCursor;
struct RShaderData;
class ShaderInterpreter;
struct RLayerPath;
class BlendShader;
struct GradientRecord;

// One channel through a colour transform: clamp(((c * mul) >> 8) + add, 0, 255).
uint32_t transformChannel(uint32_t c, int32_t mul, int32_t add);

inline constexpr int kMaxBands = 16;

class RColor {
 public:
  enum Type : uint8_t {
    kSolid = 0,
    kBitmap = 1,
    kGradient = 2,
    kGlyphRun = 3,
    kGlyphCoverage = 4,
    kClip = 5,
    kProjectedBitmap = 6,
    kShader = 7,
    kErase = 8,
  };
  static constexpr uint8_t kBuilt = 0x80;

  using DrawRunFn = void (*)(RColor* c, int32_t x0, int32_t x1, bool forceOpaque);
  using BuildRunFn = void (*)(RColor* c, int32_t x0, int32_t x1, RPixel* buffer);
  using PixelFn = void (*)(RColor* c, int32_t column);

  RColor();
  virtual ~RColor();
  RColor(const RColor&) = delete;
  RColor& operator=(const RColor&) = delete;

  // The record a context works with: the record itself for the main context, the band's clone (made on
  // first use, bound to the band's context) for a band clone of the context.
  virtual RColor* forBand(RRaster* raster);

  // Type-specific preparation when the record is handed to a paint pass: glyph runs sort their glyphs.
  virtual void prepareForPass(RRaster* raster);

  // Changes the type; erase remembers the type to return to.
  void setType(uint8_t newType);
  // A solid colour, through the colour transform when one is given; below alpha 255 the channels are
  // premultiplied by (alpha + 1) / 256 and the record becomes transparent.
  void setSolid(const ColorTransform* transform, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
  // A gradient fill (linear, radial, or focal when focal9 is non-zero or a radial gradient spreads); the
  // stops pass through the transform when its flags are set. The shape builder then sets the inverse matrix
  // in `gradient`.
  void setGradient(const ColorTransform& transform, bool isLinear, uint8_t spreadInterp, int32_t focal9,
                   const MATRIX& matrix, const GradientRecord& stops);
  // A bitmap fill (fillFlags from the fill type: 1 clipped, 2 not smoothed); an empty or missing bitmap makes
  // a solid record. The shape builder then sets the inverse matrix in `bitmap`.
  void setBitmap(const ColorTransform* transform, std::shared_ptr<FillBitmap> source, const MATRIX& matrix,
                 uint16_t fillFlags, bool smooth);
  // A bitmap record showing the source rectangle of a bitmap scaled onto the target rectangle (pixels).
  void setBitmapRect(std::shared_ptr<FillBitmap> source, const SRECT& target, const SRECT& sourceRect,
                     bool smooth);
  // A glyph run (type 3) whose bitmaps come from cache; the text renderer adds the glyphs to the returned
  // run.
  GlyphRun& setGlyphRun(GlyphCache* cache);
  // A glyph-coverage run (type 4, always blended) painted by `run`, which the record (and its band clones)
  // keeps for as long as they live.
  void setGlyphCoverage(std::shared_ptr<GlyphCoverageRun> run);
  // Glyph records blend over the pixels beneath them, which the scan loop reads first.
  bool isGlyphType() const { return type == kGlyphRun || type == kGlyphCoverage; }
  // A shader fill (type 7, always blended): instances[0] paints the main context, instances[i] band i - 1
  // (bands without one share instances[0]); the instances stay the caller's. The shape builder then sets the
  // inverse matrix in `shaderFill`.
  void setShader(const ColorTransform* transform, const MATRIX& matrix, ShaderInterpreter* const* instances,
                 int count);
  // Binds the record to a context and installs its callbacks (once until freeCache).
  void build(RRaster* raster);
  // Puts the record into the blend groups `path` gives for the coming pass, or (null) out of the groups it
  // was put into before: a grouped record blends (compositing mode 1 at least, the blending callbacks of
  // its type); out of its groups it has its own mode and callbacks back, as after freeCache. A path set
  // on `layerPath` directly stays as it is.
  void setLayerPath(std::unique_ptr<RLayerPath> path);
  void freeCache();

  RPixel colorPixel() const {
    return {uint32_t{color[1]} << 16 | color[0], uint32_t{color[3]} << 16 | color[2]};
  }
  void setColorPixel(RPixel p) {
    color[0] = static_cast<uint16_t>(p.blue());
    color[1] = static_cast<uint16_t>(p.green());
    color[2] = static_cast<uint16_t>(p.red());
    color[3] = static_cast<uint16_t>(p.alpha());
  }
  // The enclosing clip record, or null at the end of the chain (the stored sentinel 1 or nothing).
  RColor* clipRecord() const { return clipLink > 1 ? reinterpret_cast<RColor*>(clipLink) : nullptr; }
  void clearBandClones();
  bool isBuilt() const { return (flags & kBuilt) != 0; }
  // The pair of rectangles the shape builders accumulate bounds into, created (both empty) on demand.
  SRECT* ensureBounds() {
    if (!bounds) bounds = std::make_unique<SRECT[]>(2);
    return bounds.get();
  }

  uint32_t tag = 0;
  uint32_t order = 0;
  // Expanded layout: blue, green, red, alpha, each 0-255, colour channels premultiplied.
  uint16_t color[4] = {0, 0, 0, 0};
  RRaster* raster = nullptr;
  RColor* activeNext = nullptr;
  RColor* activePrev = nullptr;
  RColor* activeHint = nullptr;
  RColor* next = nullptr;
  // 0, the end-of-chain sentinel 1, or the address of the enclosing clip record.
  uintptr_t clipLink = 0;
  // 0 opaque (written), 1 source-over, 2-15 a blend mode inside a group.
  uint8_t mode = 0;
  int8_t fillState = 0;
  uint8_t type = kSolid;
  uint8_t flags = 0;
  // The solid record's built data: the packed 0xAARRGGBB colour (and ditherPattern below).
  uint32_t packed = 0;
  // The blend-group path of a record inside groups (owned by the display list); the scan reads it with the
  // fields above for every stack it classifies.
  RLayerPath* layerPath = nullptr;
  DrawRunFn drawRun;
  BuildRunFn buildRun;
  PixelFn pixel;
  RColor* bandClones[kMaxBands] = {};
  std::unique_ptr<SRECT[]> bounds;
  uint8_t savedType = kSolid;
  // For 16-bit targets the solid record's 4 x 4 dither pattern of 555 pixels.
  uint16_t ditherPattern[16] = {};
  // The shader of a shader-mode group while the record is composited alone at that level.
  BlendShader* shader = nullptr;
  // The gradient record's data, shared read-only with band clones.
  std::shared_ptr<RGradientData> gradient;
  // The last linear-gradient row this record (or band clone) painted straight into a 32-bit target.
  std::unique_ptr<GradientRowMemo> gradientRow;
  // The bitmap record's data, shared read-only with band clones.
  std::shared_ptr<RBitmapData> bitmap;
  // The glyph run's glyphs; a band clone has its own copy (its row window and cache references are its own).
  std::unique_ptr<GlyphRun> glyphs;
  // The coverage run's painter (shared) and this record's (or band clone's) cursor.
  std::shared_ptr<GlyphCoverageRun> coverage;
  std::unique_ptr<GlyphCoverageCursor> coverageCursor;
  // The shader fill's data, shared with band clones.
  std::shared_ptr<RShaderData> shaderFill;

 private:
  // A band clone, owned by the record it was copied from.
  bool isClone_ = false;
  // A band clone's own copy of the layer path: compositing rewrites the path's cursor, so bands must not
  // share one.
  std::unique_ptr<RLayerPath> bandPath_;
  // Lets go of the path setLayerPath gave, with the mode the record had before.
  void leaveGroups();
  // The path setLayerPath gave, and the compositing mode the record had before it was grouped.
  std::unique_ptr<RLayerPath> groupPath_;
  uint8_t ungroupedMode_ = 0;
};

}  // namespace coreplayer
