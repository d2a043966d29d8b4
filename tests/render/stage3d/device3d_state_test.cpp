// The setters, the render-target checks, empty commands and stencil modes, and the render-target pool.
#include <gtest/gtest.h>

#include "player/movie/timeline/action_list.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/texture3d.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

class DeviceSetters : public DeviceWorld {};

TEST_F(DeviceSetters, RangesRaiseWithAToplevelAndFailWithout) {
  RecordingDevice d(log, kProfileStandard);
  const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::function<bool(korvex::Toplevel*)> call;
    bool accepted;
  } cases[] = {
      {"stream 15", [&](korvex::Toplevel* t) { return d.setVertexStream(15, nullptr, 0, 0, t); }, true},
      {"stream 16", [&](korvex::Toplevel* t) { return d.setVertexStream(16, nullptr, 0, 0, t); }, false},
      {"sampler 16", [&](korvex::Toplevel* t) { return d.setSamplerState(16, 0, 0, 0, t); }, false},
      {"texture 16", [&](korvex::Toplevel* t) { return d.setTextureSlot(16, nullptr, t); }, false},
      {"vertex 248 + 2",
       [&](korvex::Toplevel* t) { return d.setProgramConstants(kVertexProgram, values, 248, 2, t); }, true},
      {"vertex 249 + 2",
       [&](korvex::Toplevel* t) { return d.setProgramConstants(kVertexProgram, values, 249, 2, t); }, false},
      {"fragment 199 + 1",
       [&](korvex::Toplevel* t) { return d.setProgramConstants(kFragmentProgram, values, 199, 1, t); }, true},
      {"fragment 200 + 1",
       [&](korvex::Toplevel* t) { return d.setProgramConstants(kFragmentProgram, values, 200, 1, t); },
       false},
      {"negative first",
       [&](korvex::Toplevel* t) { return d.setProgramConstants(kVertexProgram, values, -1, 1, t); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(nullptr), c.accepted);
    const RaisedError r = raised([&](korvex::Toplevel* t) { c.call(t); });
    EXPECT_EQ(r.id, c.accepted ? -1 : 2006);
    if (!c.accepted) EXPECT_EQ(r.cls, Raised::kRangeError);
  }
  EXPECT_EQ(d.state().vertexConstants[249][3], 8.0f) << "narrowed to floats";
}

TEST_F(DeviceSetters, SamplerStateOnlyWhereTheDeclarationIgnoresItsOwn) {
  RecordingDevice d(log, kProfileStandard);
  Program3DResource* p = d.createProgram();
  const Bytes v = assembleText(false, 1, "mov op, va0\nmov v0, va1");
  const Bytes f =
      assembleText(true, 1, "tex ft0, v0, fs0 <special=4>\ntex ft1, v0, fs1 <filter=0>\nadd oc, ft0, ft1");
  ASSERT_TRUE(d.uploadProgram(p, v.data(), v.size(), f.data(), f.size(), nullptr));
  // Set before the program: the ignoring sampler keeps it.
  d.setSamplerState(0, kWrapRepeat, kFilterLinear, kMipLinear, nullptr);
  d.setSamplerState(1, kWrapRepeat, kFilterLinear, kMipLinear, nullptr);
  d.setProgram(p);
  auto s = [&](int i) { return AgalSampler{d.state().samplerWords[i]}; };
  EXPECT_EQ(s(0).wrapping(), uint32_t(kWrapRepeat));
  EXPECT_EQ(s(0).mipmap(), uint32_t(kMipLinear));
  EXPECT_EQ(s(0).type(), 5u);
  EXPECT_EQ(s(1).wrapping(), 0u) << "the declaration wins";
  EXPECT_EQ(s(1).filter(), 0u);
  EXPECT_EQ(s(2).type(), 0u) << "an unused sampler";
  // Re-uploading the current program rederives the words.
  d.setSamplerState(1, kWrapRepeat, kFilterLinear, kMipLinear, nullptr);
  EXPECT_EQ(s(1).wrapping(), uint32_t(kWrapRepeat));
  ASSERT_TRUE(d.uploadProgram(p, v.data(), v.size(), f.data(), f.size(), nullptr));
  EXPECT_EQ(s(1).wrapping(), 0u);
  EXPECT_EQ(s(0).wrapping(), uint32_t(kWrapRepeat));
  p->release();
}

