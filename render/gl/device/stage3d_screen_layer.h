// Stage3DScreenLayer: in render mode "direct" a 3D context draws straight into the screen's drawable and
// the software stage is laid over it. The layer joins the two: it is the platform GL context of the 3D
// device (`PlatformGlContext3D`), sits in the display context's upper compositing slot, begins frames
// (clearing the bands around the Stage3D rectangle), presents them itself (".rend.gl.swap"), forwards the
// anti-aliasing of the back buffer to the render interface and copies the back buffer into bitmaps.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/device/stage_layer.h"
#include "render/stage3d/gl/platform_gl_context3d.h"

namespace coreplayer {

class Canvas;
class GLDisplayContext;
class GlDevice3D;

class Stage3DScreenLayer final : public StageLayer, public PlatformGlContext3D {
 public:
  // The texture face of the layer (kind 0): the screen as a texture of the back buffer's size.
  class ScreenTexture {
   public:
    explicit ScreenTexture(Stage3DScreenLayer* layer) : layer_(layer) {}
    int32_t kind() const { return 0; }
    bool bind() const { return layer_->isAvailable(); }
    bool unbind() const { return layer_->isAvailable(); }
    // 1 / w' and 1 / h' of the back buffer's size (rounded up to powers of two when textures must be, then
    // to multiples of 32); nothing is written without a device or once disposed.
    void reciprocalSize(float* u, float* v) const;

   private:
    Stage3DScreenLayer* layer_;
  };

  // Index 0 registers the layer in the display context's upper slot.
  Stage3DScreenLayer(GLDisplayContext* display, int32_t index);
  ~Stage3DScreenLayer() override;

  // ---- StageLayer
  bool drawsItself() const override { return true; }
  bool frame(Frame*) override { return false; }
  // The Stage3D owns the screen exactly while its stage rectangle is not empty.
  bool update() override;

  // ---- PlatformGlContext3D
  bool makeCurrent(bool stateChanged) override;
  bool requiresPowerOfTwoTargets() override { return needsPowerOfTwo(); }
  bool hasExtension(const char* name) override;
  DisplayGPULock* sharedLock() override;
  void displaySurfaceSize(int32_t* width, int32_t* height) override;
  bool attachDevice(GlDevice3D* device) override;
  void detachDevice(GlDevice3D* device) override;
  int32_t glesMajorVersion() override;
  bool configureSurface(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil) override;
  bool setSurfaceAntialias(int32_t level) override;
  bool bindSurfaceFramebuffer() override;
  bool isContextLost() override { return disposed_; }
  bool drawBackBufferToCanvas(GlRenderTarget3D* backBuffer, Canvas* canvas) override;
  bool presentSurface(GlRenderTarget3D* backBuffer, void* argument) override;
  int32_t surfaceOffsetX() override;
  int32_t surfaceOffsetY() override;
  int32_t stageRectWidth() override;
  int32_t stageRectHeight() override;
  // The layer's stage rectangle becomes the Stage3D's (the Stage3D then owns the screen unless it is empty).
  void placeLayer(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  // A GL video plane of the display context.
  std::unique_ptr<GpuVideoFrameSource> createVideoFrameSource() override;

  // ---- the rest of the 3D context's face
  // The start of a 3D frame (its first clear); `newFrame` marks the display context's GL state dirty.
  bool beginFrame(bool newFrame);
  bool isAvailable() const { return true; }
  bool needsPowerOfTwo() const;
  bool disposed() const { return disposed_; }
  // The display context released its GL objects: the layer takes no more work.
  void dispose() { disposed_ = true; }
  ScreenTexture* texture() { return &texture_; }
  GLDisplayContext* displayContext() const { return display_; }
  GlDevice3D* device() const { return device_; }
  int32_t index() const { return index_; }
  // What `configureSurface` recorded, and the anti-aliasing that `setSurfaceAntialias` asked for.
  int32_t configuredAntialias() const { return configuredAntialias_; }
  bool antialiasing() const { return antialiasing_; }

 private:
  GlDevice3D* device_ = nullptr;
  GLDisplayContext* display_;
  int32_t index_;
  bool disposed_ = false;
  int32_t configuredAntialias_ = 0;
  bool antialiasing_ = false;
  bool presentedSinceFrame_ = false;
  ScreenTexture texture_{this};
};

// The layer of a 3D context asked for in Stage3D render mode `renderMode` on `display`: none for the modes
// other than 0 ("auto"), 2 ("opengl") and 4 ("opengles2") and for a display context that is missing or not
// of kind 1.
std::unique_ptr<Stage3DScreenLayer> createStage3DScreenLayer(DisplayContext* display, int32_t renderMode,
                                                             int32_t layerIndex);

// The samples that an anti-aliasing level asks for: the level itself below 1, else 2^level, at most 4.
int32_t stage3DSampleCount(int32_t level);

// `name` ends at a space or at the end of `list` somewhere in it (it may begin inside an entry).
bool extensionListHas(const char* list, const char* name);

}  // namespace coreplayer
