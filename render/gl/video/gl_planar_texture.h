// Decoded video as planes of bytes laid out for GL. A frame is one RGBA plane (format 1) or a luminance plane
// (with alpha interleaved when the creation flags hold 0x8000) and a half-size plane of U and V interleaved
// (format 3, YUV 4:2:0). `GLPlaneSet` keeps the planes in 32-byte aligned CPU buffers whose sizes are
// rounded up to multiples of 32 (powers of two first where the render interface needs them), writes frames
// into them with one pixel of edge extension per row and one extra row for odd heights, turns them into GL
// textures and binds them for the copy programs (kinds 1 and 9). `GLPlanarTexture` is the display context's
// planar canvas (flag 0x1000), written and drawn on the main thread; `GLVideoFrameTexture` (a video plane's
// frame slot) adds a lock, for frames written by a decoder thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/gl_resource.h"
#include "player/movie/canvas/canvas.h"
#include "render/gl/renderer/gl_texture.h"

namespace coreplayer {

// A plane's side as the planes and GL textures lay it out: a power of two first when `powerOfTwo`, then a
// multiple of 32.
int64_t roundedPlaneSize(int64_t n, bool powerOfTwo);

class CorePlayer;
class GLDisplayContext;
class GLVideoPlane;

// Plane formats.
inline constexpr int32_t kPlanesRGBA = 1;
inline constexpr int32_t kPlanesYUV = 3;
// Creation flag: the luminance plane carries alpha.
inline constexpr int32_t kPlanesWithAlpha = 0x8000;

// The pointers of one YUV frame (alpha optional).
struct YUVFrame {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  const uint8_t* a = nullptr;
};

struct GLPlane {
  host::gfx::GLuint name = 0;
  int32_t width = 0, height = 0;
  host::gfx::GLenum format = 0;
  int32_t bytesPerPixel = 0;
  int32_t rowBytes = 0;
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* data = nullptr;  // the buffer rounded up to 32
  size_t size = 0;          // bytes usable from `data`
};

class GLPlaneSet {
 public:
  GLPlaneSet(int32_t width, int32_t height, int32_t flags, bool powerOfTwo);
  virtual ~GLPlaneSet() = default;
  GLPlaneSet(const GLPlaneSet&) = delete;
  GLPlaneSet& operator=(const GLPlaneSet&) = delete;

  // Nothing when planes exist; false (and no planes) when a plane cannot be had.
  bool allocatePlanes();
  void freePlanes();
  // Textures for every plane; nothing when made already. False on a zero name or any GL error.
  bool createTextures();
  // Creates the textures when needed and uploads pending data (only with data and planes).
  bool prepare();
  // Binds plane k on unit + k with smoothing 2 linear, else nearest (after `prepare`).
  void bindPlanes(int32_t unit, int32_t smoothing);
  void unbindPlanes(int32_t unit);
  // Deletes the GL names (none is deleted when the context is lost); an upload is pending afterwards.
  void deleteTextures(bool contextLost);

  // Rows [firstRow, firstRow + rows) of a YUV frame; false without luminance data or stride or when the
  // planes are not YUV.
  bool writeYUV(const YUVFrame& frame, int32_t firstRow, int32_t rows, int32_t yStride, int32_t uvStride,
                int32_t alphaStride);
  // A whole RGB frame of `stride` bytes a row, 4 bytes a pixel or 3 with `threeBytes` (alpha 0xFF then).
  bool writeRGB(const uint8_t* pixels, int32_t stride, bool threeBytes);

  // 1 for RGBA, 9 for YUV, 3 without planes.
  int32_t copyKind() const;
  int32_t planeFormat() const { return format_; }
  int32_t planeCount() const { return planeCount_; }
  const GLPlane& plane(int32_t k) const { return planes_[k]; }
  int32_t requestedWidth() const { return width_; }
  int32_t requestedHeight() const { return height_; }
  int32_t allocatedWidth() const { return allocatedWidth_; }
  int32_t allocatedHeight() const { return allocatedHeight_; }
  float reciprocalWidth() const { return reciprocalWidth_; }
  float reciprocalHeight() const { return reciprocalHeight_; }
  bool hasData() const { return hasData_; }
  bool texturesCreated() const { return created_; }
  bool uploadPending() const { return needsUpload_; }
  bool needsRestore() const { return needsRestore_; }
  host::gfx::GLenum filter() const { return filter_; }
  bool hasTexture() const { return planeCount_ > 0 && planes_[0].name != 0; }
  // The frame goes to GL again at the next prepare (when there is one).
  void markForUpload() { needsUpload_ = hasData_; }
  // Bytes of a YUV 4:2:0 frame of the requested size.
  int64_t yuvFrameBytes() const { return int64_t(width_) * height_ * 3 / 2; }

