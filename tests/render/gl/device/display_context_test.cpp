// The GL display contexts on the software driver: their kinds, set-up and telemetry, the driver description,
// canvases, context loss, the state cache and the present, framebuffer sets and canvas textures. The GL's
// calls are read back through the call recorder where the rule is about what reaches the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "platform/host/threads/safe_thread.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/video/gl_planar_texture.h"
#include "tests/player/test_player.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class RecordingTelemetry : public ::Telemetry {
 public:
  RecordingTelemetry() { active = true; }
  void writeString(const char* name, const char* value) override { strings.emplace_back(name, value); }
  void writeSpan(const char* name, uint64_t, bool, bool) override { spans.push_back(name); }
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::string> spans;
};

// A 64 x 48 window showing the stage unscaled; the tests set its readiness, render scale and stage rectangle
// and read the areas it was asked to redraw.
class FixedView : public DisplayView {
 public:
  bool scalesStage() const override { return scales; }
  void windowSize(int32_t* width, int32_t* height) const override {
    *width = windowWidth;
    *height = 48;
  }
  SRECT playerStageRect() const override { return stageRect; }
  bool stageReadyToDraw() const override { return ready; }
  int32_t renderScale() const override { return scale; }
  void invalidateStageArea(const SRECT& area) override { invalidated.push_back(area); }

  bool scales = false;
  SRECT stageRect;
  int32_t windowWidth = 64;
  bool ready = false;
  int32_t scale = 1;
  std::vector<SRECT> invalidated;
};

// A canvas the platform would make for flag 0x100 (the display context only hands it on).
class MarkerCanvas : public Canvas {
 public:
  MarkerCanvas(int32_t w, int32_t h) : Canvas(nullptr, w, h, kPixelArgb32, kCanvasSoftware) {}
  bool hasStorage() const override { return false; }
};

class DisplayContexts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testing::makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES3, &why)) GTEST_SKIP() << why;
    player.telemetry = &telemetry;
    player.layer->setFrameSink(frames);
  }
  void TearDown() override { EAGLContext::setCurrentContext(nullptr); }
  template <class Context>
  std::unique_ptr<Context> make() {
    auto made =
        std::make_unique<Context>(&view, std::make_unique<EAGLRenderInterface>(&player), 64, 48, false);
    made->setSoftwareCanvasMaker(
        [](int32_t w, int32_t h, uint32_t, int32_t) { return std::make_unique<MarkerCanvas>(w, h); });
    return made;
  }
  std::string metric(const char* name) const {
    for (const auto& [n, v] : telemetry.strings)
      if (n == name) return v;
    return "(none)";
  }
  testing::TestPlatformPlayer player;
  RecordingTelemetry telemetry;
  FixedView view;
  std::shared_ptr<CaptureFrameSink> frames = std::make_shared<CaptureFrameSink>();
};

TEST_F(DisplayContexts, KindsSetUpTelemetryAndTheDriverDescription) {
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  EXPECT_EQ(gpu->kind(), 2);
  gpu.reset();
  telemetry.strings.clear();
  auto direct = make<DirectDisplayContext>();
  {
    GLCallRecorder recorder;
    recorder.answerString(GL_RENDERER, std::nullopt);
    ASSERT_TRUE(direct->initialize());
  }
  EXPECT_EQ(direct->kind(), 1);
  EXPECT_EQ(metric(".platform.gpu.kind"), "opengles2");
  EXPECT_EQ(metric(".platform.gpu.renderer"), "unknown") << "a missing string";
  EXPECT_NE(metric(".platform.gpu.vendor"), "(none)");
  EXPECT_NE(metric(".platform.gpu.version"), "(none)");
  EXPECT_NE(metric(".platform.gpu.shadinglanguageversion"), "(none)");
  std::string info;
  ASSERT_TRUE(direct->driverInfo(&info));
  const std::string renderer = reinterpret_cast<const char*>(gl().glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char*>(gl().glGetString(GL_VERSION));
  EXPECT_EQ(info, "OpenGLES2," + renderer + "," + version);
  EXPECT_EQ(direct->lock()->reason, GLDisplayContext::kLockDriverInfo);
  // The screen draws through a single-sample framebuffer set whose only framebuffer holds the drawable.
  GLFramebufferSet* screen = direct->screenSet();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isScreenTarget());
  EXPECT_EQ(screen->appliedLevel(), 0);
  EXPECT_EQ(screen->framebufferCount(), 1);
  EXPECT_EQ(screen->stepCount(), 0);
  EXPECT_EQ(screen->renderWidth(), 64) << "the drawable's size";
  // The drawable's format is the off-screen class's: RGBA8 with neither depth nor stencil.
  EXPECT_EQ(direct->formatIndex(3), 25);
  EXPECT_EQ(player.layer->drawableProperties().colorFormat, kEAGLColorFormatRGBA8);
}

