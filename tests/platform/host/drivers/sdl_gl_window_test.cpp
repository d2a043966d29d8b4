// A GL window under SDL's offscreen video driver (GL on the machine's Mesa): the stage's OpenGL ES 2 and 3
// contexts are the window's own, share objects within their group, present by a scaled blit into the window's
// framebuffer and hand the frame on marked as shown; API 1 stays surfaceless; frames drawn in software reach
// the window through its OpenGL ES 2 renderer; other threads' contexts and, once the window is gone, all
// contexts are surfaceless.
// The offscreen driver's window framebuffer is a pbuffer, which keeps its pixels after the swap, so the test
// reads what the blit drew there; on a window system the swap shows it instead, which is not proven here.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/drivers/sdl_driver.h"
#include "platform/host/drivers/sdl_frame_sink.h"
#include "platform/host/gfx/context_source.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"

namespace host::drivers {
namespace {

using namespace gfx;  // the GL names and types

// Keeps each frame's top-left and bottom-left pixels (0xRRGGBBAA; 0 without pixels) and whether a window
// already showed it.
class MarkSink : public gfx::FrameSink {
 public:
  explicit MarkSink(bool needsPixels = true) : needsPixels_(needsPixels) {}
  bool needsShownFramePixels() const override { return needsPixels_; }
  struct Seen {
    bool shownInWindow;
    uint32_t top;
    uint32_t bottom;
  };
  std::vector<Seen> seen;

 protected:
  bool deliver(const gfx::Frame& frame, uint64_t) override {
    auto pixel = [&](int32_t y) {
      if (!frame.pixels) return 0u;
      const uint8_t* p = frame.row(y);
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    seen.push_back({frame.shownInWindow, pixel(0), pixel(frame.height - 1)});
    return true;
  }

 private:
  bool needsPixels_;
};

GLint glInteger(GLenum name) {
  GLint value = -1;
  gl().glGetIntegerv(name, &value);
  return value;
}

// The window framebuffer's pixel at (x, y), GL rows from the bottom, as 0xRRGGBBAA.
uint32_t windowPixel(int x, int y) {
  const GLint read = glInteger(GL_FRAMEBUFFER_BINDING);
  gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
  uint8_t p[4] = {};
  gl().glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  gl().glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(read));
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class SdlGlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!gfx::eglAvailable(&why)) GTEST_SKIP() << "no EGL here: " << why;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    driver = std::make_unique<SdlDriver>(loop);
    SdlWindowOptions options;
    options.widthPoints = 16;
    options.heightPoints = 8;
    options.scale = 2;  // 32 × 16 window pixels
    options.gl = true;
    std::string error;
    if (!driver->open(options, &error)) GTEST_SKIP() << "SDL opens no window here: " << error;
    if (!driver->options().gl) GTEST_SKIP() << "SDL makes no GL window here";
  }
  void TearDown() override {
    EAGLContext::setCurrentContext(nullptr);
    driver.reset();
  }

  RunLoop loop;
  std::unique_ptr<SdlDriver> driver;
};

