// GL video planes. `GLVideoPlane` is a stage layer with 24 frame slots (`GLVideoFrameTexture`s written by a
// decoder thread under each frame's lock); its current frame is bound for drawing or converted on demand
// into an RGBA texture of its own (sizes rounded up to multiples of 32) through the display context's copy
// programs, which is what a Stage3D video texture samples (`GLVideoFrameSource`). `GLBufferedVideoPlane`
// is the display context's plane for producers of whole RGBA images, double-buffered between the producer
// thread and the drawing thread (`GLDoubleBufferTexture`).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/gl_resource.h"
#include "render/gl/device/gl_copy_programs.h"
#include "render/gl/device/stage_layer.h"
#include "render/gl/video/gl_planar_texture.h"
#include "render/stage3d/gl/gpu_video_frame_source.h"

namespace coreplayer {

class GLDisplayContext;

class GLVideoPlane : public StageLayer {
 public:
  static constexpr int32_t kFrameSlots = 24;

  explicit GLVideoPlane(GLDisplayContext* display);
  ~GLVideoPlane() override;

  // Drawn by its user (a Stage3D video texture), not by the display context's layer pass.
  bool frame(Frame*) override { return false; }

  // ---- the frame slots (0 to 23)
  GLVideoFrameTexture* createFrame(int32_t slot, int32_t width, int32_t height, int32_t flags = 0);
  void destroyFrame(int32_t slot);
  GLVideoFrameTexture* frameAt(int32_t slot) const;
  // Marks the plane changed and makes the frame current; false for a frame not in a slot. A new frame size
  // becomes the layer's content size.
  virtual bool setCurrentFrame(GLVideoFrameTexture* frame);
  GLVideoFrameTexture* currentFrame() const;
  bool changed() const { return changed_.load(std::memory_order_acquire); }

  // ---- drawing the current frame
  // Its planes prepared and bound from unit 0 (under the frame's lock).
  bool prepareCurrentFrame(int32_t smoothing = 2);
  void unbindCurrentFrame();
  // Without a current frame false; a frame without planes needs nothing (true); else sets *converted and
  // draws the frame into the plane's RGBA texture.
  bool convertCurrentFrame(const GLColourMatrix* matrix, bool* converted, int32_t blackLevel);
  // The conversion proper, only when the plane changed since the last one: the frame's planes through the
  // copy program of `kind` into the converted texture (framebuffer and viewport of its rounded size, the
  // earlier framebuffer bound again). Scales of 1 and 1 become 1 / the rounded size.
  bool drawIntoTexture(const GLColourMatrix* matrix, int32_t width, int32_t height, int32_t kind,
                       int32_t blackLevel, float uScale, float vScale);
  // 0 without a current frame; the converted texture when there is one; else the current frame's first
  // plane, made or uploaded on that unit.
  host::gfx::GLuint textureName(int32_t unit);
  // 0 without a current frame, else GL_TEXTURE_2D.
  host::gfx::GLenum textureTarget() const;
  host::gfx::GLuint convertedTexture() const { return converted_; }
  int32_t convertedWidth() const { return convertedWidth_; }
  int32_t convertedHeight() const { return convertedHeight_; }

  // Deletes the converted texture and its framebuffer.
  void releaseConversionTarget();
  // Every frame's textures and the conversion target (`contextLost`: the names are only forgotten).
  void releaseGLObjects(bool contextLost);
  GLDisplayContext* displayContext() const { return display_; }

 private:
  void deleteConversionTarget();

