// Video textures of the GL device on the software driver, fed by a test frame source (one 1 x 1 RGBA GL
// texture per frame, written by a test producer): invalid until a source holds a frame, one source however
// often it is allocated, size changes passed to the sink only when they change, latching, the frame brought
// in on the sampler's unit, never a render target, and a sampler skipped while sampling is off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_video_texture3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

struct SourceLog {
  int32_t created = 0;
  int32_t latches = 0;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  std::vector<int32_t> units;
};

class TestFrameSource final : public GpuVideoFrameSource, public VideoFrameSink {
 public:
  TestFrameSource(SourceLog& log, int32_t* frames, uint32_t* colour)
      : log_(log), frames_(frames), colour_(colour) {
    log_.created++;
  }
  VideoFrameSink* frameSink() override { return this; }
  void setFrameSize(int32_t w, int32_t h) override { log_.sizes.emplace_back(w, h); }
  // The first pixel, as RGBA, is the frame's colour.
  bool writeFrame(const uint8_t* bgra, int32_t) override {
    const uint8_t rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
    std::memcpy(colour_, rgba, 4);
    ++*frames_;
    return true;
  }
  bool hasCurrentFrame() const override { return *frames_ > 0; }
  GLuint currentFrameName(int32_t unit) override {
    if (*frames_ == 0) return 0;
    log_.units.push_back(unit);
    const GLFunctions& g = gl();
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    if (!name_) g.glGenTextures(1, &name_);
    g.glBindTexture(GL_TEXTURE_2D, name_);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colour_);
    return name_;
  }
  GLenum currentFrameTarget() const override { return *frames_ > 0 ? GL_TEXTURE_2D : 0; }
  int32_t latchCurrentFrame(const float*, int32_t, float, bool* changed) override {
    log_.latches++;
    if (*frames_ == 0) return 0;
    *changed = true;
    return 1;
  }

 private:
  SourceLog& log_;
  int32_t* frames_;
  uint32_t* colour_;
  GLuint name_ = 0;
};

class VideoTextures : public GlDeviceWorld {
 protected:
  void begin(const std::string& fragment = "tex oc, v0, fs0") {
    ASSERT_TRUE(start(3));
    ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
    device->clear(0, 0, 0, 1, 1, 0, 7);
    platform->videoSources = [this] { return std::make_unique<TestFrameSource>(log, &frames, &colour); };
    device->setProgram(program("mov op, va0\nmov v0, va1", fragment));
    q = quad(-1, -1, 1, 1);
  }
  GlVideoTexture3D* video() { return static_cast<GlVideoTexture3D*>(own(device->createVideoTexture())); }
  // The test producer: a frame of one colour (0xAABBGGRR) delivered and announced.
  void deliver(GlVideoTexture3D* t, uint32_t rgba) {
    colour = rgba;
    frames++;
    t->markNewFrame();
  }
  // Draws the quad; whether validation let it through.
  bool draw() { return device->drawTriangles(q.indices, 0, 2, 0, 0) && device->validateDrawState(nullptr); }

  SourceLog log;
  int32_t frames = 0;
  uint32_t colour = 0;
  Quad q{};
};

TEST_F(VideoTextures, InvalidUntilASourceHoldsAFrameAndOneSourceOnly) {
  begin();
  GlVideoTexture3D* t = video();
  device->setTextureSlot(0, t, nullptr);
  auto noRenderer = std::move(platform->videoSources);
  EXPECT_FALSE(t->allocateVideoTexture(16, 16)) << "no GPU renderer, no source";
  EXPECT_EQ(t->frameSink(), nullptr);
  platform->videoSources = std::move(noRenderer);
  EXPECT_FALSE(t->isValid());
  EXPECT_EQ(t->baseLevel, -1);
  ASSERT_TRUE(t->allocateVideoTexture(16, 16));
  ASSERT_TRUE(t->allocateVideoTexture(32, 32));
  EXPECT_EQ(log.created, 1);
  EXPECT_NE(t->frameSink(), nullptr);
  EXPECT_EQ(t->baseLevel, 0);
  EXPECT_FALSE(t->isValid()) << "a source without a frame";
  EXPECT_FALSE(draw());
  deliver(t, 0xFF20C040u);
  EXPECT_TRUE(t->isValid());
  EXPECT_TRUE(draw());
  for (uint32_t pixel : readBack()) ASSERT_EQ(pixel, 0xFF40C020u);
  // Closing the stream drops the source: the texture is invalid again.
  t->detachFrameSource();
  EXPECT_FALSE(t->isValid());
  EXPECT_EQ(t->frameSink(), nullptr);
}

