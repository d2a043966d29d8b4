// What the draw path sends, read from the recorded calls of draws on the software driver: only changed state,
// the culling and scissor rules of the screen and of textures, packed vertex streams, constants in runs,
// the y-flip uniform, the clear's scissor and instanced draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/texture3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

class DrawPath : public GlDeviceWorld {
 protected:
  void begin(bool toScreen = true, const std::string& vertex = "mov op, va0\nmov v0, va1",
             const std::string& fragment = "mov oc, fc0") {
    ASSERT_TRUE(start(3, kProfileNone, toScreen));
    ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
    device->clear(0, 0, 0, 1, 1, 0, 7);
    device->setProgram(program(vertex, fragment));
    q = quad(-1, -1, 1, 1);
  }
  std::vector<GLCall> draw(const std::function<void()>& before = {}) {
    if (before) before();
    GLCallRecorder recorder(true);
    EXPECT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
    return recorder.calls();
  }
  static std::vector<GLCall> named(const std::vector<GLCall>& calls, const std::string& name) {
    std::vector<GLCall> out;
    for (const GLCall& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
  static bool has(const std::vector<GLCall>& calls, const std::string& name, int64_t arg0) {
    for (const GLCall& c : calls)
      if (c.name == name && c.intArg(0) == arg0) return true;
    return false;
  }
  Quad q{};
};

TEST_F(DrawPath, BlendOneZeroDisablesBlendingZeroOneEnablesIt) {
  begin();
  std::vector<GLCall> calls = draw([&] { device->setBlendFactors(kBlendZero, kBlendOne); });
  EXPECT_TRUE(has(calls, "glEnable", GL_BLEND));
  ASSERT_EQ(named(calls, "glBlendFunc").size(), 1u);
  EXPECT_EQ(named(calls, "glBlendFunc")[0].intArg(0), GL_ZERO);
  EXPECT_EQ(named(calls, "glBlendFunc")[0].intArg(1), GL_ONE);
  calls = draw([&] { device->setBlendFactors(kBlendOne, kBlendZero); });
  EXPECT_TRUE(has(calls, "glDisable", GL_BLEND));
  EXPECT_TRUE(named(calls, "glBlendFunc").empty());
  calls = draw();
  EXPECT_FALSE(has(calls, "glDisable", GL_BLEND)) << "unchanged blend state is not sent again";
}

TEST_F(DrawPath, CullingFrontIsBackOnTheScreenAndFrontIntoATexture) {
  for (bool toScreen : {true, false}) {
    SCOPED_TRACE(toScreen ? "screen" : "texture");
    begin(toScreen);
    const std::vector<GLCall> calls = draw([&] { device->setCulling(kFaceFront); });
    ASSERT_EQ(named(calls, "glCullFace").size(), 1u);
    EXPECT_EQ(named(calls, "glCullFace")[0].intArg(0), toScreen ? GL_BACK : GL_FRONT);
    TearDown();
  }
}

TEST_F(DrawPath, ScissorRules) {
  begin();
  platform->offsetX = 3;
  platform->offsetY = 5;
  std::vector<GLCall> calls = draw([&] { device->setScissorRectangle(2, 4, 10, 6); });
  ASSERT_EQ(named(calls, "glScissor").size(), 1u);
  const GLCall s = named(calls, "glScissor")[0];
  EXPECT_EQ(s.intArg(0), 3 + 2);
  EXPECT_EQ(s.intArg(1), 5 + kSize - 10);
  EXPECT_EQ(s.intArg(2), 10);
  EXPECT_EQ(s.intArg(3), 6);
  calls = draw([&] { device->setScissorRectangle(0, 0, 0, 8); });
  EXPECT_TRUE(has(calls, "glDisable", GL_SCISSOR_TEST));
  EXPECT_TRUE(named(calls, "glScissor").empty());
}

TEST_F(DrawPath, StreamsArePackedOntoConsecutiveAttributes) {
  begin(true, "mov op, va0\nmov v0, va2");
  device->setVertexStream(1, nullptr, 0, 0, nullptr);
  device->setVertexStream(2, q.vertices, 4, kVertexFloat4, nullptr);
  std::vector<GLCall> calls = draw();
  std::vector<int64_t> fed;
  for (const GLCall& c : named(calls, "glVertexAttribPointer")) fed.push_back(c.intArg(0));
  EXPECT_EQ(fed, (std::vector<int64_t>{0, 1}));
  // A third stream (read by a second program), then back to two: the attribute beyond them is disabled.
  Program3DResource* two = device->state().program;
  two->retain();
  device->setProgram(program("mov op, va0\nadd v0, va2, va3", "mov oc, v0"));
  device->setVertexStream(3, q.vertices, 0, kVertexFloat2, nullptr);
  EXPECT_EQ(named(draw(), "glVertexAttribPointer").size(), 1u) << "only the new stream";
  device->setProgram(two);
  two->release();
  device->setVertexStream(3, nullptr, 0, 0, nullptr);
  calls = draw();
  EXPECT_TRUE(has(calls, "glDisableVertexAttribArray", 2));
  EXPECT_FALSE(has(calls, "glDisableVertexAttribArray", 1));
}

TEST_F(DrawPath, AResourceUploadBetweenDrawsKeepsTheCacheButRebindsUnitZero) {
  begin(true, "mov op, va0\nmov v0, va1", "tex oc, v0, fs0");
  Texture3DBase* t = own(device->createTexture(4, 4, 1, false, 0));
  PixelCanvas bitmap(4, 4, 0xFF804020u);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  device->setTextureSlot(0, t, nullptr);
  draw([&] { device->setBlendFactors(kBlendSourceAlpha, kBlendOneMinusSourceAlpha); });
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  const std::vector<GLCall> calls = draw();
  EXPECT_TRUE(named(calls, "glBlendFunc").empty());
  EXPECT_FALSE(has(calls, "glEnable", GL_BLEND));
  EXPECT_TRUE(has(calls, "glBindTexture", GL_TEXTURE_2D));
  EXPECT_TRUE(named(calls, "glVertexAttrib4f").empty()) << "no state change: the streams' constants stay";
}

TEST_F(DrawPath, VertexConstantsGoOutInRunsOfChangedRegisters) {
  // The fragment program reads v0, so that the driver keeps the constant array.
  begin(true, "mov vt0, vc[va1.x+0]\nmov op, va0\nmov v0, vt0", "mov oc, v0");
  const double one[4] = {1, 1, 1, 1};
  for (int32_t r : {0, 1, 2, 4}) device->setProgramConstants(kVertexProgram, one, r, 1, nullptr);
  const std::vector<GLCall> calls = draw();
  std::vector<int64_t> counts;
  for (const GLCall& c : named(calls, "glUniform4fv")) counts.push_back(c.intArg(1));
  EXPECT_EQ(counts, (std::vector<int64_t>{3, 1}));
  EXPECT_TRUE(named(draw(), "glUniform4fv").empty()) << "nothing changed since";
}

TEST_F(DrawPath, YflipIsSentOnlyWhenItChanges) {
  for (bool toScreen : {true, false}) {
    SCOPED_TRACE(toScreen ? "screen" : "texture");
    begin(toScreen);
    const std::vector<GLCall> first = named(draw(), "glUniform1f");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].floatArg(1), toScreen ? 1.0 : -1.0);
    EXPECT_TRUE(named(draw(), "glUniform1f").empty());
    TearDown();
  }
}

