// Buffers, programs and textures of the GL device on the software driver, with the recorded calls: shadow
// copies collected until the draw, allocation and range rules, divisors, narrowing; the native limits of
// the baseline profile; level sizes, streaming levels, compressed sizes, pixel preparation, formats and
// release after a lost context; the cube's dropped levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_buffers.h"
#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_texture3d.h"
#include "render/stage3d/gl/gl_texture_binding.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

class Resources : public GlDeviceWorld {
 protected:
  // A device that keeps shadow copies: the tiled GPU's strings answered while it starts.
  void startShadowed() {
    GLCallRecorder recorder(true);
    recorder.answerString(GL_VENDOR, std::string("Imagination Technologies"));
    recorder.answerString(GL_RENDERER, std::string("PowerVR Rogue"));
    ASSERT_TRUE(start(3));
    ASSERT_TRUE(device->keepShadowCopies);
    ASSERT_TRUE(device->useBufferObjects);
  }
  GlTexture3D* texture(int32_t w, int32_t h, uint32_t format, int32_t streaming = 0) {
    return static_cast<GlTexture3D*>(own(device->createTexture(w, h, format, false, streaming)));
  }
};

TEST_F(Resources, ShadowedUploadsGoToGlAtTheNextDraw) {
  startShadowed();
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, false, 1.0f, 1.0f));
  device->clear(0, 0, 0, 1, 1, 0, 1);
  auto* vb = static_cast<GlVertexBuffer3D*>(own(device->createVertexBuffer(200, 4, 0, 0)));
  std::vector<float> data(800, 0.0f);
  IndexBuffer3DResource* ib = indices({0, 1, 2});
  device->setVertexStream(0, vb, 0, kVertexFloat4, nullptr);
  device->setProgram(program("mov op, va0", "mov oc, fc0"));
  const auto drawCalls = [&] {
    GLCallRecorder recorder(true);
    device->drawTriangles(ib, 0, 1, 0, 0);
    return recorder.calls();
  };
  {
    GLCallRecorder recorder(true);
    ASSERT_TRUE(vb->uploadFromBytes(reinterpret_cast<const uint8_t*>(data.data()), 16, 0, 200));
    EXPECT_TRUE(recorder.callsNamed("glBufferData").empty()) << "collected in the shadow";
  }
  std::vector<GLCall> calls = drawCalls();
  int32_t whole = 0;
  for (const GLCall& c : calls) whole += c.name == "glBufferData" && c.intArg(1) == 200 * 16;
  EXPECT_EQ(whole, 1);
  ASSERT_TRUE(vb->uploadFromBytes(reinterpret_cast<const uint8_t*>(data.data()), 16, 0, 10));
  ASSERT_TRUE(vb->uploadFromBytes(reinterpret_cast<const uint8_t*>(data.data()), 16, 100, 10));
  calls = drawCalls();
  std::vector<int64_t> sub;
  for (const GLCall& c : calls)
    if (c.name == "glBufferSubData") sub.push_back(c.intArg(2));
  EXPECT_EQ(sub, (std::vector<int64_t>{110 * 16}));
  // The same counts again keep the data.
  const uint8_t* shadow = vb->storage.memory;
  EXPECT_TRUE(vb->allocate(200, 4, 0));
  EXPECT_EQ(vb->storage.memory, shadow);
  // Doubles narrowed to floats in the shadow.
  const double numbers[4] = {0.1, 2.5, -3.0, 1e-3};
  ASSERT_TRUE(vb->uploadFromNumbers(numbers, 5, 1));
  float stored[4];
  std::memcpy(stored, vb->storage.memory + 5 * 16, 16);
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(stored[i], float(numbers[i]));
}