TEST_F(DeviceSetters, AFailedUploadRaisesItsError) {
  RecordingDevice d(log, kProfileStandard);
  Program3DResource* p = d.createProgram();
  const Bytes v = assembleText(false, 1, "mov op, va0");
  const Bytes f = assembleText(true, 1, "mov oc, v0");
  EXPECT_FALSE(d.uploadProgram(p, v.data(), v.size(), f.data(), f.size(), nullptr));
  EXPECT_EQ(
      raisedId([&](korvex::Toplevel* t) { d.uploadProgram(p, v.data(), v.size(), f.data(), f.size(), t); }),
      3632);
  p->release();
}

TEST(DeviceState, StencilBackBufferAndColorMask) {
  Log log;
  RecordingDevice d(log, kProfileStandard);
  d.setCapability(kCapWholeStencilReference, false);
  d.setStencilReference(511, 15, 255);
  EXPECT_EQ(d.state().stencilReference, 15);
  d.setCapability(kCapWholeStencilReference, true);
  d.setStencilReference(511, 15, 255);
  EXPECT_EQ(d.state().stencilReference, 255);

  EXPECT_FALSE(d.setStencilActions(kFaceNone, 1, 2, 3, 4));
  EXPECT_EQ(d.state().stencilBack, StencilBlock3D{});
  EXPECT_EQ(d.state().stencilFront, StencilBlock3D{});
  EXPECT_TRUE(d.setStencilActions(kFaceBack, 1, 2, 3, 4));
  EXPECT_EQ(d.state().stencilBack, (StencilBlock3D{{1, 2, 3, 4}}));
  EXPECT_EQ(d.state().stencilFront, StencilBlock3D{});

  d.setColorMask(true, false, true, false);
  EXPECT_EQ(d.state().writeFlags, 0x15u);

  EXPECT_FALSE(d.configureBackBuffer(31, 64, 0, false, 1, 1));
  EXPECT_FALSE(d.configureBackBuffer(64, 64, 9, false, 1, 1));
  EXPECT_FALSE(d.configureBackBuffer(4096, 64, 0, false, 1, 1));
  EXPECT_EQ(d.state().backBuffer.width, 0) << "a failed configuration forgets the old one";
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, true, 1, 1));
  EXPECT_EQ(d.state().current.width, 64);
  d.clear(0, 0, 0, 0, 1, 0, 7);
  EXPECT_EQ(d.backBufferCleared(), 7);
  EXPECT_TRUE(d.configureBackBuffer(64, 64, 0, true, 1, 1));
  EXPECT_EQ(d.backBufferCleared(), 7) << "unchanged: returns at once";
  d.setCapability(kCapReconfigureForgetsClear, false);
  EXPECT_TRUE(d.configureBackBuffer(128, 64, 0, true, 1, 1));
  EXPECT_EQ(d.backBufferCleared(), 7);
  d.setCapability(kCapReconfigureForgetsClear, true);
  EXPECT_TRUE(d.configureBackBuffer(64, 64, 0, true, 1, 1));
  EXPECT_EQ(d.backBufferCleared(), 0);
}

