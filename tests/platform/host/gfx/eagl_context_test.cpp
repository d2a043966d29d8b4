// EAGL contexts over surfaceless EGL: each API, share groups, the current context per thread, drawables sized
// from the layer, presenting a renderbuffer to the layer's sink top row first, and the ES 3 refusal hook.
#include "platform/host/gfx/eagl_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/gfx/gl_api.h"

namespace host::gfx {
namespace {

class EAGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!eglAvailable(&why)) GTEST_SKIP() << "no EGL here: " << why;
  }
  void TearDown() override { EAGLContext::setCurrentContext(nullptr); }
};

std::string glString(GLenum name) {
  const GLubyte* s = gl().glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

GLint glInteger(GLenum name) {
  GLint value = -1;
  gl().glGetIntegerv(name, &value);
  return value;
}

struct ApiCase {
  EAGLRenderingAPI api;
  const char* versionPrefix;
};

const ApiCase kApis[] = {
    {kEAGLRenderingAPIOpenGLES1, "OpenGL ES-CM 1."},
    {kEAGLRenderingAPIOpenGLES2, "OpenGL ES "},
    {kEAGLRenderingAPIOpenGLES3, "OpenGL ES 3."},
};

TEST_F(EAGLTest, EachApiGivesAContextOfThatVersionCurrentOnTheCallingThread) {
  for (const ApiCase& c : kApis) {
    std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(c.api);
    ASSERT_TRUE(context) << "API " << c.api;
    EXPECT_EQ(context->API(), c.api);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    EXPECT_EQ(EAGLContext::currentContext(), context);
    EXPECT_EQ(glString(GL_VERSION).rfind(c.versionPrefix, 0), 0u) << glString(GL_VERSION);
  }
  EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
  EXPECT_EQ(EAGLContext::currentContext(), nullptr);
  EXPECT_FALSE(EAGLContext::initWithAPI(static_cast<EAGLRenderingAPI>(4)));
}

TEST_F(EAGLTest, ContextsOfOneSharegroupShareTexturesAndOthersDoNot) {
  for (const ApiCase& c : kApis) {
    auto first = EAGLContext::initWithAPI(c.api);
    ASSERT_TRUE(first);
    ASSERT_TRUE(EAGLContext::setCurrentContext(first));
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    gl().glFinish();
    auto sharing = EAGLContext::initWithAPI(c.api, first->sharegroup());
    auto alone = EAGLContext::initWithAPI(c.api);
    ASSERT_TRUE(sharing && alone);
    EXPECT_EQ(sharing->sharegroup(), first->sharegroup());
    EXPECT_NE(alone->sharegroup(), first->sharegroup());
    ASSERT_TRUE(EAGLContext::setCurrentContext(sharing));
    EXPECT_EQ(gl().glIsTexture(texture), GL_TRUE) << "API " << c.api;
    ASSERT_TRUE(EAGLContext::setCurrentContext(alone));
    EXPECT_EQ(gl().glIsTexture(texture), GL_FALSE) << "API " << c.api;
  }
}

TEST_F(EAGLTest, RefusedApiFailsUntilTheHookEnds) {
  {
    RefuseRenderingAPI refuse(kEAGLRenderingAPIOpenGLES3);
    EXPECT_FALSE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
    EXPECT_TRUE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2));
  }
  EXPECT_TRUE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
}

TEST_F(EAGLTest, AContextIsCurrentOnOneThreadAtATime) {
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_TRUE(context);
  ASSERT_TRUE(EAGLContext::setCurrentContext(context));
  bool otherGotIt = true;
  bool otherSawNone = false;
  std::thread([&] {
    otherSawNone = EAGLContext::currentContext() == nullptr;
    otherGotIt = EAGLContext::setCurrentContext(context);
  }).join();
  EXPECT_TRUE(otherSawNone);
  EXPECT_FALSE(otherGotIt);
  ASSERT_TRUE(EAGLContext::setCurrentContext(nullptr));
  // A thread that ends with the context current lets go of it.
  std::thread([&] { otherGotIt = EAGLContext::setCurrentContext(context); }).join();
  EXPECT_TRUE(otherGotIt);
  EXPECT_TRUE(EAGLContext::setCurrentContext(context));
}

// A framebuffer whose colour renderbuffer's storage comes from the layer, as the stage surface sets it up.
struct Drawable {
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;

  explicit Drawable(EAGLRenderingAPI api) {
    const GLFunctions& g = gl();
    if (api == kEAGLRenderingAPIOpenGLES1) {
      g.glGenFramebuffersOES(1, &framebuffer);
      g.glGenRenderbuffersOES(1, &renderbuffer);
      g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
      g.glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    } else {
      g.glGenFramebuffers(1, &framebuffer);
      g.glGenRenderbuffers(1, &renderbuffer);
      g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      g.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    }
  }
  static void attach(EAGLRenderingAPI api, GLuint renderbuffer) {
    if (api == kEAGLRenderingAPIOpenGLES1) {
      gl().glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                        renderbuffer);
    } else {
      gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    }
  }
  static GLenum status(EAGLRenderingAPI api) {
    return api == kEAGLRenderingAPIOpenGLES1 ? gl().glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES)
                                             : gl().glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
};

