// The decoder engine: its capabilities, opening, the queue limit on submission, the choice of decoders and
// the fallback after error 3, seeking, the audio worker's markers, and whole Spark, VP6 and VP6-with-alpha
// streams through its real threads and decoders (H.264 is with the platform component's tests).
#include "media/video/decode/media_decoder_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/decode/platform_h264_component.h"
#include "media/video/decode/software_video_decoder.h"
#include "media/video/decode/yuv_image.h"
#include "tests/media/codecs/vp6_fixtures.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/engine_fakes.h"

namespace VexilVideo {
namespace {

using namespace testengine;

// The fakes a test table makes, newest last.
std::vector<FakeVideo*> gMade;
int gFirstFailsOn = -1;

MediaComponent* makeFake(MediaOwner*, const MediaStreamFormat&) {
  auto* v = new FakeVideo;
  if (gMade.empty()) v->failOn = gFirstFailsOn;
  gMade.push_back(v);
  return v;
}

constexpr VideoDecoderFactory kSparkRow[] = {{kVideoSpark, makeFake}};
constexpr VideoDecoderFactory kTwoAvcRows[] = {
    {kVideoAvc, makeFake}, {kVideoVp6, makeFake}, {kVideoAvc, makeFake}};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMade.clear();
    gFirstFailsOn = -1;
  }
  void TearDown() override {
    if (engine) engine->release();
  }
  MediaDecoderEngine* make(std::span<const VideoDecoderFactory> rows = videoDecoderFactories()) {
    engine = new MediaDecoderEngine(&player, rows);
    return engine;
  }
  MediaStreamFormat format(int32_t video, int32_t audio) {
    MediaStreamFormat f;
    f.videoCodec = video;
    f.audioCodec = audio;
    f.listener = &listener;
    f.provider = &provider;
    f.allocator = &allocator;
    return f;
  }
  bool open(const MediaStreamFormat& f) {
    MediaOutputInfo info;
    return engine->open(f, &info) != 0;
  }

  TestPlayer player;
  testdecode::TestAllocator allocator;
  LogListener listener;
  TestProvider provider;
  MediaDecoderEngine* engine = nullptr;
};

TEST_F(EngineTest, CapabilitiesListSixVideoAndThirteenAudioIdsUpToTheCapacity) {
  make();
  int32_t video[16], audio[16];
  std::fill(std::begin(video), std::end(video), -1);
  std::fill(std::begin(audio), std::end(audio), -1);
  MediaCapabilities caps;
  caps.video = {video, 16, 0};
  caps.audio = {audio, 16, 0};
  ASSERT_EQ(engine->getCapabilities(nullptr, &caps), 1);
  EXPECT_EQ(std::vector<int32_t>(video, video + caps.video.count),
            (std::vector<int32_t>{4, 5, 2, 2048, 3, 6}));
  EXPECT_EQ(
      std::vector<int32_t>(audio, audio + caps.audio.count),
      (std::vector<int32_t>{0x20, 0xE0, 0xA0, 0x60, 0x50, 0x40, 0xB0, 0x10, 0x70, 0x80, 0x00, 0x30, 2048}));
  EXPECT_EQ(caps.descriptor[0], 2);

  std::fill(std::begin(video), std::end(video), -1);
  std::fill(std::begin(audio), std::end(audio), -1);
  caps.video = {video, 3, 0};
  caps.audio = {audio, 3, 0};
  ASSERT_EQ(engine->getCapabilities(nullptr, &caps), 1);
  EXPECT_EQ(caps.video.count, 6);
  EXPECT_EQ(caps.audio.count, 13);
  EXPECT_EQ(std::vector<int32_t>(video, video + 4), (std::vector<int32_t>{4, 5, 2, -1}));
  EXPECT_EQ(std::vector<int32_t>(audio, audio + 4), (std::vector<int32_t>{0x20, 0xE0, 0xA0, -1}));
}

