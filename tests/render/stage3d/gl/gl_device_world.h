// The GL device tests' world: contexts of OpenGL ES 2 and 3 on the software driver (made once per suite), a
// GL device over a test platform context of a 32 x 32 surface, and helpers that build a program, buffers and
// a back buffer through the device core and read the back buffer into a canvas.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/eagl_context.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/test_gl_context3d.h"

namespace stage3d_testing {

// The contexts of OpenGL ES 2 and 3 on the software driver (rasterising on the calling thread), made once
// per suite; `why` says why EGL could not make them.
struct SoftwareContexts {
  static void make() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    if (!host::gfx::eglAvailable(&why)) return;
    for (int32_t api : {2, 3})
      eagl[api - 2] = host::gfx::EAGLContext::initWithAPI(host::gfx::EAGLRenderingAPI(api));
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  static void drop() {
    for (auto& c : eagl) c.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  static inline std::shared_ptr<host::gfx::EAGLContext> eagl[2];
  static inline std::string why;
};

class GlDeviceWorld : public ::testing::Test, protected SoftwareContexts {
 protected:
  static constexpr int32_t kSize = 32;

  static void SetUpTestSuite() { make(); }
  static void TearDownTestSuite() { drop(); }
  void SetUp() override {
    if (!why.empty()) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
  }
  void TearDown() override {
    for (coreplayer::Resource3D* r : owned) r->release();
    owned.clear();
    device.reset();
    platform.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }

  // A device of the dialect's API (2 or 3), initialised; false when the context cannot be made.
  bool start(int32_t dialect, int32_t profile = coreplayer::kProfileNone, bool rendersToSurface = true) {
    if (!eagl[dialect - 2]) return false;
    platform = std::make_unique<TestGlContext3D>(eagl[dialect - 2], dialect, kSize, kSize);
    platform->rendersToSurface = rendersToSurface;
    device = std::make_unique<coreplayer::GlDevice3D>(platform.get(), profile, 40);
    return device->initialize();
  }

  // The test's reference, released at the end of the test.
  template <class T>
  T* own(T* resource) {
    owned.push_back(resource);
    return resource;
  }
  coreplayer::Program3DResource* program(const std::string& vertex, const std::string& fragment,
                                         uint32_t version = 1) {
    const Bytes v = assembleText(false, version, vertex);
    const Bytes f = assembleText(true, version, fragment);
    coreplayer::Program3DResource* p = own(device->createProgram());
    EXPECT_TRUE(device->uploadProgram(p, v.data(), v.size(), f.data(), f.size(), nullptr));
    return p;
  }
  coreplayer::VertexBuffer3DResource* vertices(const std::vector<float>& data, uint32_t perVertex) {
    const uint32_t n = uint32_t(data.size() / perVertex);
    coreplayer::VertexBuffer3DResource* b = own(device->createVertexBuffer(n, perVertex, 0, 0));
    EXPECT_TRUE(b->uploadFromBytes(reinterpret_cast<const uint8_t*>(data.data()), perVertex * 4, 0, n));
    return b;
  }
  coreplayer::IndexBuffer3DResource* indices(const std::vector<uint16_t>& data) {
    coreplayer::IndexBuffer3DResource* b = own(device->createIndexBuffer(uint32_t(data.size()), 0));
    EXPECT_TRUE(b->uploadFromShorts(data.data(), 0, uint32_t(data.size())));
    return b;
  }
  // A quad of two triangles over clip x in [x0, x1], y in [y0, y1], each corner with (u, v) from 0 to 1,
  // u along x and v down (v 0 at y1).
  struct Quad {
    coreplayer::VertexBuffer3DResource* vertices;
    coreplayer::IndexBuffer3DResource* indices;
  };
  Quad quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
    Quad q{vertices({x0, y0, z, 1, 0, 1, 0, 0,   //
                     x1, y0, z, 1, 1, 1, 0, 0,   //
                     x1, y1, z, 1, 1, 0, 0, 0,   //
                     x0, y1, z, 1, 0, 0, 0, 0},  //
                    8),
           indices({0, 1, 2, 0, 2, 3})};
    device->setVertexStream(0, q.vertices, 0, coreplayer::kVertexFloat4, nullptr);
    device->setVertexStream(1, q.vertices, 4, coreplayer::kVertexFloat4, nullptr);
    return q;
  }
  void fragmentConstant(int32_t reg, double r, double g, double b, double a) {
    const double v[4] = {r, g, b, a};
    device->setProgramConstants(coreplayer::kFragmentProgram, v, reg, 1, nullptr);
  }
  // The back buffer as 0xAARRGGBB values, top row first.
  std::vector<uint32_t> readBack() {
    PixelCanvas canvas(kSize, kSize, 0xDEADBEEFu);
    EXPECT_TRUE(device->readPixels(&canvas));
    return canvas.memory;
  }

  std::vector<coreplayer::Resource3D*> owned;
  std::unique_ptr<TestGlContext3D> platform;
  std::unique_ptr<coreplayer::GlDevice3D> device;
};

}  // namespace stage3d_testing
