#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "media/video/decode/video_host.h"
#include "media/video/decode/vp6_display_decoder.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/util/vexil_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "tests/media/codecs/vp6_fixtures.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using namespace vcodec;

std::unique_ptr<RtmpMessage> videoMessage(const std::vector<uint8_t>& body, uint8_t type = 9) {
  auto m = RtmpMessage::create(uint32_t(body.size()));
  m->setType(type);
  m->setLength(uint32_t(body.size()));
  if (!body.empty()) std::memcpy(m->payload(), body.data(), body.size());
  return m;
}

using testdecode::bitsPixels;
using testdecode::converted;
using testdecode::PlaneDecoder;
using testdecode::StageVideoDisplay;

template <typename Decoder>
struct Released {
  void operator()(Decoder* d) const { d->release(); }
};
template <typename Decoder>
using DecoderPtr = std::unique_ptr<Decoder, Released<Decoder>>;

class DisplayDecoderTest : public ::testing::Test {
 protected:
  DisplayDecoderTest() : root_(env_.gc(), slots_, sizeof slots_) {
    node_ = slots_[0] = SObject::create(env_.gc());
  }
  template <typename Decoder>
  DecoderPtr<Decoder> make(SObject* node) {
    return DecoderPtr<Decoder>(new Decoder(node, &host_, 0));
  }

  tarro::testing::MovieTestEnv env_;
  SObject* slots_[2] = {};
  QZgc::GCRoot root_;
  SObject* node_ = nullptr;
  testdecode::TestVideoHost host_;
};

TEST_F(DisplayDecoderTest, SparkMessagesResizeAndFailuresKeepThePicture) {
  const auto small = testdecode::fixtureTags("spark_176.flv");
  const auto large = testdecode::fixtureTags("spark_352.flv");
  ASSERT_GE(small.size(), 2u);
  ASSERT_FALSE(large.empty());
  auto d = make<SorensonDisplayDecoder>(node_);
  EXPECT_EQ(d->codecIdFor(false), 2);
  EXPECT_EQ(d->codecIdFor(true), -1);
  VexilString description;
  d->describeCodec(&description);
  EXPECT_STREQ(description.c_str(), "Software,Sorenson,Sorenson,,");
  std::vector<uint8_t> typeZero = small[0].body;
  typeZero[0] = 0x0F;
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage(typeZero), true, false), 0);
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage({}), true, false), 0);
  EXPECT_EQ(d->frames(), 0);

  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(small[0].body), true, false), 1);
  EXPECT_EQ(d->targetBits()->getWidth(), 176);
  EXPECT_EQ(bitsPixels(d->targetBits()), converted(d->codecHandle(), 176, 144));
  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(small[1].body), true, false), 1);
  const auto shown = bitsPixels(d->targetBits());

  // A damaged picture: 0, the picture and the counter stay.
  std::vector<uint8_t> damaged(small[1].body.begin(), small[1].body.begin() + 12);
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage(damaged), true, false), 0);
  EXPECT_EQ(d->frames(), 2);
  EXPECT_EQ(bitsPixels(d->targetBits()), shown);

  // 176 x 144 to 352 x 288: a new handle and the picture at the new size in the same call.
  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(large[0].body), true, false), 1);
  EXPECT_EQ(d->codecHandle()->width, 352);
  EXPECT_EQ(d->targetBits()->getWidth(), 352);
  EXPECT_EQ(d->targetBits()->getHeight(), 288);
  EXPECT_EQ(bitsPixels(d->targetBits()), converted(d->codecHandle(), 352, 288));
  EXPECT_EQ(d->frames(), 3);
  EXPECT_TRUE(d->isKeyFrame(node_, large[0].body.data() + 1, uint32_t(large[0].body.size() - 1)));
}

TEST_F(DisplayDecoderTest, SparkPresentToBitmapFetchesThroughTheDecoder) {
  const auto tags = testdecode::fixtureTags("spark_176.flv");
  ASSERT_FALSE(tags.empty());
  auto d = make<SorensonDisplayDecoder>(node_);
  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(tags[0].body), true, false), 1);
  const auto pixels = converted(d->codecHandle(), 176, 144);
  d->presentToBitmap(node_);
  BitmapBits* bits = d->targetBits();
  EXPECT_EQ(bits->format(), uint32_t{bmExternal});
  EXPECT_EQ(d->refCount(), 1);  // the bits' reference is not counted
  EXPECT_EQ(bitsPixels(bits), pixels);
  EXPECT_EQ(d->readPixel(-5, 1000), pixels[size_t(143) * 176]);
  // Further pictures fetch through the decoder too.
  if (tags.size() > 1) {
    ASSERT_EQ(d->decodeMessage(node_, *videoMessage(tags[1].body), true, false), 1);
    EXPECT_EQ(bitsPixels(bits), converted(d->codecHandle(), 176, 144));
  }
}