TEST_F(EngineTest, OpeningFollowsTheStreamsCodecs) {
  // Played by the platform: refused.
  make();
  MediaStreamFormat platform = format(2048, 0x20);
  platform.deliveryMode = MediaStreamFormat::kPlatformPlayer;
  EXPECT_FALSE(open(platform));

  // Audio only: no decoder, and the video worker never starts, not even after a seek.
  EXPECT_TRUE(open(format(2048, 0x20)));
  EXPECT_FALSE(engine->hasDecoder());
  EXPECT_TRUE(engine->audioWorkerRunning());
  engine->seek(100);
  EXPECT_EQ(engine->videoWorkerStarts(), 0);
  EXPECT_EQ(player.gpuPrepared, 0);
  EXPECT_EQ(engine->format().audioCodec, 0x20);
  EXPECT_EQ(engine->outputInfo().audio.sampleRate, 44100);

  // AAC whose audio component refuses plays without audio; MP3 must open; no component at all fails.
  player.audioOpens = false;
  EXPECT_TRUE(open(format(2048, kAudioAac)));
  EXPECT_EQ(engine->format().audioCodec, kNoCodec);
  EXPECT_FALSE(open(format(2048, kAudioMp3)));
  player.audioOpens = true;
  player.hasAudio = false;
  EXPECT_FALSE(open(format(2048, kAudioMp3)));
  // Video alone needs no audio component.
  EXPECT_TRUE(open(format(kVideoSpark, 2048)));
  EXPECT_TRUE(engine->hasDecoder());
  EXPECT_FALSE(engine->audioWorkerRunning());
}

TEST_F(EngineTest, QueueLimitRefusesAudioButTakesVideoAlreadyDue) {
  make(kSparkRow);
  // The primed PCM fills the pool, so the audio worker leaves the queue alone until some is read.
  player.primed = (MediaDecoderEngine::kPcmBufferCount - 1) * MediaDecoderEngine::kPcmBufferSize;
  MediaStreamFormat f = format(kVideoSpark, kAudioMp3);
  f.queueLimit = 1000;
  ASSERT_TRUE(open(f));
  ASSERT_EQ(gMade.size(), 1u);
  FakeVideo* video = gMade[0];
  video->busy = true;
  ASSERT_NE(player.lastAudio, nullptr);

  // Audio spanning 1000 ms is full.
  for (int64_t t : {0, 500, 1000}) EXPECT_EQ(engine->submitPacket(packet(8, t), 1), 1) << t;
  MediaSample* refused = packet(8, 1500);
  EXPECT_EQ(engine->submitPacket(refused, 1), 0);

  // Video: the worker holds the first packet; the queue then spans 1000 ms.
  ASSERT_EQ(engine->submitPacket(packet(9, 0), 1), 1);
  ASSERT_TRUE(eventually([&] { return video->offers > 0; }));
  EXPECT_EQ(engine->submitPacket(packet(9, 0), 1), 1);
  EXPECT_EQ(engine->submitPacket(packet(9, 1000), 1), 1);
  MediaSample* late = packet(9, 2000);
  EXPECT_EQ(engine->submitPacket(late, 1), 0);
  EXPECT_EQ(engine->submitPacket(packet(9, 0), 1), 1);  // due now: taken whatever the span
  DecodedFrame none;
  engine->getFrame(2000, &none, false);  // the clock reaches 2000
  EXPECT_EQ(engine->submitPacket(late, 1), 1);

  // Any other kind is let go at once and counts as taken.
  std::atomic<int> destroyed{0};
  EXPECT_EQ(engine->submitPacket(packet(18, 0, {}, &destroyed), 1), 1);
  EXPECT_EQ(destroyed, 1);

  // Reading frees a buffer: the worker takes queued packets, and the refused one goes in when offered again.
  EXPECT_TRUE(eventually([&] {
    uint8_t bytes[4096];
    PcmRequest request;
    request.data = bytes;
    request.capacity = sizeof bytes;
    engine->readAudio(&request);
    return engine->submitPacket(refused, 1) == 1;
  }));
  EXPECT_GT(player.lastAudio->taken, 0);
}

