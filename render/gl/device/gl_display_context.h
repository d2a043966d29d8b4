// GLDisplayContext: the OpenGL ES side of the player's display context. It owns the render interface,
// chooses pixel formats and the anti-aliasing level, makes the drawable and the screen's framebuffer set,
// keeps the list of every GL object that must go and come back with the GL context (it is that list), the
// GL state cache of a frame, the copy programs and the shared copy texture, and presents. Its two kinds:
// `DirectDisplayContext` (render mode "direct": the stage is rasterised in software into a texture that GL
// draws) and `GPUDisplayContext` (render mode "gpu": the stage surface and the canvases are render surfaces
// that its renderer draws into).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/display_context.h"
#include "player/core/player/gl_resource.h"
#include "render/gl/device/display_configuration.h"
#include "render/gl/device/gl_copy_programs.h"
#include "render/gl/device/gpu_render_interface.h"
#include "render/gl/device/stage_layer.h"

class Telemetry;

namespace coreplayer {

class GPUDisplayRenderer;

class GLFramebufferSet;
class DirectStageTexture;
class GLRenderTexture;
class GLRenderSurface;
class GLRenderer;
class GLBufferedVideoPlane;

// The draws that show the stage texture: each a source rectangle of the texture and its destination.
struct StageDraw {
  SRECT source;
  SRECT destination;
  bool operator==(const StageDraw&) const = default;
};
// Which draws bring the stage texture to the drawable: none when dirty rectangles exist and none touches the
// source (or the only one is empty), the whole texture when the stage is scaled or letterboxed, when there
// are no dirty rectangles or when the drawable keeps nothing of the earlier frame; else each dirty
// rectangle clipped to the source.
std::vector<StageDraw> stageDraws(const std::vector<SRECT>& dirty, const SRECT& source,
                                  const SRECT& destination, bool drawableKeepsEarlierFrame);

// Maps a scissor rectangle (xmin, xmax, ymin, ymax) onto `glScissor`'s x, y, width, height: scaled from the
// design size to the drawable when asked (each edge rounded to nearest), times the cached scale, truncated.
void scissorBox(const SRECT& r, int32_t drawableWidth, int32_t drawableHeight, int32_t designWidth,
                int32_t designHeight, bool scaleToDesign, float scale, int32_t out[4]);

// The cost of drawing a width x height surface into a pooled one of W x H (the pools take the lowest).
inline int64_t pooledSurfaceCost(int64_t width, int64_t height, int64_t W, int64_t H) {
  return 3 * std::max(width, W) * std::max(height, H) - width * height - 2 * W * H;
}

// Anti-aliasing level of a render-scale value: 0 below 2, 1 for 2, 2 above; at most `levels`.
int32_t antiAliasLevelFor(int32_t value, int32_t levels);

// Picks a pixel format for an anti-aliasing kind (0 none, 1 two-to-four samples, 2 the four-sample class),
// or -1. `depthAndStencil`: the player asked for them; `gpuOnScreen`: a GPU context's on-screen surface
// (wants 8 and 8 without the request).
int32_t scorePixelFormat(const GLPixelFormat* table, int32_t count, int32_t kind, bool depthAndStencil,
                         bool gpuOnScreen, const IGPURenderInterface& ri, const DisplayConfiguration& config);

class GLDisplayContext : public DisplayContext, public GLResourceList {
 public:
  // Lock reasons.
  static constexpr int32_t kLockSetUp = 0;
  static constexpr int32_t kLockPresent = 4;
  static constexpr int32_t kLockDriverInfo = 14;
  static constexpr int32_t kLockCopyTexture = 16;

  // `ri` may be null (initialize then fails). `wantsDepthAndStencil` is the player's request.
  GLDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri, int32_t width, int32_t height,
                   bool wantsDepthAndStencil);
  ~GLDisplayContext() override;

