// Bitmap pixels as a texture source: a bitmap core's premultiplied 32-bit canvas (the displacement map), or
// the bitmap a shape's bitmap fill shows (indexed, 16-bit or premultiplied 32-bit rows, as the software
// fill reads them). A fill bitmap is kept by the texture, so that after the renderer released its textures
// (a lost context, a low-memory release) the next bind uploads it again. The renderer hands out one texture
// per fill bitmap (`GLRenderer::fillBitmapTexture`) for as long as some fill holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/renderer/gl_texture.h"

namespace coreplayer {

class FillBitmap;
class SBitmapCore;

class GLBitmapTexture final : public GLTextureSource {
 public:
  explicit GLBitmapTexture(GLRenderer* renderer);
  ~GLBitmapTexture() override;
  // False when the bitmap has no pixels or the texture cannot be allocated or written.
  bool upload(const SBitmapCore& bitmap);
  // Takes the bitmap for good and uploads it now (decoding it when it decodes on demand); false as above,
  // and for video frames, which have no pixels of their own here.
  bool upload(std::shared_ptr<FillBitmap> bitmap);
  bool uploaded() const { return width_ > 0; }

  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return width_; }
  int32_t sourceHeight() const override { return height_; }
  uint32_t sourceKind() const override { return kind_; }

 private:
  bool uploadFillBitmap();
  // Rows top first of `formatId`; `alpha` says whether the texels carry alpha.
  bool uploadRows(const uint8_t* rows, int32_t w, int32_t h, int64_t rowBytes, int32_t formatId, bool alpha);

  GLRenderer* renderer_;
  std::unique_ptr<GLTexture> texture_;
  std::shared_ptr<FillBitmap> fill_;
  int32_t width_ = 0, height_ = 0;
  uint32_t kind_ = 0;
};

}  // namespace coreplayer