TEST_F(DisplayDecoderTest, TargetSizesAboveTheLimitPurgeTheBits) {
  auto d = make<SorensonDisplayDecoder>(node_);
  ASSERT_TRUE(d->sizeTarget(node_, 64, 32, false, false, bm32Bit));
  EXPECT_TRUE(d->targetBits()->hasPixels());
  EXPECT_FALSE(d->sizeTarget(node_, 32767, 10, false, false, bm32Bit));
  EXPECT_FALSE(d->targetBits()->hasPixels());
  EXPECT_FALSE(d->sizeTarget(node_, 10, 40000, false, false, bm32Bit));
}

TEST_F(DisplayDecoderTest, GpuScalingStartsBeyondTheStageAreaAndATenthAndIsRemembered) {
  auto d = make<SorensonDisplayDecoder>(node_);
  EXPECT_TRUE(d->gpuDecision()) << "the player renders in software";
  // (stage width, stage height, frame width, frame height, GPU scaling).
  const std::tuple<int32_t, int32_t, int32_t, int32_t, bool> cases[] = {
      {1000, 500, 800, 688, true}, {1000, 500, 800, 687, false}, {550, 400, 600, 410, true},
      {550, 400, 600, 400, false}, {0, 0, 1, 1, true},           {32766, 32766, 32766, 32766, false}};
  for (const auto& [stageWidth, stageHeight, width, height, gpu] : cases) {
    host_.stageWidth = stageWidth;
    host_.stageHeight = stageHeight;
    EXPECT_EQ(d->decideGpuScaling(width, height, node_), gpu) << width << " x " << height;
    EXPECT_EQ(d->gpuDecision(), gpu);
  }
  // A node a stage-video node shows is scaled on the GPU whatever its size.
  StageVideoDisplay display;
  display.show(node_, "stage");
  d->setDisplay(&display);
  EXPECT_TRUE(d->decideGpuScaling(2, 2, node_));
  EXPECT_FALSE(d->decideGpuScaling(2, 2, nullptr));
}

TEST_F(DisplayDecoderTest, ColourConversionGivesTheCodeLumaOffsetAndMatrixOfPrimariesAndWhite) {
  auto d = make<SorensonDisplayDecoder>(node_);
  EXPECT_EQ(d->colorSpaceCode(), 0) << "index 0, limited range at the start";
  EXPECT_EQ(d->lumaOffset(), 16);
  // (index, full range, colour-space code, luma offset).
  const std::tuple<int32_t, bool, int32_t, int16_t> codes[] = {
      {1, true, 0x11, 0}, {5, false, 0, 16}, {3, false, 3, 16}, {0, true, 0x10, 0}, {-1, true, 0x10, 0}};
  for (const auto& [index, full, code, offset] : codes) {
    d->setColorConversion(index, full);
    EXPECT_EQ(d->colorSpaceCode(), code) << index;
    EXPECT_EQ(d->lumaOffset(), offset) << index;
  }
  // The matrix, worked here in double: rows blue, green, red over Y, Cb, Cr, through the index's primaries
  // (0 to 3) and then the white matrix.
  using M = std::array<std::array<double, 3>, 3>;
  const auto times = [](const M& a, const M& b) {
    M r{};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) r[i][j] += a[i][k] * b[k][j];
    return r;
  };
  const M primaries[] = {{{{0.4306, 0.3415, 0.1783}, {0.2220, 0.7066, 0.0713}, {0.0202, 0.1296, 0.9391}}},
                         {{{0.4125, 0.3576, 0.1804}, {0.2127, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9503}}},
                         {{{0.3936, 0.3652, 0.1916}, {0.2124, 0.7010, 0.0865}, {0.0187, 0.1119, 0.9582}}}};
  const M white = {{{3.2405, -1.5371, -0.4985}, {-0.9683, 1.8760, 0.0416}, {0.0556, -0.2040, 1.0572}}};
  for (int32_t index : {0, 1, 2, 3, 7}) {
    for (bool full : {false, true}) {
      const double kb = index == 1 ? 0.0722 : index == 2 ? 0.087 : index == 3 ? 0.11 : 0.114;
      const double kr = index == 1 ? 0.2126 : index == 2 ? 0.212 : index == 3 ? 0.3 : 0.299;
      const double kg = 1 - kr - kb, ys = full ? 1 : 1.1643835, c = full ? 1 : 1.1383928571428572;
      M m = {{{ys, (2 - 2 * kb) * c, 0},
              {ys, -kb * (2 - 2 * kb) * c / kg, -kr * (2 - 2 * kr) * c / kg},
              {ys, 0, (2 - 2 * kr) * c}}};
      if (index <= 3) m = times(m, primaries[index <= 1 ? index : 2]);
      m = times(m, white);
      d->setColorConversion(index, full);
      for (int i = 0; i < 9; i++)
        EXPECT_NEAR(d->colourMatrix3x3()[i], m[i / 3][i % 3], 1e-6) << index << " " << full << " " << i;
    }
  }
}