// The window's render scale picks the level of the GPU context's screen: none below 2, two samples at 2,
// four above, on the software driver too (whose multisampled draws pass the scissor half a pixel before
// the box's low edges: the renderer clips them itself); the direct context's screen is always
// single-sampled.
TEST_F(DisplayContexts, TheRenderScalePicksTheScreensAntiAliasingLevel) {
  const struct {
    const char* renderer;  // the GL's renderer string
    int32_t scale;
    bool direct;
    int32_t level;
  } cases[] = {
      {"Test GPU", 1, false, 0}, {"Test GPU", 2, false, 1},
      {"Test GPU", 4, false, 2}, {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, false, 2},
      {"Test GPU", 4, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + ", scale " + std::to_string(c.scale) +
                 (c.direct ? ", direct" : ""));
    view.scale = c.scale;
    GLCallRecorder recorder;
    recorder.answerString(GL_RENDERER, c.renderer);
    std::unique_ptr<GLDisplayContext> context;
    if (c.direct)
      context = make<DirectDisplayContext>();
    else
      context = make<GPUDisplayContext>();
    ASSERT_TRUE(context->initialize());
    GLFramebufferSet* screen = context->screenSet();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->appliedLevel(), c.level);
    // A frame presented: the multisampled screen resolves into the drawable, which is read back.
    const size_t presented = frames->size();
    context->present();
    EXPECT_EQ(frames->size(), presented + 1);
  }
}

// The renderer's quality reaches the screen at its next reconfiguration (here a window grown wider), under
// the same rule as the render scale, on the software driver too.
TEST_F(DisplayContexts, AQualityChangeReachesTheScreenAtItsNextReconfiguration) {
  const struct {
    const char* renderer;
    int32_t level;  // after quality 4 and a reconfiguration
  } cases[] = {{"Test GPU", 2}, {"llvmpipe (LLVM 15.0.6, 256 bits)", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer);
    view.windowWidth = player.config.width = 64;
    player.layer->setBounds(64, 48);
    GLCallRecorder recorder;
    recorder.answerString(GL_RENDERER, c.renderer);
    auto context = make<GPUDisplayContext>();
    ASSERT_TRUE(context->initialize());
    ASSERT_NE(context->screenSet(), nullptr);
    ASSERT_EQ(context->screenSet()->appliedLevel(), 0) << "render scale 1";
    ASSERT_NE(context->renderer(), nullptr);
    context->renderer()->setQuality(4);
    view.windowWidth = player.config.width = 80;
    player.layer->setBounds(80, 48);
    ASSERT_TRUE(context->resize(80, 48));
    ASSERT_NE(context->screenSet(), nullptr);
    EXPECT_EQ(context->screenSet()->appliedLevel(), c.level);
    const size_t presented = frames->size();
    context->present();
    EXPECT_EQ(frames->size(), presented + 1);
  }
}

TEST_F(DisplayContexts, CanvasesPastTheTextureLimitAreSoftware) {
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  const int32_t limit = gpu->renderInterface()->maxTextureSize;
  std::unique_ptr<Canvas> over = gpu->createCanvas(16, limit + 1, kPixelArgb32, 0);
  ASSERT_NE(over, nullptr);
  EXPECT_NE(dynamic_cast<MarkerCanvas*>(over.get()), nullptr) << "one row past the limit: a software canvas";
  std::unique_ptr<Canvas> fits = gpu->createCanvas(16, 16, kPixelArgb32, 0);
  EXPECT_NE(dynamic_cast<GLRenderTexture*>(fits.get()), nullptr);
  EXPECT_NE(dynamic_cast<GLPlanarTexture*>(gpu->createCanvas(16, 16, kPixelArgb32, kCanvasPlanarVideo).get()),
            nullptr)
      << "a planar video canvas";
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  EXPECT_NE(dynamic_cast<MarkerCanvas*>(direct->createCanvas(8, 8, kPixelArgb32, kCanvasSoftware).get()),
            nullptr);
  EXPECT_EQ(direct->createCanvas(8, 8, kPixelArgb32, 0), nullptr);
}