TEST(DeviceState, EmptyCommandsAndStencilModes) {
  Log log;
  RecordingDevice d(log, kProfileStandard);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, true, 1, 1));
  IndexBuffer3DResource* ib = d.createIndexBuffer(3, 0);
  d.clear(0, 0, 0, 0, 1, 0, 0);
  EXPECT_TRUE(d.isEmptyCommand()) << "a clear with mask 0";
  d.clear(0, 0, 0, 0, 1, 0, 1);
  EXPECT_FALSE(d.isEmptyCommand());
  d.drawTriangles(ib, 0, 1, 0, 0);
  EXPECT_FALSE(d.isEmptyCommand());
  d.setCulling(kFaceFrontAndBack);
  EXPECT_TRUE(d.isEmptyCommand());
  d.setCulling(kFaceNone);
  d.drawTriangles(ib, 0, 0, 0, 0);
  EXPECT_TRUE(d.isEmptyCommand()) << "zero triangles";
  d.drawTriangles(ib, 0, -1, 0, 0);
  EXPECT_EQ(d.state().command.triangleCount, 1) << "-1: every index";
  d.setColorMask(false, false, false, false);
  d.setDepthTest(false, kCompareLess);
  EXPECT_TRUE(d.isEmptyCommand()) << "nothing written and no stencil";
  d.setStencilActions(kFaceFrontAndBack, kCompareAlways, 0, 0, kStencilSet);
  EXPECT_FALSE(d.isEmptyCommand()) << "the stencil is written";

  struct Case {
    uint32_t back[4], front[4], culling;
    int32_t mode;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, kFaceNone, 0},  {{1, 0, 0, 0}, {1, 0, 0, 0}, kFaceNone, 1},
      {{1, 0, 0, 0}, {0, 0, 0, 0}, kFaceFront, 1}, {{0, 0, 0, 0}, {0, 2, 0, 0}, kFaceFront, 0},
      {{0, 0, 0, 0}, {0, 2, 0, 0}, kFaceBack, 2},  {{1, 0, 0, 0}, {0, 0, 0, 0}, kFaceBack, 0},
      {{1, 0, 0, 0}, {0, 0, 0, 0}, kFaceNone, 3},
  };
  for (const Case& c : cases) {
    d.setStencilActions(kFaceBack, c.back[0], c.back[1], c.back[2], c.back[3]);
    d.setStencilActions(kFaceFront, c.front[0], c.front[1], c.front[2], c.front[3]);
    d.setCulling(c.culling);
    EXPECT_EQ(d.stencilMode(), c.mode) << c.back[0] << c.front[1] << " culling " << c.culling;
  }
  d.configureBackBuffer(64, 64, 0, false, 1, 1);
  EXPECT_EQ(d.stencilMode(), 0) << "no depth and stencil buffer";

  EXPECT_TRUE(Device3D::samplesBaseLevelOnly(uint64_t(5) << 32));
  EXPECT_FALSE(Device3D::samplesBaseLevelOnly(uint64_t(1) << 56)) << "mipmapped";
  EXPECT_FALSE(Device3D::samplesBaseLevelOnly(uint64_t(1) << 16)) << "biased";
  EXPECT_FALSE(Device3D::samplesBaseLevelOnly(uint64_t(1) << 44)) << "cube";
  ib->release();
}

class RenderTargetChecks : public DeviceWorld {
 protected:
  int32_t check(RecordingDevice& d) {
    return raisedId([&](korvex::Toplevel* t) { d.validateRenderTargets(t); });
  }
  // Runs f with the content version the player reports.
  template <class F>
  void atVersion(int32_t version, F f) {
    inPlayer([&] {
      ActionContext* c = ActionContext::create(core->gc());
      c->version = version;
      c->push(player, 0);
      f();
      ActionContext::pop(player);
    });
  }
};

TEST_F(RenderTargetChecks, SlotsInOrder) {
  RecordingDevice d(log, kProfileStandard);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
  Texture3DBase* cube = d.createCubeTexture(16, 1, true, 0);
  Texture3DBase* a = d.createTexture(16, 16, 1, true, 0);
  Texture3DBase* wide = d.createTexture(32, 16, 1, true, 0);
  Texture3DBase* compressed = d.createTexture(16, 16, 6, true, 0);
  d.setRenderToTexture(cube, false, 2, 0, 0);
  d.setRenderToTexture(cube, false, 3, 0, 1);
  EXPECT_EQ(check(d), -1) << "two faces of one cube";
  d.setRenderToTexture(cube, false, 2, 0, 1);
  EXPECT_EQ(check(d), 3730) << "the same face twice";
  d.setRenderToTexture(nullptr, false, 0, 0, 0);
  d.setRenderToTexture(a, false, 0, 0, 1);
  EXPECT_EQ(check(d), 3728) << "slot 1 without slot 0";
  d.setRenderToTexture(a, false, 0, 0, 0);
  d.setRenderToTexture(wide, false, 0, 0, 1);
  EXPECT_EQ(check(d), 3729) << "different sizes";
  d.setRenderToTexture(nullptr, false, 0, 0, 1);
  d.setRenderToTexture(compressed, false, 0, 0, 0);
  EXPECT_EQ(check(d), 3746) << "not renderable";
  for (Texture3DBase* t : {cube, a, wide, compressed}) t->release();

  RecordingDevice low(log, kProfileBaselineExtended);
  ASSERT_TRUE(low.configureBackBuffer(64, 64, 0, false, 1, 1));
  Texture3DBase* b = low.createTexture(16, 16, 1, true, 0);
  Texture3DBase* c = low.createTexture(16, 16, 1, true, 0);
  low.setRenderToTexture(b, false, 0, 0, 0);
  low.setRenderToTexture(c, false, 0, 0, 1);
  atVersion(29, [&] { EXPECT_EQ(player->contentVersion(), 29); });
  int32_t at29 = 0, at30 = 0;
  atVersion(29, [&] { at29 = errorOf([&] { low.validateRenderTargets(toplevel); }); });
  atVersion(30, [&] { at30 = errorOf([&] { low.validateRenderTargets(toplevel); }); });
  EXPECT_EQ(at29, 3724);
  EXPECT_EQ(at30, 3779);
  b->release();
  c->release();
}