TEST_F(Resources, IndexRangesAndInstancedDivisors) {
  ASSERT_TRUE(start(3));
  IndexBuffer3DResource* ib = own(device->createIndexBuffer(12, 0));
  const uint16_t three[3] = {1, 2, 3};
  EXPECT_FALSE(ib->uploadFromShorts(three, 10, 3));
  EXPECT_TRUE(ib->uploadFromShorts(three, 9, 3));
  VertexBuffer3DResource* instanced = device->createVertexBuffer(4, 4, 0, 2);
  GLCallRecorder recorder(true);
  instanced->release();
  const std::vector<GLCall> divisors = recorder.callsNamed("glVertexAttribDivisor");
  ASSERT_EQ(divisors.size(), 16u);
  for (int32_t i = 0; i < 16; i++) {
    EXPECT_EQ(divisors[size_t(i)].intArg(0), i);
    EXPECT_EQ(divisors[size_t(i)].intArg(1), 0);
  }
}

// 70 dependent additions exceed the 64 arithmetic slots of shader model 2.0 (the baselineConstrained limits).
std::string longFragment() {
  std::string f = "mov ft0, v0\n";
  for (int32_t i = 0; i < 70; i++) f += "add ft0, ft0, fc0\n";
  return f + "mov oc, ft0";
}

TEST_F(Resources, NativeLimitsOnlyOnTheLowestProfiles) {
  for (int32_t profile : {int32_t(kProfileBaselineConstrained), int32_t(kProfileStandard)}) {
    SCOPED_TRACE(profile);
    ASSERT_TRUE(start(3, profile));
    const Bytes v = assembleText(false, 1, "mov op, va0\nmov v0, va1");
    const Bytes f = assembleText(true, 1, longFragment());
    Program3DResource* p = own(device->createProgram());
    GLCallRecorder recorder(true);
    AgalErrorReport report;
    const bool ok = p->upload(v.data(), v.size(), f.data(), f.size(), nullptr, report);
    EXPECT_EQ(ok, profile == kProfileStandard) << report.errorId;
    EXPECT_EQ(recorder.callsNamed("glCreateShader").empty(), profile == kProfileBaselineConstrained)
        << "the limits are checked before any shader is made";
    TearDown();
  }
}

TEST_F(Resources, LevelUploadsSpecifyTheLevelsSize) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(16, 4, 1);
  PixelCanvas level2(4, 1, 0xFF102030u);
  GLCallRecorder recorder(true);
  ASSERT_TRUE(t->uploadFromBitmap(&level2, 2, 0));
  const std::vector<GLCall> images = recorder.callsNamed("glTexImage2D");
  ASSERT_FALSE(images.empty());
  const GLCall& last = images.back();
  EXPECT_EQ(last.intArg(1), 2);
  EXPECT_EQ(last.intArg(3), 4);
  EXPECT_EQ(last.intArg(4), 1);
  // A source larger than its level is cut to the level: GL is told the level's size, never the source's.
  PixelCanvas large(16, 16, 0xFF102030u);
  recorder.clear();
  ASSERT_TRUE(t->uploadFromBitmap(&large, 1, 0));
  const GLCall cut = recorder.callsNamed("glTexImage2D").back();
  EXPECT_EQ(cut.intArg(3), 8);
  EXPECT_EQ(cut.intArg(4), 2);
}

TEST_F(Resources, StreamingLevelsKeepOneTexturePerLevel) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(8, 8, 1, 2);
  PixelCanvas level1(4, 4, 0xFF405060u);
  GLCallRecorder recorder(true);
  ASSERT_TRUE(t->uploadFromBitmap(&level1, 1, 0));
  EXPECT_NE(t->binding.baseName, 0u);
  EXPECT_NE(t->binding.levelNames[0], 0u);
  EXPECT_NE(t->binding.levelNames[1], 0u);
  EXPECT_EQ(t->binding.levelNames[2], 0u);
  // The upload: into the base texture at level 1, into level texture 1 at level 0.
  std::vector<std::pair<int64_t, int64_t>> uploads;  // (bound name, level)
  int64_t bound = 0;
  for (const GLCall& c : recorder.calls()) {
    if (c.name == "glBindTexture") bound = c.intArg(1);
    if (c.name == "glTexImage2D" && c.pointerArg(8)) uploads.emplace_back(bound, c.intArg(1));
  }
  EXPECT_EQ(uploads, (std::vector<std::pair<int64_t, int64_t>>{{t->binding.baseName, 1},
                                                               {t->binding.levelNames[0], 0}}));
}

