// A framebuffer of the GL 3D device with its colour, depth and stencil storage: the device's back buffer
// (the platform surface itself, or an offscreen framebuffer with two colour textures) or a pooled
// render-to-texture target to which the script's textures are attached, with optional multisampling through
// renderbuffers resolved into the textures. It also reads the back buffer back into a canvas's pixels.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/device3d_state.h"

namespace coreplayer {

class GlDevice3D;
class GlTextureBinding;

class GlRenderTarget3D final : public RenderTarget3D {
 public:
  using GLuint = host::gfx::GLuint;

  GlRenderTarget3D(GlDevice3D* device, bool isBackBuffer);
  ~GlRenderTarget3D() override;

  bool matches(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil, uint32_t format,
               bool optimizeForRenderToTexture) override;
  // As `matches`, reporting the size the storage would have (raised to powers of two where required).
  bool matchesWithSize(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil,
                       uint32_t format, bool optimizeForRenderToTexture, int32_t* outWidth,
                       int32_t* outHeight);
  bool configure(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil, uint32_t format,
                 bool optimizeForRenderToTexture, bool isBackBuffer) override;
  void setReadRectangle(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setReadDestination(int32_t x, int32_t y) override;
  void attachColor(Texture3DBase* texture, int32_t face) override { attachColorChecked(texture, face); }
  void detachColor(Texture3DBase* texture, int32_t face) override;
  void attachExtraColor(Texture3DBase* texture, int32_t face, int32_t slot) override {
    attachExtraColorChecked(texture, face, slot);
  }
  void detachExtraColor(Texture3DBase* texture, int32_t face, int32_t slot) override;
  void presentBackBuffer() override;

  bool attachColorChecked(Texture3DBase* texture, int32_t face);
  bool attachExtraColorChecked(Texture3DBase* texture, int32_t face, int32_t slot);
  bool bindForDrawing();
  void releaseAll();
  bool resize(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil, uint32_t format,
              bool isBackBuffer);
  bool create(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil, uint32_t format,
              bool optimizeForRenderToTexture, bool isBackBuffer);
  // Reads the target into a canvas of width x height pixels, `stride` bytes a row (top row first). Always
  // clipped to the canvas minus the destination point, with or without a read rectangle.
  void readPixels(uint8_t* destination, int32_t width, int32_t height, int32_t stride, bool opaque);
  void copyToTexture(GLuint name, host::gfx::GLenum target);
  bool isSingleSampled() const { return !multisampled; }
  GLuint displayTexture() const { return colourTextures[drawTextureIndex ^ 1]; }
  void swapColourTextures();
  void size(int32_t* outWidth, int32_t* outHeight) const {
    *outWidth = width;
    *outHeight = height;
  }
  bool hasDepthStencilStorage() const {
    return depthAndStencil && (usesPlatformSurface || depthStencilBuffer || depthBuffer);
  }
  // The device goes: GL objects released (in the caller's scope), no further device calls.
  void forgetDevice();

  bool clearedOnce = false;
  GLuint framebuffer = 0;
  GLuint colourTextures[2] = {};
  GLuint msaaColour[4] = {};
  GLuint stencilBuffer = 0, depthBuffer = 0, depthStencilBuffer = 0;
  int32_t drawTextureIndex = 0;
  bool multisampled = false;
  int32_t samples = 0;
  int32_t width = 0, height = 0;
  int32_t antialias = 0;
  bool depthAndStencil = false;
  uint32_t format = 0;
  bool optimizeFlag = false;
  bool usesPlatformSurface = false;
  int32_t readRect[4] = {};
  int32_t readDestination[2] = {};
  int32_t capacityWidth = 0, capacityHeight = 0, capacityAntialias = 0;
  bool capacityDepthAndStencil = false;
  uint32_t capacityFormat = 0;
  bool capacityOptimize = false;
  GlTextureBinding* attached[4] = {};
  int32_t attachedFace[4] = {};
  host::gfx::GLenum drawBuffers[4] = {host::gfx::GL_COLOR_ATTACHMENT0, 0, 0, 0};
  bool drawBuffersDirty = true;
  bool isBackBuffer;

 private:
  void bindFramebuffer();
  void resolveMultisample(GLuint textureName, host::gfx::GLenum target, int32_t slot);
  bool makeMultisampleStorage(host::gfx::GLenum internalFormat, int32_t* sampleCount);
  void readRows(uint8_t* destination, int32_t canvasHeight, int32_t stride, int32_t columns, int32_t rows);

  GlDevice3D* device_;
};

}  // namespace coreplayer
