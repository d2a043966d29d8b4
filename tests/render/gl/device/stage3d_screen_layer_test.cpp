// The Stage3D screen layer over a real direct display context and a real GL 3D device on the software
// driver: creation, the bands cleared around the Stage3D rectangle, anti-aliasing through the render
// interface, who presents, extension names, the read-back into bitmaps and the state reset it causes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/stage3d_screen_layer.h"
#include "render/gl/video/gl_video_plane.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_video_texture3d.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

constexpr int32_t kWidth = 320, kHeight = 480;

class Stage3DView : public DisplayView {
 public:
  bool scalesStage() const override { return false; }
  void windowSize(int32_t* width, int32_t* height) const override {
    *width = kWidth;
    *height = kHeight;
  }
  SRECT playerStageRect() const override { return SRECT{}; }
  bool showsDisplayList() const override { return displayList; }
  bool displayList = false;
};

// 32-bit pixels over a vector; bottom-up on request (its first memory row is the image's last).
class RowCanvas final : public Canvas {
 public:
  RowCanvas(int32_t width, int32_t height, bool bottomUp, uint32_t format = kPixelArgb32)
      : Canvas(nullptr, width, height, format, 0),
        memory(size_t(width) * size_t(height)),
        bottomUp_(bottomUp) {
    setPixels(reinterpret_cast<uint8_t*>(memory.data()));
    setRowBytes(width * 4);
    setPixelEnd(reinterpret_cast<uint8_t*>(memory.data() + memory.size()));
  }
  bool hasStorage() const override { return true; }
  bool isBottomUp() const override { return bottomUp_; }
  uint32_t memoryAt(int32_t x, int32_t row) const {
    return memory[size_t(row) * size_t(width()) + size_t(x)];
  }
  std::vector<uint32_t> memory;

 private:
  bool bottomUp_;
};

class Stage3DLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    player.config.width = kWidth;
    player.config.height = kHeight;
    player.layer->setBounds(kWidth, kHeight);
    std::string why;
    if (!testing::makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES3, &why)) GTEST_SKIP() << why;
    player.layer->setFrameSink(frames);
    auto ri = std::make_unique<EAGLRenderInterface>(&player);
    eagl = ri.get();
    display = std::make_unique<DirectDisplayContext>(&view, std::move(ri), kWidth, kHeight, false);
    ASSERT_TRUE(display->initialize());
  }
  void TearDown() override {
    installGpuUsePolicy3D({});
    device.reset();
    layer.reset();
    display.reset();
    EAGLContext::setCurrentContext(nullptr);
  }
  // The layer with a device on it, its Stage3D rectangle and back buffer set.
  void attach(const SRECT& stage) {
    layer = createStage3DScreenLayer(display.get(), 0, 0);
    ASSERT_NE(layer, nullptr);
    layer->setStageRect(stage);
    device = std::make_unique<GlDevice3D>(layer.get(), kProfileBaseline, 40);
    ASSERT_TRUE(device->initialize());
    ASSERT_TRUE(
        device->configureBackBuffer(stage.xmax - stage.xmin, stage.ymax - stage.ymin, 0, false, 1.0f, 1.0f));
  }
  // Fills rows [top, top + count) of the Stage3D rectangle (counted from its top) with a colour.
  void fillRows(int32_t top, int32_t count, float r, float g, float b) {
    ASSERT_TRUE(layer->makeCurrent(false));
    layer->bindSurfaceFramebuffer();
    const GLFunctions& gl3 = gl();
    gl3.glEnable(GL_SCISSOR_TEST);
    gl3.glScissor(layer->surfaceOffsetX(), layer->surfaceOffsetY() + layer->stageRectHeight() - top - count,
                  layer->stageRectWidth(), count);
    gl3.glClearColor(r, g, b, 1);
    gl3.glClear(GL_COLOR_BUFFER_BIT);
    gl3.glDisable(GL_SCISSOR_TEST);
  }

  testing::TestPlatformPlayer player;
  Stage3DView view;
  std::shared_ptr<CaptureFrameSink> frames = std::make_shared<CaptureFrameSink>();
  EAGLRenderInterface* eagl = nullptr;
  std::unique_ptr<DirectDisplayContext> display;
  std::unique_ptr<Stage3DScreenLayer> layer;
  std::unique_ptr<GlDevice3D> device;
};

