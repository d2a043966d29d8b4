// The platform H.264 component on FLV streams that ffmpeg writes: configuration, NAL units before it, a
// change of picture size, draining, refusals with error 3, and a stream with two B-frames, alone and through
// the engine's real threads, whose pictures are libavcodec's own decode, in presentation order.
#include "media/video/decode/platform_h264_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/decode/media_decoder_engine.h"
#include "media/video/decode/yuv_image.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/engine_fakes.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tests/support/h264_oracle.h"

namespace VexilVideo {
namespace {

using namespace testengine;
using testflv::FlvTag;

std::vector<FlvTag> avcTags(const std::string& file) {
  std::vector<FlvTag> out;
  for (FlvTag& tag : testflv::flvTags(testaudio::readFile(file)))
    if (tag.type == 9 && tag.body.size() >= 5 && (tag.body[0] & 0x0F) == 7) out.push_back(std::move(tag));
  return out;
}

struct Shown {
  int64_t time = 0;
  testdecode::Planes planes;
};

class PlatformH264Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testaudio::ScratchDir;
    const std::string common =
        " -c:v libx264 -pix_fmt yuv420p -flags +bitexact -fflags +bitexact -threads 1 -an -f flv ";
    const std::string bframes = dir_->file("bframes.flv");
    ASSERT_TRUE(
        testaudio::run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -bf 2 -g 25" +
                       common + bframes));
    bframes_ = new std::vector<FlvTag>(avcTags(bframes));
    oracle_ = new std::vector<testh264::Plane>(
        testh264::decodeOracle(testh264::readStream(testaudio::readFile(bframes))));
    sizes_ = new std::vector<FlvTag>;
    for (const char* size : {"320x240", "640x360"}) {
      const std::string flv = dir_->file(std::string(size) + ".flv");
      ASSERT_TRUE(testaudio::run(std::string("ffmpeg -nostdin -y -f lavfi -i testsrc=size=") + size +
                                 ":rate=25:duration=0.2" + common + flv));
      for (FlvTag& tag : avcTags(flv))
        if (tag.body[1] != 2) sizes_->push_back(std::move(tag));
    }
  }
  static void TearDownTestSuite() {
    delete bframes_;
    delete oracle_;
    delete sizes_;
    delete dir_;
  }

  void SetUp() override {
    component = new PlatformH264Component;
    MediaStreamFormat f;
    f.videoCodec = kVideoAvc;
    f.listener = &listener;
    f.allocator = &allocator;
    ASSERT_EQ(component->open(f, nullptr), 1);
  }
  void TearDown() override { component->release(); }

  // Submits the tag (a refusal is the test's failure) and takes every picture it completed.
  void feed(const FlvTag& tag, std::vector<Shown>* out) {
    MediaSample* sample = testdecode::makeSample(tag.body, tag.timestamp);
    ASSERT_EQ(component->submitPacket(sample, 1), 1);
    takeFrames(out);
  }
  void takeFrames(std::vector<Shown>* out) {
    DecodedFrame frame;
    while (component->getFrame(0, &frame, false)) {
      ASSERT_NE(frame.yuvImage, nullptr);
      out->push_back({frame.time, testdecode::cut(*frame.yuvImage)});
      component->releaseFrame(&frame);
    }
  }

  static testaudio::ScratchDir* dir_;
  static std::vector<FlvTag>* bframes_;
  static std::vector<testh264::Plane>* oracle_;  // libavcodec's pictures of the B-frame stream
  static std::vector<FlvTag>* sizes_;
  testdecode::TestAllocator allocator;
  LogListener listener;
  PlatformH264Component* component = nullptr;
};
testaudio::ScratchDir* PlatformH264Test::dir_ = nullptr;
std::vector<FlvTag>* PlatformH264Test::bframes_ = nullptr;
std::vector<testh264::Plane>* PlatformH264Test::oracle_ = nullptr;
std::vector<FlvTag>* PlatformH264Test::sizes_ = nullptr;

// The same picture as libavcodec's, at the same time.
bool sameAs(const Shown& shown, const testh264::Plane& oracle) {
  return shown.time == oracle.time && shown.planes.width == oracle.width &&
         shown.planes.height == oracle.height && shown.planes.y == oracle.y && shown.planes.u == oracle.u &&
         shown.planes.v == oracle.v && shown.planes.a.empty();
}

TEST_F(PlatformH264Test, DescribesItselfAndListsOnlyAvc) {
  int32_t ids[4] = {};
  MediaCapabilities caps;
  caps.video = {ids, 4, 0};
  ASSERT_EQ(component->getCapabilities(nullptr, &caps), 1);
  EXPECT_EQ(caps.video.count, 1);
  EXPECT_EQ(ids[0], kVideoAvc);
  coreplayer::VexilString text;
  ASSERT_EQ(component->getDescription(&text), 1);
  EXPECT_EQ(std::string(text.c_str()), "Platform,H.264,libavcodec,,");
  // Another codec, or audio with it, is not opened.
  PlatformH264Component* other = new PlatformH264Component;
  MediaStreamFormat f;
  f.videoCodec = kVideoSpark;
  EXPECT_EQ(other->open(f, nullptr), 0);
  f.videoCodec = kVideoAvc;
  f.audioCodec = kAudioAac;
  EXPECT_EQ(other->open(f, nullptr), 0);
  other->release();
}