// A drawable of the layer's size in the current context, bound: red below, green in the top half.
struct Drawable {
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  bool make(EAGLContext& context, const std::shared_ptr<gfx::EAGLLayer>& layer) {
    gl().glGenRenderbuffers(1, &renderbuffer);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (!context.renderbufferStorage(GL_RENDERBUFFER, layer)) return false;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const int32_t w = layer->pixelWidth();
    const int32_t h = layer->pixelHeight();
    gl().glViewport(0, 0, w, h);
    gl().glClearColor(1, 0, 0, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    gl().glEnable(GL_SCISSOR_TEST);
    gl().glScissor(0, h / 2, w, h - h / 2);
    gl().glClearColor(0, 1, 0, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    // The scissor stays on: the blit into the window must not be clipped by it.
    gl().glScissor(0, 0, 1, 1);
    return gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
};

std::shared_ptr<gfx::EAGLLayer> makeLayer(std::shared_ptr<gfx::FrameSink> sink) {
  auto layer = std::make_shared<gfx::EAGLLayer>();
  layer->setBounds(8, 4);  // a quarter of the window's pixels each way
  layer->setFrameSink(std::move(sink));
  return layer;
}

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;

TEST_F(SdlGlWindowTest, TheGpuApisContextsAreTheWindowsAndPresentIntoItScaled) {
  for (gfx::EAGLRenderingAPI api : {gfx::kEAGLRenderingAPIOpenGLES2, gfx::kEAGLRenderingAPIOpenGLES3}) {
    SCOPED_TRACE(testing::Message() << "API " << api);
    std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(api);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->isWindowContext());
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    auto sink = std::make_shared<MarkSink>();
    auto layer = makeLayer(sink);
    Drawable drawable;
    ASSERT_TRUE(drawable.make(*context, layer));
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(sink->seen.size(), 1u);
    EXPECT_TRUE(sink->seen[0].shownInWindow);
    EXPECT_EQ(sink->seen[0].top, kGreen) << "the frame is still read back, top row first";
    EXPECT_EQ(sink->seen[0].bottom, kRed);
    EXPECT_EQ(EAGLContext::currentContext(), context);
    EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), drawable.framebuffer);
    // The whole window shows the drawable, scaled four times: red below, green above, up to the far corner,
    // and smoothed where they meet (rows 7 and 8 mix both).
    for (int y : {0, 5, 10, 15}) {
      EXPECT_EQ(windowPixel(0, y), y < 8 ? kRed : kGreen) << "row " << y;
      EXPECT_EQ(windowPixel(31, y), y < 8 ? kRed : kGreen) << "row " << y;
    }
    for (int y : {7, 8}) {
      const uint32_t mixed = windowPixel(16, y);
      EXPECT_TRUE((mixed >> 24) > 0x20 && ((mixed >> 16) & 0xff) > 0x20) << std::hex << mixed;
    }
    EXPECT_TRUE(gl().glIsEnabled(GL_SCISSOR_TEST)) << "the caller's scissor stays on";
    // A sink that needs no pixels gets the frame without a read-back; the window still shows it.
    auto counting = std::make_shared<MarkSink>(false);
    layer->setFrameSink(counting);
    gl().glDisable(GL_SCISSOR_TEST);
    gl().glClearColor(0, 0, 1, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(counting->seen.size(), 1u);
    EXPECT_TRUE(counting->seen[0].shownInWindow);
    EXPECT_EQ(counting->seen[0].top, 0u) << "no pixels";
    EXPECT_EQ(windowPixel(31, 15), 0x0000FFFFu);
    EXPECT_EQ(gl().glGetError(), GL_NO_ERROR);
    EAGLContext::setCurrentContext(nullptr);
  }
}

TEST_F(SdlGlWindowTest, AGroupKeepsWhereItsFirstContextCameFrom) {
  auto first = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3);
  ASSERT_TRUE(first && first->isWindowContext());
  ASSERT_TRUE(EAGLContext::setCurrentContext(first));
  GLuint texture = 0;
  gl().glGenTextures(1, &texture);
  gl().glBindTexture(GL_TEXTURE_2D, texture);
  // A second member is the window's too and sees the first one's texture; making it leaves the first current.
  auto second = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES2, first->sharegroup());
  ASSERT_TRUE(second && second->isWindowContext());
  EXPECT_EQ(EAGLContext::currentContext(), first);
  EXPECT_EQ(static_cast<GLuint>(glInteger(GL_TEXTURE_BINDING_2D)), texture);
  ASSERT_TRUE(EAGLContext::setCurrentContext(second));
  EXPECT_TRUE(gl().glIsTexture(texture));
  // API 1 is never the window's: alone it is surfaceless; in the window's group it cannot be made.
  auto es1 = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(es1);
  EXPECT_FALSE(es1->isWindowContext());
  EXPECT_FALSE(EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES1, first->sharegroup()));
  // Switching between the two kinds on one thread reaches each one's GL.
  ASSERT_TRUE(EAGLContext::setCurrentContext(es1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gl().glGetString(GL_VERSION))).rfind("OpenGL ES-CM", 0),
            0u);
  ASSERT_TRUE(EAGLContext::setCurrentContext(first));
  EXPECT_EQ(static_cast<GLuint>(glInteger(GL_TEXTURE_BINDING_2D)), texture);
  // Another thread gets no context of the window's group, and its own contexts are surfaceless.
  bool joined = true;
  bool ownIsWindows = true;
  std::thread([&] {
    joined = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3, first->sharegroup()) != nullptr;
    auto own = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3);
    ownIsWindows = !own || own->isWindowContext();
  }).join();
  EXPECT_FALSE(joined);
  EXPECT_FALSE(ownIsWindows);
}