TEST_F(DisplayDecoderTest, TheActivityRecordMovesThePlayersActiveVideoCount) {
  {
    auto d = make<SorensonDisplayDecoder>(node_);
    EXPECT_EQ(host_.activeVideos, 1) << "a new decoder plays";
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kPlaying);
    d->setActivity(true, 0);
    EXPECT_EQ(host_.activeVideos, 1) << "playing already";
    d->setActivity(false, 0);
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kStopped);
    EXPECT_EQ(host_.activeVideos, 0);
    d->setActivity(false, 0);
    EXPECT_EQ(host_.activeVideos, 0) << "stopped already";
    d->notePaused(0);
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kStopped);
    d->notePaused(1);
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kPaused);
    d->setActivity(true, 1);
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kWaiting) << "on towards value XOR 1";
    EXPECT_EQ(host_.activeVideos, 1);
    // Locked: the target waits as pending and the count stays.
    d->lockActivity(true);
    d->setActivity(false, 0);
    EXPECT_EQ(d->pendingActivity(), VideoDisplayDecoder::kStopped);
    EXPECT_EQ(d->activity(), VideoDisplayDecoder::kWaiting);
    EXPECT_EQ(host_.activeVideos, 1);
  }
  EXPECT_EQ(host_.activeVideos, 0) << "destroying an active decoder leaves the count";
  {
    auto d = make<SorensonDisplayDecoder>(node_);
    d->setActivity(false, 0);
  }
  EXPECT_EQ(host_.activeVideos, 0) << "a stopped decoder goes without changing it";
}

TEST_F(DisplayDecoderTest, SparkDecoderAnnouncesTheSoftwareDecoderOnce) {
  const std::string root = ::testing::TempDir() + "/display_decoder_log";
  ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
  host::CTFileManager files(root + "/Documents");
  host::setCategoryLogFileManager(&files);
  host::setCategoryLogMask(2);
  { auto d = make<SorensonDisplayDecoder>(nullptr); }
  host::setCategoryLogMask(0);
  host::setCategoryLogFileManager(nullptr);
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  ASSERT_TRUE(
      files.readEntireFile(root + "/Documents/Logs/" + host::categoryLogFileName(1), &bytes, &length));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + length), "INFO: SW decoder(2) has been enabled\r\n");
}

TEST_F(DisplayDecoderTest, Vp6MessagesCropRefuseAndTolerateTheTypeBit) {
  testvp6::Vp6Writer writer;
  const auto key = writer.writeFrame(testvp6::keyPlan(20, 15, 1));
  auto d = make<Vp6DisplayDecoder>(node_);
  EXPECT_EQ(d->codecIdFor(true), 5);
  const auto body = testvp6::flvVp6Body(key, true, 0x4A);
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage(body, 8), true, false), 0);
  std::vector<uint8_t> typeZero = body;
  typeZero[0] = 0x0F;
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage(typeZero), true, false), 0);
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage({0x14}), true, false), 0);
  EXPECT_EQ(d->frames(), 0);
  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(body, 0x29), true, false), 1);
  EXPECT_EQ(d->width(), 316);
  EXPECT_EQ(d->height(), 230);
  EXPECT_EQ(d->targetBits()->getWidth(), 316);
  EXPECT_EQ(d->targetBits()->getHeight(), 230);
  EXPECT_EQ(bitsPixels(d->targetBits()), converted(d->codecHandle(), 316, 230));
  const auto shown = bitsPixels(d->targetBits());
  // A codec-5 body whose alpha offset runs past its end.
  std::vector<uint8_t> alpha{0x15, 0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage(alpha), true, false), 0);
  EXPECT_EQ(d->frames(), 1);
  EXPECT_EQ(bitsPixels(d->targetBits()), shown);
}

