// The platform's video texture on the software GL driver, playing through the host media player on the
// virtual clock: the URLs it plays, valid and with a frame from the start of a playback, the newest picture
// latched into its own GL texture and sampled by a draw, and every way a playback stops (none running, the
// asset still loading, detach, destruction) leaving nothing behind.
#include "media/video/ios/texture/ios_video_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/render/stage3d/gl/gl_device_world.h"
#include "tests/support/audio_fixtures.h"

namespace {

using Events = std::vector<std::string>;
using VexilVideo::IosGlVideoTexture3D;

constexpr int64_t kNanosPerMs = 1000000;

testaudio::ScratchDir* g_dir = nullptr;
Events* g_events = nullptr;

// The player as the playbacks see it: statuses and notices recorded, "app:/" resolved under the scratch
// folder.
class RecordingHost : public VexilVideo::VideoTextureHost {
 public:
  void sendNetStreamStatus(const char* code, const char* level) override {
    g_events->push_back(std::string(code) + " " + level);
  }
  void platformVideoSize(int32_t w, int32_t h) override {
    g_events->push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void renderStateNotice() override { g_events->push_back("renderState"); }
  void textureReadyNotice() override { g_events->push_back("textureReady"); }
  std::string applicationPath(const std::string& url) override {
    return url.rfind("app:/", 0) == 0 ? g_dir->file(url.substr(5)) : std::string();
  }
  host::CTFileManager& files() override { return files_; }
  bool deferBufferFull() const override { return false; }

 private:
  host::CTFileManager files_{g_dir->file("")};
};

}  // namespace

namespace VexilVideo {
std::unique_ptr<VideoTextureHost> videoTextureHostFor(korvex::ScriptObject*) {
  return std::make_unique<RecordingHost>();
}
}  // namespace VexilVideo

namespace stage3d_testing {
namespace {

class IosVideoTexture : public GlDeviceWorld {
 protected:
  static void SetUpTestSuite() {
    GlDeviceWorld::SetUpTestSuite();
    g_dir = new testaudio::ScratchDir;
    ASSERT_TRUE(testaudio::run(
        "ffmpeg -nostdin -y -f lavfi -i color=c=0x3060C0:size=64x48:rate=25:duration=1 -f lavfi "
        "-i sine=frequency=440:duration=1 -c:v libx264 -pix_fmt yuv420p -threads 1 -c:a aac -shortest " +
        g_dir->file("flat.mp4")));
    // One stream whose pictures change their size: half a second of 64 x 48 in one colour, then half a
    // second of 32 x 24 in another, as one transport stream.
    ASSERT_TRUE(
        testaudio::run("ffmpeg -nostdin -y -f lavfi -i color=c=0x3060C0:size=64x48:rate=25:duration=0.5 "
                       "-c:v libx264 -pix_fmt yuv420p -threads 1 -f mpegts " +
                       g_dir->file("first.ts")));
    ASSERT_TRUE(
        testaudio::run("ffmpeg -nostdin -y -f lavfi -i color=c=0xC06030:size=32x24:rate=25:duration=0.5 "
                       "-c:v libx264 -pix_fmt yuv420p -threads 1 -output_ts_offset 0.5 -f mpegts " +
                       g_dir->file("second.ts")));
    // In a subshell: the output redirection of run() would otherwise take the place of the file's.
    ASSERT_TRUE(testaudio::run("(cat " + g_dir->file("first.ts") + " " + g_dir->file("second.ts") + " > " +
                               g_dir->file("sizes.ts") + ")"));
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
    GlDeviceWorld::TearDownTestSuite();
  }
  void SetUp() override {
    GlDeviceWorld::SetUp();
    if (IsSkipped()) return;
    g_events = &events;
    ASSERT_TRUE(start(2));
    ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
    device->clear(0, 0, 0, 1, 1, 0, 7);
    device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0"));
    q = quad(-1, -1, 1, 1);
  }
  void TearDown() override {
    GlDeviceWorld::TearDown();
    host::RunLoop::current().runFor(10 * kNanosPerMs);
    g_events = nullptr;
  }