TEST_F(Stage3DLayers, OnlyProfilesZeroTwoAndFourOnADirectContextMakeALayerInTheUpperSlot) {
  for (int32_t profile : {-1, 1, 3, 5, 6})
    EXPECT_EQ(createStage3DScreenLayer(display.get(), profile, 0), nullptr);
  EXPECT_EQ(createStage3DScreenLayer(nullptr, 0, 0), nullptr);
  GPUDisplayContext gpu(&view, nullptr, kWidth, kHeight, false);
  EXPECT_EQ(createStage3DScreenLayer(&gpu, 0, 0), nullptr) << "a display context of kind 2";
  for (int32_t profile : {0, 2, 4}) {
    auto made = createStage3DScreenLayer(display.get(), profile, 0);
    ASSERT_NE(made, nullptr) << profile;
    EXPECT_EQ(display->layer(2), made.get());
    EXPECT_EQ(display->installedLayers(), 0) << "the upper slot is not counted";
    display->setStage3DOwnsScreen(true);
    made.reset();
    EXPECT_EQ(display->layer(2), nullptr);
    EXPECT_FALSE(display->stage3DOwnsScreen());
  }
  auto second = createStage3DScreenLayer(display.get(), 0, 1);
  EXPECT_EQ(display->layer(2), nullptr) << "only index 0 takes the slot";
}

TEST_F(Stage3DLayers, AFrameClearsTheBandsAboveAndBelowAndThe3DImageShowsUnderTheStage) {
  attach(SRECT{0, 320, 40, 440});
  EXPECT_EQ(layer->surfaceOffsetX(), 0);
  EXPECT_EQ(layer->surfaceOffsetY(), 40) << "the rectangle's lower edge in GL's upward y";
  EXPECT_EQ(layer->stageRectWidth(), 320);
  EXPECT_EQ(layer->stageRectHeight(), 400);
  EXPECT_TRUE(layer->beginFrame(true)) << "nothing presented yet: nothing to clear";
  device->clear(1, 0, 0, 1, 1, 0, 1);
  ASSERT_TRUE(device->presentToWindow(nullptr));
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ(frames->last().pixel(160, 240), 0xFF0000FFu) << "the software stage is blended over the 3D image";
  EXPECT_NE(frames->last().pixel(160, 20), 0xFF0000FFu) << "the band above the Stage3D rectangle";
  EXPECT_EQ(layer->contentRect(), (SRECT{0, 320, 0, 400}));
  EXPECT_TRUE(layer->contentChanged());
  {
    GLCallRecorder recorder;
    ASSERT_TRUE(layer->beginFrame(true));
    std::vector<std::vector<int64_t>> boxes;
    for (const GLCall& c : recorder.callsNamed("glScissor"))
      boxes.push_back({c.intArg(0), c.intArg(1), c.intArg(2), c.intArg(3)});
    EXPECT_EQ(boxes, (std::vector<std::vector<int64_t>>{{0, 440, 320, 40}, {0, 0, 320, 40}}))
        << "no side bands";
    EXPECT_EQ(recorder.callsNamed("glClear").size(), 2u);
  }
  {
    GLCallRecorder recorder;
    ASSERT_TRUE(layer->beginFrame(true));
    EXPECT_TRUE(recorder.callsNamed("glClear").empty()) << "not presented since the last frame";
  }
  // With a display list the display context begins the frame (one clear of the whole drawable).
  view.displayList = true;
  ASSERT_TRUE(device->presentToWindow(nullptr));
  GLCallRecorder recorder;
  ASSERT_TRUE(layer->beginFrame(true));
  EXPECT_TRUE(recorder.callsNamed("glScissor").empty());
  EXPECT_EQ(recorder.callsNamed("glClear").size(), 1u);
  // That frame's begin composed no layer (the Stage3D owns the screen): the stage is still blended.
  EXPECT_FALSE(display->layersDrew());
  device->clear(0, 1, 0, 1, 1, 0, 1);
  ASSERT_TRUE(device->presentToWindow(nullptr));
  EXPECT_EQ(frames->last().pixel(160, 240), 0x00FF00FFu);
}