// A stream that turns from codec 5 to codec 4 drops its alpha decoder: the colour decoder's picture must not
// keep the alpha planes that went with it.
TEST_F(DisplayDecoderTest, Vp6AlphaDecoderDroppedMidStreamLeavesNoPlanesBehind) {
  testvp6::Vp6Writer colour, alpha;
  const auto c = colour.writeFrame(testvp6::keyPlan(2, 2, 7));
  const auto a = alpha.writeFrame(testvp6::keyPlan(2, 2, 8));
  auto d = make<Vp6DisplayDecoder>(node_);
  ASSERT_EQ(d->decodeMessage(node_, *videoMessage(testvp6::flvVp6AlphaBody(c, a, true)), true, false), 1);
  ASSERT_NE(d->codecHandle()->planes->a, nullptr);
  EXPECT_EQ(d->decodeMessage(node_, *videoMessage({0x14, 0, 0, 0}), true, false), 0);
  EXPECT_EQ(d->codecHandle()->planes->a, nullptr);
  d->presentToBitmap(node_);
}

// A view whose display may draw on the GPU: every canvas and video surface asked for is recorded, and made
// while its switch is on; what was made answers ready while `ready` holds.
class GpuDisplay : public VideoDisplayFace {
 public:
  struct Target : VideoGpuTarget {
    Target(int32_t w, int32_t h, const bool* shown) : w(w), h(h), shown(shown) {}
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool ready(bool) const override { return *shown; }
    int32_t w, h;
    const bool* shown;
  };
  bool gpuMode() override { return gpu; }
  std::unique_ptr<VideoGpuTarget> createCanvas(int32_t w, int32_t h, int32_t flags) override {
    return make("canvas", makeCanvas, w, h, flags);
  }
  std::unique_ptr<VideoGpuTarget> createVideoSurface(int32_t w, int32_t h, int32_t flags) override {
    return make("surface", makeSurface, w, h, flags);
  }
  bool gpu = true, makeCanvas = true, makeSurface = true, ready = true;
  std::vector<std::string> asked;

 private:
  std::unique_ptr<VideoGpuTarget> make(const char* kind, bool made, int32_t w, int32_t h, int32_t flags) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %dx%d %#x", kind, w, h, flags);
    asked.push_back(line);
    return made ? std::make_unique<Target>(w, h, &ready) : nullptr;
  }
};