 protected:
  void setFormat(int32_t format) { format_ = format; }
  void setSize(int32_t width, int32_t height) { width_ = width, height_ = height; }
  void setNeedsRestore(bool v) { needsRestore_ = v; }
  // The textures must be made again (their names are deleted then, on the drawing thread).
  void markTexturesStale() { created_ = false; }
  // The player told of a GPU out-of-memory error met while making textures.
  virtual CorePlayer* errorPlayer() const { return nullptr; }
  // Frame textures are made from their plane data and upload every plane at each prepare once written.
  bool fromData_ = false;

 private:
  bool uploadPlanes();

  int32_t width_, height_;
  int32_t format_ = kPlanesYUV;
  int32_t flags_;
  bool powerOfTwo_;
  int32_t planeCount_ = 0;
  bool hasData_ = false, created_ = false, needsUpload_ = false, needsRestore_ = false;
  int32_t allocatedWidth_ = 0, allocatedHeight_ = 0;
  float reciprocalWidth_ = 0, reciprocalHeight_ = 0;
  host::gfx::GLenum filter_ = host::gfx::GL_LINEAR;
  GLPlane planes_[3];
};

// The display context's planar canvas: the video pipeline writes frames into it, the renderer draws it as
// a texture source (kind 0x40, its allocated size), and it goes and comes back with the GL context.
class GLPlanarTexture final : public Canvas, public GLPlaneSet, public GLResource, public GLTextureSource {
 public:
  static constexpr int32_t kTypeTag = 230;
  static constexpr uint32_t kSourceKind = 0x40;

  // Restored at once (planes and textures); none when that fails.
  static std::unique_ptr<GLPlanarTexture> create(GLDisplayContext* display, int32_t width, int32_t height,
                                                 int32_t flags);
  ~GLPlanarTexture() override;

  // ---- Canvas
  bool hasStorage() const override { return planeCount() > 0; }
  bool isTextureBacked() const override { return true; }

  // ---- the video-texture face
  int32_t typeTag() const { return kTypeTag; }
  // Marks the frame for upload and prepares it.
  bool markAndPrepare();
  // Switches to one RGBA plane (the plane textures go).
  bool setRGBAFormat();
  // Deletes the textures; with a live context its names are deleted in the display context's GL context.
  void releaseTextures(bool contextLost);

  // ---- GLResource
  void release() override;
  bool restore() override;
  CorePlayer* errorPlayer() const override;

  // ---- GLTextureSource
  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer* renderer, bool contextLost) override { releaseTextures(contextLost); }
  int32_t sourceWidth() const override { return allocatedWidth(); }
  int32_t sourceHeight() const override { return allocatedHeight(); }
  uint32_t sourceKind() const override { return kSourceKind; }
  int32_t contentWidth() const override { return requestedWidth(); }
  int32_t contentHeight() const override { return requestedHeight(); }

 private:
  GLPlanarTexture(GLDisplayContext* display, int32_t width, int32_t height, int32_t flags);
  GLDisplayContext* display_;
};

// One frame slot of a GL video plane: the planes with a recursive lock that the decoder thread holds while
// it writes and the drawing thread while it uploads.
class GLVideoFrameTexture final : public GLPlaneSet {
 public:
  GLVideoFrameTexture(GLVideoPlane* owner, int32_t width, int32_t height, int32_t flags, bool powerOfTwo);
  ~GLVideoFrameTexture() override;

  void lock(const void* writer = nullptr);
  void unlock();
  bool locked() const { return locked_; }
  // A new size: the planes are made again and the textures must be.
  bool resize(int32_t width, int32_t height);
  bool setRGBAFormat();
  GLVideoPlane* owner() const { return owner_; }

 private:
  GLVideoPlane* owner_;
  host::PlatformCriticalSection section_;
  bool locked_ = false;
  const void* writer_ = nullptr;
};

}  // namespace coreplayer