TEST_F(Resources, CompressedLevelSizes) {
  EXPECT_EQ(compressedLevelSize(gl3d::GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 4, 4), 32u);
  EXPECT_EQ(compressedLevelSize(gl3d::GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 2, 2), 8u);
  EXPECT_EQ(compressedLevelSize(gl3d::GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 4), 32u);
  EXPECT_EQ(compressedLevelSize(gl3d::GL_COMPRESSED_RGBA8_ETC2_EAC, 1, 1), 16u);
}

TEST_F(Resources, PixelPreparation) {
  ASSERT_TRUE(start(3));
  // 3 x 3 BGRA into a 4 x 4 level: RGBA with a zero right column and bottom row.
  {
    GlTexture3D* t = texture(4, 4, 1);
    uint32_t source[9];
    for (uint32_t i = 0; i < 9; i++) source[i] = 0xFF000000u | (i << 16) | 0x80u;  // B 0x80, R i
    PreparedPixels out;
    ASSERT_TRUE(prepareUploadPixels({reinterpret_cast<uint8_t*>(source), 12, 1, 3, 3, false}, 4, 4, *t, out));
    const auto* p = reinterpret_cast<const uint32_t*>(out.pixels);
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 4; x++) {
        const uint32_t i = uint32_t(y * 3 + x);
        EXPECT_EQ(p[y * 4 + x], x < 3 && y < 3 ? (0xFF000000u | (0x80u << 16) | i) : 0u) << x << "," << y;
      }
  }
  // bgraPacked4444: 0x1234 goes up as 0x2341, with unpack alignment 2.
  {
    GlTexture3D* t = texture(1, 1, 10);
    const uint16_t pixel = 0x1234;
    PreparedPixels out;
    ASSERT_TRUE(
        prepareUploadPixels({reinterpret_cast<const uint8_t*>(&pixel), 2, 10, 1, 1, false}, 1, 1, *t, out));
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(out.pixels), 0x2341);
    EXPECT_EQ(out.unpackAlignment, 2);
  }
  // A flipped upload writes the bitmap's bottom row into the level's first row.
  {
    GlTexture3D* t = texture(2, 2, 1);
    const uint32_t source[4] = {0xFF0000AAu, 0xFF0000AAu, 0xFF0000BBu, 0xFF0000BBu};
    PreparedPixels out;
    ASSERT_TRUE(
        prepareUploadPixels({reinterpret_cast<const uint8_t*>(source), 8, 1, 2, 2, true}, 2, 2, *t, out));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(out.pixels)[0], 0xFFBB0000u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(out.pixels)[2], 0xFFAA0000u);
  }
}

TEST_F(Resources, CompressedSrgbFormats) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(4, 4, 12);
  GlTextureBinding binding(t, GL_TEXTURE_2D);
  ASSERT_TRUE(resolveGlFormat(binding, 12, kCompressEtc2Rgb, *device));
  EXPECT_EQ(binding.internalFormat, gl3d::GL_COMPRESSED_SRGB8_ETC2);
  ASSERT_TRUE(resolveGlFormat(binding, 12, kCompressDxt1, *device));
  EXPECT_EQ(binding.internalFormat, gl3d::GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  ASSERT_TRUE(resolveGlFormat(binding, 6, kCompressEtc2Rgb, *device));
  EXPECT_EQ(binding.internalFormat, gl3d::GL_COMPRESSED_RGB8_ETC2);
  EXPECT_FALSE(resolveGlFormat(binding, 4, 0, *device)) << "rgbaFloat has no GL format here";
}