// Frames too large for the stage go to a GPU canvas of their size, kept while it fits and is ready; the
// bits then hold no pixels. A refused canvas falls back on a video surface, an alpha frame asks with its
// own flags.
TEST_F(DisplayDecoderTest, FramesScaledOnTheGpuGoToACanvasOfTheirSizeWhileItIsReady) {
  const auto small = testdecode::fixtureTags("spark_176.flv");
  const auto large = testdecode::fixtureTags("spark_352.flv");
  ASSERT_GE(small.size(), 2u);
  ASSERT_FALSE(large.empty());
  host_.stageWidth = host_.stageHeight = 100;
  GpuDisplay display;
  auto d = make<SorensonDisplayDecoder>(node_);
  d->setDisplay(&display);
  const auto decode = [&](const testflv::FlvTag& tag) {
    return d->decodeMessage(node_, *videoMessage(tag.body), true, false);
  };
  ASSERT_EQ(decode(small[0]), 1);
  EXPECT_EQ(display.asked, std::vector<std::string>{"canvas 176x144 0x1000"});
  ASSERT_NE(d->gpuCanvas(), nullptr);
  EXPECT_EQ(d->targetBits()->format(), uint32_t(bmExternal));
  EXPECT_FALSE(d->targetBits()->hasPixels());
  EXPECT_EQ(d->targetBits()->getWidth(), 176);
  ASSERT_EQ(decode(small[1]), 1);
  EXPECT_EQ(display.asked.size(), 1u) << "the canvas is kept";
  display.ready = false;
  ASSERT_EQ(decode(small[0]), 1);
  display.ready = true;
  EXPECT_EQ(display.asked.back(), "canvas 176x144 0x1000") << "a canvas that is not ready is made again";
  display.makeCanvas = false;
  ASSERT_EQ(decode(large[0]), 1);
  EXPECT_EQ(std::vector<std::string>(display.asked.end() - 2, display.asked.end()),
            (std::vector<std::string>{"canvas 352x288 0x1000", "surface 352x288 0x1000"}));
  EXPECT_EQ(d->gpuCanvas(), nullptr);
  ASSERT_NE(d->gpuSurface(), nullptr);
  EXPECT_EQ(d->gpuSurface()->width(), 352);
  EXPECT_EQ(d->targetBits()->getWidth(), 352);
  EXPECT_FALSE(d->gpuFailed());
  // Nothing more can be made: the bits, which hold this decoder as their frame, stay its bits.
  display.makeSurface = false;
  ASSERT_EQ(decode(small[0]), 1);
  EXPECT_TRUE(d->gpuFailed());
  EXPECT_EQ(d->gpuSurface(), nullptr);
  EXPECT_EQ(d->refCount(), 1);
  EXPECT_EQ(d->targetBits()->getWidth(), 176);
  display.makeCanvas = display.makeSurface = true;

  // An alpha frame.
  testvp6::Vp6Writer colour, alpha;
  const auto c = colour.writeFrame(testvp6::keyPlan(20, 15, 7));
  const auto a = alpha.writeFrame(testvp6::keyPlan(20, 15, 8));
  auto v = make<Vp6DisplayDecoder>(node_);
  v->setDisplay(&display);
  ASSERT_EQ(v->decodeMessage(node_, *videoMessage(testvp6::flvVp6AlphaBody(c, a, true)), true, false), 1);
  EXPECT_EQ(display.asked.back(), "canvas 320x240 0x9000");
}