std::shared_ptr<EAGLLayer> makeLayer(double width, double height, double scale, EAGLColorFormat format,
                                     std::shared_ptr<FrameSink> sink) {
  auto layer = std::make_shared<EAGLLayer>();
  layer->setBounds(width, height);
  layer->setContentsScale(scale);
  EAGLDrawableProperties properties;
  properties.colorFormat = format;
  layer->setDrawableProperties(properties);
  layer->setFrameSink(std::move(sink));
  return layer;
}

TEST_F(EAGLTest, PresentHandsTheClearedRenderbufferToTheSinkTopRowFirst) {
  for (const ApiCase& c : kApis) {
    for (EAGLColorFormat format : {kEAGLColorFormatRGBA8, kEAGLColorFormatRGB565}) {
      SCOPED_TRACE(testing::Message() << "API " << c.api << " format " << format);
      auto context = EAGLContext::initWithAPI(c.api);
      ASSERT_TRUE(context && EAGLContext::setCurrentContext(context));
      auto sink = std::make_shared<CaptureFrameSink>();
      auto layer = makeLayer(4, 3, 2, format, sink);  // 8 × 6 pixels
      Drawable drawable(c.api);
      ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
      Drawable::attach(c.api, drawable.renderbuffer);
      ASSERT_EQ(Drawable::status(c.api), GL_FRAMEBUFFER_COMPLETE);
      // Red everywhere, then green in GL rows 3..5, which are the top half (GL rows count from the bottom).
      gl().glViewport(0, 0, 8, 6);
      gl().glClearColor(1, 0, 0, 1);
      gl().glClear(GL_COLOR_BUFFER_BIT);
      gl().glEnable(GL_SCISSOR_TEST);
      gl().glScissor(0, 3, 8, 3);
      gl().glClearColor(0, 1, 0, 1);
      gl().glClear(GL_COLOR_BUFFER_BIT);
      gl().glDisable(GL_SCISSOR_TEST);

      ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
      EXPECT_EQ(layer->presentCount(), 1u);
      ASSERT_EQ(sink->frameCount(), 1u);
      const CaptureFrameSink::Captured frame = sink->last();
      ASSERT_EQ(frame.width, 8);
      ASSERT_EQ(frame.height, 6);
      for (int32_t y = 0; y < 6; y++) {
        EXPECT_EQ(frame.pixel(0, y), y < 3 ? 0x00FF00FFu : 0xFF0000FFu) << "row " << y;
        EXPECT_EQ(frame.pixel(7, y), frame.pixel(0, y)) << "row " << y;
      }
      EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), drawable.framebuffer)
          << "the caller's framebuffer stays bound";
      EXPECT_EQ(static_cast<GLuint>(glInteger(GL_RENDERBUFFER_BINDING)), drawable.renderbuffer);
      EXPECT_EQ(gl().glGetError(), GL_NO_ERROR);
    }
  }
}

TEST_F(EAGLTest, DrawableStorageAndPresentRefuseWhatTheyCannotServe) {
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  auto other = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_TRUE(context && other);
  auto layer = makeLayer(10, 10, 1, kEAGLColorFormatRGBA8, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(context));
  EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, layer)) << "no renderbuffer bound";
  Drawable drawable(kEAGLRenderingAPIOpenGLES2);
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "no drawable yet";
  EXPECT_FALSE(context->renderbufferStorage(GL_FRAMEBUFFER, layer)) << "wrong target";
  EXPECT_FALSE(other->renderbufferStorage(GL_RENDERBUFFER, layer)) << "not the current context";
  EXPECT_FALSE(
      context->renderbufferStorage(GL_RENDERBUFFER, makeLayer(0, 10, 1, kEAGLColorFormatRGBA8, nullptr)))
      << "empty bounds";
  EXPECT_FALSE(
      context->renderbufferStorage(GL_RENDERBUFFER, makeLayer(1e6, 10, 1, kEAGLColorFormatRGBA8, nullptr)))
      << "beyond the GL's limit";
  ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
  Drawable::attach(kEAGLRenderingAPIOpenGLES2, drawable.renderbuffer);
  EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "a layer without a sink still presents";
  EXPECT_EQ(layer->presentCount(), 1u);
  ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "the drawable was detached";
}