TEST_F(DrawPath, AClearOnTheScreenScissorsToTheStageRectangle) {
  begin();
  platform->offsetX = 3;
  platform->offsetY = 5;
  GLCallRecorder recorder(true);
  device->clear(1, 0, 0, 1, 1, 0, 1);
  const std::vector<GLCall> s = recorder.callsNamed("glScissor");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].intArg(0), 3);
  EXPECT_EQ(s[0].intArg(1), 5);
  EXPECT_EQ(s[0].intArg(2), kSize);
  EXPECT_EQ(s[0].intArg(3), kSize);
}

TEST_F(DrawPath, AnInstancedDrawUsesTheBuffersDivisor) {
  begin(true, "mov op, va0\nmov v0, va1");
  VertexBuffer3DResource* perInstance = own(device->createVertexBuffer(3, 4, 0, 1));
  const float colours[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  ASSERT_TRUE(perInstance->uploadFromBytes(reinterpret_cast<const uint8_t*>(colours), 16, 0, 3));
  device->setVertexStream(1, perInstance, 0, kVertexFloat4, nullptr);
  GLCallRecorder recorder(true);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 3));
  const std::vector<GLCall> d = recorder.callsNamed("glDrawElementsInstanced");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].intArg(4), 3);
  const std::vector<GLCall> divisor = recorder.callsNamed("glVertexAttribDivisor");
  ASSERT_EQ(divisor.size(), 1u);
  EXPECT_EQ(divisor[0].intArg(0), 1);
  EXPECT_EQ(divisor[0].intArg(1), 1);
  EXPECT_TRUE(recorder.callsNamed("glDrawElements").empty());
}

}  // namespace
}  // namespace stage3d_testing