  // ---- DisplayContext
  bool targetFits(int32_t width, int32_t height) override;
  int32_t targetWidth() const override;
  int32_t targetHeight() const override;
  bool initialize() override;
  bool configurationChanged(int32_t width, int32_t height) override;
  void present() override;
  // Each painted rectangle is one of the window's dirty rectangles of the coming present.
  bool paint(int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool driverInfo(std::string* out) const override;
  // A software canvas (from the platform's maker) holding the stage surface's pixels: read back from the
  // GPU when the surface is a render texture, else copied from its own pixels.
  std::unique_ptr<Canvas> snapshot() override;

  // ---- the kinds' own steps
  virtual void beginFrame() {}
  virtual void drawStage() {}
  virtual void releaseResources();

  // ---- configuration
  // The screen's level for a quality or render scale `value` (none below 2, two samples at 2, four above),
  // kept at none on a GL whose multisampled scissor is not exact; `reconfigure` applies it at once.
  bool setAntiAliasLevel(int32_t value, bool reconfigure);
  bool configure(bool chooseFormats, bool recreate);
  bool choosePixelFormats();
  bool createSurfaces();
  bool resize(int32_t width, int32_t height);

  // ---- frame state
  void bindFramebuffer(host::gfx::GLuint name);
  void setViewport(const SRECT& r, float scale);
  void setViewport(int32_t width, int32_t height, float scale) {
    setViewport(SRECT{0, width, 0, height}, scale);
  }
  void setScissor(const SRECT* r);
  // The device scissor as last set: none while it is off.
  const SRECT* scissor() const { return scissorOn_ ? &scissor_ : nullptr; }
  // The scissor box as sent (x, y, width, height in framebuffer pixels): none while the scissor is off.
  const int32_t* scissorPixels() const { return scissorOn_ ? scissorPixels_ : nullptr; }
  // The viewport as last set, in framebuffer pixels.
  const SRECT& viewport() const { return viewport_; }
  // The scissor is on and empty: nothing can be drawn.
  bool scissorIsEmpty() const { return scissorOn_ && scissorEmpty_; }
  void updateProjection();
  bool bindScreen(bool drawing, const SRECT* viewport, bool setViewport);
  void clearStage();
  void resetState();
  void markFramebufferUnbound() { dirty_ |= 1; }
  // Someone else switched the scissor test: the next `setScissor` sends it again.
  void markScissorDirty() { dirty_ |= 8; }
  // Someone else changed GL state: every cached value goes out again.
  void markAllDirty() { dirty_ = 15; }
  // The layers (slot 0 below the display list, 2 above it) and their draw. Only the lower slot is counted.
  void setLayer(StageLayer* layer, int32_t slot);
  StageLayer* layer(int32_t slot) const { return slot == 0 || slot == 2 ? layers_[slot] : nullptr; }
  int32_t installedLayers() const { return installedLayers_; }
  bool composeLayers();
  // While a Stage3D layer owns the screen it presents, and the context's own present does nothing.
  bool stage3DOwnsScreen() const { return stage3dOwnsScreen_; }
  void setStage3DOwnsScreen(bool owns) { stage3dOwnsScreen_ = owns; }
  // Whether the stage is drawn blended over what the layers drew.
  void setLayersDrew(bool drew) { layersDrew_ = drew; }

  // Whether the lower layer, or the upper one when it is not empty, has content it has not shown.
  bool layerContentChanged() const;
  // Marks the stage areas of the installed layers for redraw in the view's window, in its render units
  // (an inverted rectangle is empty and marks nothing).
  void invalidateLayers();
  // The window query: only a GPU context asks the view's window (below); the others answer no.
  virtual bool queryWindow() { return false; }

  // A video plane for whole RGBA images, a resource of this context.
  std::unique_ptr<GLBufferedVideoPlane> newVideoPlane();

  // The drawable keeps its pixels between frames (its format's retained backing).
  virtual bool retainedBacking() const { return retainedBacking_; }
  void setRetainedBacking(bool on) { retainedBacking_ = on; }

  // The renderer that draws into this context's render textures (none but in a GPU context).
  virtual GLRenderer* renderer() { return nullptr; }

  // ---- the shared copy texture of the render textures
  // Grows the texture (per dimension, never shrinking) to hold width x height, under lock reason 16; false
  // when it cannot be made (then there is none).
  bool ensureSharedCopyTexture(int32_t width, int32_t height);
  host::gfx::GLuint sharedCopyTexture() const { return shared_.name; }
  int32_t sharedCopyWidth() const { return shared_.width; }
  int32_t sharedCopyHeight() const { return shared_.height; }
  // 1 / width and 1 / height of the shared copy texture.
  const float* sharedCopyScale() const { return shared_.scale; }
  void releaseSharedCopyTexture();

  // ---- framebuffer sets
  GLFramebufferSet* acquireFramebufferSet(bool singleSample, int32_t width, int32_t height);
  void returnFramebufferSet(GLFramebufferSet* set);

  IGPURenderInterface* renderInterface() const { return ri_.get(); }
  GLCopyProgramSet& copyPrograms() { return programs_->set; }
  const float* projection() const { return projection_; }
  int32_t drawableWidth() const { return drawableWidth_; }
  int32_t drawableHeight() const { return drawableHeight_; }
  int32_t drawableKind() const { return drawableKind_; }
  int32_t requestedLevel() const { return requestedLevel_; }
  int32_t formatIndex(int32_t slot) const { return formats_[slot]; }
  GLFramebufferSet* screenSet() const { return usesScreenSet_ ? screenSet_.get() : nullptr; }
  bool wantsDepthAndStencil() const { return depthAndStencil_; }
  bool makeCurrent() { return ri_ && ri_->makeCurrent(); }
  CorePlayer* corePlayer() const;
  ::Telemetry* telemetry() const;
  const std::vector<SRECT>& dirtyRects() const { return dirtyRects_; }
  void setDesignSize(int32_t width, int32_t height, bool scaleScissor) {
    designWidth_ = width;
    designHeight_ = height;
    scaleScissorToDesign_ = scaleScissor;
  }
  // Where software canvases come from (the platform's canvas of flag 0x100); none makes none.
  using CanvasMaker = std::function<std::unique_ptr<Canvas>(int32_t, int32_t, uint32_t, int32_t)>;
  void setSoftwareCanvasMaker(CanvasMaker maker) { softwareCanvas_ = std::move(maker); }
  std::unique_ptr<Canvas> softwareCanvas(int32_t width, int32_t height, uint32_t format, int32_t flags) {
    return softwareCanvas_ ? softwareCanvas_(width, height, format, flags) : nullptr;
  }
  // What the stage looks like behind its content: the view's display mode (5 "transparent") and the stage
  // colour of its window (0xAARRGGBB; false when it has none). None: display mode 0 and no stage colour.
  using StageAppearance = std::function<bool(uint32_t* displayMode, uint32_t* stageColour)>;
  void setStageAppearance(StageAppearance appearance) { appearance_ = std::move(appearance); }
  // The step of `initialize` that failed ("interface" without a render interface, the interface's own step
  // when its set-up failed: "configuration", "setup", "probe", "quirks"; then "configuration", "surfaces",
  // "resources", "texture"), or "" while none did.
  const char* failedStep() const { return failedStep_; }
  // The number of state resets done by presents (for tests).
  int32_t stateResets() const { return stateResets_; }
  bool layersDrew() const { return layersDrew_; }

 protected:
  std::unique_ptr<IGPURenderInterface> ri_;
  DisplayConfiguration configuration_;
  bool depthAndStencil_ = false;
  int32_t width_;
  int32_t height_;
  int32_t drawableKind_ = -1;
  int32_t formats_[4] = {-1, -1, -1, -1};  // levels 0 to 2, then the off-screen surface
  GLPixelFormat formatEntries_[4] = {};
  bool multisampleCapable_ = false;
  bool usesScreenSet_ = false;
  std::unique_ptr<GLFramebufferSet> screenSet_;
  int32_t requestedLevel_ = 0;
  int32_t levelInUse_ = 0;
  bool retainedBacking_ = false;
  bool multisampled_ = false;
  float projection_[4] = {0, 0, -1, 1};
  int32_t drawableWidth_ = 0;
  int32_t drawableHeight_ = 0;
  int32_t designWidth_ = 0;
  int32_t designHeight_ = 0;
  bool scaleScissorToDesign_ = false;
  // The state cache: 1 framebuffer, 2 scale, 4 viewport, 8 scissor.
  uint32_t dirty_ = 15;
  host::gfx::GLuint boundFramebuffer_ = 0;
  float scale_ = 1;
  SRECT viewport_{0, 0, 0, 0};
  SRECT scissor_{0, 0, 0, 0};
  int32_t scissorPixels_[4] = {0, 0, 0, 0};
  bool scissorOn_ = false;
  bool scissorEmpty_ = false;
  std::vector<GLFramebufferSet*> pool_;
  std::vector<std::unique_ptr<GLFramebufferSet>> ownedSets_;
  StageLayer* layers_[3] = {nullptr, nullptr, nullptr};
  int32_t installedLayers_ = 0;
  bool stage3dOwnsScreen_ = false;
  std::unique_ptr<GLCopyProgramHolder> programs_;
  std::vector<SRECT> dirtyRects_;
  bool layersDrew_ = false;
  int32_t stateResets_ = 0;
  CanvasMaker softwareCanvas_;
  StageAppearance appearance_;
  const char* failedStep_ = "";
  const char* interfaceFailedStep_ = "interface";  // the render interface's failed step, once it is dropped
  struct SharedCopyTexture {
    host::gfx::GLuint name = 0;
    int32_t width = 0, height = 0;
    float scale[2] = {0, 0};
  } shared_;

 private:
  // Clears each of the frame's dirty rectangles to transparent black (a direct frame whose stage is drawn
  // unscaled and without bars).
  void clearDirtyRegions();
};

class DirectDisplayContext final : public GLDisplayContext {
 public:
  DirectDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri, int32_t width,
                       int32_t height, bool wantsDepthAndStencil);
  ~DirectDisplayContext() override;

