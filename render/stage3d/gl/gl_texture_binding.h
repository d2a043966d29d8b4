// The GL half every texture of the GL 3D device embeds: the texture names it owns (the base texture, its
// alpha plane, and the per-level textures that emulate streaming levels), the GL upload triple of its
// format, its target and the sampler parameters last applied. Also the operations the texture classes
// share: the format resolution, compressed level sizes, the preparation of pixels for upload, the choice of
// the sampled level texture and the release of the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/texture3d.h"

namespace coreplayer {

class GlDevice3D;
class Texture3DBase;

class GlTextureBinding {
 public:
  using GLuint = host::gfx::GLuint;
  using GLenum = host::gfx::GLenum;
  static constexpr uint64_t kInvalidSamplerWord = 0xFFFFF00500000000ull;

  explicit GlTextureBinding(Texture3DBase* texture, GLenum target) : texture(texture), target(target) {}

  // True when the texture has a device and GL storage.
  bool prepareRenderTarget(int32_t face) const;
  bool finishRenderTarget(int32_t face) const { return prepareRenderTarget(face); }

  Texture3DBase* texture;
  GLuint currentName = 0;
  GLuint currentAlphaName = 0;
  GLuint baseName = 0;
  GLuint baseAlphaName = 0;
  GLenum internalFormat = 0, pixelFormat = 0, pixelType = 0;
  GLenum target;
  GLuint levelNames[16] = {};
  GLuint levelAlphaNames[16] = {};
  uint64_t cachedSamplerWord = kInvalidSamplerWord;
};

// The binding of a GL texture (2D, cube, rectangle or video); null for any other texture.
GlTextureBinding* glTextureBindingOf(Texture3DBase* texture);

// Fills the binding's triple for the format; false when it has no GL format on the device.
bool resolveGlFormat(GlTextureBinding& binding, uint32_t format, uint32_t selectedEncoding,
                     const GlDevice3D& device);
// Bytes of one compressed level of the GL format.
size_t compressedLevelSize(host::gfx::GLenum internalFormat, int32_t width, int32_t height);
bool isCompressedFormat(uint32_t format);

// Pixels ready for one GL upload: either the source itself or a copy this owns.
struct PreparedPixels {
  const uint8_t* pixels = nullptr;
  std::unique_ptr<uint8_t, void (*)(void*)> copy{nullptr, nullptr};
  int32_t unpackAlignment = 4;
};
struct UploadSource {
  const uint8_t* pixels;
  int32_t strideBytes;
  uint32_t format;  // the source's format id
  int32_t width, height;
  bool flip;
};
// Makes the source level-sized, tightly packed, red and blue exchanged for BGRA data, converted to the
// texture's base format and, for bgraPacked4444, rotated into GL's nibble order. False when a copy cannot be
// allocated or the conversion fails. `neverCopyCompressed` keeps formats 6 and 8 as they are (the cube's
// rule); `swapByFormat` tests the source format id itself (the cube's rule) instead of its base format.
bool prepareUploadPixels(const UploadSource& source, int32_t levelWidth, int32_t levelHeight,
                         const Texture3DBase& texture, PreparedPixels& out, bool cubeRules = false);

// The asynchronous level-0 upload of a 2D or rectangle texture (`AsyncTextureUpload`): the GL names, formats
// and the level's size are taken from the binding when it is made, so that the worker reads nothing the main
// thread may change; `run` converts the pixels (`prepareUploadPixels`) and writes the level in the worker's
// own GL context.
class GlAsyncLevelUpload final : public AsyncTextureUpload {
 public:
  // `rectangle`: a rectangle texture's rule, which refuses compressed sources.
  GlAsyncLevelUpload(const Texture3DBase& texture, const GlTextureBinding& binding, int32_t width,
                     int32_t height, bool twoPlanes, bool rectangle);
  bool run(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width, int32_t height,
           bool flip) override;

 private:
  const Texture3DBase& texture_;
  const host::gfx::GLuint name_, alphaName_;
  const host::gfx::GLenum internalFormat_, pixelFormat_, pixelType_;
  const int32_t width_, height_;
  const bool compressed_, twoPlanes_, rectangle_;
};

// Samples the level texture of the base level (0: the base texture; the level textures then go).
void selectSampledLevel(GlTextureBinding& binding, int32_t level, GlDevice3D& device);
// Deletes the names in a resource scope (only when it opens) and forgets them in every case.
void releaseGlNames(GlTextureBinding& binding, GlDevice3D* device);

}  // namespace coreplayer
