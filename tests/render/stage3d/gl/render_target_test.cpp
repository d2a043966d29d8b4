// Render targets of the GL device: power-of-two storage, the multisample fallbacks, separate depth and
// stencil storage, a pooled target serving a smaller size, and the read-back's whole-target, opaque and
// format-fallback rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_render_target.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

using RenderTargets = GlDeviceWorld;

TEST_F(RenderTargets, PowerOfTwoContextsRaiseTheStorageNotTheSize) {
  ASSERT_TRUE(start(3, kProfileNone, false));
  platform->powerOfTwo = true;
  ASSERT_TRUE(device->configureBackBuffer(1000, 600, 0, false, 1.0f, 1.0f));
  device->clear(0, 0, 0, 1, 1, 0, 1);
  GlRenderTarget3D* bb = device->backBuffer();
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->capacityWidth, 1024);
  EXPECT_EQ(bb->capacityHeight, 1024);
  int32_t w = 0, h = 0;
  bb->size(&w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 600);
}

TEST_F(RenderTargets, MultisampleStorageFallsBackToFewerSamples) {
  ASSERT_TRUE(start(3, kProfileNone, false));
  GLCallRecorder recorder(true);
  recorder.answerInteger(GL_MAX_SAMPLES, 4);
  recorder.failNextGetError(GL_NO_ERROR);  // the sample-count query
  recorder.failNextGetError(GL_OUT_OF_MEMORY);
  recorder.failNextGetError(GL_OUT_OF_MEMORY);
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 3, false, 1.0f, 1.0f));
  device->clear(0, 0, 0, 1, 1, 0, 1);
  std::vector<int64_t> asked;
  for (const GLCall& c : recorder.callsNamed("glRenderbufferStorageMultisample"))
    asked.push_back(c.intArg(1));
  EXPECT_EQ(asked, (std::vector<int64_t>{4, 2, 1}));
  EXPECT_EQ(device->backBuffer()->samples, 1);
}

TEST_F(RenderTargets, RefusedPackedDepthStencilUsesSeparateBuffers) {
  ASSERT_TRUE(start(3, kProfileNone, false));
  GLCallRecorder recorder(true);
  recorder.failNextGetError(GL_INVALID_ENUM);  // the packed storage
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
  device->clear(0, 0, 0, 1, 1, 0, 7);
  GlRenderTarget3D* bb = device->backBuffer();
  EXPECT_EQ(bb->depthStencilBuffer, 0u);
  EXPECT_NE(bb->depthBuffer, 0u);
  bool askedStencil = false;
  for (const GLCall& c : recorder.callsNamed("glRenderbufferStorage"))
    askedStencil |= c.intArg(1) == GL_STENCIL_INDEX8;
  EXPECT_TRUE(askedStencil) << "a separate stencil buffer was tried";
  // The software driver does not complete depth with a separate stencil buffer: depth alone remains.
  EXPECT_EQ(bb->stencilBuffer, 0u);
  EXPECT_TRUE(bb->hasDepthStencilStorage());
  EXPECT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
}

TEST_F(RenderTargets, APooledTargetServesASmallerSizeWithoutRecreation) {
  ASSERT_TRUE(start(3));
  auto* target = static_cast<GlRenderTarget3D*>(device->createRenderTarget(false));
  {
    GlContextScope scope(platform.get(), kScopeResource, device.get(), kScopeExecute, device.get());
    ASSERT_TRUE(target->create(512, 512, 0, false, 1, false, false));
    const GLuint framebuffer = target->framebuffer;
    ASSERT_TRUE(target->resize(256, 256, 0, false, 1, false));
    EXPECT_EQ(target->framebuffer, framebuffer);
    EXPECT_EQ(target->capacityWidth, 512);
    EXPECT_EQ(target->width, 256);
  }
  delete target;
}

// A back buffer cleared to half-transparent blue, read whole (read rectangle 0 x 0), opaque and not.
TEST_F(RenderTargets, ReadBackOfTheWholeTarget) {
  ASSERT_TRUE(start(3));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, false, 1.0f, 1.0f));
  device->clear(0, 0, 1, 0.2f, 1, 0, 1);
  device->setReadRectangle(0, 0, 0, 0);
  for (bool opaque : {false, true}) {
    PixelCanvas canvas(kSize, kSize, 0x01020304u);
    GlContextScope scope(platform.get(), kScopeReadback, nullptr, kScopeAnyOwner, nullptr);
    ASSERT_FALSE(scope.failed());
    device->backBuffer()->readPixels(reinterpret_cast<uint8_t*>(canvas.memory.data()), kSize, kSize,
                                     kSize * 4, opaque);
    for (uint32_t p : canvas.memory) ASSERT_EQ(p, opaque ? 0xFF0000FFu : 0x330000FFu);
  }
}

TEST_F(RenderTargets, ARefusedBgraReadFallsBackToRgbaWithRedAndBlueExchanged) {
  ASSERT_TRUE(start(3));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, false, 1.0f, 1.0f));
  device->clear(1, 0, 0, 1, 1, 0, 1);
  GLCallRecorder recorder(true);
  recorder.failNextGetError(GL_NO_ERROR);           // ends the drain before the read
  recorder.failNextGetError(GL_INVALID_OPERATION);  // the BGRA read
  const std::vector<uint32_t> pixels = readBack();
  const std::vector<GLCall> reads = recorder.callsNamed("glReadPixels");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[1].intArg(4), GL_RGBA);
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFFFF0000u);
}

}  // namespace
}  // namespace stage3d_testing