// A resource of the context's list that records its walks.
class ContextResource : public GLResource {
 public:
  ContextResource(GLResourceList* list, std::string name, std::vector<std::string>* log)
      : GLResource(list), name_(std::move(name)), log_(log) {}
  void release() override { log_->push_back("release " + name_); }
  bool restore() override {
    log_->push_back("restore " + name_);
    return !fail;
  }
  bool fail = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(DisplayContexts, AContextLossRestoresEveryResourceInOrderAndAFailureStopsIt) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  std::vector<std::string> log;
  ContextResource a(direct.get(), "a", &log), b(direct.get(), "b", &log), c(direct.get(), "c", &log);
  const GLuint before = direct->copyPrograms().program(kCopySwapRedBlue);
  ASSERT_NE(before, 0u);
  direct->releaseResources();
  EXPECT_EQ(direct->stageTexture()->width(), 0) << "a released canvas texture has no size";
  EXPECT_EQ(direct->stageTexture()->height(), 0);
  EXPECT_EQ(gl().glIsProgram(before), GL_FALSE);
  log.clear();
  // The set-up releases before it builds (it makes the drawable anew), then restores in registration order.
  ASSERT_TRUE(direct->initialize());
  EXPECT_EQ(log, (std::vector<std::string>{"release a", "release b", "release c", "restore a", "restore b",
                                           "restore c"}));
  EXPECT_NE(direct->copyPrograms().program(kCopySwapRedBlue), 0u) << "compiled again on first use";
  direct->releaseResources();
  log.clear();
  b.fail = true;
  EXPECT_FALSE(direct->initialize());
  EXPECT_EQ(log, (std::vector<std::string>{"release a", "release b", "release c", "restore a", "restore b"}))
      << "c is not visited";
}

TEST_F(DisplayContexts, TheStateCacheKeepsRepeatedCallsFromTheDriver) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  GLCallRecorder recorder;
  direct->setViewport(SRECT{0, 30, 0, 20}, 1.0f);
  direct->setViewport(SRECT{0, 30, 0, 20}, 1.0f);
  EXPECT_EQ(recorder.callsNamed("glViewport").size(), 1u);
  direct->bindFramebuffer(0);
  direct->bindFramebuffer(0);
  EXPECT_EQ(recorder.callsNamed("glBindFramebuffer").size(), 1u);
  recorder.clear();
  const SRECT box{10, 20, 30, 50};
  direct->setScissor(&box);
  direct->setScissor(&box);
  const auto scissors = recorder.callsNamed("glScissor");
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ(std::vector<int64_t>(
                {scissors[0].intArg(0), scissors[0].intArg(1), scissors[0].intArg(2), scissors[0].intArg(3)}),
            std::vector<int64_t>({10, 30, 10, 20}));
  recorder.clear();
  direct->clearStage();
  const auto clears = recorder.callsNamed("glClearColor");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_DOUBLE_EQ(clears[0].floatArg(0), 1.0) << "no stage colour: the interface's white";
  EXPECT_DOUBLE_EQ(clears[0].floatArg(3), 1.0);
  // The window's stage colour, unless the view is transparent (display mode 5): then transparent black.
  struct Case {
    uint32_t mode;
    std::vector<double> rgba;
  } cases[] = {{3, {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1.0}}, {5, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    direct->setStageAppearance([&](uint32_t* mode, uint32_t* colour) {
      *mode = c.mode;
      *colour = 0xFF102030u;
      return true;
    });
    recorder.clear();
    direct->clearStage();
    const auto cleared = recorder.callsNamed("glClearColor");
    ASSERT_EQ(cleared.size(), 1u);
    for (size_t i = 0; i < 4; i++) EXPECT_NEAR(cleared[0].floatArg(i), c.rgba[i], 1e-6) << "mode " << c.mode;
  }
}

TEST(ScissorBox, ScaledToTheDesignSizeRoundsToNearest) {
  struct Case {
    SRECT r;
    int32_t drawW, drawH, designW, designH;
    bool scale;
    float cached;
    std::vector<int32_t> box;
  } cases[] = {
      {{10, 20, 30, 50}, 64, 48, 64, 48, true, 1.0f, {10, 30, 10, 20}},
      {{10, 20, 30, 50}, 64, 48, 64, 48, false, 1.0f, {10, 30, 10, 20}},
      {{1, 3, 1, 3}, 100, 100, 40, 40, true, 1.0f, {3, 3, 5, 5}},  // 2.5 -> 3, 7.5 -> 8
      {{10, 20, 30, 50}, 64, 48, 32, 24, false, 2.0f, {20, 60, 20, 40}},
  };
  for (const Case& c : cases) {
    int32_t box[4];
    scissorBox(c.r, c.drawW, c.drawH, c.designW, c.designH, c.scale, c.cached, box);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), c.box) << c.r.xmin << "," << c.r.xmax;
  }
}

TEST_F(DisplayContexts, APresentResetsGLStateOnlyAfterAnotherHolder) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  direct->present();
  const int32_t first = direct->stateResets();
  direct->present();
  direct->present();
  EXPECT_EQ(direct->stateResets(), first) << "the same context presenting again";
  { DisplayGPULock::Scope stageVideo(direct->lock(), 20); }
  direct->present();
  EXPECT_EQ(direct->stateResets(), first + 1) << "after the View's stage-video step";
  { DisplayGPULock::Scope other(direct->lock(), GLDisplayContext::kLockPresent, nullptr); }
  direct->present();
  EXPECT_EQ(direct->stateResets(), first + 2) << "after another owner";
  EXPECT_EQ(frames->size(), 5u);
}

