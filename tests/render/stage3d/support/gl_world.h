// Contexts of OpenGL ES 2 and 3 on the software GL driver (surfaceless EGL), made once per suite, with a
// 16 × 16 RGBA colour renderbuffer bound as the framebuffer of each. Tests skip with EGL's reason where it
// cannot make contexts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"

namespace stage3d_testing {

class GlWorld : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 16;
  struct Context {
    std::shared_ptr<host::gfx::EAGLContext> context;
    host::gfx::GLuint framebuffer;
    host::gfx::GLuint renderbuffer;
  };
  static inline Context contexts[2] = {};

  static void SetUpTestSuite() {
    // The software driver, rasterising on the calling thread (its worker threads, still there at exit, make
    // the leak checker's suspension of threads fail).
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    if (!host::gfx::eglAvailable(&why)) return;
    for (int32_t api : {2, 3}) {
      auto& c = contexts[api - 2];
      c.context = host::gfx::EAGLContext::initWithAPI(host::gfx::EAGLRenderingAPI(api));
      if (!c.context || !host::gfx::EAGLContext::setCurrentContext(c.context)) continue;
      const host::gfx::GLFunctions& g = host::gfx::gl();
      g.glGenFramebuffers(1, &c.framebuffer);
      g.glBindFramebuffer(host::gfx::GL_FRAMEBUFFER, c.framebuffer);
      g.glGenRenderbuffers(1, &c.renderbuffer);
      g.glBindRenderbuffer(host::gfx::GL_RENDERBUFFER, c.renderbuffer);
      g.glRenderbufferStorage(host::gfx::GL_RENDERBUFFER, host::gfx::GL_RGBA8, kSize, kSize);
      g.glFramebufferRenderbuffer(host::gfx::GL_FRAMEBUFFER, host::gfx::GL_COLOR_ATTACHMENT0,
                                  host::gfx::GL_RENDERBUFFER, c.renderbuffer);
      g.glViewport(0, 0, kSize, kSize);
    }
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  static void TearDownTestSuite() {
    for (auto& c : contexts) c.context.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  void SetUp() override {
    if (!why.empty()) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
  }
  void TearDown() override { host::gfx::EAGLContext::setCurrentContext(nullptr); }

  // Makes the context of the dialect's API current (dialect 2: API 2, dialect 3: API 3).
  bool use(int32_t dialect) {
    auto& c = contexts[dialect - 2];
    return c.context && host::gfx::EAGLContext::setCurrentContext(c.context);
  }

  static inline std::string why;
};

}  // namespace stage3d_testing