class RenderTargetPool : public DeviceWorld {};

TEST_F(RenderTargetPool, ReuseAttachmentsAndThePresent) {
  RecordingDevice d(log, kProfileStandard);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 2, false, 1, 1));
  // The back buffer is configured as format 1.
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  EXPECT_EQ(log, (Log{"create back buffer", "target99 configure 64x64 aa2 format1 back"}));

  std::vector<Texture3DBase*> textures;
  for (int i = 0; i < 17; i++) textures.push_back(d.createTexture(8 + i, 8, 1, true, 0));
  Texture3DBase* first = textures[0];
  d.setRenderToTexture(first, false, 0, 0, 0);
  RenderTarget3D* t0 = d.selectRenderTarget(nullptr);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(first->attachmentCount(), 1);
  bool reapply = true;
  EXPECT_EQ(d.selectRenderTarget(&reapply), t0) << "unchanged: the same target";
  EXPECT_FALSE(reapply);
  // Another texture of the same configuration reuses the matching target.
  Texture3DBase* same = d.createTexture(8, 8, 1, true, 0);
  d.setRenderToTexture(same, false, 0, 0, 0);
  EXPECT_EQ(d.selectRenderTarget(nullptr), t0);
  EXPECT_EQ(first->attachmentCount(), 0) << "let go at the detach";
  EXPECT_EQ(same->attachmentCount(), 1);
  for (Texture3DBase* t : textures) {
    d.setRenderToTexture(t, false, 0, 0, 0);
    ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  }
  EXPECT_EQ(d.renderTargetCount(), 16u) << "a 17th configuration reuses the 16th";
  EXPECT_EQ(d.made, 16);

  // Slot 0 with slot 1 zeroes every antialias.
  Texture3DBase* extra = d.createTexture(24, 8, 1, true, 0);
  d.setRenderToTexture(textures[16], false, 0, 4, 0);
  d.setRenderToTexture(extra, false, 0, 4, 1);
  log.clear();
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  EXPECT_EQ(d.state().renderToTexture[0].target.antialias, 0);
  EXPECT_EQ(d.state().renderToTexture[1].target.antialias, 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "target15 attach1 " + std::to_string(extra->id()) + ":0"),
            log.end());

  // After a present the targets unused since are destroyed at the next selection.
  auto present = [&] {
    inPlayer([&] {
      d.clear(0, 0, 0, 0, 1, 0, 1);
      d.presentDevice(false, toplevel, nullptr);
    });
  };
  present();
  d.setRenderToTexture(first, false, 0, 0, 0);
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  EXPECT_EQ(d.renderTargetCount(), 16u) << "every target was used before that present";
  present();
  ASSERT_EQ(d.selectRenderTarget(nullptr), d.backBufferTarget());
  EXPECT_EQ(d.renderTargetCount(), 1u) << "only the target of the first texture was used since";
  for (Texture3DBase* t : textures) t->release();
  same->release();
  extra->release();
}

TEST_F(RenderTargetPool, BelowStandardConstrainedOnlySlotZeroCounts) {
  RecordingDevice d(log, kProfileBaselineExtended);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
  Texture3DBase* a = d.createTexture(8, 8, 1, true, 0);
  Texture3DBase* b = d.createTexture(8, 8, 1, true, 0);
  d.setRenderToTexture(a, false, 0, 2, 0);
  d.setRenderToTexture(b, false, 0, 2, 1);
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  EXPECT_EQ(b->attachmentCount(), 0);
  EXPECT_EQ(d.state().renderToTexture[0].target.antialias, 2) << "slot 1 is not considered";
  EXPECT_EQ(log.back(), "target0 attach " + std::to_string(a->id()) + ":0");
  a->release();
  b->release();
}

}  // namespace
}  // namespace stage3d_testing