  GLDisplayContext* display_;
  host::gfx::GLuint converted_ = 0;
  host::gfx::GLuint framebuffer_ = 0;
  int32_t convertedWidth_ = 0, convertedHeight_ = 0;
  std::unique_ptr<GLVideoFrameTexture> frames_[kFrameSlots];
  std::atomic<int32_t> current_{-1};
  std::atomic<bool> changed_{true};
};

// A GL video plane as the frame source of a Stage3D video texture: one frame slot sized by the texture,
// converted with the texture's colour matrix (its luma offset in 8-bit steps).
class GLVideoFrameSource final : public GpuVideoFrameSource, public VideoFrameSink {
 public:
  explicit GLVideoFrameSource(GLDisplayContext* display) : plane_(display) {}
  VideoFrameSink* frameSink() override { return this; }
  void setFrameSize(int32_t width, int32_t height) override;
  // The frame slot becomes one RGBA plane holding the pixels.
  bool writeFrame(const uint8_t* bgra, int32_t strideBytes) override;
  bool hasCurrentFrame() const override { return plane_.currentFrame() != nullptr; }
  host::gfx::GLuint currentFrameName(int32_t unit) override { return plane_.textureName(unit); }
  host::gfx::GLenum currentFrameTarget() const override { return plane_.textureTarget(); }
  int32_t latchCurrentFrame(const float* colorMatrix, int32_t colorSpace, float lumaOffset,
                            bool* changed) override;
  GLVideoPlane& plane() { return plane_; }

 private:
  GLVideoPlane plane_;
};

// Two RGBA buffers: the producer writes the back one and commits it (it becomes the front one), the drawing
// thread draws the front one; both under one recursive lock.
class GLDoubleBufferTexture {
 public:
  struct Buffer {
    host::gfx::GLuint name = 0;
    bool newTexture = true;
    bool dirty = true;
    int32_t width = 0, height = 0, rowBytes = 0;
    int32_t capacityWidth = 0, capacityHeight = 0;
    std::unique_ptr<uint8_t[]> pixels;
  };

  GLDoubleBufferTexture();
  ~GLDoubleBufferTexture();

  void setSize(int32_t width, int32_t height) { width_ = width, height_ = height; }
  // The back buffer at the requested size (made larger when it is smaller); the address of pixel (x, y)
  // and the row bytes; none when the buffer cannot be had or (x, y) lies outside it.
  uint8_t* lockForWrite(int32_t x, int32_t y, int32_t* rowBytes);
  // The back buffer becomes the front one, with the regions to draw (screen rectangles and the matching
  // source rectangles in the buffer's pixels).
  void commit(const SRECT* screen, const SRECT* source, int32_t count);
  void clear();
  // The front buffer's regions, moved by the offset, each as one quad of the plain copy program.
  void draw(int32_t offsetX, int32_t offsetY, GLCopyProgramSet& programs, const float projection[4]);
  // Deletes both textures (`contextLost`: forgets them); they are made again at the next draw.
  void releaseTextures(bool contextLost);

  int32_t frontIndex() const { return front_; }
  const Buffer& buffer(int32_t i) const { return buffers_[i]; }
  int32_t regionCount() const { return int32_t(screen_.size()); }

 private:
  Buffer buffers_[2];
  int32_t width_ = 0, height_ = 0;
  std::vector<SRECT> screen_, source_;
  int32_t front_ = 0;
  host::PlatformCriticalSection section_;
};

// The display context's video plane for whole RGBA images: a GL video plane with a double buffer, a
// resource of the display context's list.
class GLBufferedVideoPlane final : public GLVideoPlane, public GLResource {
 public:
  explicit GLBufferedVideoPlane(GLDisplayContext* display);
  ~GLBufferedVideoPlane() override;

  // Selects the frame as the GL video plane does, but answers false: this plane shows its double buffer.
  bool setCurrentFrame(GLVideoFrameTexture* frame) override;
  // Draws the front buffer with the display context's copy programs and projection.
  void draw(int32_t offsetX, int32_t offsetY);
  void release() override;
  bool restore() override { return true; }
  GLDoubleBufferTexture* doubleBuffer() { return &buffer_; }

 private:
  GLDoubleBufferTexture buffer_;
};

}  // namespace coreplayer
