// What a GL 3D device asks of the platform GL context it shares with the 2D GPU renderer: making the context
// current under the shared lock, the platform surface the back buffer may render into, the extension list,
// the surface offsets of the Stage3D rectangle, and the read-back and present of that surface. The GPU
// renderer's Stage3D screen layer implements it; the device never deletes it (`detachDevice` at the device's
// destruction hands it back).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/gl/gpu_video_frame_source.h"

namespace coreplayer {

class Canvas;
class DisplayGPULock;
class GlDevice3D;
class GlRenderTarget3D;

class PlatformGlContext3D {
 public:
  virtual ~PlatformGlContext3D() = default;

  virtual bool isUsable() { return true; }
  virtual void endUse() {}
  virtual bool prepareForDelete() { return true; }
  // False when the context is lost or no device is attached; stateChanged tells the 2D renderer that its
  // cached GL state is no longer what the context holds.
  virtual bool makeCurrent(bool stateChanged) = 0;
  virtual void doneCurrent() {}
  virtual host::gfx::GLenum renderTargetTextureTarget() { return host::gfx::GL_TEXTURE_2D; }
  virtual bool requiresPowerOfTwoTargets() = 0;
  // A whole space-separated token of GL_EXTENSIONS; false when the context is lost.
  virtual bool hasExtension(const char* name) = 0;
  // The lock every user of the shared context holds, with the kind and owner of its last claim.
  virtual DisplayGPULock* sharedLock() = 0;
  // The display surface's size in pixels (the 2D renderer's), for the multisample resolve of a read-back.
  virtual void displaySurfaceSize(int32_t* width, int32_t* height) = 0;
  virtual bool attachDevice(GlDevice3D* device) = 0;
  virtual void detachDevice(GlDevice3D* device) = 0;
  virtual int32_t glesMajorVersion() = 0;
  virtual bool rendersToPlatformSurface() { return true; }
  virtual bool configureSurface(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil) = 0;
  virtual bool setSurfaceAntialias(int32_t level) = 0;
  virtual bool bindSurfaceFramebuffer() = 0;
  virtual bool isContextLost() = 0;
  // Reads the Stage3D surface into the canvas through the back buffer's `readPixels`.
  virtual bool drawBackBufferToCanvas(GlRenderTarget3D* backBuffer, Canvas* canvas) = 0;
  virtual bool presentSurface(GlRenderTarget3D* backBuffer, void* argument) = 0;
  // The Stage3D rectangle inside the surface (GL origin at the bottom).
  virtual int32_t surfaceOffsetX() = 0;
  virtual int32_t surfaceOffsetY() = 0;
  virtual int32_t stageRectWidth() = 0;
  virtual int32_t stageRectHeight() = 0;
  // The Stage3D's rectangle in the view (pixels, y down), each time it changes.
  virtual void placeLayer(int32_t left, int32_t top, int32_t right, int32_t bottom) {}
  // A frame source of the GPU renderer for a video texture; null when there is no GPU renderer.
  virtual std::unique_ptr<GpuVideoFrameSource> createVideoFrameSource() { return nullptr; }
};

}  // namespace coreplayer
