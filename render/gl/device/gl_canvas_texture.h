// GL canvas textures: canvases whose pixels the software renderer draws in memory and that are uploaded into
// a GL texture the GPU draws. `GLCanvasTexture` is the plain case (upload of the locked rectangle),
// `GLRenderTexture` one the GPU may also draw into (through a framebuffer set of its display context) and
// read back, `DirectStageTexture` the stage surface of a direct display context (telemetry around lock and
// unlock, and a staging buffer when it keeps no pixels of its own).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/gl_resource.h"
#include "render/gl/device/bitmap_context_canvas.h"

namespace coreplayer {

class GLDisplayContext;
class GLFramebufferSet;
class SBitmapCore;

// Canvas flags of the GL canvases.
inline constexpr int32_t kCanvasPrefer16Bit = 0x8;
inline constexpr int32_t kCanvasGPUOnly = 0x10;
inline constexpr int32_t kCanvasScreenSurface = 0x800;
inline constexpr int32_t kCanvasPlanarVideo = 0x1000;
inline constexpr int32_t kCanvasGPUCopyIsTexture = 0x2000;
inline constexpr int32_t kCanvasRenderTarget = 0x4000;

// The allocated size of a texture for `n` canvas pixels: a power of two when asked, then a multiple of 32.
int32_t allocatedTextureSize(int32_t n, bool powerOfTwo);

class GLCanvasTexture : public BitmapContextCanvas, public GLResource {
 public:
  GLCanvasTexture(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format, int32_t flags);
  ~GLCanvasTexture() override;

  // Makes the texture (also the restore after a context loss); false when it cannot.
  virtual bool createTexture();
  void release() override;
  bool restore() override { return createTexture(); }
  int64_t size() const override { return int64_t{allocatedWidth_} * allocatedHeight_ * 4; }

  bool isValid() const;
  bool isTextureBacked() const override { return true; }
  // Pixel memory or a texture: a canvas only the GPU draws into keeps no pixels of its own.
  bool hasStorage() const override { return BitmapContextCanvas::hasStorage() || sampledTexture() != 0; }
  bool bind(int32_t unit, int32_t smoothing);
  void unbind(int32_t unit);

  host::gfx::GLuint texture() const { return texture_; }
  // The texture the GPU samples the canvas from (0: none).
  virtual host::gfx::GLuint sampledTexture() const { return texture_; }
  int32_t allocatedWidth() const { return allocatedWidth_; }
  int32_t allocatedHeight() const { return allocatedHeight_; }
  host::gfx::GLenum uploadFormat() const { return uploadFormat_; }
  GLDisplayContext* displayContext() const { return context_; }

 protected:
  uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) override;
  bool onLock() override;
  void onUnlock(bool discard) override;
  // Frees the canvas's own pixel memory.
  void freePixels();
  // The staging buffer of a lock: row bytes of the lock rectangle, pixel pointer such that canvas
  // coordinates inside the rectangle address it. False when it cannot be allocated (or is too large).
  bool pointAtStaging(uint8_t* buffer, uint64_t bufferBytes);

  GLDisplayContext* context_;
  host::gfx::GLuint texture_ = 0;
  int32_t allocatedWidth_ = 0;
  int32_t allocatedHeight_ = 0;
  host::gfx::GLenum uploadFormat_ = host::gfx::GL_RGBA;
  host::gfx::GLenum filter_ = host::gfx::GL_NEAREST;
  std::unique_ptr<uint8_t[]> staging_;
  uint64_t stagingBytes_ = 0;
  void* allocation_ = nullptr;
  int32_t pixelKind_ = 2;
};

class GLRenderTexture : public GLCanvasTexture {
 public:
  GLRenderTexture(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format, int32_t flags);
  ~GLRenderTexture() override;

  bool createTexture() override;
  void release() override;
  // Binds the texture's framebuffer set for the GPU's drawing (the whole canvas without a rectangle).
  bool bindForDrawing(const SRECT* rect, bool singleSample);
  void endDrawing(const SRECT* region);
  // Reads a rectangle of the GPU's pixels into `dest` (BGRA, first row on top).
  bool readPixels(uint8_t* dest, int32_t destRowBytes, int32_t x, int32_t y, int32_t width, int32_t height);
  // Copies `rect` of the GPU's pixels (clamped to the canvas) into the display context's shared copy
  // texture at the same place in the framebuffer's rows, after growing that texture to the canvas size.
  bool copyToShared(const SRECT& rect);
  // Redraws the rectangle from (x, y) over `rows` and `columns` (a negative span reaches up or to the left),
  // clipped to the canvas, from the canvas texture (what the software renderer uploaded) into what the GPU
  // draws, through the renderer's texture copy; a canvas whose texture is the drawing's own target (or that
  // has none: the screen) is redrawn from its own pixels through the shared copy texture.
  bool redrawRegion(int32_t x, int32_t y, int32_t rows, int32_t columns);
  // The GPU's pixels into `bitmap` (which gets pixels of the canvas's size when it has none) when they are
  // newer than what the bitmap holds or the bitmap's pixels were just made.
  bool readBack(SBitmapCore* bitmap);
  // The texture the GPU samples (the GPU copy, else the canvas texture) bound on unit 0.
  bool bindForSampling(int32_t smoothing);
  // Fills `rect` (none: the whole canvas) with `argb` through the renderer.
  bool fill(const SRECT* rect, uint32_t argb);
  // The GPU drew into the canvas since its pixels were last read back.
  bool gpuNewer() const { return gpuNewer_; }
  void clearGpuNewer() { gpuNewer_ = false; }
  float scaleU() const { return scaleU_; }
  float scaleV() const { return scaleV_; }
  host::gfx::GLuint gpuCopy() const { return gpuCopy_; }
  // The GPU copy, which the GPU draws into, when there is one.
  host::gfx::GLuint sampledTexture() const override { return gpuCopy_ ? gpuCopy_ : texture_; }

 private:
  float scaleU_ = 0;
  float scaleV_ = 0;
  bool gpuNewer_ = false;
  bool singleSample_ = false;
  GLFramebufferSet* set_ = nullptr;
  host::gfx::GLuint gpuCopy_ = 0;
};

class DirectStageTexture final : public GLCanvasTexture {
 public:
  // A width x height product of this many pixels or more is refused.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 29;
  DirectStageTexture(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format,
                     int32_t flags);
  ~DirectStageTexture() override;

  bool createTexture() override;
  void release() override;
  int64_t getByteSize() const override;
  // The software renderer's pixels are the stage's own (the texture only shows them): it draws into them as
  // into any memory canvas, fast paths included, so that the frames are those of the software surface.
  bool isTextureBacked() const override { return false; }

 protected:
  bool onLock() override;
  void onUnlock(bool discard) override;

 private:
  uint64_t wholeStaging_ = 0;
};

}  // namespace coreplayer
