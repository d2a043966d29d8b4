// The stream's threads together: a producer appending tags as the transport's receive thread does, the
// feeder, the mixer's pulls and the main thread's frame updates, buffer time changes, suspends and resumes.
// Run under ThreadSanitizer it also checks that the locks are only taken in the order decoder, direct queue,
// buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// Takes every sample and hands out PCM at the time of the last audio taken; never a frame.
class ThreadDecoder final : public MediaDecoder {
 public:
  bool open(VideoSurfaceProvider*, DecoderCapabilities*) override { return true; }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return true; }
  bool submit(VexilVideo::MediaSample* s, bool) override {
    taken.fetch_add(1);
    if (s->kind == VexilVideo::MediaSample::kKindAudio) audioTime.store(int32_t(s->time));
    return true;
  }
  void decodeAudio(VexilVideo::PcmRequest* request) override {
    request->length = request->capacity / 2;
    request->time = audioTime.load();
  }
  std::atomic<int32_t> taken{0};
  std::atomic<int32_t> audioTime{0};
};

TEST_F(StreamTest, AProducerTheFeederTheMixerAndTheMainThreadRunTogether) {
  p->enter([&] {
    RecordingStreamCore* s = playingStream(1000);
    auto* decoder = new ThreadDecoder();
    s->decoder = decoder;
    s->playbackBuffer.channel.present = true;
    s->playbackBuffer.channel.formatByte = 0x0F;
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(audio(0), false);
    s->prepareFormats();
    s->startFeeder();
    std::atomic<bool> done{false};
    std::thread producer([&] {
      for (uint32_t t = 20; t < 4000; t += 20) {
        s->receiveBuffered(video(t, t % 400 == 0 ? 1 : 2), true);
        s->receiveBuffered(audio(t), true);
        if (t % 200 == 0) {
          s->receiveVideoDirect(video(t, 2));
          s->receiveAudioDirect(audio(t));
        }
      }
      done = true;
    });
    std::thread mixer([&] {
      std::vector<uint8_t> pcm(4096 * 4);
      while (!done.load()) s->pullAudio(pcm.data(), 1024);
    });
    const int32_t times[] = {1000, 0, 2000, 500, 0, 3000};
    for (int32_t i = 0; !done.load() || i < 12; ++i) {
      at(1000 + 16 * i);
      s->updateFrame();
      if (i % 7 == 0) s->setBufferTime(times[(i / 7) % 6]);
      // The application goes to the background and comes back.
      if (i % 11 == 3) s->suspend();
      if (i % 11 == 8) s->resume();
    }
    s->resume();
    producer.join();
    mixer.join();
    // On a loaded machine the feeder may not have had its turn yet: it gets up to two seconds before it
    // stops.
    for (int i = 0; i < 200 && decoder->taken.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      s->updateFrame();
    }
    s->stopFeeder();
    EXPECT_GT(decoder->taken.load(), 0);
    EXPECT_FALSE(s->feederThread.isRunning());
  });
}

}  // namespace
}  // namespace tarro::testing
