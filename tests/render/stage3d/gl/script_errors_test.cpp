// The GL device's script errors, raised through a booted player's toplevel: the background refusal of a
// scope while a script runs, a failed native compilation after the old program was released, and a pair
// error raised after the upload's cleanup.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/device_world.h"
#include "tests/render/stage3d/support/test_gl_context3d.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

class GlScriptErrors : public DeviceWorld, protected SoftwareContexts {
 protected:
  static void SetUpTestSuite() {
    DeviceWorld::SetUpTestSuite();
    make();
  }
  static void TearDownTestSuite() {
    drop();
    DeviceWorld::TearDownTestSuite();
  }
  void SetUp() override {
    if (!why.empty() || !eagl[1]) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
  }
  void TearDown() override {
    installGpuUsePolicy3D({});
    device.reset();
    platform.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  bool start(int32_t api) {
    platform = std::make_unique<TestGlContext3D>(eagl[api - 2], api, 32, 32);
    device = std::make_unique<GlDevice3D>(platform.get(), kProfileNone, 40);
    return device->initialize();
  }

  std::unique_ptr<TestGlContext3D> platform;
  std::unique_ptr<GlDevice3D> device;
};

TEST_F(GlScriptErrors, BackgroundUseWhileAScriptRunsRaises3768) {
  ASSERT_TRUE(start(3));
  const RaisedError r = raised([&](korvex::Toplevel* t) {
    installGpuUsePolicy3D({[] { return false; }, [t] { return t; }});
    std::string info;
    device->driverInfo(info);
  });
  EXPECT_EQ(r.id, 3768);
  EXPECT_EQ(r.cls, Raised::kError);
}

// The program's second upload runs while an OpenGL ES 1 context stands in for the device's, which makes no
// shaders: the compilation fails, the program is left invalid and 3614 is raised.
TEST_F(GlScriptErrors, AFailedCompilationLeavesTheProgramInvalid) {
  ASSERT_TRUE(start(3));
  const Bytes v = assembleText(false, 1, "mov op, va0\nmov v0, va1");
  const Bytes f = assembleText(true, 1, "mov oc, v0");
  Program3DResource* p = device->createProgram();
  EXPECT_EQ(raisedId([&](korvex::Toplevel* t) {
              device->uploadProgram(p, v.data(), v.size(), f.data(), f.size(), t);
            }),
            -1);
  ASSERT_TRUE(p->isValid());
  platform->substitute = host::gfx::EAGLContext::initWithAPI(host::gfx::EAGLRenderingAPI(1));
  ASSERT_NE(platform->substitute, nullptr);
  EXPECT_EQ(raisedId([&](korvex::Toplevel* t) {
              device->uploadProgram(p, v.data(), v.size(), f.data(), f.size(), t);
            }),
            3614);
  EXPECT_FALSE(p->isValid());
  platform->substitute.reset();
  p->release();
}

TEST_F(GlScriptErrors, APairErrorIsRaisedAfterTheCleanup) {
  ASSERT_TRUE(start(3));
  const Bytes v = assembleText(false, 1, "mov op, va0");
  const Bytes f = assembleText(true, 1, "mov oc, v3");  // a varying the vertex program never writes
  Program3DResource* p = device->createProgram();
  EXPECT_GT(raisedId([&](korvex::Toplevel* t) {
              device->uploadProgram(p, v.data(), v.size(), f.data(), f.size(), t);
            }),
            0);
  EXPECT_FALSE(p->isValid());
  p->release();
}

// On the lowest profile a fragment program over the shader model 2.0 limits raises its native limit error
// (3715-3721) before any shader is made.
TEST_F(GlScriptErrors, NativeLimitsRaiseBeforeAnyShaderIsMade) {
  platform = std::make_unique<TestGlContext3D>(eagl[1], 3, 32, 32);
  device = std::make_unique<GlDevice3D>(platform.get(), kProfileBaselineConstrained, 40);
  ASSERT_TRUE(device->initialize());
  std::string fragment = "mov ft0, v0\n";
  for (int32_t i = 0; i < 70; i++) fragment += "add ft0, ft0, fc0\n";
  fragment += "mov oc, ft0";
  const Bytes v = assembleText(false, 1, "mov op, va0\nmov v0, va1");
  const Bytes f = assembleText(true, 1, fragment);
  Program3DResource* p = device->createProgram();
  host::gfx::GLCallRecorder recorder(true);
  const int32_t id = raisedId(
      [&](korvex::Toplevel* t) { device->uploadProgram(p, v.data(), v.size(), f.data(), f.size(), t); });
  EXPECT_GE(id, 3715);
  EXPECT_LE(id, 3721);
  EXPECT_TRUE(recorder.callsNamed("glCreateShader").empty());
  p->release();
}

}  // namespace
}  // namespace stage3d_testing
