// The platform player's GL contexts over the EAGL stand-in: the main context by rendering engine type (with
// the ES 2 fallback of a refused ES 3), and the offscreen context with its buffers. Skipped, with the reason,
// where EGL is missing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "platform/host/settings/player_configuration.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"

namespace ios {
namespace {

using host::gfx::EAGLContext;
using host::gfx::gl;

class CTPlayerGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!host::gfx::eglAvailable(&reason)) GTEST_SKIP() << "no EGL here: " << reason;
    SWFPlayer* host = SWFPlayer::instance(false);
    ASSERT_NE(host, nullptr);
    player = host->player();
  }
  void TearDown() override { SWFPlayer::destroyInstance(); }

  // The current context's version text ("OpenGL ES 3.2 Mesa ...").
  static std::string version() {
    const auto* text = reinterpret_cast<const char*>(gl().glGetString(host::gfx::GL_VERSION));
    return text ? text : "";
  }

  CTPlayer* player = nullptr;
};

TEST_F(CTPlayerGLTest, TheMainContextFollowsTheEngineType) {
  struct Case {
    int32_t type;
    bool refuseES3;
    host::gfx::EAGLRenderingAPI api;
    const char* version;
    int32_t engine;
    int32_t surfaceKind;
  };
  // Mesa answers an ES 2 request with the highest version compatible with it, so only the API tells ES 2
  // from ES 3; an ES-CM context is ES 1.
  const Case cases[] = {
      {4, false, host::gfx::kEAGLRenderingAPIOpenGLES3, "OpenGL ES 3.", 4, 2},
      {4, true, host::gfx::kEAGLRenderingAPIOpenGLES2, "OpenGL ES ", 4, 2},
      {3, false, host::gfx::kEAGLRenderingAPIOpenGLES2, "OpenGL ES ", 3, 2},
      {1, false, host::gfx::kEAGLRenderingAPIOpenGLES1, "OpenGL ES-CM 1.", 1, 0},
      {7, false, host::gfx::kEAGLRenderingAPIOpenGLES1, "OpenGL ES-CM 1.", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    player->renderSurfaceKind = 0;
    std::optional<host::gfx::RefuseRenderingAPI> refuse;
    if (c.refuseES3) refuse.emplace(host::gfx::kEAGLRenderingAPIOpenGLES3);
    ASSERT_TRUE(player->createRenderContext(c.type));
    ASSERT_NE(player->mainContext, nullptr);
    EXPECT_EQ(player->mainContext->API(), c.api);
    EXPECT_EQ(EAGLContext::currentContext(), player->mainContext);
    EXPECT_EQ(version().rfind(c.version, 0), 0u) << version();
    EXPECT_EQ(player->renderEngine, c.engine);
    EXPECT_EQ(player->renderSurfaceKind, c.surfaceKind);
  }
}

// The constructor's main context follows the configured engine: the test's descriptor asks for no GPU mode.
TEST_F(CTPlayerGLTest, TheConstructorRunsTheConfiguredEngine) {
  ASSERT_EQ(host::CTPlayerConfiguration::renderingEngineType(), 1);
  ASSERT_NE(player->mainContext, nullptr);
  EXPECT_EQ(player->mainContext->API(), host::gfx::kEAGLRenderingAPIOpenGLES1);
  EXPECT_EQ(player->renderEngine, 1);
}

TEST_F(CTPlayerGLTest, TheOffscreenContextSharesTheMainOnesGroupWithAColourAndADepthBuffer) {
  for (int32_t type : {4, 3}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(player->createRenderContext(type));
    host::gfx::GLCallRecorder recorder;
    ASSERT_TRUE(player->createOffscreenContext());
    ASSERT_NE(player->offscreenContext, nullptr);
    EXPECT_EQ(player->offscreenContext->sharegroup(), player->mainContext->sharegroup());
    EXPECT_EQ(player->offscreenContext->API(),
              type == 4 ? host::gfx::kEAGLRenderingAPIOpenGLES3 : host::gfx::kEAGLRenderingAPIOpenGLES2);
    EXPECT_EQ(EAGLContext::currentContext(), player->offscreenContext);
    EXPECT_NE(player->offscreenFramebuffer, 0u);
    const auto storage = recorder.callsNamed("glRenderbufferStorage");
    ASSERT_EQ(storage.size(), 2u);
    EXPECT_EQ(storage[0].intArg(1), host::gfx::GL_RGBA8);
    EXPECT_EQ(storage[0].intArg(2), 200);
    EXPECT_EQ(storage[0].intArg(3), 200);
    EXPECT_EQ(storage[1].intArg(1), host::gfx::GL_DEPTH_COMPONENT24);
    // The depth buffer takes the size the colour buffer really got.
    host::gfx::GLint width = 0, height = 0;
    gl().glBindRenderbuffer(host::gfx::GL_RENDERBUFFER, player->offscreenColourBuffer);
    gl().glGetRenderbufferParameteriv(host::gfx::GL_RENDERBUFFER, host::gfx::GL_RENDERBUFFER_WIDTH, &width);
    gl().glGetRenderbufferParameteriv(host::gfx::GL_RENDERBUFFER, host::gfx::GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(storage[1].intArg(2), width);
    EXPECT_EQ(storage[1].intArg(3), height);
    const auto attachments = recorder.callsNamed("glFramebufferRenderbuffer");
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].intArg(1), host::gfx::GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(attachments[1].intArg(1), host::gfx::GL_DEPTH_ATTACHMENT);
    EXPECT_EQ(gl().glCheckFramebufferStatus(host::gfx::GL_FRAMEBUFFER), host::gfx::GL_FRAMEBUFFER_COMPLETE);

    player->destroyOffscreenContext();
    EXPECT_EQ(player->offscreenContext, nullptr);
    EXPECT_EQ(player->offscreenFramebuffer, 0u);
    EXPECT_EQ(player->offscreenColourBuffer, 0u);
    EXPECT_EQ(player->offscreenDepthBuffer, 0u);
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
  }
}

TEST_F(CTPlayerGLTest, TheSoftwareEngineHasNoOffscreenContext) {
  ASSERT_TRUE(player->createRenderContext(1));
  EXPECT_FALSE(player->createOffscreenContext());
  EXPECT_EQ(player->offscreenContext, nullptr);
}

}  // namespace
}  // namespace ios
