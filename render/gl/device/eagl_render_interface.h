// EAGLRenderInterface: the platform half of the render interface. It binds the player's main GL context to
// the stage view's GL layer, owns the drawable colour renderbuffer (storage from the layer) and, with
// multisampling, a multisample framebuffer and its resolve framebuffer; it presents through the context,
// offers the 32-entry pixel-format table, answers extension entry points by name and applies the device's
// quirks to the probe's capabilities.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/device/gpu_render_interface.h"

namespace coreplayer {

// The pixel-format table the interface offers (32 entries; the last value of each is its index).
const GLPixelFormat* eaglPixelFormats();
// The drawable colour format of a table index (RGB565 for 6-11 and 18-23, RGBA8 for all others), and its
// retained-backing flag.
bool eaglFormatIsRGB565(int32_t index);
bool eaglFormatRetainsBacking(int32_t index);

class EAGLRenderInterface : public IGPURenderInterface {
 public:
  explicit EAGLRenderInterface(GPUPlatformPlayer* player);
  ~EAGLRenderInterface() override;

  bool shutdownHook() override { return false; }
  const GLPixelFormat* pixelFormats(int32_t kind, int32_t* count) override;
  bool setDrawableProperties(int32_t kind, int32_t formatIndex) override;
  bool createDrawable() override;
  void deleteDrawable() override;
  bool makeCurrent() override;
  bool multisampleCapable() const override { return true; }
  bool attachScreenFramebufferSet(GLFramebufferSet* set) override;
  int32_t setPendingSampleCount(int32_t count) override;
  bool present() override;
  bool drawableSize(int32_t* width, int32_t* height) override;
  bool platformSetup() override;
  bool applyQuirks() override;
  void* lookupFunction(const char* name) override;

  host::gfx::GLuint drawableRenderbuffer() const { return drawable_; }
  int32_t sampleCount() const { return samples_; }
  int32_t formatIndex(int32_t kind) const { return kind >= 0 && kind < 3 ? formats_[kind] : -1; }
  bool discardAfterPresent() const { return discardAfterPresent_; }
  const std::shared_ptr<host::gfx::EAGLLayer>& layer() const { return layer_; }

 private:
  std::shared_ptr<host::gfx::EAGLContext> context_;
  std::shared_ptr<host::gfx::EAGLLayer> layer_;
  int32_t formats_[3] = {-1, -1, -1};
  bool needsStorage_ = false;
  GLFramebufferSet* screenSet_ = nullptr;
  host::gfx::GLuint drawable_ = 0;
  int32_t samples_ = 0;
  int32_t pendingSamples_ = 0;
  bool samplesPending_ = false;
  int32_t drawableWidth_ = 0;
  int32_t drawableHeight_ = 0;
  host::gfx::GLuint multisampleFramebuffer_ = 0;
  host::gfx::GLuint resolveFramebuffer_ = 0;
  host::gfx::GLuint multisampleColour_ = 0;
  host::gfx::GLuint multisampleDepthStencil_ = 0;
  bool storageJustAllocated_ = false;
  bool discardAfterPresent_ = false;
};

}  // namespace coreplayer