TEST_F(PlatformH264Test, NalUnitsBeforeAConfigurationGiveNothingAndAreNoError) {
  ASSERT_GE(bframes_->size(), 3u);
  std::vector<Shown> shown;
  feed((*bframes_)[1], &shown);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(listener.events().empty());
}

TEST_F(PlatformH264Test, DrainingHandsOutTheHeldPicturesInPresentationOrder) {
  std::vector<Shown> shown;
  ASSERT_EQ(bframes_->back().body[1], 2);
  for (size_t i = 0; i + 1 < bframes_->size(); ++i) feed((*bframes_)[i], &shown);
  const size_t beforeDrain = shown.size();
  EXPECT_LT(beforeDrain, 50u);
  feed(bframes_->back(), &shown);
  ASSERT_EQ(shown.size(), 50u);
  // Presentation time = decode time + composition offset: the first picture's offset, then 40 ms steps.
  const std::vector<uint8_t>& first = (*bframes_)[1].body;
  EXPECT_EQ(shown[0].time, (*bframes_)[1].timestamp + (first[2] << 16 | first[3] << 8 | first[4]));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].time, shown[0].time + int64_t(i) * 40) << i;
  ASSERT_EQ(oracle_->size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(sameAs(shown[i], (*oracle_)[i])) << i;
}

TEST_F(PlatformH264Test, ANewConfigurationGivesPicturesOfTheNewSize) {
  std::vector<Shown> shown;
  for (const FlvTag& tag : *sizes_) feed(tag, &shown);
  component->endOfInput();
  takeFrames(&shown);
  ASSERT_EQ(shown.size(), 10u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].planes.width, i < 5 ? 320 : 640) << i;
    EXPECT_EQ(shown[i].planes.height, i < 5 ? 240 : 360) << i;
  }
  EXPECT_TRUE(listener.saw("end 9"));
}

TEST_F(PlatformH264Test, BrokenRecordsAndLengthPrefixesAreRefusedWithError3) {
  const std::vector<uint8_t> record((*bframes_)[0].body.begin() + 5, (*bframes_)[0].body.end());
  struct Case {
    const char* name;
    bool configureFirst;
    std::vector<uint8_t> body;
  };
  std::vector<uint8_t> pastSps = record;
  pastSps[5] = 0xE1;  // one SPS...
  pastSps[6] = 0xFF;  // ...of more than 65 000 bytes
  std::vector<uint8_t> pastPps = record;
  const size_t ppsCount = 8 + size_t(record[6] << 8 | record[7]);
  ASSERT_LT(ppsCount, record.size());
  pastPps[ppsCount] = 31;  // more picture parameter sets than the record holds
  const Case cases[] = {
      {"sps past the payload", false, avcBody(0, pastSps)},
      {"pps past the payload", false, avcBody(0, pastPps)},
      {"nal length past the packet", true, avcBody(1, {0x00, 0xFF, 0xFF, 0xFF, 0x65, 0x88})},
      {"short tag", true, {0x27, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    listener.clear();
    SetUp();
    std::vector<Shown> shown;
    if (c.configureFirst) feed((*bframes_)[0], &shown);
    MediaSample* sample = testdecode::makeSample(c.body, 0);
    if (component->submitPacket(sample, 1) == 0)
      sample->release();
    else
      ADD_FAILURE() << "taken";
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"error 9 3"}));
  }
}

TEST_F(PlatformH264Test, BFrameStreamThroughTheEngineMatchesLibavcodec) {
  testengine::TestPlayer player;
  TestProvider provider;
  provider.make = [] { return new PlatformH264Component; };
  auto* engine = new MediaDecoderEngine(&player);
  MediaStreamFormat f;
  f.videoCodec = kVideoAvc;
  f.listener = &listener;
  f.provider = &provider;
  f.allocator = &allocator;
  MediaOutputInfo info;
  ASSERT_EQ(engine->open(f, &info), 1);
  for (const FlvTag& tag : *bframes_) {
    MediaSample* sample = testdecode::makeSample(tag.body, tag.timestamp);
    ASSERT_EQ(engine->submitPacket(sample, 1), 1);
  }
  std::vector<Shown> shown;
  eventually([&] {
    DecodedFrame frame;
    while (engine->getFrame(MediaComponent::kOldestFrame, &frame, false)) {
      if (frame.yuvImage) shown.push_back({frame.time, testdecode::cut(*frame.yuvImage)});
      engine->releaseFrame(&frame);
    }
    return shown.size() >= 50;
  });
  engine->release();
  ASSERT_EQ(shown.size(), oracle_->size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].time, shown[0].time + int64_t(i) * 40) << i;
    EXPECT_TRUE(sameAs(shown[i], (*oracle_)[i])) << i;
  }
}

}  // namespace
}  // namespace VexilVideo
