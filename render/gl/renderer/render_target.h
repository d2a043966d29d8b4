// What the renderer draws into. `RenderTargetState` is the drawing state of one target (its full rectangle,
// the clip stack, the deferred clears and the stencil and depth bookkeeping) and the face the renderer's
// target stack holds. `GLRenderTarget` is a pooled off-screen target over a framebuffer set of its own, drawn
// into a texture it is given; `GLRenderSurface` is a render texture of the display context (the stage
// surface and GPU canvases) as a target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/srect.h"
#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/renderer/gl_texture.h"

namespace coreplayer {

class GLRenderer;
class GLDisplayContext;

// Buffer bits of the dirty, in-use and pending sets (the GL clear bits).
inline constexpr uint32_t kBufferColour = 0x4000;
inline constexpr uint32_t kBufferDepth = 0x100;
inline constexpr uint32_t kBufferStencil = 0x400;
inline constexpr uint32_t kBufferAll = kBufferColour | kBufferDepth | kBufferStencil;

class RenderTargetState {
 public:
  virtual ~RenderTargetState() = default;
  // Empties both clip stacks and takes the full rectangle from the size. `keep`: the content stays.
  virtual bool begin(GLRenderer* renderer, bool keep);
  virtual bool end(GLRenderer* renderer) { return true; }
  // Binds the target for drawing; the base sets the scissor to the current clip and the stencil state.
  virtual bool apply(GLRenderer* renderer);
  virtual int32_t targetWidth() const = 0;
  virtual int32_t targetHeight() const = 0;
  virtual bool isStageSurface() const { return false; }

  // The current clip: the innermost pushed one, else the full rectangle.
  const SRECT& currentClip() const { return clips.empty() ? full : clips.back(); }

  SRECT full;
  std::vector<SRECT> clips;
  std::vector<uint8_t> clipByMask;  // per pushed clip: 1 a stencil mask, 0 the scissor
  uint32_t dirty = 0;
  uint32_t clearColour = 0;
  bool depthClearBase = false;
  uint32_t stencilClearMask = 0;
  uint32_t inUse = 0;
  uint32_t pending = 0;
  SRECT colourClear, depthClear, stencilClear;
  float depth = 0.999f;
  float depthStep = 0.001f;
  int32_t maskCount = 0;
  uint32_t maskBit = 0;
  uint32_t writeBits = 0;
  uint32_t activeBits = 0;
  uint32_t fillBits = 0;
  uint32_t coverBits = 0;
  bool wantsDepthTest = false;  // depth testing outside depth layers; clear after begin
  int32_t supersample = 1;      // target pixels a pixel of what it is composited into, each way
};

class GLRenderTarget final : public GLTextureSource, public RenderTargetState {
 public:
  explicit GLRenderTarget(GLDisplayContext* context);
  ~GLRenderTarget() override;

  // ---- GLTextureSource (the colour texture of the set)
  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return set_->drawnWidth(); }
  int32_t sourceHeight() const override { return set_->drawnHeight(); }
  uint32_t sourceKind() const override { return kSourceHasAlpha; }
  // What was drawn: the attached size, within a texture that may be larger.
  int32_t contentWidth() const override { return attachedWidth_; }
  int32_t contentHeight() const override { return attachedHeight_; }

  // ---- RenderTargetState
  bool begin(GLRenderer* renderer, bool keep) override;
  bool apply(GLRenderer* renderer) override;
  bool end(GLRenderer* renderer) override;
  int32_t targetWidth() const override { return attachedWidth_; }
  int32_t targetHeight() const override { return attachedHeight_; }

  // Draws into `texture` (a GLTexture's name) at width × height; 0 draws into the set's own texture.
  void attach(host::gfx::GLuint texture, int32_t width, int32_t height);
  void setSingleSample(bool on);
  bool singleSample() const { return singleSample_; }
  void setLevel(int32_t level) { set_->setLevel(level); }
  void setSamples(int32_t samples) { set_->setSamples(samples); }
  GLFramebufferSet& framebufferSet() { return *set_; }
  int32_t pooledWidth() const { return attachedWidth_; }
  int32_t pooledHeight() const { return attachedHeight_; }

 private:
  std::unique_ptr<GLFramebufferSet> set_;
  bool singleSample_ = false;
  int32_t attachedWidth_ = 0, attachedHeight_ = 0;
  host::gfx::GLenum filter_ = 0;
};

class GLRenderSurface final : public GLRenderTexture, public RenderTargetState {
 public:
  GLRenderSurface(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format, int32_t flags)
      : GLRenderTexture(context, width, height, format, flags) {}

  bool begin(GLRenderer* renderer, bool keep) override;
  bool apply(GLRenderer* renderer) override;
  bool end(GLRenderer* renderer) override;
  int32_t targetWidth() const override { return width(); }
  int32_t targetHeight() const override { return height(); }
  bool isStageSurface() const override { return (creationFlags() & kCanvasScreenSurface) != 0; }

 private:
  bool keep_ = false;
};

// The target face of a canvas of the GPU display context (none for other canvases).
RenderTargetState* renderTargetOf(Canvas* canvas);

}  // namespace coreplayer