TEST(StageDraws, WhichPartsOfTheStageTextureAreDrawn) {
  const SRECT stage{0, 100, 0, 80};
  const SRECT inside{10, 30, 10, 20}, outside{200, 220, 0, 10}, straddling{90, 120, 70, 100};
  struct Case {
    const char* what;
    std::vector<SRECT> dirty;
    SRECT destination;
    bool kept;
    std::vector<StageDraw> draws;
  } cases[] = {
      {"no dirty rectangles: the whole texture", {}, stage, true, {{stage, stage}}},
      {"dirty rectangles outside the stage: nothing", {outside}, stage, true, {}},
      {"one empty rectangle: nothing", {SRECT{}}, stage, true, {}},
      {"letterboxed: the whole texture once",
       {inside, straddling},
       SRECT{10, 90, 0, 80},
       true,
       {{stage, SRECT{10, 90, 0, 80}}}},
      {"each dirty rectangle clipped",
       {inside, straddling},
       stage,
       true,
       {{inside, inside}, {SRECT{90, 100, 70, 80}, SRECT{90, 100, 70, 80}}}},
      {"a drawable that keeps nothing: the whole texture", {inside}, stage, false, {{stage, stage}}},
      {"...even when nothing changed", {outside}, stage, false, {{stage, stage}}},
  };
  for (const Case& c : cases) EXPECT_EQ(stageDraws(c.dirty, stage, c.destination, c.kept), c.draws) << c.what;
}

class RecordingLayer : public StageLayer {
 public:
  bool frame(Frame* out) override {
    out->texture = texture;
    out->stage = SRECT{0, 8, 0, 8};
    out->content = SRECT{0, 8, 0, 8};
    out->scaleU = out->scaleV = 1.0f / 8;
    frames++;
    return texture != 0;
  }
  GLuint texture = 0;
  int32_t frames = 0;
};

TEST_F(DisplayContexts, TheDirectFrameDrawsTheStageWithTheSwapAndBlendsOnlyOverLayers) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  const GLuint swap = direct->copyPrograms().program(kCopySwapRedBlue);
  {
    GLCallRecorder recorder;
    direct->present();
    const auto used = recorder.callsNamed("glUseProgram");
    EXPECT_TRUE(std::any_of(used.begin(), used.end(), [&](const GLCall& c) {
      return c.intArg(0) == GLint(swap);
    })) << "the texture was uploaded as RGBA: red and blue are swapped in the draw";
    EXPECT_EQ(recorder.callsNamed("glDrawElements").size(), 1u) << "no dirty rectangles: the whole texture";
    const auto enabled = recorder.callsNamed("glEnable");
    EXPECT_TRUE(std::none_of(enabled.begin(), enabled.end(),
                             [](const GLCall& c) { return c.intArg(0) == GL_BLEND; }));
  }
  RecordingLayer video;
  gl().glGenTextures(1, &video.texture);
  gl().glBindTexture(GL_TEXTURE_2D, video.texture);
  gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  direct->setLayer(&video, 0);
  {
    GLCallRecorder recorder;
    direct->present();
    EXPECT_TRUE(direct->layersDrew());
    EXPECT_EQ(recorder.callsNamed("glDrawElements").size(), 2u) << "the layer, then the stage over it";
    const auto enabled = recorder.callsNamed("glEnable");
    EXPECT_TRUE(
        std::any_of(enabled.begin(), enabled.end(), [](const GLCall& c) { return c.intArg(0) == GL_BLEND; }));
  }
  EXPECT_EQ(video.frames, 1);
  direct->setLayer(nullptr, 0);
  gl().glDeleteTextures(1, &video.texture);
}

TEST_F(DisplayContexts, TheStageTexturesPixelsReachTheFrameUnchanged) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  Canvas* stage = direct->stageSurface();
  // To the software renderer the stage is a memory canvas: storage also while unlocked, no texture paths.
  EXPECT_TRUE(stage->hasStorage());
  EXPECT_FALSE(stage->isTextureBacked());
  ASSERT_TRUE(stage->lock());
  for (int32_t y = 0; y < stage->height(); y++)
    for (int32_t x = 0; x < stage->width(); x++)
      *stage->pixel32(x, y) = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x7Fu;  // ARGB
  stage->unlock(false);
  direct->present();
  ASSERT_EQ(frames->size(), 1u);
  const CaptureFrameSink::Captured f = frames->last();
  EXPECT_EQ(f.pixel(0, 0), 0x00007FFFu);
  EXPECT_EQ(f.pixel(10, 3), 0x280F7FFFu);
  EXPECT_EQ(f.pixel(63, 47), 0xFCEB7FFFu);
  // A partial lock uploads its rows; the rest of the stage stays.
  const PixelRect rows{0, 64, 10, 12};
  ASSERT_TRUE(stage->lock(&rows));
  *stage->pixel32(5, 11) = 0xFF102030u;
  stage->unlock(false);
  direct->present();
  EXPECT_EQ(frames->last().pixel(5, 11), 0x102030FFu);
  EXPECT_EQ(frames->last().pixel(10, 3), 0x280F7FFFu);
  EXPECT_EQ(std::count(telemetry.spans.begin(), telemetry.spans.end(), std::string(".rend.gl.lock")), 2);
  EXPECT_EQ(std::count(telemetry.spans.begin(), telemetry.spans.end(), std::string(".rend.gl.unlock")), 2);
  EXPECT_NE(std::find(telemetry.spans.begin(), telemetry.spans.end(), std::string(".rend.gl.swap")),
            telemetry.spans.end());
}

