// The decoder engine's operations from the pipeline's thread (open, submission, seek, setActive,
// changeFormat, the end of input, the queue limit and at last release) racing both workers, a display thread
// taking and giving back frames and an audio output reading PCM. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media/video/decode/media_decoder_engine.h"
#include "tests/media/video/engine_fakes.h"

namespace VexilVideo {
namespace {

using namespace testengine;

// The allocator of fake frames, shared by the workers and the display thread.
class CountingAllocator : public PictureAllocator {
 public:
  coreplayer::BitmapBits* createImage(int32_t, int32_t) override {
    ++made;
    return nullptr;
  }
  YuvImage* createYuvImage(int32_t, int32_t) override { return nullptr; }
  void takeBack(DecodedFrame& frame) override {
    ++takenBack;
    frame = {};
  }
  std::atomic<int> made{0};
  std::atomic<int> takenBack{0};
};

MediaComponent* makeStressVideo(MediaOwner*, const MediaStreamFormat&) {
  return new FakeVideo;
}
constexpr VideoDecoderFactory kStressRows[] = {{kVideoSpark, makeStressVideo}};

TEST(EngineStress, OperationsRaceTheWorkersAndTheReaders) {
  TestPlayer player;
  CountingAllocator allocator;
  LogListener listener;
  auto* engine = new MediaDecoderEngine(&player, kStressRows);
  MediaStreamFormat both;
  both.videoCodec = kVideoSpark;
  both.audioCodec = kAudioMp3;
  both.listener = &listener;
  both.allocator = &allocator;
  both.queueLimit = 200;
  MediaStreamFormat audioOnly = both;
  audioOnly.videoCodec = kNoCodec;

  std::atomic<bool> done{false};
  std::atomic<int> shown{0};
  std::thread display([&] {
    int32_t time = 0;
    while (!done) {
      DecodedFrame frame;
      if (engine->getFrame(time, &frame, false)) {
        ++shown;
        engine->releaseFrame(&frame);
      }
      time += 7;
      std::this_thread::yield();
    }
  });
  std::thread output([&] {
    uint8_t bytes[1024];
    while (!done) {
      PcmRequest request;
      request.data = bytes;
      request.capacity = sizeof bytes;
      engine->readAudio(&request);
      std::this_thread::yield();
    }
  });

  MediaOutputInfo info;
  int64_t time = 0;
  for (int round = 0; round < 60; ++round) {
    switch (round % 6) {
      case 0:
        engine->open(round % 12 ? both : audioOnly, &info);
        break;
      case 1:
        engine->seek(int32_t(time));
        break;
      case 2:
        engine->changeFormat(both, &info);
        break;
      case 3:
        engine->setQueueLimit(round % 4 ? 0 : 300);
        break;
      case 4:
        engine->endOfInput();
        break;
      case 5:
        engine->setActive(false);
        engine->seek(int32_t(time));
        break;
    }
    for (int i = 0; i < 20; ++i, time += 10) {
      MediaSample* video = packet(MediaSample::kKindVideo, time);
      if (!engine->submitPacket(video, 1)) video->release();
      MediaSample* audio = packet(i % 7 == 6 ? MediaSample::kKindAudioGap : MediaSample::kKindAudio, time);
      if (!engine->submitPacket(audio, 1)) audio->release();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  done = true;
  display.join();
  output.join();
  engine->release();
  // Every frame made was given back.
  EXPECT_EQ(allocator.made, allocator.takenBack);
}

}  // namespace
}  // namespace VexilVideo