  IosGlVideoTexture3D* texture() {
    auto* t = new IosGlVideoTexture3D(device.get());
    device->addResource(t);
    return own(t);
  }
  template <class F>
  static bool runUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) host::RunLoop::current().runFor(5 * kNanosPerMs);
    return done();
  }
  bool saw(const std::string& s) const { return std::find(events.begin(), events.end(), s) != events.end(); }
  // Each draw on a cleared back buffer, so that no earlier quad's depth hides it.
  bool draw() {
    device->clear(0, 0, 0, 1, 1, 0, 7);
    return device->drawTriangles(q.indices, 0, 2, 0, 0) && device->validateDrawState(nullptr);
  }

  host::ScopedVirtualClock clock_;
  Events events;
  Quad q{};
};

TEST_F(IosVideoTexture, UrlsThatMakeNoPlayableFileFail) {
  for (const char* url : {"app:/missing.mp4", "not a url", ""}) {
    SCOPED_TRACE(url);
    events.clear();
    IosGlVideoTexture3D* t = texture();
    EXPECT_EQ(t->playUrl(url, nullptr), 0);
    EXPECT_EQ(events, Events{"NetStream.Play.Failed error"});
    // The playback stays on until the stream stops it.
    EXPECT_TRUE(t->platformPlaying());
    EXPECT_FALSE(t->movieStarted());
    t->stopPlayback();
    EXPECT_FALSE(t->platformPlaying());
  }
}

TEST_F(IosVideoTexture, TheNewestPictureIsLatchedIntoItsOwnTextureAndSampled) {
  IosGlVideoTexture3D* t = texture();
  device->setTextureSlot(0, t, nullptr);
  t->playUrl("app:/flat.mp4", nullptr);
  EXPECT_TRUE(t->movieStarted());
  // Valid with a frame before the first picture, and nothing latched yet.
  EXPECT_TRUE(t->isValid());
  EXPECT_TRUE(t->hasFrame());
  bool changed = false;
  EXPECT_FALSE(t->latchFrame(&changed));
  EXPECT_FALSE(changed);
  ASSERT_TRUE(runUntil([&] { return saw("textureReady"); }));
  EXPECT_EQ(Events(events.begin(), events.begin() + 4),
            (Events{"size 64x48", "renderState", "NetStream.Play.Start status", "textureReady"}));
  EXPECT_EQ(t->playbackWidth(), 64);
  EXPECT_EQ(t->playbackHeight(), 48);
  EXPECT_NEAR(t->playbackDuration(), 1.0, 0.05);

  ASSERT_TRUE(draw());
  EXPECT_TRUE(t->frameTaken());
  ASSERT_NE(t->textureName(), 0u);
  // The sampler binds the texture's own name on GL_TEXTURE_2D.
  EXPECT_EQ(t->binding.target, host::gfx::GLenum(host::gfx::GL_TEXTURE_2D));
  EXPECT_EQ(t->binding.currentName, t->textureName());
  // A flat picture: every drawn pixel is the picture's colour.
  const host::av::PixelBuffer* picture = t->controller()->getPixelBufferRef();
  ASSERT_NE(picture, nullptr);
  const uint8_t* p = picture->bgra.data() + picture->bytesPerRow * 24 + 32 * 4;
  const uint32_t expected = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  EXPECT_NE(expected & 0xFFFFFF, 0u);
  for (uint32_t pixel : readBack()) ASSERT_EQ(pixel, expected);

  // Each latch uploads again into the same texture while the size holds.
  const uint32_t name = t->textureName();
  ASSERT_TRUE(runUntil([&] {
    const long ready = std::count(events.begin(), events.end(), "textureReady");
    draw();
    return ready >= 3;
  }));
  EXPECT_EQ(t->textureName(), name);
}

// Pictures of a new size within one stream: the texture of the old size goes and one of the new size is
// sampled, showing the new picture whole.
TEST_F(IosVideoTexture, ANewPictureSizeDropsTheOldTextureForOneOfTheNewSize) {
  IosGlVideoTexture3D* t = texture();
  device->setTextureSlot(0, t, nullptr);
  t->playUrl("app:/sizes.ts", nullptr);
  const auto shownWidth = [&] {
    draw();
    const host::av::PixelBuffer* picture = t->controller() ? t->controller()->getPixelBufferRef() : nullptr;
    return t->frameTaken() && picture ? picture->width : 0;
  };
  ASSERT_TRUE(runUntil([&] { return shownWidth() == 64; })) << ::testing::PrintToString(events);
  const uint32_t first = t->textureName();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(runUntil([&] { return shownWidth() == 32; }));
  ASSERT_TRUE(draw());
  const uint32_t second = t->textureName();
  ASSERT_NE(second, 0u);
  const host::gfx::GLFunctions& g = host::gfx::gl();
  if (second != first) EXPECT_FALSE(g.glIsTexture(first)) << "the old texture is given back";
  EXPECT_EQ(t->binding.currentName, second);
  const host::av::PixelBuffer* picture = t->controller()->getPixelBufferRef();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->height, 24);
  const uint8_t* p = picture->bgra.data() + picture->bytesPerRow * 12 + 16 * 4;
  const uint32_t expected = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  for (uint32_t pixel : readBack()) ASSERT_EQ(pixel, expected);
  t->stopPlayback();
}