TEST(PixelFormats, TheChoiceFollowsDepthStencilAndSampleRules) {
  testing::TestPlatformPlayer player;
  EAGLRenderInterface ri(&player);
  ri.coverageAllowed = false;
  ri.retainedBackingAllowed = false;
  const GLPixelFormat* table = eaglPixelFormats();
  const DisplayConfiguration& config = player.config;
  struct Case {
    const char* what;
    int32_t kind;
    bool depthAndStencil, gpuOnScreen;
    int32_t index;
  } cases[] = {
      {"no samples, neither depth nor stencil (direct)", 0, false, false, 14},
      {"no samples, depth and stencil asked", 0, true, false, 2},
      {"a GPU context's screen wants 8 and 8", 0, false, true, 2},
      {"two to four samples: four beat two", 1, false, false, 25},
      {"the four-sample class", 2, false, false, 25},
      {"the four-sample class with depth and stencil", 2, true, false, 24},
  };
  for (const Case& c : cases) {
    const int32_t chosen = scorePixelFormat(table, 32, c.kind, c.depthAndStencil, c.gpuOnScreen, ri, config);
    EXPECT_EQ(chosen, c.index) << c.what;
    if (chosen < 0) continue;
    EXPECT_EQ(table[chosen].retainedBacking, 0) << c.what << ": retained backing is not allowed";
    if (c.depthAndStencil) EXPECT_TRUE(table[chosen].depth && table[chosen].stencil) << c.what;
  }
  ri.retainedBackingAllowed = true;
  EXPECT_EQ(scorePixelFormat(table, 32, 0, false, false, ri, config), 17)
      << "retained backing wins once allowed";
}

TEST(PixelFormats, AntiAliasLevels) {
  struct Case {
    int32_t value, levels, level;
  } cases[] = {{0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {3, 2, 2}, {16, 2, 2}, {3, 1, 1}, {2, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(antiAliasLevelFor(c.value, c.levels), c.level) << c.value << "/" << c.levels;
}

TEST_F(DisplayContexts, FramebufferSetsFromThePoolAndTheirSizes) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  // Two spares drawn at 128 x 128 and 256 x 64.
  GLFramebufferSet* square = direct->acquireFramebufferSet(false, 128, 128);
  GLFramebufferSet* wide = direct->acquireFramebufferSet(false, 256, 64);
  ASSERT_TRUE(square->bind(nullptr, false));
  ASSERT_TRUE(wide->bind(nullptr, false));
  EXPECT_EQ(square->drawnWidth(), 128);
  EXPECT_EQ(wide->drawnWidth(), 256);
  direct->returnFramebufferSet(wide);
  direct->returnFramebufferSet(square);
  EXPECT_EQ(direct->acquireFramebufferSet(false, 100, 100), square) << "cost 6384 against 34032";
  direct->returnFramebufferSet(square);
  // A single-sample request takes the first single-sample spare, whatever its size.
  GLFramebufferSet* single = direct->acquireFramebufferSet(true, 512, 512);
  ASSERT_TRUE(single->bind(nullptr, false));
  direct->returnFramebufferSet(single);
  EXPECT_EQ(direct->acquireFramebufferSet(true, 16, 16), single);
  direct->returnFramebufferSet(single);
  // A 100 x 50 render texture's set is built at 128 x 64 (multiples of 32, no power-of-two rounding here).
  ASSERT_EQ(direct->acquireFramebufferSet(false, 128, 128), square);  // the spares leave the pool
  ASSERT_EQ(direct->acquireFramebufferSet(false, 256, 64), wide);
  GLFramebufferSet* fresh = direct->acquireFramebufferSet(false, 100, 50);
  ASSERT_NE(fresh, square);
  ASSERT_NE(fresh, wide);
  ASSERT_TRUE(fresh->bind(nullptr, true));
  EXPECT_EQ(fresh->drawnWidth(), 128);
  EXPECT_EQ(fresh->drawnHeight(), 64);
  direct->returnFramebufferSet(fresh);
}

TEST_F(DisplayContexts, WithoutTheBlitTheScreenCopiesThenDrawsWithTheBlitProgram) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  IGPURenderInterface* ri = direct->renderInterface();
  ri->framebufferBlit = 0;
  GLFramebufferSet set(direct.get());
  set.setLevel(2);  // the four-sample entry of the off-screen table
  set.configureAsScreen(64, 48);
  ASSERT_EQ(ri->levelEntry(2, 1).samples, 4);
  ASSERT_TRUE(set.rebuild());
  ASSERT_EQ(set.stepCount(), 2);
  EXPECT_EQ(set.step(0).kind, GLFramebufferSet::kStepCopyToTexture);
  EXPECT_EQ(set.step(1).kind, GLFramebufferSet::kStepBlitProgram);
  EXPECT_NE(set.ensureBlitProgram(), 0u) << "both blit shaders compile and link";
}

TEST_F(DisplayContexts, OutOfMemoryDuringARebuildReleasesEverything) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  GLFramebufferSet* set = direct->acquireFramebufferSet(false, 64, 64);
  {
    GLCallRecorder recorder;
    for (int i = 0; i < 64; i++) recorder.failNextGetError(GL_OUT_OF_MEMORY);
    EXPECT_FALSE(set->bind(nullptr, false));
  }
  EXPECT_EQ(set->framebufferCount(), 0);
  EXPECT_EQ(set->textureCount(), 0);
  EXPECT_TRUE(set->needsRebuild());
  EXPECT_TRUE(set->bind(nullptr, false)) << "the next bind builds it again";
  direct->returnFramebufferSet(set);
}