TEST_F(VideoTextures, OnlyANewSizeReachesTheSink) {
  begin();
  GlVideoTexture3D* t = video();
  EXPECT_TRUE(t->setVideoTextureSize(8, 8)) << "no source yet";
  ASSERT_TRUE(t->allocateVideoTexture(8, 8));
  EXPECT_TRUE(t->setVideoTextureSize(8, 8));
  EXPECT_TRUE(log.sizes.empty()) << "the stored size";
  EXPECT_TRUE(t->setVideoTextureSize(320, 240));
  EXPECT_TRUE(t->setVideoTextureSize(320, 240));
  EXPECT_EQ(log.sizes, (std::vector<std::pair<int32_t, int32_t>>{{320, 240}}));
  EXPECT_EQ(t->width, 320);
  EXPECT_EQ(t->height, 240);
}

TEST_F(VideoTextures, LatchingTakesOnlyPendingFrames) {
  begin();
  GlVideoTexture3D* t = video();
  bool changed = false;
  EXPECT_FALSE(t->latchFrame(&changed)) << "no source";
  EXPECT_TRUE(t->needsLatch);
  ASSERT_TRUE(t->allocateVideoTexture(1, 1));
  deliver(t, 0xFFFFFFFFu);
  EXPECT_TRUE(t->latchFrame(&changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(log.latches, 1);
  for (bool before : {false, true}) {
    changed = before;
    EXPECT_TRUE(t->latchFrame(&changed));
    EXPECT_EQ(changed, before) << "nothing pending: untouched";
  }
  EXPECT_EQ(log.latches, 1);
  // The draw latches a new frame.
  device->setTextureSlot(0, t, nullptr);
  deliver(t, 0xFF0000FFu);
  EXPECT_TRUE(draw());
  EXPECT_EQ(log.latches, 2);
  EXPECT_EQ(readBack()[0], 0xFFFF0000u);
}

TEST_F(VideoTextures, TheFrameComesInOnTheSamplersUnit) {
  begin("tex oc, v0, fs3");
  GlVideoTexture3D* t = video();
  ASSERT_TRUE(t->allocateVideoTexture(1, 1));
  deliver(t, 0xFF00FF00u);
  {
    ASSERT_TRUE(platform->makeCurrent(false));
    t->refreshForSampler(3);
  }
  EXPECT_EQ(log.units, std::vector<int32_t>{3});
  EXPECT_NE(t->binding.currentName, 0u);
  EXPECT_EQ(t->binding.target, GLenum(GL_TEXTURE_2D));
  device->setTextureSlot(3, t, nullptr);
  EXPECT_TRUE(draw());
  EXPECT_EQ(log.units, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(readBack()[0], 0xFF00FF00u);
}

TEST_F(VideoTextures, NeverARenderTarget) {
  begin();
  GlVideoTexture3D* t = video();
  ASSERT_TRUE(t->allocateVideoTexture(kSize, kSize));
  deliver(t, 0xFF00FF00u);
  EXPECT_FALSE(device->setRenderToTexture(t, false, 0, 0, 0));
  EXPECT_FALSE(t->binding.prepareRenderTarget(0));
}

TEST_F(VideoTextures, WithSamplingOffTheUnitKeepsWhatItHeld) {
  begin();
  Texture3DBase* red = own(device->createTexture(1, 1, 1, false, 0));
  PixelCanvas pixel(1, 1, 0xFFFF0000u);
  ASSERT_TRUE(red->uploadFromBitmap(&pixel, 0, 0));
  device->setTextureSlot(0, red, nullptr);
  ASSERT_TRUE(draw());
  GlVideoTexture3D* t = video();
  ASSERT_TRUE(t->allocateVideoTexture(1, 1));
  deliver(t, 0xFF00FF00u);
  t->samplingEnabled = false;
  device->setTextureSlot(0, t, nullptr);
  bool changed = false;
  ASSERT_TRUE(t->latchFrame(&changed)) << "latched before, so that the draw keeps its cache";
  {
    GLCallRecorder recorder(true);
    ASSERT_TRUE(draw());
    EXPECT_TRUE(recorder.callsNamed("glBindTexture").empty());
  }
  EXPECT_TRUE(log.units.empty()) << "no frame brought in";
  EXPECT_EQ(device->cache().unitTexture[0], int32_t(red->id()));
  EXPECT_EQ(readBack()[0], 0xFFFF0000u);
  t->samplingEnabled = true;
  device->clear(0, 0, 0, 1, 1, 0, 7);
  ASSERT_TRUE(draw());
  EXPECT_EQ(readBack()[0], 0xFF00FF00u);
}

}  // namespace
}  // namespace stage3d_testing
