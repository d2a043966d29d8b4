// GLTexture: one GL texture name of a pixel format and size, owned by a texture source (a gradient ramp, a
// cached glyph or bitmap, a render target's user). It allocates storage through the renderer's format table
// (clamped to the maximum texture size), uploads rows in any of the sixteen source layouts (converting and
// scaling on the CPU only when GL cannot take them as they are), binds with the filter of a smoothing mode,
// and fills a rectangle through a pooled render target. `GLTextureSource` is the face of everything the
// renderer can bind for sampling; `GLTextureRef` is that face over a bare texture name.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class GLRenderer;

// Source kind bits.
inline constexpr uint32_t kSourceSwapsRedBlue = 0x1;
inline constexpr uint32_t kSourceHasAlpha = 0x4;
inline constexpr uint32_t kSourceContentOnly = 0x40;

class GLTextureSource {
 public:
  virtual ~GLTextureSource() = default;
  // Smoothing 2 samples linearly, any other value nearest; the level estimate is for mipmapped sources.
  virtual bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) = 0;
  virtual void unbindSource(GLRenderer* renderer, int32_t unit) = 0;
  // Drops the source's textures (`renderer` null while the renderer tears down; `contextLost`: no GL call).
  virtual void releaseTextures(GLRenderer* renderer, bool contextLost) = 0;
  virtual int32_t sourceWidth() const = 0;
  virtual int32_t sourceHeight() const = 0;
  virtual uint32_t sourceKind() const = 0;
  virtual int32_t contentWidth() const { return sourceWidth(); }
  virtual int32_t contentHeight() const { return sourceHeight(); }
};

// A bare texture name as a source (kind 0x4): bind sets both filters every time, release does nothing. The
// content (rows from the bottom of the texture) may be smaller than the texture; by default it fills it.
class GLTextureRef final : public GLTextureSource {
 public:
  GLTextureRef(host::gfx::GLuint name, int32_t width, int32_t height)
      : GLTextureRef(name, width, height, width, height) {}
  GLTextureRef(host::gfx::GLuint name, int32_t width, int32_t height, int32_t contentWidth,
               int32_t contentHeight)
      : name_(name),
        width_(width),
        height_(height),
        contentWidth_(contentWidth),
        contentHeight_(contentHeight) {}
  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer*, bool) override {}
  int32_t sourceWidth() const override { return width_; }
  int32_t sourceHeight() const override { return height_; }
  uint32_t sourceKind() const override { return kSourceHasAlpha; }
  int32_t contentWidth() const override { return contentWidth_; }
  int32_t contentHeight() const override { return contentHeight_; }

 private:
  host::gfx::GLuint name_;
  int32_t width_, height_, contentWidth_, contentHeight_;
};

class GLTexture {
 public:
  explicit GLTexture(GLTextureSource* owner) : owner_(owner) {}
  // Neither touches GL: the name must have been released before.
  virtual ~GLTexture() = default;
  GLTexture(const GLTexture&) = delete;
  GLTexture& operator=(const GLTexture&) = delete;

  bool isValid() const { return name_ != 0 && !dirty_; }
  // Forgets the name (and deletes it unless the context is lost) and the sizes.
  void release(GLRenderer* renderer, bool contextLost);
  bool bind(GLRenderer* renderer, int32_t unit, int32_t smoothing);
  void unbind(GLRenderer* renderer, int32_t unit);
  // On a platform that keeps textures over a loss (constant 2) only marks the texture dirty; else releases.
  void onContextLoss(GLRenderer* renderer);
  bool hintBracket() const { return hintBracket_; }
  void onContextReset(GLRenderer* renderer);
  // Storage of `formatId`'s storage row, the size clamped to the maximum texture size. A second call with the
  // same storage row and size makes no GL call. Invalid arguments release the texture and fail.
  bool allocate(GLRenderer* renderer, int32_t width, int32_t height, int32_t formatId);
  // Rows of `formatId` at (x, y) in requested-size coordinates; scaled to the allocated size.
  bool upload(GLRenderer* renderer, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint8_t* pixels, int64_t rowBytes, int32_t formatId, const uint8_t* palette);
  bool deviceFlag(GLRenderer* renderer) const;
  // Clears `rect` (requested-size coordinates, y down) to `argb` through a pooled single-sample target.
  bool fill(GLRenderer* renderer, const SRECT& rect, uint32_t argb);
  // Draws `source` over the texture under `matrix` (pixels of the source to pixels of this texture) and
  // the colour transform (none: the identity), through a pooled single-sample target.
  bool drawInto(GLRenderer* renderer, GLTextureSource* source, const MATRIX& matrix,
                const ColorTransform* colorTransform);

  host::gfx::GLuint name() const { return name_; }
  int32_t requestedWidth() const { return requestedWidth_; }
  int32_t requestedHeight() const { return requestedHeight_; }
  int32_t allocatedWidth() const { return allocatedWidth_; }
  int32_t allocatedHeight() const { return allocatedHeight_; }
  int32_t storageRow() const { return storageRow_; }
  bool used() const { return used_; }
  GLTextureSource* owner() const { return owner_; }

 private:
  host::gfx::GLuint name_ = 0;
  bool dirty_ = false;
  bool hintBracket_ = false;
  bool used_ = false;
  int32_t storageRow_ = 16;
  int32_t allocatedWidth_ = 0, allocatedHeight_ = 0;
  int32_t requestedWidth_ = 0, requestedHeight_ = 0;
  host::gfx::GLenum filter_ = host::gfx::GL_NEAREST;
  GLTextureSource* owner_;
};

// GL_UNPACK_ALIGNMENT for rows at `address` with `rowBytes`: the largest power of two up to 8 dividing both.
int32_t unpackAlignmentFor(uintptr_t address, int64_t rowBytes);

}  // namespace coreplayer