TEST_F(DisplayContexts, CanvasTextureSizesUploadsAndReadBack) {
  EXPECT_EQ(allocatedTextureSize(100, false), 128);
  EXPECT_EQ(allocatedTextureSize(30, false), 32);
  EXPECT_EQ(allocatedTextureSize(100, true), 128);
  EXPECT_EQ(allocatedTextureSize(30, true), 32);
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  GLCanvasTexture small(gpu.get(), 100, 30, kPixelArgb32, 0);
  ASSERT_TRUE(small.createTexture());
  EXPECT_EQ(small.allocatedWidth(), 128);
  EXPECT_EQ(small.allocatedHeight(), 32);
  GLCanvasTexture texture(gpu.get(), 100, 60, kPixelArgb32, 0);
  ASSERT_TRUE(texture.createTexture());
  {
    GLCallRecorder recorder;
    const PixelRect r{10, 50, 20, 40};
    ASSERT_TRUE(texture.lock(&r));
    EXPECT_EQ(texture.getRowBytes(), 160);
    *texture.pixel32(49, 39) = 0xFFFFFFFFu;  // the last pixel of the rectangle lies in the staging buffer
    texture.unlock(false);
    const auto uploads = recorder.callsNamed("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(std::vector<int64_t>(
                  {uploads[0].intArg(2), uploads[0].intArg(3), uploads[0].intArg(4), uploads[0].intArg(5)}),
              std::vector<int64_t>({10, 20, 40, 20}));
  }
  // Read back: GL's red then blue become blue-green-red-alpha bytes.
  GLRenderTexture target(gpu.get(), 2, 1, kPixelArgb32, kCanvasRenderTarget);
  ASSERT_TRUE(target.createTexture());
  ASSERT_TRUE(target.bindForDrawing(nullptr, true));
  gl().glEnable(GL_SCISSOR_TEST);
  gl().glScissor(0, 0, 1, 1);
  gl().glClearColor(1, 0, 0, 1);
  gl().glClear(GL_COLOR_BUFFER_BIT);
  gl().glScissor(1, 0, 1, 1);
  gl().glClearColor(0, 0, 1, 1);
  gl().glClear(GL_COLOR_BUFFER_BIT);
  gl().glDisable(GL_SCISSOR_TEST);
  uint8_t bytes[8] = {};
  ASSERT_TRUE(target.readPixels(bytes, 8, 0, 0, 2, 1));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
  target.endDrawing(nullptr);
}

TEST(CanvasTextureBGRA, TheExtensionCountsOnlyAsAWholeWord) {
  struct Case {
    const char* list;
    bool found;
  } cases[] = {
      {"GL_APPLE_texture_format_BGRA8888", true},
      {"GL_OES_x GL_APPLE_texture_format_BGRA8888 GL_EXT_y", true},
      {"GL_APPLE_texture_format_BGRA8888x GL_EXT_y", false},
      {"GL_APPLE_texture_format_BGRA8888_more", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glHasExtension(c.list, "GL_APPLE_texture_format_BGRA8888"), c.found) << c.list;
}

TEST_F(DisplayContexts, AStageTextureOfTwoToTheTwentyNinthPixelsIsRefused) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  direct->renderInterface()->maxTextureSize = 1 << 20;  // the size check alone must refuse it
  DirectStageTexture huge(direct.get(), 1 << 15, 1 << 14, kPixelArgb32, 0x4840);
  EXPECT_FALSE(huge.createTexture());
  DirectStageTexture small(direct.get(), 8, 8, kPixelArgb32, 0x4840);
  EXPECT_TRUE(small.createTexture());
}