  Canvas* stageSurface() override;
  int32_t kind() const override { return 1; }
  bool initialize() override;
  bool configurationChanged(int32_t width, int32_t height) override;
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                       int32_t flags) override;
  void beginFrame() override;
  void drawStage() override;
  void releaseResources() override;
  // The stage texture keeps the whole stage: every frame shows it all.
  bool retainedBacking() const override { return true; }
  bool keepsPartialFrames() const override { return retainedBacking(); }

  DirectStageTexture* stageTexture() const { return texture_.get(); }
  void drawStageTexture(bool blend, const float projection[4], const SRECT& source, const SRECT& destination);

 private:
  std::unique_ptr<DirectStageTexture> texture_;
  int32_t textureFlags_ = 0x4840;
  uint32_t pixelFormat_ = kPixelArgb32;
};

class GPUDisplayContext final : public GLDisplayContext {
 public:
  GPUDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri, int32_t width, int32_t height,
                    bool wantsDepthAndStencil);
  ~GPUDisplayContext() override;

  Canvas* stageSurface() override;
  int32_t kind() const override { return 2; }
  bool configurationChanged(int32_t width, int32_t height) override;
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                       int32_t flags) override;
  void releaseResources() override;

  // The renderer, made on first request (none when its formats cannot be set up).
  GLRenderer* renderer() override;
  GLRenderSurface* surface() const { return surface_.get(); }
  // The display list's renderer over it (render/gl/display), made with the renderer.
  GpuStageRenderer* gpuRenderer() override;
  // The view's window reports a size (both halves non-zero): the context is made current for it.
  bool queryWindow() override;

 private:
  std::unique_ptr<GLRenderSurface> surface_;
  std::unique_ptr<GLRenderer> renderer_;
  std::unique_ptr<GPUDisplayRenderer> display_;  // goes before the renderer
};

}  // namespace coreplayer