TEST_F(EAGLTest, TexturedQuadOfBgraRowsUnderOpenGLES1ShowsTheFirstRowAtTheTop) {
  // The fixed-function path of the software stage surface: a power-of-two BGRA texture, rows uploaded with
  // glTexSubImage2D, one quad whose top vertices take texture row 0, then present.
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(context && EAGLContext::setCurrentContext(context));
  auto sink = std::make_shared<CaptureFrameSink>();
  auto layer = makeLayer(6, 4, 1, kEAGLColorFormatRGBA8, sink);
  Drawable drawable(kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
  Drawable::attach(kEAGLRenderingAPIOpenGLES1, drawable.renderbuffer);
  const GLFunctions& g = gl();
  GLuint texture = 0;
  g.glGenTextures(1, &texture);
  g.glBindTexture(GL_TEXTURE_2D, texture);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // 6 × 4 canvas words 0xAARRGGBB: row 0 red, rows 1-3 blue; only rows 0 and 1 uploaded.
  std::vector<uint32_t> canvas(6 * 4, 0xFF0000FFu);
  std::fill(canvas.begin(), canvas.begin() + 6, 0xFFFF0000u);
  g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 6, 2, GL_BGRA, GL_UNSIGNED_BYTE, canvas.data());
  g.glViewport(0, 0, 6, 4);
  g.glClearColor(0, 0, 0, 1);
  g.glClear(GL_COLOR_BUFFER_BIT);
  g.glEnableClientState(GL_VERTEX_ARRAY);
  g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  g.glMatrixMode(GL_MODELVIEW);
  g.glLoadIdentity();
  g.glEnable(GL_TEXTURE_2D);
  const GLfloat vertices[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
  const GLfloat u = 6.0f / 8, v = 2.0f / 4;  // only the two uploaded rows fill the quad
  const GLfloat coords[] = {0, 0, u, 0, 0, v, u, v};
  g.glVertexPointer(3, GL_FLOAT, 0, vertices);
  g.glTexCoordPointer(2, GL_FLOAT, 0, coords);
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  g.glDisableClientState(GL_VERTEX_ARRAY);
  g.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(g.glGetError(), GL_NO_ERROR);
  const CaptureFrameSink::Captured frame = sink->last();
  ASSERT_EQ(frame.height, 4);
  for (int32_t y = 0; y < 4; y++) {
    EXPECT_EQ(frame.pixel(0, y), y < 2 ? 0xFF0000FFu : 0x0000FFFFu) << "row " << y;
    EXPECT_EQ(frame.pixel(5, y), frame.pixel(0, y)) << "row " << y;
  }
}

// A sink that shows frames with a GL context of its own, as a window's renderer does.
class ContextSwitchingSink : public FrameSink {
 public:
  std::shared_ptr<EAGLContext> own = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);

 protected:
  bool deliver(const Frame&, uint64_t) override { return EAGLContext::setCurrentContext(own); }
};

TEST_F(EAGLTest, PresentLeavesThePresentingContextCurrentWhateverTheSinkMadeCurrent) {
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1);
  auto sink = std::make_shared<ContextSwitchingSink>();
  ASSERT_TRUE(context && sink->own && EAGLContext::setCurrentContext(context));
  auto layer = makeLayer(2, 2, 1, kEAGLColorFormatRGBA8, sink);
  Drawable drawable(kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
  Drawable::attach(kEAGLRenderingAPIOpenGLES1, drawable.renderbuffer);
  ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(sink->frameCount(), 1u);
  EXPECT_EQ(EAGLContext::currentContext(), context);
  EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), drawable.framebuffer)
      << "GL calls reach the presenting context";
  EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "and it presents again";
}

TEST_F(EAGLTest, OffscreenFramebufferOfTheRendererSetUpIsComplete) {
  // The shape of the player's offscreen context: API 3 in the main context's share group, a 200 × 200 RGBA8
  // colour buffer and a DEPTH24 buffer of the size read back.
  auto main = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
  ASSERT_TRUE(main);
  auto offscreen = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3, main->sharegroup());
  ASSERT_TRUE(offscreen && EAGLContext::setCurrentContext(offscreen));
  const GLFunctions& g = gl();
  GLuint framebuffer = 0, colour = 0, depth = 0;
  g.glGenFramebuffers(1, &framebuffer);
  g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.glGenRenderbuffers(1, &colour);
  g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
  g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 200, 200);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  GLint width = 0, height = 0;
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 200);
  g.glGenRenderbuffers(1, &depth);
  g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
  g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  EXPECT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
  EXPECT_EQ(g.glGetError(), GL_NO_ERROR);
}

TEST(EAGLLayer, PixelSizeIsBoundsTimesScaleRounded) {
  struct Case {
    double width, height, scale;
    int32_t pixelWidth, pixelHeight;
  } cases[] = {
      {320, 480, 2, 640, 960}, {100.2, 50.6, 1, 100, 51}, {0, 10, 2, 0, 20},
      {-5, 10, 1, 0, 10},      {10, 10, -1, 10, 10},
  };
  for (const Case& c : cases) {
    EAGLLayer layer;
    layer.setBounds(c.width, c.height);
    layer.setContentsScale(c.scale);
    EXPECT_EQ(layer.pixelWidth(), c.pixelWidth) << c.width << "x" << c.height << "@" << c.scale;
    EXPECT_EQ(layer.pixelHeight(), c.pixelHeight) << c.width << "x" << c.height << "@" << c.scale;
  }
}

}  // namespace
}  // namespace host::gfx