// Where no GPU target is asked for, or none can be made, the frame is converted into the bits; a failed
// creation keeps the decoder on its bits for good.
TEST_F(DisplayDecoderTest, WithoutAGpuTargetTheFrameIsConvertedIntoTheBitsAndAFailureIsFinal) {
  const auto small = testdecode::fixtureTags("spark_176.flv");
  const auto large = testdecode::fixtureTags("spark_352.flv");
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  struct Case {
    const char* what;
    bool gpu, makeAny, fitsTheStage;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"the display draws in software", false, true, false, {}},
      {"the frame fits the stage", true, true, true, {}},
      {"nothing can be made", true, false, false, {"canvas 176x144 0x1000", "surface 176x144 0x1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.stageWidth = host_.stageHeight = c.fitsTheStage ? 1000 : 100;
    GpuDisplay display;
    display.gpu = c.gpu;
    display.makeCanvas = display.makeSurface = c.makeAny;
    auto d = make<SorensonDisplayDecoder>(node_);
    d->setDisplay(&display);
    ASSERT_EQ(d->decodeMessage(node_, *videoMessage(small[0].body), true, false), 1);
    EXPECT_EQ(display.asked, c.asked);
    EXPECT_EQ(d->gpuSuspended(), !c.makeAny);
    EXPECT_EQ(d->gpuFailed(), !c.makeAny);
    EXPECT_EQ(d->gpuCanvas(), nullptr);
    EXPECT_EQ(d->gpuSurface(), nullptr);
    ASSERT_TRUE(d->targetBits()->hasPixels());
    EXPECT_EQ(bitsPixels(d->targetBits()), converted(d->codecHandle(), 176, 144));
    // Later frames, of a new size too, are not tried on the GPU again.
    display.makeCanvas = display.makeSurface = true;
    ASSERT_EQ(d->decodeMessage(node_, *videoMessage(large[0].body), true, false), 1);
    if (!c.makeAny) EXPECT_EQ(display.asked, c.asked);
    if (c.gpu && c.makeAny) continue;
    EXPECT_EQ(bitsPixels(d->targetBits()), converted(d->codecHandle(), 352, 288));
  }
}

// A node shown on a stage video: its decoder makes a plane for the frame's size, shown on the stage-video
// node, which hears the render state when the plane is made or resized and not for frames that keep it.
// A plane that cannot be made or sized fails for good and the node hears "unavailable"; an alpha frame
// never uses a plane and keeps a bitmap with pixels; a frame beyond the limit touches no plane.
TEST_F(DisplayDecoderTest, AStageVideoNodeShowsThePlaneTheDecoderMakesForTheFramesSize) {
  struct Case {
    const char* what;
    bool makePlanes, refuseSurfaces, alpha;
    std::vector<std::string> first;  // the log of the first frame
    bool planed;
  };
  const std::vector<Case> cases = {
      {"a plane", true, false, false, {"plane", "stage attach", "stage render 1 5"}, true},
      {"no plane is made", false, false, false, {"plane", "stage render 0 5"}, false},
      {"its frames cannot be made", true, true, false, {"plane", "stage render 0 5"}, false},
      {"an alpha frame", true, false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageVideoDisplay display;
    display.makePlanes = c.makePlanes;
    display.refuseSurfaces = c.refuseSurfaces;
    display.show(node_, "stage");
    DecoderPtr<PlaneDecoder> d(new PlaneDecoder(&host_, 64, 48, c.alpha));
    d->setDisplay(&display);
    EXPECT_TRUE(d->handOffFrame(node_, 64, 48, true, c.alpha, bm32Bit));
    EXPECT_EQ(display.log, c.first);
    EXPECT_EQ(d->planeFailed(), !c.planed && !c.alpha);
    ASSERT_EQ(d->plane() != nullptr, c.planed);
    // The bits keep pixels to draw the frame from.
    EXPECT_TRUE(d->targetBits()->hasPixels());
    display.log.clear();
    EXPECT_TRUE(d->handOffFrame(node_, 64, 48, true, c.alpha, bm32Bit));
    EXPECT_TRUE(display.log.empty()) << "the same size: " << ::testing::PrintToString(display.log);
    // A frame wider or higher than the limit only frees the bits' pixels.
    IVideoPlane* const before = d->plane();
    for (const auto& [width, height] : {std::pair{32767, 10}, {10, 32767}}) {
      ASSERT_TRUE(d->handOffFrame(node_, 64, 48, true, c.alpha, bm32Bit));
      EXPECT_FALSE(d->handOffFrame(node_, width, height, true, c.alpha, bm32Bit));
      EXPECT_FALSE(d->targetBits()->hasPixels());
      EXPECT_TRUE(display.log.empty()) << ::testing::PrintToString(display.log);
      EXPECT_EQ(d->plane(), before);
    }
    ASSERT_TRUE(d->handOffFrame(node_, 64, 48, true, c.alpha, bm32Bit));
    display.log.clear();
    if (!c.planed) continue;
    EXPECT_EQ(d->plane()->frameWidth(), 64);
    EXPECT_GT(display.invalidations, 0) << "the plane moves with the stage";
    const int32_t redraws = display.redraws;
    EXPECT_TRUE(d->handOffFrame(node_, 80, 60, true, false, bm32Bit));
    EXPECT_EQ(display.log, std::vector<std::string>{"stage render 1 5"});
    EXPECT_EQ(d->plane()->frameWidth(), 80);
    EXPECT_EQ(d->plane()->frameHeight(), 60);
    EXPECT_GT(display.redraws, redraws);
    // A size the plane cannot take: detached, gone, failed; no plane is asked for again.
    display.log.clear();
    display.refuseSurfaces = true;
    EXPECT_TRUE(d->handOffFrame(node_, 96, 72, true, false, bm32Bit));
    EXPECT_EQ(display.log, (std::vector<std::string>{"stage detach", "stage render 0 5"}));
    EXPECT_EQ(d->plane(), nullptr);
    EXPECT_TRUE(d->planeFailed());
    display.log.clear();
    display.refuseSurfaces = false;
    EXPECT_TRUE(d->handOffFrame(node_, 64, 48, true, false, bm32Bit));
    EXPECT_EQ(display.log, std::vector<std::string>{}) << "failed for good";
  }
}

// A second decoder that delivers frames for a node another one fed takes the node over: the node's video
// source becomes the new decoder, which adopts the old one's plane (its own goes), detached from the node
// that showed it and shown on this node's stage video. An alpha frame takes nothing over.
TEST_F(DisplayDecoderTest, ASecondDecoderTakesTheNodeOverAndAdoptsThePlane) {
  SObject* other = slots_[1] = SObject::create(env_.gc());
  struct Case {
    const char* what;
    bool ownPlane;  // the new decoder already shows a plane on another node
    bool alpha;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"adopts", false, false, {"first detach", "first attach", "first render 1 5"}},
      {"drops its own", true, false, {"second detach", "first detach", "first attach", "first render 1 5"}},
      {"an alpha frame", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageVideoDisplay display;
    display.show(node_, "first");
    StageVideoDisplay::Node* second = display.show(other, "second");
    DecoderPtr<PlaneDecoder> a(new PlaneDecoder(&host_, 64, 48));
    DecoderPtr<PlaneDecoder> b(new PlaneDecoder(&host_, 64, 48, c.alpha));
    a->setDisplay(&display);
    b->setDisplay(&display);
    node_->setVideoSource(a.get());
    ASSERT_TRUE(a->handOffFrame(node_, 64, 48, true, false, bm32Bit));
    IVideoPlane* plane = a->plane();
    ASSERT_NE(plane, nullptr);
    if (c.ownPlane) {
      ASSERT_TRUE(b->handOffFrame(other, 64, 48, true, false, bm32Bit));
      ASSERT_NE(b->plane(), nullptr);
    }
    display.log.clear();
    ASSERT_TRUE(b->handOffFrame(node_, 64, 48, true, c.alpha, bm32Bit));
    EXPECT_EQ(display.log, c.log);
    if (c.alpha) {
      EXPECT_EQ(node_->videoSource(), a.get());
      EXPECT_EQ(a->plane(), plane);
      EXPECT_EQ(b->plane(), nullptr);
      node_->setVideoSource(nullptr);
      continue;
    }
    EXPECT_EQ(node_->videoSource(), b.get());
    EXPECT_EQ(a->refCount(), 1) << "the node let go of it";
    EXPECT_EQ(b->plane(), plane);
    EXPECT_EQ(a->plane(), nullptr);
    EXPECT_EQ(display.stageNodes[node_]->plane(), plane);
    if (c.ownPlane) EXPECT_EQ(second->plane(), nullptr) << "no node shows the plane that went";
    // Taken over, the node stays: later frames report nothing.
    display.log.clear();
    ASSERT_TRUE(b->handOffFrame(node_, 64, 48, true, false, bm32Bit));
    EXPECT_TRUE(display.log.empty()) << ::testing::PrintToString(display.log);
    node_->setVideoSource(nullptr);
  }
}

// The display stops: the own plane goes, its node and every node that shows the extra plane let go, and the
// stage is redrawn; a refresh hands the frame off again and gives the plane the current picture.
TEST_F(DisplayDecoderTest, StoppingTheDisplayDetachesItsNodesAndARefreshGivesThePlaneThePicture) {
  SObject* other = slots_[1] = SObject::create(env_.gc());
  StageVideoDisplay display;
  DecoderPtr<PlaneDecoder> d(new PlaneDecoder(&host_, 64, 48));
  d->setDisplay(&display);
  d->refreshPlane(node_);
  EXPECT_EQ(display.redraws, 0) << "no stage-video node: nothing";
  display.show(node_, "first");
  d->refreshPlane(node_);
  EXPECT_EQ(display.log,
            (std::vector<std::string>{"plane", "first attach", "first render 1 5", "frame 64x48"}));
  ASSERT_NE(d->plane(), nullptr);
  // Another node shows the plane as well: stopping with it as the extra plane detaches both.
  StageVideoDisplay::Node* second = display.show(other, "second");
  second->attachPlane(d->plane());
  display.log.clear();
  const int32_t redraws = display.redraws;
  d->detachDisplay(node_);
  EXPECT_EQ(display.log, (std::vector<std::string>{"first detach", "second detach"}));
  EXPECT_EQ(d->plane(), nullptr);
  EXPECT_FALSE(d->planeFailed());
  EXPECT_EQ(display.redraws, redraws + 1);
  // A failed plane is tried again after a stop.
  display.makePlanes = false;
  ASSERT_TRUE(d->handOffFrame(node_, 64, 48, true, false, bm32Bit));
  EXPECT_TRUE(d->planeFailed());
  d->stopDisplay(node_, nullptr);
  EXPECT_FALSE(d->planeFailed());
}

}  // namespace
}  // namespace coreplayer
