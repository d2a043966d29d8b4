// The GL call recorder: calls through the table are recorded with their arguments, forwarded to the GL when
// asked, and the table is restored when the recorder ends.
#include "platform/host/gfx/gl_call_recorder.h"

#include <gtest/gtest.h>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"

namespace host::gfx {
namespace {

TEST(GLCallRecorder, RecordsNamesAndArgumentsInOrderWithoutAContext) {
  const auto realTexSubImage = gl().glTexSubImage2D;
  const uint8_t pixels[16] = {};
  {
    GLCallRecorder recorder(false);
    EXPECT_NE(gl().glTexSubImage2D, realTexSubImage);
    gl().glBindTexture(GL_TEXTURE_2D, 7);
    gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 10, 500, 20, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    gl().glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(gl().glGetError(), GL_NO_ERROR) << "not forwarded: zero";
    const std::vector<GLCall> calls = recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "glBindTexture");
    EXPECT_EQ(calls[0].intArg(1), 7);
    const GLCall& upload = calls[1];
    EXPECT_EQ(upload.name, "glTexSubImage2D");
    ASSERT_EQ(upload.args.size(), 9u);
    EXPECT_EQ(upload.intArg(0), GL_TEXTURE_2D);
    EXPECT_EQ(upload.intArg(3), 10) << "y offset";
    EXPECT_EQ(upload.intArg(5), 20) << "height";
    EXPECT_EQ(upload.intArg(6), GL_BGRA);
    EXPECT_EQ(upload.pointerArg(8), pixels);
    EXPECT_EQ(upload.pointerArg(0), nullptr) << "not a pointer";
    EXPECT_DOUBLE_EQ(calls[2].floatArg(1), 0.5);
    EXPECT_EQ(recorder.callsNamed("glTexSubImage2D").size(), 1u);
    recorder.clear();
    EXPECT_TRUE(recorder.calls().empty());
  }
  EXPECT_EQ(gl().glTexSubImage2D, realTexSubImage) << "the table is restored";
}

TEST(GLCallRecorder, ForwardsToTheGLOfTheCurrentContext) {
  std::string why;
  if (!eglAvailable(&why)) GTEST_SKIP() << "no EGL here: " << why;
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(context && EAGLContext::setCurrentContext(context));
  GLCallRecorder recorder;
  GLuint texture = 0;
  gl().glGenTextures(1, &texture);
  gl().glBindTexture(GL_TEXTURE_2D, texture);
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(gl().glIsTexture(texture), GL_TRUE);
  gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(gl().glGetError(), GL_NO_ERROR) << "BGRA textures under OpenGL ES 1";
  const std::vector<GLCall> calls = recorder.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, "glGenTextures");
  EXPECT_EQ(calls[3].name, "glTexImage2D");
  EXPECT_EQ(calls[3].intArg(6), GL_BGRA);
  EAGLContext::setCurrentContext(nullptr);
}

// A test stands in for a driver it does not have: canned strings (or null), integers and queued errors,
// recorded like any call; everything not canned still reaches the GL.
TEST(GLCallRecorder, AnswersCannedStringsIntegersAndErrors) {
  std::string why;
  if (!eglAvailable(&why)) GTEST_SKIP() << "no EGL here: " << why;
  auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_TRUE(context && EAGLContext::setCurrentContext(context));
  {
    GLCallRecorder recorder;
    recorder.answerString(GL_VENDOR, "Imagination Technologies");
    recorder.answerString(GL_RENDERER, std::nullopt);
    recorder.answerInteger(GL_MAX_TEXTURE_SIZE, 1234);
    recorder.failNextGetError(GL_OUT_OF_MEMORY);
    recorder.failNextGetError(GL_INVALID_ENUM);
    EXPECT_STREQ(reinterpret_cast<const char*>(gl().glGetString(GL_VENDOR)), "Imagination Technologies");
    EXPECT_EQ(gl().glGetString(GL_RENDERER), nullptr);
    EXPECT_NE(gl().glGetString(GL_VERSION), nullptr) << "not canned: the GL's own";
    GLint value = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(value, 1234);
    gl().glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &value);
    EXPECT_GT(value, 0);
    EXPECT_NE(value, 1234);
    EXPECT_EQ(gl().glGetError(), GL_OUT_OF_MEMORY) << "queued errors first, in order";
    EXPECT_EQ(gl().glGetError(), GL_INVALID_ENUM);
    EXPECT_EQ(gl().glGetError(), GL_NO_ERROR) << "then the GL's";
    EXPECT_EQ(recorder.callsNamed("glGetString").size(), 3u);
    EXPECT_EQ(recorder.callsNamed("glGetError").size(), 3u);
  }
  EXPECT_EQ(gl().glGetString(GL_RENDERER) == nullptr, false) << "the hooks end with the recorder";
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace host::gfx
