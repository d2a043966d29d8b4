// Gradient ramp textures: the 256 x 1 premultiplied ramp of a gradient definition under a colour
// transform, computed on the CPU; `GLGradientTexture`, the texture source that owns the ramp's texture; and
// `GLGradientCache`, the renderer's 512 buckets from (definition, transform) to ramp. Outside Qualcomm GPUs
// the buckets are a fixed table with linear probing and move-to-front (a miss reuses the least recently
// found entry of its run, keeping its texture); on Qualcomm GPUs they are chains that only grow.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "render/gl/renderer/gl_texture.h"
#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {

inline constexpr int32_t kGradientBuckets = 512;
inline constexpr int32_t kRampWidth = 256;

// The 1024 bytes (red, green, blue, alpha, premultiplied) of `g`'s ramp under `t`.
void computeGradientRamp(const GPUGradientDefinition& g, const ColorTransform& t, uint8_t* ramp);

// The home bucket of `g` under `t` (the identity when none).
int32_t gradientBucket(const GPUGradientDefinition& g, const ColorTransform* t);

class GLGradientTexture final : public GLTextureSource {
 public:
  GLGradientTexture(const GPUGradientDefinition& g, const ColorTransform& t, int32_t home);
  ~GLGradientTexture() override;

  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return kRampWidth; }
  int32_t sourceHeight() const override { return 1; }
  uint32_t sourceKind() const override { return 0; }

  // The stop count, type and interpolation, the transform (none: an identity copy) and every stop.
  bool matches(const GPUGradientDefinition& g, const ColorTransform* t) const;
  // A new definition and transform for this entry; its ramp is rebuilt on the next bind.
  void reuse(const GPUGradientDefinition& g, const ColorTransform& t);

  const GPUGradientDefinition& definition() const { return gradient_; }
  const ColorTransform& transform() const { return transform_; }
  const GLTexture* texture() const { return texture_.get(); }
  bool needsRebuild() const { return rebuild_; }
  int32_t home = 0;
  std::unique_ptr<GLGradientTexture> next;  // the chain, in chained mode

 private:
  GPUGradientDefinition gradient_;
  ColorTransform transform_;
  std::unique_ptr<GLTexture> texture_;
  GLRenderer* renderer_ = nullptr;
  bool rebuild_ = true;
};

class GLGradientCache {
 public:
  // `chained`: the Qualcomm policy (chains, never evicting).
  GLGradientTexture* lookup(const GPUGradientDefinition& g, const ColorTransform* t, bool chained);
  // The entry heading bucket `i` (for tests of the probing).
  GLGradientTexture* slot(int32_t i) const { return slots_[i].get(); }
  void clear();
  int32_t entries() const;

 private:
  GLGradientTexture* lookupChained(const GPUGradientDefinition& g, const ColorTransform& t, int32_t home);
  GLGradientTexture* lookupProbing(const GPUGradientDefinition& g, const ColorTransform* t,
                                   const ColorTransform& copy, int32_t home);
  // Brings the entry of slot `from` back to slot `to`, the entries between one slot on.
  void moveToFront(int32_t from, int32_t to);
  std::unique_ptr<GLGradientTexture> slots_[kGradientBuckets];
};

}  // namespace coreplayer