TEST_F(DisplayContexts, ADirectFrameClearsItsDirtyRectanglesOnlyOverAReadyUnscaledStage) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  direct->paint(4, 6, 10, 8);
  direct->paint(30, 0, 5, 48);
  auto scissors = [](GLCallRecorder& recorder) {
    std::vector<std::vector<int64_t>> boxes;
    for (const GLCall& c : recorder.callsNamed("glScissor"))
      boxes.push_back({c.intArg(0), c.intArg(1), c.intArg(2), c.intArg(3)});
    return boxes;
  };
  struct Case {
    const char* what;
    bool ready, letterboxed;
    std::vector<std::vector<int64_t>> boxes;
  } cases[] = {
      {"ready and unscaled: each rectangle, y from the bottom",
       true,
       false,
       {{4, 34, 10, 8}, {30, 0, 5, 48}}},
      {"content not ready", false, false, {}},
      {"letterboxed", true, true, {}},
  };
  for (const Case& c : cases) {
    view.ready = c.ready;
    view.scales = c.letterboxed;
    view.stageRect = c.letterboxed ? SRECT{0, 32, 0, 32} : SRECT{};
    GLCallRecorder recorder;
    direct->clearStage();
    EXPECT_EQ(scissors(recorder), c.boxes) << c.what;
    EXPECT_EQ(recorder.callsNamed("glClear").size(), 1 + c.boxes.size()) << c.what;
    if (!c.boxes.empty()) {
      const auto colours = recorder.callsNamed("glClearColor");
      ASSERT_EQ(colours.size(), 2u);
      for (size_t i = 0; i < 4; i++) EXPECT_EQ(colours[1].floatArg(i), 0.0) << "transparent black";
    }
  }
  // The GPU context clears the whole screen only.
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  gpu->paint(4, 6, 10, 8);
  view.ready = true;
  view.scales = false;
  GLCallRecorder recorder;
  gpu->clearStage();
  EXPECT_TRUE(recorder.callsNamed("glScissor").empty());
}

TEST_F(DisplayContexts, ARegionClearedFrameStillShowsTheWholeStage) {
  // Over a ready stage every dirty rectangle is cleared to transparent black first; the whole stage texture
  // is drawn after it, so the frame is the stage's pixels and nothing of the clear.
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  view.ready = true;
  Canvas* stage = direct->stageSurface();
  ASSERT_TRUE(stage->lock());
  for (int32_t y = 0; y < stage->height(); y++)
    for (int32_t x = 0; x < stage->width(); x++) *stage->pixel32(x, y) = 0xFF336699u;
  stage->unlock(false);
  direct->paint(8, 8, 16, 16);
  direct->present();
  ASSERT_EQ(frames->size(), 1u);
  for (int32_t y = 0; y < 48; y += 7)
    for (int32_t x = 0; x < 64; x += 7) ASSERT_EQ(frames->last().pixel(x, y), 0x336699FFu) << x << "," << y;
}

// A layer whose emptiness, new content and stage rectangle the tests set.
class MarkedLayer : public StageLayer {
 public:
  bool frame(Frame*) override { return false; }
  bool isEmpty() const override { return empty; }
  bool hasNewContent() const override { return fresh; }
  bool empty = false;
  bool fresh = false;
};

TEST_F(DisplayContexts, LayersReportNewContentAndMarkTheirAreasForRedraw) {
  auto direct = make<DirectDisplayContext>();
  MarkedLayer lower, upper;
  struct Case {
    const char* what;
    bool lowerSet, lowerFresh, upperSet, upperEmpty, upperFresh, changed;
  } cases[] = {
      {"no layers", false, false, false, false, false, false},
      {"the lower layer's new content", true, true, false, false, false, true},
      {"the upper layer's new content", true, false, true, false, true, true},
      {"an empty upper layer does not count", false, false, true, true, true, false},
      {"nothing new", true, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    lower.fresh = c.lowerFresh;
    upper.empty = c.upperEmpty;
    upper.fresh = c.upperFresh;
    direct->setLayer(c.lowerSet ? &lower : nullptr, 0);
    direct->setLayer(c.upperSet ? &upper : nullptr, 2);
    EXPECT_EQ(direct->layerContentChanged(), c.changed) << c.what;
  }
  // Both areas in the window's render units; an inverted one marks nothing.
  view.scale = 4;
  lower.setStageRect(SRECT{1, 5, 2, 6});
  upper.setStageRect(SRECT{10, 20, 30, 40});
  direct->setLayer(&lower, 0);
  direct->setLayer(&upper, 2);
  direct->invalidateLayers();
  EXPECT_EQ(view.invalidated, (std::vector<SRECT>{SRECT{4, 20, 8, 24}, SRECT{40, 80, 120, 160}}));
  view.invalidated.clear();
  upper.setStageRect(SRECT{20, 10, 30, 40});
  direct->invalidateLayers();
  EXPECT_EQ(view.invalidated, (std::vector<SRECT>{SRECT{4, 20, 8, 24}}));
  direct->setLayer(nullptr, 0);
  direct->setLayer(nullptr, 2);
}

TEST_F(DisplayContexts, TheWindowQueryMakesTheContextCurrentForAWindowWithASize) {
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  EAGLContext::setCurrentContext(nullptr);
  EXPECT_TRUE(gpu->queryWindow());
  EXPECT_EQ(EAGLContext::currentContext(), player.context);
  EAGLContext::setCurrentContext(nullptr);
  view.windowWidth = 0;
  EXPECT_FALSE(gpu->queryWindow()) << "a window of no width";
  EXPECT_EQ(EAGLContext::currentContext(), nullptr);
  view.windowWidth = 64;
  EAGLContext::setCurrentContext(player.context);
  gpu.reset();
  auto direct = make<DirectDisplayContext>();
  EXPECT_FALSE(direct->queryWindow()) << "only the GPU context asks the window";
}

TEST_F(DisplayContexts, TheDirectDrawableAlwaysKeepsItsPixelsAndTheGPUOnesFollowItsFormat) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  EXPECT_TRUE(direct->retainedBacking());
  direct->setRetainedBacking(false);
  EXPECT_TRUE(direct->retainedBacking()) << "the stage texture keeps the whole stage";
  EXPECT_TRUE(direct->keepsPartialFrames());
  direct.reset();
  auto gpu = make<GPUDisplayContext>();
  ASSERT_TRUE(gpu->initialize());
  EXPECT_FALSE(gpu->retainedBacking()) << "the platform allows no retained backing";
  gpu->setRetainedBacking(true);
  EXPECT_TRUE(gpu->retainedBacking());
}