TEST_F(EngineTest, AudioWorkerPassesFormatAndGapMarkersInOrder) {
  make();
  ASSERT_TRUE(open(format(2048, kAudioMp3)));
  MediaSample* change = packet(11, 0, {});
  change->codecId = kAudioMp3;
  change->pcmFormat.sampleRate = 22050;
  change->pcmFormat.channels = 1;
  change->pcmFormat.bytesPerSample = 2;
  ASSERT_EQ(engine->submitPacket(change, 1), 1);
  ASSERT_EQ(engine->submitPacket(packet(8, 0, std::vector<uint8_t>(8, 7)), 1), 1);
  ASSERT_EQ(engine->submitPacket(packet(10, 100, {}), 1), 1);
  ASSERT_EQ(engine->submitPacket(packet(8, 200, std::vector<uint8_t>(4, 9)), 1), 1);

  // What the pool gives, read by read: (time, bytes, first byte).
  std::vector<std::tuple<int32_t, int32_t, int>> reads;
  ASSERT_TRUE(eventually([&] {
    uint8_t bytes[8192];
    PcmRequest request;
    request.data = bytes;
    request.capacity = sizeof bytes;
    if (engine->readAudio(&request)) reads.emplace_back(request.time, request.length, bytes[0]);
    return reads.size() >= 3;
  }));
  EXPECT_TRUE(listener.saw("format 0 22050"));
  EXPECT_EQ(listener.events().front().rfind("state", 0), 0u);  // the format change's reportState
  // 8 bytes at 0, then 100 ms of silence at 44100 bytes a second, then the next data at 200.
  EXPECT_EQ(reads[0], std::make_tuple(0, 8, 7));
  EXPECT_EQ(reads[1], std::make_tuple(100, 4410, 0));
  EXPECT_EQ(reads[2], std::make_tuple(200, 4, 9));
}

TEST_F(EngineTest, PlatformAvcRowIsSkippedWhenAsked) {
  make();
  MediaStreamFormat f = format(kVideoAvc, kNoCodec);
  f.noPlatformH264 = true;
  EXPECT_FALSE(open(f));
  EXPECT_TRUE(provider.asked.empty());

  provider.make = [] { return new PlatformH264Component; };
  EXPECT_TRUE(open(format(kVideoAvc, kNoCodec)));
  EXPECT_EQ(provider.asked, (std::vector<std::pair<int32_t, int32_t>>{{7, 2048}}));
  EXPECT_EQ(engine->decoderIndex(), 0);
  EXPECT_EQ(engine->videoWorkerStarts(), 1);
}

TEST_F(EngineTest, PlatformComponentErrorWithoutAnotherAvcRowReachesTheListener) {
  make();
  provider.make = [] { return new PlatformH264Component; };
  ASSERT_TRUE(open(format(kVideoAvc, kNoCodec)));
  // A record whose one SPS claims 64 bytes that are not there.
  ASSERT_EQ(
      engine->submitPacket(packet(9, 0, avcBody(0, {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0x00, 0x40, 0x67})), 1), 1);
  ASSERT_TRUE(eventually([&] { return listener.saw("error 9 3"); }));
  EXPECT_FALSE(engine->hasDecoder());
  EXPECT_TRUE(eventually([&] { return !engine->videoWorkerRunning(); }));
  DecodedFrame frame;
  EXPECT_EQ(engine->getFrame(0, &frame, true), 0);
}

TEST_F(EngineTest, FallbackGetsTheSavedConfigurationAndTheSeekTime) {
  for (int32_t seekTime : {500, 0}) {
    SCOPED_TRACE(seekTime);
    SetUp();
    gFirstFailsOn = 1;  // the first decoder refuses NAL units with error 3
    make(kTwoAvcRows);
    LogListener listener;
    MediaStreamFormat f = format(kVideoAvc, kNoCodec);
    f.listener = &listener;
    ASSERT_TRUE(open(f));
    engine->seek(seekTime);
    ASSERT_EQ(engine->submitPacket(packet(9, seekTime, avcBody(0)), 1), 1);
    ASSERT_EQ(engine->submitPacket(packet(9, seekTime, avcBody(1)), 1), 1);
    ASSERT_TRUE(eventually([&] { return listener.saw("changed"); }));
    ASSERT_EQ(gMade.size(), 2u);
    EXPECT_EQ(engine->decoderIndex(), 2);
    EXPECT_TRUE(engine->fallbackInUse());
    EXPECT_EQ(gMade[0]->receivedTypes(), (std::vector<int>{0}));
    // The failed packet is not offered again; the saved configuration is.
    EXPECT_EQ(gMade[1]->receivedTypes(), (std::vector<int>{0}));
    EXPECT_EQ(gMade[1]->seekTimes(), seekTime ? std::vector<int32_t>{seekTime} : std::vector<int32_t>{});
    const std::vector<std::string> events = listener.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].rfind("state", 0), 0u);
    EXPECT_EQ(events.back(), "changed");
    EXPECT_FALSE(listener.saw("error 9 3"));
    engine->release();
    engine = nullptr;
  }
}