TEST_F(Stage3DLayers, AntiAliasingAsksTheRenderInterfaceForSamplesAppliedAtTheNextPresent) {
  attach(SRECT{0, 320, 0, 480});
  for (auto [level, samples] : {std::pair{3, 4}, {1, 2}, {0, 0}}) {
    EXPECT_EQ(stage3DSampleCount(level), samples);
    const int32_t before = eagl->sampleCount();
    if (level == 3) {
      // The back buffer's storage is made at its first clear, which sets the surface's anti-aliasing.
      ASSERT_TRUE(device->configureBackBuffer(320, 480, level, false, 1.0f, 1.0f));
      device->clear(0, 0, 1, 1, 1, 0, 1);
    } else {
      ASSERT_TRUE(layer->setSurfaceAntialias(level));
    }
    EXPECT_EQ(layer->antialiasing(), level > 0);
    EXPECT_EQ(eagl->sampleCount(), before) << "level " << level << ": pending until a present";
    const size_t presented = frames->size();
    ASSERT_TRUE(device->presentToWindow(nullptr));
    EXPECT_EQ(frames->size(), presented + 1);
    EXPECT_EQ(eagl->sampleCount(), samples) << "level " << level;
  }
}

TEST_F(Stage3DLayers, TheDisplayContextPresentsOnItsOwnOnlyWhileTheStageRectangleIsEmpty) {
  attach(SRECT{0, 320, 0, 480});
  layer->setStageRect(SRECT{0, 0, 0, 0});
  EXPECT_TRUE(layer->update());
  EXPECT_FALSE(display->stage3DOwnsScreen());
  display->present();
  EXPECT_EQ(frames->size(), 1u);
  layer->setStageRect(SRECT{0, 320, 0, 480});
  EXPECT_TRUE(layer->update());
  EXPECT_TRUE(display->stage3DOwnsScreen());
  display->present();
  EXPECT_EQ(frames->size(), 1u) << "the layer presents now";
  // The depth-and-stencil request decides it as well: this display context was made without them.
  layer->configureSurface(320, 480, 2, true);
  EXPECT_FALSE(display->stage3DOwnsScreen());
  layer->configureSurface(320, 480, 2, false);
  EXPECT_TRUE(display->stage3DOwnsScreen());
  EXPECT_EQ(layer->configuredAntialias(), 2);
}

TEST_F(Stage3DLayers, ExtensionNamesEndAtASpaceOrTheEnd) {
  struct Case {
    const char* list;
    const char* name;
    bool has;
  } cases[] = {
      {"GL_A_one GL_B_two", "GL_B_two", true},
      {"GL_A_one GL_B_two", "GL_A_one", true},
      {"GL_A_one GL_B_two", "GL_A", false},
      {"GL_A_one GL_B_two", "one", true},
      {"GL_A_one GL_B_two", "GL_B_two_x", false},
      {"GL_A_one GL_A_one_more", "GL_A_one_more", true},
      {"GL_A_one_more GL_A_one", "GL_A_one", true},
      {"GL_A_one", "", false},
      {nullptr, "GL_A_one", false},
  };
  for (const Case& c : cases) EXPECT_EQ(extensionListHas(c.list, c.name), c.has) << c.name;
  attach(SRECT{0, 320, 0, 480});
  const std::string all = glStringOrEmpty(GL_EXTENSIONS);
  const std::string first = all.substr(0, all.find(' '));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(layer->hasExtension(first.c_str()));
  EXPECT_FALSE(layer->hasExtension(nullptr));
  layer->dispose();
  EXPECT_FALSE(layer->hasExtension(first.c_str())) << "disposed";
}

TEST_F(Stage3DLayers, DrawToBitmapFlipsForABottomUpCanvasAndFailsWhenTheGuardRefuses) {
  attach(SRECT{0, 32, 0, 32});
  device->clear(1, 0, 0, 1, 1, 0, 1);
  fillRows(0, 2, 0, 0, 1);  // the top two rows blue
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  RowCanvas topDown(32, 32, false);
  ASSERT_TRUE(device->readPixels(&topDown));
  EXPECT_EQ(topDown.memoryAt(3, 0), kBlue);
  EXPECT_EQ(topDown.memoryAt(3, 31), kRed);
  RowCanvas bottomUp(32, 32, true);
  ASSERT_TRUE(device->readPixels(&bottomUp));
  EXPECT_EQ(bottomUp.memoryAt(3, 0), kRed) << "the first memory row is the image's last";
  EXPECT_EQ(bottomUp.memoryAt(3, 31), kBlue);
  EXPECT_EQ(*bottomUp.pixel32(3, 0), kBlue);
  RowCanvas sixteenBit(32, 32, false, kPixelRgb555);
  EXPECT_FALSE(device->readPixels(&sixteenBit));
  installGpuUsePolicy3D({[] { return false; }, nullptr});
  RowCanvas busy(32, 32, false);
  EXPECT_FALSE(device->readPixels(&busy)) << "the GPU may not be used now";
  EXPECT_EQ(busy.memoryAt(0, 0), 0u);
}

