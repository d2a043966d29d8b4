// The fill and line style objects a GPU draw is parameterised by: a solid colour, a bitmap with its mapping,
// or a gradient with its stops and mapping, each with a morph form that computes its current values for a
// ratio, and the line style that owns the fill of its stroke. The program choice and the uniforms they feed
// are the draw set-up's; the ramp a gradient is drawn with is the renderer's gradient cache.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "player/movie/geom/matrix.h"

namespace coreplayer {

class GLTextureSource;

enum GPUFillKind : int32_t { kGPUFillSolid = 0, kGPUFillBitmap = 1, kGPUFillGradient = 2 };

class GPUFillStyle {
 public:
  virtual ~GPUFillStyle() = default;
  // Morph styles take their values for `ratio` (0 to 1); the others ignore it.
  virtual void setRatio(float ratio) { (void)ratio; }

  bool hasTransparency = false;
  int32_t kind;

 protected:
  explicit GPUFillStyle(int32_t k) : kind(k) {}
};

class GPUSolidFill : public GPUFillStyle {
 public:
  GPUSolidFill() : GPUFillStyle(kGPUFillSolid) {}
  void setColor(uint32_t argb) {
    color = argb;
    hasTransparency = (argb >> 24) < 255;
  }
  uint32_t color = 0xFF000000;
};

class GPUBitmapFill : public GPUFillStyle {
 public:
  GPUBitmapFill() : GPUFillStyle(kGPUFillBitmap) {}
  void setMatrix(const MATRIX& m);
  void setFloatMatrix(const float m[6]);
  void set4x4Matrix(const float m[16]);
  // The texture matrix the set-up computed from the 2D one, kept for the next draw.
  void setExtraMatrix(const float m[16]);

  GLTextureSource* source = nullptr;
  // Keeps `source` alive while the fill is, when the fill was read from a shape (its bitmap's texture).
  std::shared_ptr<GLTextureSource> heldSource;
  int32_t repeat = 0;  // 1 repeat, 0 clip
  bool smooth = false;
  bool projective = false;
  bool cachedMatrixValid = false;
  bool perVertexUvt = false;
  float matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty: bitmap pixels to shape space
  float matrix4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The texture of bitmap character `id`, made ready, and its alpha flag; none when the movie has no such
// bitmap (the shape reader's fill then draws solid red). The fill holds the texture for its life; the
// renderer makes resolvers over a movie's dictionary (`GLRenderer::bitmapResolver`).
using GPUBitmapResolver = std::function<std::shared_ptr<GLTextureSource>(uint16_t id, bool* hasAlpha)>;

inline constexpr int32_t kGPUGradientMaxStops = 16;
inline constexpr float kGPUMaxFocalRatio = 0.9765625f;

// The fields the ramp cache keys on (type to hash) come first and in this order.
struct GPUGradientDefinition {
  int32_t type = 0;           // 0 linear, 1 radial, 2 focal radial
  int32_t spread = 0;         // 0 pad, 1 repeat, 2 reflect
  int32_t interpolation = 0;  // 1 linear RGB
  float focalRatio = 0;
  int32_t count = 0;
  uint8_t ratios[kGPUGradientMaxStops] = {};
  uint32_t colors[kGPUGradientMaxStops] = {};  // straight 0xAARRGGBB
  uint32_t hash = 0;
};

class GPUGradientFill : public GPUFillStyle {
 public:
  GPUGradientFill() : GPUFillStyle(kGPUFillGradient) { updateHash(); }
  void setType(int32_t type) {
    gradient.type = type;
    updateHash();
  }
  // Keeps the first 16 stops.
  void setStops(int32_t count, const uint32_t* colors, const uint8_t* ratios);
  void setSpread(int32_t spread) {
    gradient.spread = spread;
    updateHash();
  }
  void setInterpolation(int32_t linearRgb) {
    gradient.interpolation = linearRgb;
    updateHash();
  }
  void setFocalRatio(float ratio);
  // A movie's gradient matrix (16.16, twips) onto the unit square (linear) or the unit disk (radial).
  void setMatrix(const MATRIX& m);

  GPUGradientDefinition gradient;
  float matrix[6] = {1, 0, 0, 1, 0, 0};

 protected:
  void updateHash();
};

// The hash of a definition's type, interpolation and colours (ratios, spread, focal ratio and matrix stay
// out: equal definitions must hash alike, and the cache compares them in full).
uint32_t gradientHash(const GPUGradientDefinition& g);

// v = s + ((t (e - s) + 0x8000) >> 16), the morph step of every value.
int32_t morphValue(int32_t start, int32_t end, int32_t t);

class GPUMorphSolidFill : public GPUSolidFill {
 public:
  void setRatio(float ratio) override;
  uint32_t startColor = 0xFF000000;
  uint32_t endColor = 0xFF000000;
};

class GPUMorphBitmapFill : public GPUBitmapFill {
 public:
  void setRatio(float ratio) override;
  MATRIX startMatrix, endMatrix;
};

class GPUMorphGradientFill : public GPUGradientFill {
 public:
  void setRatio(float ratio) override;
  int32_t count = 0;
  uint32_t startColors[kGPUGradientMaxStops] = {};
  uint32_t endColors[kGPUGradientMaxStops] = {};
  uint8_t startRatios[kGPUGradientMaxStops] = {};
  uint8_t endRatios[kGPUGradientMaxStops] = {};
  MATRIX startMatrix, endMatrix;
  float lastRatio = -1.0f;
  // Times the stops were recomputed (a ratio asked again recomputes nothing).
  int32_t recomputations = 0;
};

enum GPULineCap : int32_t { kGPUCapRound = 0, kGPUCapNone = 1, kGPUCapSquare = 2 };
enum GPULineJoin : int32_t { kGPUJoinRound = 0, kGPUJoinBevel = 1, kGPUJoinMiter = 2 };
inline constexpr int32_t kGPUNoVerticalScale = 2;
inline constexpr int32_t kGPUNoHorizontalScale = 4;

class GPULineStyle {
 public:
  virtual ~GPULineStyle() = default;
  virtual void setRatio(float ratio) {
    if (fill) fill->setRatio(ratio);
  }
  void setFill(std::unique_ptr<GPUFillStyle> f) { fill = std::move(f); }
  void setWidth(uint16_t twips) { width = twips; }
  // An 8.8 value; below 1.0 it is 1.0.
  void setMiterLimit(uint16_t value) { miterLimit = (value < 256 ? 256 : value) / 256.0f; }

  std::unique_ptr<GPUFillStyle> fill;
  float width = 0;
  float miterLimit = 4.0f;
  int32_t startCap = kGPUCapRound;
  int32_t endCap = kGPUCapRound;
  int32_t join = kGPUJoinRound;
  int32_t scaleMode = 0;
};

class GPUMorphLineStyle : public GPULineStyle {
 public:
  void setRatio(float ratio) override;
  uint16_t startWidth = 1;
  uint16_t endWidth = 1;
};

// a..d in 16.16 (a float-form matrix times 65536, truncated); tx, ty copied.
MATRIX toFixedRecord(const MATRIX& m);
// a..d, tx, ty as six floats.
void toFloatRecord(const MATRIX& m, float out[6]);
// In place; a singular matrix becomes the identity.
void invertFloatMatrix(float m[6]);

}  // namespace coreplayer