TEST_F(SdlGlWindowTest, SoftwareFramesReachTheWindowThroughItsRenderer) {
  // The shape of a GPU run that fell back: an API 1 surfaceless context presents, and the window's sink
  // draws the frame with the window's renderer.
  auto context = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(context && !context->isWindowContext());
  ASSERT_TRUE(EAGLContext::setCurrentContext(context));
  auto sink = std::make_shared<SdlFrameSink>(*driver);
  std::vector<uint8_t> pixels(32 * 16 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const bool top = i < pixels.size() / 2;
    pixels[i] = top ? 0x10 : 0xf0;
    pixels[i + 1] = 0x80;
    pixels[i + 2] = top ? 0xf0 : 0x10;
    pixels[i + 3] = 0xff;
  }
  gfx::Frame frame;
  frame.pixels = pixels.data();
  frame.width = 32;
  frame.height = 16;
  frame.rowBytes = 32 * 4;
  ASSERT_TRUE(sink->submit(frame));
  auto* renderer = static_cast<SDL_Renderer*>(driver->glRenderer());
  ASSERT_NE(renderer, nullptr);
  uint8_t got[4] = {};
  SDL_Rect top{3, 2, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &top, SDL_PIXELFORMAT_RGBA32, got, 4), 0) << SDL_GetError();
  EXPECT_EQ(std::vector<uint8_t>(got, got + 3), (std::vector<uint8_t>{0x10, 0x80, 0xf0}));
  SDL_Rect bottom{30, 14, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &bottom, SDL_PIXELFORMAT_RGBA32, got, 4), 0) << SDL_GetError();
  EXPECT_EQ(std::vector<uint8_t>(got, got + 3), (std::vector<uint8_t>{0xf0, 0x80, 0x10}));
  // A frame a window's context already showed is left alone: the window keeps its pixels.
  std::vector<uint8_t> black(pixels.size(), 0);
  frame.pixels = black.data();
  frame.shownInWindow = true;
  EXPECT_TRUE(sink->submit(frame));
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &top, SDL_PIXELFORMAT_RGBA32, got, 4), 0) << SDL_GetError();
  EXPECT_EQ(std::vector<uint8_t>(got, got + 3), (std::vector<uint8_t>{0x10, 0x80, 0xf0}));
  // The surfaceless context can be made current again and draws.
  ASSERT_TRUE(EAGLContext::setCurrentContext(context));
  EXPECT_NE(gl().glGetString(GL_VERSION), nullptr);
}

TEST_F(SdlGlWindowTest, OnceTheWindowIsGoneContextsAreSurfacelessAndOldOnesRefuse) {
  auto windowed = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3);
  ASSERT_TRUE(windowed && windowed->isWindowContext());
  driver.reset();
  EXPECT_EQ(gfx::installedContextSource(), nullptr);
  auto later = EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->isWindowContext());
  EXPECT_FALSE(EAGLContext::setCurrentContext(windowed));
  EXPECT_FALSE(EAGLContext::initWithAPI(gfx::kEAGLRenderingAPIOpenGLES3, windowed->sharegroup()));
  EXPECT_TRUE(EAGLContext::setCurrentContext(later));
}

}  // namespace
}  // namespace host::drivers