TEST_F(Resources, ReleaseAfterALostContextDeletesNothing) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(4, 4, 1);
  PixelCanvas bitmap(4, 4, 0xFFFFFFFFu);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  ASSERT_NE(t->binding.baseName, 0u);
  platform->lost = true;
  GLCallRecorder recorder(true);
  releaseGlNames(t->binding, device.get());
  EXPECT_EQ(t->binding.baseName, 0u);
  EXPECT_EQ(t->binding.currentName, 0u);
  EXPECT_TRUE(recorder.callsNamed("glDeleteTextures").empty());
  platform->lost = false;
}

TEST_F(Resources, CubeLargerThanTheLimitDropsItsLargestLevels) {
  ASSERT_TRUE(start(3));
  device->maxCubeTextureSize = 16;
  auto* cube = static_cast<GlCubeTexture3D*>(own(device->createCubeTexture(32, 1, false, 0)));
  ASSERT_TRUE(cube->ensureStorage());
  EXPECT_EQ(cube->droppedLevels, 1);
  EXPECT_EQ(cube->size, 16);
  EXPECT_EQ(cube->requestedSize(), 32);
  // Level 0 (32 x 32) is stored averaged as GL level 0 of 16; level 1 (16) as GL level 1 of 8.
  const auto upload = [&](uint32_t level, int32_t edge, uint32_t colour) {
    PixelCanvas face(edge, edge, colour);
    GLCallRecorder recorder(true);
    EXPECT_TRUE(cube->uploadFromBitmap(&face, level, 0));
    return recorder.callsNamed("glTexImage2D");
  };
  std::vector<GLCall> calls = upload(0, 32, 0xFF808080u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].intArg(0), GL_TEXTURE_CUBE_MAP_POSITIVE_X);
  EXPECT_EQ(calls[0].intArg(1), 0);
  EXPECT_EQ(calls[0].intArg(3), 16);
  // The stored level is the 2 x 2 average: columns alternating 0x00 and 0xFE give 0x7F.
  {
    PixelCanvas face(32, 32);
    for (int32_t i = 0; i < 32 * 32; i++) face.memory[size_t(i)] = i % 2 ? 0xFFFEFEFEu : 0xFF000000u;
    ASSERT_TRUE(cube->uploadFromBitmap(&face, 0, 1));
    ASSERT_TRUE(platform->makeCurrent(false));
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 1,
                                cube->binding.baseName, 0);
    std::vector<uint8_t> stored(16 * 16 * 4);
    gl().glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, stored.data());
    gl().glDeleteFramebuffers(1, &framebuffer);
    device->cache().framebuffer = -1;
    for (size_t i = 0; i < stored.size(); i++) ASSERT_EQ(stored[i], i % 4 == 3 ? 0xFF : 0x7F) << i;
  }
  calls = upload(1, 16, 0xFF808080u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].intArg(1), 1);
  EXPECT_EQ(calls[0].intArg(3), 8);
  // Wraps are always clamped.
  GLCallRecorder recorder(true);
  PixelCanvas face(8, 8, 0xFF000000u);
  ASSERT_TRUE(cube->uploadFromBitmap(&face, 2, 3));
  int32_t clamps = 0;
  for (const GLCall& c : recorder.callsNamed("glTexParameteri")) clamps += c.intArg(2) == GL_CLAMP_TO_EDGE;
  EXPECT_EQ(clamps, 2);
}

TEST_F(Resources, CompressedCubeLevelsShiftDown) {
  ASSERT_TRUE(start(3));
  device->maxCubeTextureSize = 16;
  auto* cube = static_cast<GlCubeTexture3D*>(own(device->createCubeTexture(32, 6, false, 0)));
  cube->setCompressedEncoding(kCompressEtc2Rgb);
  ASSERT_TRUE(cube->ensureStorage());
  std::vector<uint8_t> blocks(compressedLevelSize(gl3d::GL_COMPRESSED_RGB8_ETC2, 32, 32), 0);
  GLCallRecorder recorder(true);
  cube->levelBeingUploaded = 0;
  ASSERT_TRUE(cube->uploadPixels({blocks.data(), 0, 6, 32, 32, false}, false));
  EXPECT_TRUE(recorder.callsNamed("glCompressedTexImage2D").empty()) << "a dropped level stores nothing";
  cube->levelBeingUploaded = 1;
  ASSERT_TRUE(cube->uploadPixels({blocks.data(), 0, 6, 16, 16, false}, false));
  const std::vector<GLCall> calls = recorder.callsNamed("glCompressedTexImage2D");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].intArg(1), 0);
  EXPECT_EQ(calls[0].intArg(3), 16);
}

