// Capability detection and profile choice on a scripted GL (the recorder answers the queries, nothing is
// forwarded), and the start on the software driver, whose answers the rules are applied to.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"
#include "tests/render/stage3d/support/test_gl_context3d.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

struct CapabilityCase {
  const char* name;
  int32_t major;
  int32_t maxTexture;
  int32_t attribs;
  int32_t vertexUniforms, fragmentUniforms;
  std::string extensions;
  std::string vendor, renderer;
  int32_t requested;
  bool ok;
  int32_t profile;
  uint32_t compression;
  bool bufferObjects, shadows, rebind;
};

const std::string kEs2All =
    "GL_OES_texture_half_float GL_OES_texture_half_float_linear GL_OES_standard_derivatives";

TEST(GlCapabilities, ProfileAndFlagsFollowTheRules) {
  const CapabilityCase cases[] = {
      {"2048 automatic is baseline", 3, 2048, 16, 256, 224, "", "Mesa", "llvm", -1, true, 1, 0x88, true,
       false, false},
      {"below 2048 fails", 3, 1024, 16, 256, 224, "", "Mesa", "llvm", -1, false, -1, 0, false, false, false},
      {"es2 4096 with the conditions", 2, 4096, 16, 256, 224, kEs2All, "Mesa", "llvm", -1, true, 3, 0, true,
       false, false},
      {"es2 4096 without derivatives", 2, 4096, 16, 256, 224,
       "GL_OES_texture_half_float GL_OES_texture_half_float_linear", "Mesa", "llvm", -1, true, 2, 0, true,
       false, false},
      {"es2 few uniforms", 2, 4096, 16, 128, 64, kEs2All, "Mesa", "llvm", -1, true, 2, 0, true, false, false},
      {"es2 above 3 requested", 2, 4096, 16, 256, 224, kEs2All, "Mesa", "llvm", 4, false, 4, 0, false, false,
       false},
      {"es3 15 attributes", 3, 4096, 15, 256, 224, "", "Mesa", "llvm", -1, true, 4, 0x88, true, false, false},
      {"es3 enhanced with 16", 3, 4096, 16, 256, 224, "", "Mesa", "llvm", -1, true, 6, 0x88, true, false,
       false},
      {"es3 enhanced requested with 15", 3, 4096, 15, 256, 224, "", "Mesa", "llvm", 6, false, 6, 0, false,
       false, false},
      {"client memory quirk", 2, 4096, 16, 256, 224, kEs2All, "Qualcomm", "Adreno (TM) 330", -1, true, 3, 0,
       false, true, true},
      {"shadows on the tiled GPU", 2, 2048, 16, 256, 224, "", "Imagination Technologies", "PowerVR SGX 543",
       -1, true, 1, 0, true, true, false},
      {"dxt5 with pvrtc clears bit 6", 3, 4096, 16, 256, 224,
       "GL_EXT_texture_compression_s3tc GL_IMG_texture_compression_pvrtc", "Mesa", "llvm", -1, true, 6, 0x9D,
       true, false, false},
      {"pvrtc alone", 2, 2048, 16, 256, 224, "GL_IMG_texture_compression_pvrtc", "Mesa", "llvm", -1, true, 1,
       0x44, true, false, false},
  };
  for (const CapabilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    GLCallRecorder recorder(false);
    recorder.answerString(GL_VENDOR, c.vendor);
    recorder.answerString(GL_RENDERER, c.renderer);
    recorder.answerInteger(GL_MAX_TEXTURE_SIZE, c.maxTexture);
    recorder.answerInteger(GL_MAX_RENDERBUFFER_SIZE, 16384);
    recorder.answerInteger(gl3d::GL_MAX_VIEWPORT_DIMS, 16384);
    recorder.answerInteger(gl3d::GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096);
    recorder.answerInteger(GL_MAX_VERTEX_ATTRIBS, c.attribs);
    recorder.answerInteger(gl3d::GL_MAX_VERTEX_UNIFORM_VECTORS, c.vertexUniforms);
    recorder.answerInteger(gl3d::GL_MAX_FRAGMENT_UNIFORM_VECTORS, c.fragmentUniforms);
    TestGlContext3D platform(nullptr, c.major, 32, 32);
    platform.extensions = c.extensions;
    GlDevice3D device(&platform, c.requested, 40);
    ASSERT_EQ(device.initialize(), c.ok);
    EXPECT_EQ(device.profile(), c.profile);
    if (!c.ok) continue;
    EXPECT_EQ(device.contextStamp(), int32_t(c.compression));
    EXPECT_EQ(device.useBufferObjects, c.bufferObjects);
    EXPECT_EQ(device.keepShadowCopies, c.shadows);
    EXPECT_EQ(device.adrenoRebind, c.rebind);
    EXPECT_EQ(device.maxCubeTextureSize, 1024u);
  }
}