TEST_F(Stage3DLayers, AfterTheLayerPresentsTheDisplayContextsNextPresentResetsGLState) {
  attach(SRECT{0, 320, 0, 480});
  device->clear(0, 1, 0, 1, 1, 0, 1);
  // An empty Stage3D rectangle: the display context presents as well.
  layer->setStageRect(SRECT{0, 0, 0, 0});
  layer->update();
  display->present();
  display->present();
  const int32_t settled = display->stateResets();
  display->present();
  EXPECT_EQ(display->stateResets(), settled);
  ASSERT_TRUE(device->presentToWindow(nullptr));
  const int32_t afterLayer = display->stateResets();
  display->present();
  EXPECT_EQ(display->stateResets(), afterLayer + 1);
  EXPECT_EQ(display->lock()->reason, GLDisplayContext::kLockPresent);
}

TEST_F(Stage3DLayers, TheTextureFaceAnswersTheBackBuffersRoundedReciprocals) {
  float u = -1, v = -1;
  auto bare = createStage3DScreenLayer(display.get(), 0, 1);
  bare->texture()->reciprocalSize(&u, &v);
  EXPECT_EQ(u, -1.0f) << "no device: nothing written";
  bare.reset();
  attach(SRECT{0, 100, 0, 75});
  EXPECT_EQ(layer->texture()->kind(), 0);
  EXPECT_TRUE(layer->texture()->bind());
  layer->texture()->reciprocalSize(&u, &v);
  EXPECT_EQ(u, 1.0f / 128);
  EXPECT_EQ(v, 1.0f / 96);
  eagl->powerOfTwoTextures = true;
  layer->texture()->reciprocalSize(&u, &v);
  EXPECT_EQ(v, 1.0f / 128) << "a power of two first";
}

// The device's video texture gets its frame source from the layer: a GL video plane whose current frame,
// written as YUV, is converted into the texture that the sampler binds.
TEST_F(Stage3DLayers, AVideoTextureOfTheDeviceSamplesAConvertedFrameOfAGLVideoPlane) {
  attach(SRECT{0, 64, 0, 64});
  auto* texture = static_cast<GlVideoTexture3D*>(device->createVideoTexture());
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->allocateVideoTexture(64, 32));
  auto* source = dynamic_cast<GLVideoFrameSource*>(texture->frameSink());
  ASSERT_NE(source, nullptr) << "the layer's frame source";
  texture->setVideoTextureSize(64, 32);
  GLVideoFrameTexture* frame = source->plane().currentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->requestedWidth(), 64);
  std::vector<uint8_t> y(64 * 32, 200), uv(32 * 16, 128);
  frame->lock();
  ASSERT_TRUE(frame->writeYUV(YUVFrame{y.data(), uv.data(), uv.data(), nullptr}, 0, 32, 64, 32, 0));
  frame->unlock();
  // Grey: every channel is the luminance less the black level.
  const float grey[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
  texture->setVideoTextureColorConversion(grey, 0, 16);
  texture->markNewFrame();
  bool changed = false;
  ASSERT_TRUE(texture->latchFrame(&changed));
  EXPECT_TRUE(changed);
  texture->refreshForSampler(0);
  ASSERT_NE(source->plane().convertedTexture(), 0u);
  EXPECT_EQ(texture->binding.currentName, source->plane().convertedTexture());
  const GLFunctions& g = gl();
  GLuint fb = 0;
  g.glGenFramebuffers(1, &fb);
  g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
  g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->binding.currentName,
                           0);
  uint8_t pixel[4] = {};
  g.glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.glDeleteFramebuffers(1, &fb);
  display->markFramebufferUnbound();
  EXPECT_NEAR(pixel[0], 200 - 16, 2);
  EXPECT_NEAR(pixel[2], 200 - 16, 2);
  texture->release();
}

}  // namespace
}  // namespace coreplayer