TEST_F(DisplayContexts, TheDirectSnapshotCopiesTheStagesPixels) {
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  std::vector<uint32_t> held;
  class Held final : public Canvas {
   public:
    Held(int32_t w, int32_t h, std::vector<uint32_t>* rows) : Canvas(nullptr, w, h, kPixelArgb32, 0x100) {
      rows->assign(size_t(w * h), 0);
      setRowBytes(w * 4);
      setPixels(reinterpret_cast<uint8_t*>(rows->data()));
    }
    bool hasStorage() const override { return true; }
  };
  direct->setSoftwareCanvasMaker([&](int32_t w, int32_t h, uint32_t, int32_t flags) {
    EXPECT_EQ(flags, kCanvasSoftware);
    return std::make_unique<Held>(w, h, &held);
  });
  Canvas* stage = direct->stageSurface();
  ASSERT_TRUE(stage->lock());
  for (int32_t y = 0; y < stage->height(); y++)
    for (int32_t x = 0; x < stage->width(); x++) *stage->pixel32(x, y) = uint32_t(y * 64 + x);
  stage->unlock(false);
  std::unique_ptr<Canvas> snap = direct->snapshot();
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->width(), 64);
  EXPECT_EQ(snap->height(), 48);
  ASSERT_EQ(held.size(), 64u * 48u);
  for (size_t i = 0; i < held.size(); i++) ASSERT_EQ(held[i], uint32_t(i)) << i;
}

TEST_F(DisplayContexts, APlayersRegisteredThreadGetsCanvasesWithoutTakingTheGLContext) {
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* core = world.makePlayer();
  player.core = core;
  auto direct = make<DirectDisplayContext>();
  ASSERT_TRUE(direct->initialize());
  // The main thread lets go of the context, so that another thread could take it.
  EAGLContext::setCurrentContext(nullptr);
  struct Ask {
    DirectDisplayContext* context;
    std::unique_ptr<Canvas> canvas;
    bool tookContext = false;
    static void entry(void* self) {
      auto* a = static_cast<Ask*>(self);
      a->canvas = a->context->createCanvas(8, 8, kPixelArgb32, kCanvasSoftware);
      a->tookContext = EAGLContext::currentContext() != nullptr;
      EAGLContext::setCurrentContext(nullptr);
    }
  };
  struct Case {
    const char* what;
    bool registered;
    bool takes;
  } cases[] = {{"a thread of the player's list", true, false}, {"any other thread", false, true}};
  for (const Case& c : cases) {
    Ask ask;
    ask.context = direct.get();
    host::TSafeThread thread;
    ASSERT_TRUE(thread.start(&Ask::entry, &ask, 0, "canvas", c.registered ? &core->threads : nullptr));
    ASSERT_TRUE(thread.stop(10000));
    EXPECT_NE(ask.canvas, nullptr) << c.what;
    EXPECT_EQ(ask.tookContext, c.takes) << c.what;
  }
  EXPECT_FALSE(core->isRegisteredThread(nullptr)) << "the main thread";
  ASSERT_TRUE(EAGLContext::setCurrentContext(player.context));
  direct.reset();
  player.core = nullptr;
  tarro::testing::TestPlayerWorld::destroyPlayer(core);
}

}  // namespace
}  // namespace coreplayer
