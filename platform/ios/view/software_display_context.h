// SoftwareDisplayContext: the display context of the software renderer. It owns the stage's
// `SoftwareCanvas` (flags 0x4900: it uploads on flush) and shows it on the stage view's GL layer as one
// textured quad over an OpenGL ES 1 framebuffer whose colour renderbuffer is the layer's drawable. The
// texture is allocated once per size, in power-of-two dimensions, and stays bound; the canvas's flushes write
// their rows into it, and each present draws it with nearest filtering, first canvas row at the top, and
// presents the renderbuffer. Below the stage it first draws the pictures that may show through the stage's
// transparent pixels: those of the views below the stage view (its underlays) and the View's software video
// plane; the stage is then blended over them. A configuration change replaces the canvas and the surface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ios/view/client_stage_view.h"
#include "player/core/player/display_context.h"

namespace coreplayer {
class View;
}
namespace host::gfx {
class EAGLContext;
class EAGLLayer;
}  // namespace host::gfx

namespace ios {

class SoftwareCanvas;

class SoftwareDisplayContext final : public coreplayer::DisplayContext {
 public:
  // The canvas of width x height in `pixelFormat`, then the surface over `layer` in `context` (the player's
  // main context and its stage view's layer). The maker calls `initialize` next. Made on the main thread,
  // which is then the thread the context's GL work runs on.
  SoftwareDisplayContext(coreplayer::View* view, int32_t width, int32_t height, uint32_t pixelFormat,
                         std::shared_ptr<host::gfx::EAGLContext> context,
                         std::shared_ptr<host::gfx::EAGLLayer> layer);
  // The canvas, the surface, and the context's currency on this thread when it is this context's.
  ~SoftwareDisplayContext() override;

  // ---- DisplayContext
  bool targetFits(int32_t width, int32_t height) override;
  int32_t targetWidth() const override;
  int32_t targetHeight() const override;
  coreplayer::Canvas* stageSurface() override;
  int32_t kind() const override { return 0; }
  // The canvas's pixels and bitmap context; false without a GL context.
  bool initialize() override;
  // A new canvas of the new size, a new surface; the answer is the new canvas's initialise.
  bool configurationChanged(int32_t width, int32_t height) override { return resize(width, height); }
  void present() override;
  // A software canvas (flag 0x100) with no display context, or none.
  std::unique_ptr<coreplayer::Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                                   int32_t flags) override;
  // One plane below the stage, which the View keeps as its software video plane (this context takes none
  // of its own); the stage's background leaves the viewports of the placed planes to show through.
  int32_t planeCount() const override { return 1; }
  int32_t stageVideoRects(coreplayer::SRECT* out, int32_t max) const override;
  // The current canvas's release.
  void release();
  // Where the pictures below the stage come from (the stage view's underlays); none while unset.
  void setUnderlaySource(std::function<void(std::vector<StageUnderlay>*)> source) {
    underlaySource_ = std::move(source);
  }

  bool resize(int32_t width, int32_t height);
  SoftwareCanvas* canvas() const { return canvas_.get(); }
  coreplayer::View* view() const { return view_; }
  const std::shared_ptr<host::gfx::EAGLContext>& eaglContext() const { return context_; }

  // ---- the surface, as set up
  int32_t canvasWidth() const { return width_; }
  int32_t canvasHeight() const { return height_; }
  int32_t textureWidth() const { return textureWidth_; }
  int32_t textureHeight() const { return textureHeight_; }
  int32_t renderbufferWidth() const { return renderbufferWidth_; }
  int32_t renderbufferHeight() const { return renderbufferHeight_; }
  // The quad's texture coordinates (u, v of its four corners); they stay valid while the surface lives.
  const float* textureCoordinates() const { return texCoords_; }

  // ---- flushes from other threads
  bool isOwnerThread() const { return std::this_thread::get_id() == owner_; }
  // Rows [top, bottom) of the canvas changed on another thread; they are uploaded at the next present.
  void keepDirtyRows(int32_t top, int32_t bottom);

 private:
  void setUpSurface(int32_t width, int32_t height);
  void releaseSurface();
  void uploadKeptRows();
  // Draws the underlays and the View's software video plane below the stage; false when there was none.
  bool drawUnderlays();
  // Pixels [u0, u1) x [v0, v1) of a BGRA picture over the part (x0, y0)-(x1, y1) of the surface, in fractions
  // of it from the top left.
  void drawPicture(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow,
                   const double* part, const double* pixels);

  coreplayer::View* view_;
  std::shared_ptr<host::gfx::EAGLContext> context_;
  std::shared_ptr<host::gfx::EAGLLayer> layer_;
  uint32_t framebuffer_ = 0;
  uint32_t renderbuffer_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t texture_ = 0;
  std::unique_ptr<SoftwareCanvas> canvas_;
  int32_t textureWidth_ = 0;
  int32_t textureHeight_ = 0;
  int32_t renderbufferWidth_ = 0;
  int32_t renderbufferHeight_ = 0;
  float vertices_[12] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
  float texCoords_[8] = {};
  std::function<void(std::vector<StageUnderlay>*)> underlaySource_;
  // The texture a picture below the stage is uploaded into, in power-of-two dimensions.
  uint32_t underlayTexture_ = 0;
  int32_t underlayTextureWidth_ = 0;
  int32_t underlayTextureHeight_ = 0;
  std::thread::id owner_;
  std::mutex keptLock_;
  int32_t keptTop_ = 0;
  int32_t keptBottom_ = 0;  // empty while keptBottom_ <= keptTop_
};

// The smallest power of two, from 1 up, not below n.
int32_t textureSizeFor(int32_t n);

}  // namespace ios