TEST_F(IosVideoTexture, EveryStopLeavesNothingBehind) {
  // No playback: nothing to stop, nothing reported.
  IosGlVideoTexture3D* idle = texture();
  idle->stopPlayback();
  EXPECT_TRUE(events.empty());

  // Stopped while the asset's tracks load: the end is reported and the late load makes no player.
  IosGlVideoTexture3D* loading = texture();
  loading->playUrl("app:/flat.mp4", nullptr);
  loading->stopPlayback();
  EXPECT_EQ(events, Events{"NetStream.Play.Stop status"});
  EXPECT_EQ(loading->controller(), nullptr);
  host::RunLoop::current().runFor(500 * kNanosPerMs);
  EXPECT_EQ(events, Events{"NetStream.Play.Stop status"});
  EXPECT_FALSE(loading->isValid());

  // Detach (as the device's teardown does it: out of the list, then detached) stops a running playback and
  // gives its texture back.
  events.clear();
  IosGlVideoTexture3D* running = texture();
  device->setTextureSlot(0, running, nullptr);
  running->playUrl("app:/flat.mp4", nullptr);
  ASSERT_TRUE(runUntil([&] { return saw("textureReady"); }));
  ASSERT_TRUE(draw());
  ASSERT_NE(running->textureName(), 0u);
  device->setTextureSlot(0, nullptr, nullptr);
  device->removeResource(running);
  running->detach();
  EXPECT_FALSE(running->platformPlaying());
  EXPECT_EQ(running->textureName(), 0u);
  EXPECT_EQ(events.back(), "NetStream.Play.Stop status");

  // So does the destructor.
  events.clear();
  auto* gone = new IosGlVideoTexture3D(device.get());
  device->addResource(gone);
  gone->playUrl("app:/flat.mp4", nullptr);
  ASSERT_TRUE(runUntil([&] { return saw("NetStream.Play.Start status"); }));
  gone->release();
  EXPECT_EQ(events.back(), "NetStream.Play.Stop status");
  host::RunLoop::current().runFor(500 * kNanosPerMs);
  EXPECT_EQ(events.back(), "NetStream.Play.Stop status");
}

}  // namespace
}  // namespace stage3d_testing
