// Uploads of bitmap pixels. Fill bitmaps keep their own row order (top first) and layouts the texture
// formats take as they stand, except the indexed one, whose colour table is applied here (its entries are
// premultiplied words, the 32-bit layout).
#include "render/gl/renderer/gl_bitmap_texture.h"

#include <cstring>
#include <vector>

#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/texture_formats.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_fill.h"

namespace coreplayer {

GLBitmapTexture::GLBitmapTexture(GLRenderer* renderer) : renderer_(renderer) {
  renderer_->registerTextureOwner(this);
}

GLBitmapTexture::~GLBitmapTexture() {
  if (texture_) texture_->release(renderer_, false);
  renderer_->unregisterTextureOwner(this);
}

bool GLBitmapTexture::uploadRows(const uint8_t* rows, int32_t w, int32_t h, int64_t rowBytes,
                                 int32_t formatId, bool alpha) {
  if (!texture_) texture_ = renderer_->createTexture(this);
  if (!texture_->isValid() || width_ != w || height_ != h) {
    width_ = height_ = 0;
    if (!texture_->allocate(renderer_, w, h, formatId)) return false;
  }
  width_ = w;
  height_ = h;
  kind_ = (alpha ? kSourceHasAlpha : 0) | (renderer_->formatSwapsRedBlue(formatId) ? kSourceSwapsRedBlue : 0);
  if (texture_->upload(renderer_, 0, 0, w, h, rows, rowBytes, formatId, nullptr)) return true;
  width_ = height_ = 0;
  return false;
}

bool GLBitmapTexture::upload(const SBitmapCore& bitmap) {
  const uint32_t* top = bitmap.pixels();
  const int32_t w = bitmap.getWidth(), h = bitmap.getHeight(), stride = bitmap.rowStride();
  if (!top || w <= 0 || h <= 0) return false;
  // Rows top first in one block (the bitmap's rows may run upwards).
  std::vector<uint32_t> rows(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; y++)
    std::memcpy(&rows[size_t(y) * size_t(w)], top + ptrdiff_t{y} * stride, size_t(w) * 4);
  return uploadRows(reinterpret_cast<const uint8_t*>(rows.data()), w, h, int64_t{w} * 4, kPixelBgra8888,
                    true);
}

bool GLBitmapTexture::upload(std::shared_ptr<FillBitmap> bitmap) {
  fill_ = std::move(bitmap);
  return uploadFillBitmap();
}

bool GLBitmapTexture::uploadFillBitmap() {
  FillBitmap* b = fill_.get();
  if (!b || b->format() == FillBitmap::kVideo || !b->lockPixels()) return false;
  const BitmapTexels t = b->texels();
  bool done = false;
  if (!t.isEmpty() && t.base) {
    switch (t.format) {
      case FillBitmap::kPremultiplied32:
        done = uploadRows(t.base, t.w, t.h, t.stride, kPixelBgra8888, b->transparent());
        break;
      case FillBitmap::kRgb555:
        done = uploadRows(t.base, t.w, t.h, t.stride, kPixelXrgb1555, false);
        break;
      case FillBitmap::kIndexed: {
        const SRGB* palette = t.palette();
        if (!palette) break;
        std::vector<uint32_t> rows(size_t(t.w) * size_t(t.h));
        for (int32_t y = 0; y < t.h; y++) {
          const uint8_t* row = t.row(y);
          for (int32_t x = 0; x < t.w; x++) rows[size_t(y) * size_t(t.w) + size_t(x)] = palette[row[x]];
        }
        done = uploadRows(reinterpret_cast<const uint8_t*>(rows.data()), t.w, t.h, int64_t{t.w} * 4,
                          kPixelBgra8888, b->transparent());
        break;
      }
      default:
        break;
    }
  }
  b->unlockPixels();
  return done;
}

bool GLBitmapTexture::bindSource(GLRenderer* renderer, int32_t unit, int32_t, int32_t smoothing) {
  if (fill_ && !(texture_ && texture_->isValid()) && !uploadFillBitmap()) return false;
  return texture_ && texture_->bind(renderer, unit, smoothing);
}

void GLBitmapTexture::unbindSource(GLRenderer* renderer, int32_t unit) {
  if (texture_) texture_->unbind(renderer, unit);
}

void GLBitmapTexture::releaseTextures(GLRenderer* renderer, bool contextLost) {
  if (texture_) texture_->release(renderer, contextLost);
  // A fill bitmap keeps its sizes: the fill's texture matrix is formed before the bind uploads it again.
  if (!fill_) width_ = height_ = 0;
}

}  // namespace coreplayer
