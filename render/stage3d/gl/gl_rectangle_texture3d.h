// The rectangle texture of the GL 3D device: one level of any size, no compressed formats and no streaming
// levels. Its GL texture is allocated on the first upload (or when it first becomes a render target) with
// linear filtering and clamping; a draw sets the filters of its own sampler.
#pragma once

#include <cstdint>

#include "render/stage3d/gl/gl_texture_binding.h"
#include "render/stage3d/texture3d.h"

namespace coreplayer {

class GlDevice3D;

class GlRectangleTexture3D final : public RectangleTexture3DResource {
 public:
  GlRectangleTexture3D(GlDevice3D* device, int32_t width, int32_t height, uint32_t format);
  ~GlRectangleTexture3D() override;
  void detach() override;
  bool isValid() const override { return binding.baseName != 0; }
  // The canvas's 32-bit pixels as bgra data; level and face are ignored.
  bool uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t face) override;
  // Rows of `stride` bytes in the source format; level and face are ignored.
  bool uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                       int32_t height, uint32_t level, uint32_t face) override;
  std::unique_ptr<AsyncTextureUpload> beginAsyncUpload() override;
  void finishAsyncUpload() override;
  // The whole texture from pixels of any uncompressed source format: a smaller source leaves zeros right and
  // below, a larger one is cut. False without touching the texture for compressed sources.
  bool uploadPixels(const UploadSource& source, bool inScope);
  bool ensureStorage(bool inScope);
  GlDevice3D* glDevice() const;

  GlTextureBinding binding;

 private:
  bool allocateStorage();
  void releaseStorage();
};

}  // namespace coreplayer