TEST(GlCapabilities, FormatTablesOfBothVersions) {
  for (int32_t major : {2, 3}) {
    const GlFormatRow* t = glFormatTable(major);
    EXPECT_EQ(t[1].internalFormat, GL_RGBA);
    EXPECT_EQ(t[1].pixelFormat, GL_RGBA);
    EXPECT_EQ(t[11].internalFormat, GL_BGRA_EXT);
    EXPECT_EQ(t[11].pixelFormat, GL_RGBA);
    EXPECT_EQ(t[9].pixelType, GL_UNSIGNED_SHORT_5_6_5);
    EXPECT_EQ(t[10].pixelType, GL_UNSIGNED_SHORT_4_4_4_4);
    EXPECT_EQ(t[3].internalFormat, 0u);
  }
  EXPECT_EQ(glFormatTable(3)[2].internalFormat, gl3d::GL_RGBA16F);
  EXPECT_EQ(glFormatTable(3)[2].pixelType, gl3d::GL_HALF_FLOAT);
  EXPECT_EQ(glFormatTable(2)[2].pixelType, gl3d::GL_HALF_FLOAT_OES);
}

using GlStart = GlDeviceWorld;

// The software driver's own answers, put through the rules (nothing written into the test).
TEST_F(GlStart, SoftwareDriverStartsWithTheProfileItsLimitsGive) {
  ASSERT_TRUE(start(3));
  GLint maxTexture = 0, attribs = 0, fragmentUniforms = 0, renderbuffer = 0, viewport[2] = {};
  ASSERT_TRUE(platform->makeCurrent(false));
  gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  gl().glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  gl().glGetIntegerv(gl3d::GL_MAX_FRAGMENT_UNIFORM_VECTORS, &fragmentUniforms);
  gl().glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  gl().glGetIntegerv(gl3d::GL_MAX_VIEWPORT_DIMS, viewport);
  const int32_t expected = maxTexture <= 4095                           ? kProfileBaseline
                           : (attribs >= 16 && fragmentUniforms >= 200) ? kProfileEnhanced
                                                                        : kProfileStandard;
  EXPECT_EQ(device->profile(), expected);
  const uint32_t limit =
      uint32_t(std::min({std::min(maxTexture, 16384), renderbuffer, viewport[0], viewport[1]}));
  EXPECT_EQ(device->maxGlTextureSize, limit);
  uint32_t compression = 0x88;
  if (platform->hasExtension("GL_EXT_texture_compression_s3tc") ||
      platform->hasExtension("GL_EXT_texture_compression_dxt1"))
    compression |= 0x01;
  if (platform->hasExtension("GL_EXT_texture_compression_s3tc") ||
      platform->hasExtension("GL_EXT_texture_compression_dxt5"))
    compression |= 0x10;
  EXPECT_EQ(device->compressionFormats, compression);
  std::string info;
  device->driverInfo(info);
  EXPECT_EQ(info, "OpenGL");
}

TEST_F(GlStart, LostContextFailsEveryOperationWithoutGlCalls) {
  ASSERT_TRUE(start(3));
  platform->lost = true;
  GLCallRecorder recorder(true);
  EXPECT_EQ(device->createVertexBuffer(4, 4, 0, 0)->isValid(), false);
  std::string info;
  device->driverInfo(info);
  EXPECT_EQ(info, "OpenGL (Context Failed)");
  EXPECT_TRUE(recorder.calls().empty());
  for (Resource3D* r : std::vector<Resource3D*>(device->resources())) r->release();
}

TEST_F(GlStart, BackgroundWithoutAScriptReportsAFailedContext) {
  ASSERT_TRUE(start(3));
  installGpuUsePolicy3D({[] { return false; }, [] { return static_cast<korvex::Toplevel*>(nullptr); }});
  std::string info;
  device->driverInfo(info);
  installGpuUsePolicy3D({});
  EXPECT_EQ(info, "OpenGL (Context Failed)");
}

}  // namespace
}  // namespace stage3d_testing