TEST_F(Resources, ASampledNameChangeForgetsTheUnitsHoldingTheTexture) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(8, 8, 1, 2);
  PixelCanvas level2(2, 2, 0xFF000000u);
  ASSERT_TRUE(t->uploadFromBitmap(&level2, 2, 0));
  device->cache().unitTexture[3] = int32_t(t->id());
  device->cache().unitTexture[4] = int32_t(t->id()) + 1;
  {
    GlContextScope scope(platform.get(), kScopeResource, device.get(), kScopeExecute, device.get());
    selectSampledLevel(t->binding, 1, *device);
  }
  EXPECT_EQ(t->binding.currentName, t->binding.levelNames[0]);
  EXPECT_EQ(device->cache().unitTexture[3], 0);
  EXPECT_EQ(device->cache().unitTexture[4], int32_t(t->id()) + 1);
}

// Compressed data goes to GL as it came, with the size of its level.
TEST_F(Resources, CompressedUploadsAreNeitherPaddedNorConverted) {
  ASSERT_TRUE(start(3));
  GlTexture3D* t = texture(8, 8, 6);
  t->setCompressedEncoding(kCompressEtc2Rgb);
  std::vector<uint8_t> blocks(compressedLevelSize(gl3d::GL_COMPRESSED_RGB8_ETC2, 8, 8), 0x55);
  GLCallRecorder recorder(true);
  t->levelBeingUploaded = 0;
  ASSERT_TRUE(t->uploadPixels({blocks.data(), 0, 6, 8, 8, false}, false));
  const std::vector<GLCall> calls = recorder.callsNamed("glCompressedTexImage2D");
  ASSERT_FALSE(calls.empty());
  const GLCall& upload = calls.back();
  EXPECT_EQ(upload.intArg(2), gl3d::GL_COMPRESSED_RGB8_ETC2);
  EXPECT_EQ(upload.intArg(6), int64_t(blocks.size()));
  EXPECT_EQ(upload.pointerArg(7), blocks.data());
}

// A cube face rendered to is mipmapped again before the next mipmapped sampling.
TEST_F(Resources, ARenderedCubeFaceRegeneratesItsChainBeforeMipmappedSampling) {
  ASSERT_TRUE(start(3));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, false, 1.0f, 1.0f));
  auto* cube = static_cast<GlCubeTexture3D*>(own(device->createCubeTexture(16, 1, true, 0)));
  for (uint32_t face = 0; face < 6; face++)
    for (uint32_t level = 0; level < 5; level++) {
      PixelCanvas bitmap(16 >> level, 16 >> level, 0xFF204060u);
      ASSERT_TRUE(cube->uploadFromBitmap(&bitmap, level, face));
    }
  ASSERT_TRUE(device->setRenderToTexture(cube, false, 2, 0, 0));
  device->clear(1, 0, 0, 1, 1, 0, 1);
  ASSERT_TRUE(device->setRenderToTexture(nullptr, false, 0, 0, 0));
  device->clear(0, 0, 0, 1, 1, 0, 1);
  device->setTextureSlot(0, cube, nullptr);
  device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <dim=1,mip=1>"));
  Quad q = quad(-1, -1, 1, 1);
  GLCallRecorder recorder(true);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  const std::vector<GLCall> generated = recorder.callsNamed("glGenerateMipmap");
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(generated[0].intArg(0), GL_TEXTURE_CUBE_MAP);
  recorder.clear();
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  EXPECT_TRUE(recorder.callsNamed("glGenerateMipmap").empty()) << "once only";
}

}  // namespace
}  // namespace stage3d_testing