namespace stage3d_testing {
namespace {

// The shared lock's claims: resource operations between two draws of one device leave the draw's claim,
// so the next draw keeps its cache; a claim by another holder makes the next draw send everything again.
TEST_F(DrawPath, OnlyAnotherHoldersClaimDropsTheCache) {
  begin();
  draw();
  EXPECT_EQ(platform->lock.reason, kScopeExecute);
  EXPECT_EQ(platform->lock.claimant, device.get());
  Texture3DBase* t = own(device->createTexture(4, 4, 1, false, 0));
  PixelCanvas bitmap(4, 4, 0xFF000000u);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  EXPECT_EQ(platform->lock.reason, kScopeExecute) << "a resource operation does not claim";
  std::vector<GLCall> calls = draw();
  EXPECT_FALSE(platform->lastStateChanged);
  EXPECT_TRUE(named(calls, "glVertexAttrib4f").empty());
  int32_t other = 0;
  platform->lock.reason = 20;
  platform->lock.claimant = &other;
  calls = draw();
  EXPECT_TRUE(platform->lastStateChanged);
  EXPECT_FALSE(named(calls, "glVertexAttrib4f").empty()) << "the whole state is sent again";
  EXPECT_FALSE(named(calls, "glDisable").empty());
}

// A device whose first use after its start is a resource operation: its draws claim the context back and
// keep their cache from the second draw on.
TEST_F(DrawPath, DrawsAfterTheDevicesOwnResourceOperationsKeepTheirCache) {
  ASSERT_TRUE(start(3));
  q = quad(-1, -1, 1, 1);
  device->setProgram(program("mov op, va0\nmov v0, va1", "mov oc, fc0"));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
  device->clear(0, 0, 0, 1, 1, 0, 7);
  EXPECT_EQ(platform->lock.reason, kScopeExecute);
  draw();
  const std::vector<GLCall> calls = draw();
  EXPECT_FALSE(platform->lastStateChanged);
  EXPECT_TRUE(named(calls, "glVertexAttrib4f").empty());
  EXPECT_TRUE(named(calls, "glViewport").empty());
}

// Different stencil blocks for the two faces use the separate calls, the back block on GL's front face on the
// screen (whose image is drawn upside down).
TEST_F(DrawPath, TwoSidedStencilUsesSeparateFaces) {
  begin();
  device->setStencilActions(kFaceBack, kCompareAlways, kStencilKeep, kStencilKeep, kStencilIncrementSaturate);
  device->setStencilActions(kFaceFront, kCompareAlways, kStencilKeep, kStencilKeep, kStencilSet);
  const std::vector<GLCall> calls = draw();
  const std::vector<GLCall> ops = named(calls, "glStencilOpSeparate");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].intArg(0), GL_FRONT);
  EXPECT_EQ(ops[0].intArg(3), GL_INCR);
  EXPECT_EQ(ops[1].intArg(0), GL_BACK);
  EXPECT_EQ(ops[1].intArg(3), GL_REPLACE);
}

}  // namespace
}  // namespace stage3d_testing
