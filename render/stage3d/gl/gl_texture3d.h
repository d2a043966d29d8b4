// The 2D and cube textures of the GL 3D device. Storage is allocated lazily on the first upload (or when a
// texture first becomes a render target); each upload fills one level (of one face) from pixel data in any
// source format; streaming levels keep one extra GL texture per level. A cube larger than the device's cube
// limit drops its largest levels: their uploads are averaged down until they fit.
#pragma once

#include <cstdint>
#include <functional>

#include "render/stage3d/gl/gl_texture_binding.h"
#include "render/stage3d/texture3d.h"

namespace coreplayer {

class GlDevice3D;

class GlTexture3D final : public Texture3DResource {
 public:
  GlTexture3D(GlDevice3D* device, int32_t width, int32_t height, uint32_t format);
  ~GlTexture3D() override;
  void detach() override;
  bool isValid() const override { return binding.baseName != 0; }
  // The canvas's 32-bit pixels as bgra data into `level`.
  bool uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t face) override;
  bool uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                       int32_t height, uint32_t level, uint32_t face) override;
  std::unique_ptr<AsyncTextureUpload> beginAsyncUpload() override;
  void finishAsyncUpload() override;
  // One level (levelBeingUploaded) from pixels of any source format.
  bool uploadPixels(const UploadSource& source, bool inScope);
  bool ensureStorage(bool inScope);
  GlDevice3D* glDevice() const;

  GlTextureBinding binding;

 private:
  bool allocateStorage();
  void uploadLevel(const uint8_t* pixels, int32_t unpackAlignment, int32_t levelWidth, int32_t levelHeight);
  void releaseStorage();
};

class GlCubeTexture3D final : public CubeTexture3DResource {
 public:
  GlCubeTexture3D(GlDevice3D* device, int32_t size, uint32_t format);
  ~GlCubeTexture3D() override;
  void detach() override;
  bool isValid() const override { return binding.baseName != 0; }
  // The canvas's 32-bit pixels as bgra data into `level` of `face`.
  bool uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t face) override;
  bool uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                       int32_t height, uint32_t level, uint32_t face) override;
  // One level (levelBeingUploaded) of one face (faceBeingUploaded).
  bool uploadPixels(const UploadSource& source, bool inScope);
  bool ensureStorage();
  int32_t requestedSize() const { return size << droppedLevels; }
  GlDevice3D* glDevice() const;

  GlTextureBinding binding;
  uint32_t facesRenderedTo = 0;
  int32_t droppedLevels = 0;

 private:
  void releaseStorage();
};

// Uploads the canvas's 32-bit rows (bgra data) through `upload`; false when it cannot be locked.
bool uploadCanvasPixels(Canvas* bitmap, const std::function<bool(const UploadSource&)>& upload);

}  // namespace coreplayer
