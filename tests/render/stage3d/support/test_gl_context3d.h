// The platform GL context of the GL device tests: an EAGL context (API 2 or 3) whose platform surface is an
// offscreen framebuffer (RGBA8 colour, DEPTH24_STENCIL8) of the surface size, with the Stage3D rectangle at
// the given offsets inside it, and a `DisplayGPULock`. Switches: a lost context, power-of-two targets,
// whether the back buffer renders into the surface, an extension list in the driver's place, the reported
// GL ES version, a substitute context made current instead. Without an
// EAGL context (the scripted GL of the capability cases) every call is answered and nothing is made.
// Also a canvas over a vector of pixels.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "player/core/player/display_context.h"
#include "player/movie/canvas/canvas.h"
#include "render/gl/device/gl_support.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_render_target.h"
#include "render/stage3d/gl/platform_gl_context3d.h"

namespace stage3d_testing {

class TestGlContext3D final : public coreplayer::PlatformGlContext3D {
 public:
  TestGlContext3D(std::shared_ptr<host::gfx::EAGLContext> context, int32_t glesMajor, int32_t surfaceWidth,
                  int32_t surfaceHeight)
      : stageWidth(surfaceWidth),
        stageHeight(surfaceHeight),
        major(glesMajor),
        context_(std::move(context)),
        surfaceWidth_(surfaceWidth),
        surfaceHeight_(surfaceHeight) {
    if (!context_ || !host::gfx::EAGLContext::setCurrentContext(context_)) return;
    using namespace host::gfx;
    const GLFunctions& g = gl();
    g.glGenFramebuffers(1, &surface);
    g.glBindFramebuffer(GL_FRAMEBUFFER, surface);
    g.glGenRenderbuffers(2, buffers_);
    g.glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, surfaceWidth, surfaceHeight);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
    g.glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, surfaceWidth, surfaceHeight);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
    g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  ~TestGlContext3D() override {
    if (!context_ || !host::gfx::EAGLContext::setCurrentContext(context_)) return;
    host::gfx::gl().glDeleteFramebuffers(1, &surface);
    host::gfx::gl().glDeleteRenderbuffers(2, buffers_);
  }

  bool makeCurrent(bool stateChanged) override {
    if (lost || !device_) return false;
    lastStateChanged = stateChanged;
    if (substitute) return host::gfx::EAGLContext::setCurrentContext(substitute);
    return !context_ || host::gfx::EAGLContext::setCurrentContext(context_);
  }
  bool requiresPowerOfTwoTargets() override { return !lost && powerOfTwo; }
  bool hasExtension(const char* name) override {
    if (lost) return false;
    if (extensions) return coreplayer::glHasExtension(extensions->c_str(), name);
    return coreplayer::glHasExtension(coreplayer::glStringOrEmpty(host::gfx::GL_EXTENSIONS), name);
  }
  coreplayer::DisplayGPULock* sharedLock() override { return &lock; }
  void displaySurfaceSize(int32_t* width, int32_t* height) override {
    *width = surfaceWidth_;
    *height = surfaceHeight_;
  }
  bool attachDevice(coreplayer::GlDevice3D* device) override {
    device_ = device;
    return true;
  }
  void detachDevice(coreplayer::GlDevice3D*) override { device_ = nullptr; }
  int32_t glesMajorVersion() override { return major; }
  bool rendersToPlatformSurface() override { return rendersToSurface; }
  bool configureSurface(int32_t, int32_t, int32_t, bool) override { return true; }
  bool setSurfaceAntialias(int32_t) override { return true; }
  bool bindSurfaceFramebuffer() override {
    if (context_) host::gfx::gl().glBindFramebuffer(host::gfx::GL_FRAMEBUFFER, surface);
    return true;
  }
  bool isContextLost() override { return lost; }
  bool drawBackBufferToCanvas(coreplayer::GlRenderTarget3D* backBuffer, coreplayer::Canvas* canvas) override {
    if (lost || !device_) return false;
    coreplayer::GlContextScope scope(this, coreplayer::kScopeReadback, nullptr, coreplayer::kScopeAnyOwner,
                                     nullptr);
    if (scope.failed() || !canvas->lock()) return false;
    backBuffer->readPixels(canvas->getBaseAddress(), canvas->width(), canvas->height(), canvas->getRowBytes(),
                           false);
    canvas->unlock(false);
    return true;
  }
  bool presentSurface(coreplayer::GlRenderTarget3D*, void*) override { return !lost && device_; }
  int32_t surfaceOffsetX() override { return offsetX; }
  int32_t surfaceOffsetY() override { return offsetY; }
  int32_t stageRectWidth() override { return stageWidth; }
  int32_t stageRectHeight() override { return stageHeight; }
  std::unique_ptr<coreplayer::GpuVideoFrameSource> createVideoFrameSource() override {
    return videoSources ? videoSources() : nullptr;
  }

  // The surface's pixels (RGBA, bottom row first).
  std::vector<uint8_t> surfacePixels() {
    using namespace host::gfx;
    std::vector<uint8_t> out(size_t(surfaceWidth_) * size_t(surfaceHeight_) * 4);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, surface);
    gl().glReadPixels(0, 0, surfaceWidth_, surfaceHeight_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

  coreplayer::DisplayGPULock lock{nullptr};
  host::gfx::GLuint surface = 0;
  bool lost = false;
  // Makes the frame sources of video textures; unset: there is no GPU renderer.
  std::function<std::unique_ptr<coreplayer::GpuVideoFrameSource>()> videoSources;
  bool powerOfTwo = false;
  bool rendersToSurface = true;
  bool lastStateChanged = false;
  int32_t offsetX = 0, offsetY = 0;
  int32_t stageWidth, stageHeight;
  std::optional<std::string> extensions;
  int32_t major;  // what the context reports as its GL ES major version
  // Made current in the context's place (a context that cannot do what the device asks).
  std::shared_ptr<host::gfx::EAGLContext> substitute;

 private:
  std::shared_ptr<host::gfx::EAGLContext> context_;
  int32_t surfaceWidth_, surfaceHeight_;
  host::gfx::GLuint buffers_[2] = {};
  coreplayer::GlDevice3D* device_ = nullptr;
};

// A 32-bit canvas over a vector (top row first), filled with `fill`.
class PixelCanvas final : public coreplayer::Canvas {
 public:
  PixelCanvas(int32_t width, int32_t height, uint32_t fill = 0)
      : Canvas(nullptr, width, height, coreplayer::kPixelArgb32, 0),
        memory(size_t(width) * size_t(height), fill) {
    setPixels(reinterpret_cast<uint8_t*>(memory.data()));
    setRowBytes(width * 4);
    setPixelEnd(reinterpret_cast<uint8_t*>(memory.data() + memory.size()));
  }
  bool hasStorage() const override { return true; }
  uint32_t at(int32_t x, int32_t y) const { return memory[size_t(y) * size_t(width()) + size_t(x)]; }
  std::vector<uint32_t> memory;
};

}  // namespace stage3d_testing