TEST_F(EngineTest, ChangeFormatMakesTheMissingDecoderAndSetActiveKeepsIt) {
  make(kSparkRow);
  ASSERT_TRUE(open(format(kNoCodec, kAudioMp3)));
  EXPECT_EQ(engine->videoWorkerStarts(), 0);
  MediaOutputInfo info;
  EXPECT_EQ(engine->changeFormat(format(kVideoSpark, kAudioAac), &info), 0);  // AAC: refused
  EXPECT_FALSE(engine->hasDecoder());
  EXPECT_EQ(engine->changeFormat(format(kVideoSpark, kAudioMp3), &info), 1);
  EXPECT_TRUE(engine->hasDecoder());
  EXPECT_EQ(engine->format().videoCodec, kVideoSpark);
  EXPECT_EQ(engine->videoWorkerStarts(), 1);
  EXPECT_EQ(engine->changeFormat(format(kVideoSpark, kAudioMp3), &info), 1);  // a decoder already: nothing
  EXPECT_EQ(gMade.size(), 1u);
  EXPECT_EQ(engine->videoWorkerStarts(), 1);
  // Inactive: the workers stop, the decoder stays; a seek starts them again.
  EXPECT_EQ(engine->setActive(false), 1);
  EXPECT_FALSE(engine->videoWorkerRunning());
  EXPECT_FALSE(engine->audioWorkerRunning());
  EXPECT_TRUE(engine->hasDecoder());
  engine->seek(0);
  EXPECT_EQ(engine->videoWorkerStarts(), 2);
  ASSERT_EQ(engine->submitPacket(packet(9, 0), 1), 1);
  EXPECT_TRUE(eventually([&] { return gMade[0]->receivedTypes().size() == 1; }));
}

TEST_F(EngineTest, FramesPassThroughTheQueueAndGoBackToTheirDecoder) {
  make(kSparkRow);
  ASSERT_TRUE(open(format(kVideoSpark, kNoCodec)));
  FakeVideo* video = gMade.at(0);
  for (int64_t t : {0, 40, 80}) ASSERT_EQ(engine->submitPacket(packet(9, t), 1), 1);
  std::vector<int64_t> shown;
  ASSERT_TRUE(eventually([&] {
    DecodedFrame frame;
    if (engine->getFrame(MediaComponent::kOldestFrame, &frame, false)) {
      EXPECT_EQ(frame.producer, video);
      shown.push_back(frame.time);
      engine->releaseFrame(&frame);
    }
    return shown.size() == 3;
  }));
  EXPECT_EQ(shown, (std::vector<int64_t>{0, 40, 80}));
  EXPECT_EQ(video->released, 3);
  EXPECT_EQ(video->refs, 1);  // the engine's own reference only
  // The worker readied the GPU context once, on its own thread.
  ASSERT_EQ(player.gpuPrepared, 1);
  EXPECT_NE(player.gpuThread, std::this_thread::get_id());
  // The end of input reaches the decoder once the queue is empty, and its report the listener.
  engine->endOfInput();
  EXPECT_TRUE(eventually([&] { return video->endOfInputCalls == 1; }));
}

// ---- whole streams through the real threads and decoders ----

