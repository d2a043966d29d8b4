// The device a Context3D keeps after dispose (and the core's own test bed): every back-end operation
// succeeds or answers nothing, no GPU is touched, and a read-back writes a fixed pattern. Accounting, the
// setters and the draw checks are the core's, as on any device.
#pragma once

#include "render/stage3d/device3d.h"
#include "render/stage3d/texture3d.h"

namespace coreplayer {

class NullDevice3D : public Device3D {
 public:
  // disposed: the device stands for a disposed context (dispose always passes true).
  explicit NullDevice3D(bool disposed);
  ~NullDevice3D() override;

  void setReadRectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void setReadDestination(int32_t, int32_t) override {}
  bool executeDraw() override { return true; }
  Texture3DBase* createTexture(int32_t width, int32_t height, uint32_t format,
                               bool optimizeForRenderToTexture, int32_t streamingLevels) override;
  Texture3DBase* createCubeTexture(int32_t size, uint32_t format, bool optimizeForRenderToTexture,
                                   int32_t streamingLevels) override;
  Texture3DBase* createRectangleTexture(int32_t, int32_t, uint32_t, bool) override { return nullptr; }
  Program3DResource* createProgram() override;
  IndexBuffer3DResource* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) override;
  VertexBuffer3DResource* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex,
                                             uint32_t bufferUsage, uint32_t instancesPerElement) override;
  bool presentToWindow(void*) override { return false; }
  // Disposed: the pattern, one random value per row in the second byte of each pixel of a 32-bit canvas.
  bool readPixels(Canvas* canvas) override;
  int32_t backendCode() const override { return 23; }
  void driverInfo(std::string& text) const override { text = disposed_ ? "Invalid" : "Empty"; }
  bool isContextLost() const override { return false; }
  int32_t contextStamp() const override { return 0; }

 private:
  bool disposed_;
};

}  // namespace coreplayer