std::vector<testdecode::Planes> takeAll(MediaDecoderEngine* engine, size_t count,
                                        std::vector<int64_t>* times) {
  std::vector<testdecode::Planes> out;
  eventually([&] {
    DecodedFrame frame;
    while (engine->getFrame(MediaComponent::kOldestFrame, &frame, false)) {
      if (frame.yuvImage) out.push_back(testdecode::cut(*frame.yuvImage));
      times->push_back(frame.time);
      engine->releaseFrame(&frame);
    }
    return out.size() >= count;
  });
  return out;
}

// Spark from ffmpeg, VP6 and VP6 with alpha from the test writer.
struct SoftwareStream {
  const char* name;
  int32_t codec;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> tags;  // time, body
};

std::vector<SoftwareStream> softwareStreams() {
  std::vector<SoftwareStream> out;
  SoftwareStream spark{"spark", kVideoSpark, {}};
  for (const testflv::FlvTag& tag : testdecode::fixtureTags("spark_176.flv"))
    spark.tags.emplace_back(tag.timestamp, tag.body);
  out.push_back(spark);
  testvp6::Vp6Writer colour, alpha;
  SoftwareStream vp6{"vp6", kVideoVp6, {}}, vp6a{"vp6 alpha", kVideoVp6Alpha, {}};
  for (int i = 0; i < 4; i++) {
    const bool key = i == 0;
    const auto plan = [&](uint32_t seed) {
      return key ? testvp6::keyPlan(3, 2, seed) : testvp6::interPlan(3, 2, seed, {1, 2, 3}, 12);
    };
    vp6.tags.emplace_back(i * 40, testvp6::flvVp6Body(colour.writeFrame(plan(10 + i)), key));
  }
  testvp6::Vp6Writer colour2;
  for (int i = 0; i < 4; i++) {
    const bool key = i == 0;
    const auto plan = [&](uint32_t seed) {
      return key ? testvp6::keyPlan(3, 2, seed) : testvp6::interPlan(3, 2, seed, {1, 2}, 8);
    };
    const std::vector<uint8_t> c = colour2.writeFrame(plan(30 + i));
    vp6a.tags.emplace_back(i * 40, testvp6::flvVp6AlphaBody(c, alpha.writeFrame(plan(50 + i)), key));
  }
  out.push_back(vp6);
  out.push_back(vp6a);
  return out;
}

TEST_F(EngineTest, SoftwareStreamsMatchTheirDecoderDrivenDirectly) {
  for (const SoftwareStream& stream : softwareStreams()) {
    SCOPED_TRACE(stream.name);
    ASSERT_GE(stream.tags.size(), 4u);
    testdecode::TestOwner owner;
    std::vector<testdecode::Planes> expected;
    MediaComponent* direct = openVideoDecoder(videoDecoderFactories(), 0, &owner,
                                              testdecode::videoFormat(stream.codec, &allocator), nullptr)
                                 .decoder;
    ASSERT_NE(direct, nullptr);
    for (const auto& [time, body] : stream.tags) {
      ASSERT_EQ(direct->submitPacket(testdecode::makeSample(body, time), 1), 1);
      DecodedFrame frame;
      ASSERT_EQ(direct->getFrame(MediaComponent::kOldestFrame, &frame, true), 1);
      expected.push_back(testdecode::cut(*frame.yuvImage));
      direct->releaseFrame(&frame);
    }
    direct->release();

    make();
    ASSERT_TRUE(open(format(stream.codec, kNoCodec)));
    for (const auto& [time, body] : stream.tags)
      ASSERT_EQ(engine->submitPacket(testdecode::makeSample(body, time), 1), 1);
    std::vector<int64_t> times;
    const std::vector<testdecode::Planes> got = takeAll(engine, stream.tags.size(), &times);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i] == expected[i]) << i;
      EXPECT_EQ(times[i], stream.tags[i].first);
    }
    if (stream.codec == kVideoVp6Alpha) EXPECT_FALSE(got[0].a.empty());
    // The end of input reaches the decoder, whose end of the video stream the proxy now lets through.
    EXPECT_FALSE(listener.saw("end 9"));
    engine->endOfInput();
    EXPECT_TRUE(eventually([&] { return listener.saw("end 9"); }));
    listener.clear();
    engine->release();
    engine = nullptr;
  }
}

}  // namespace
}  // namespace VexilVideo
