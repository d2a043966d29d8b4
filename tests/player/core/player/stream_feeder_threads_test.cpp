// A streaming timeline whose frames define and start an event sound: the stream's feeder reads those frames
// ahead of the playhead on the device's thread, and the definitions and starts it meets are carried out on
// the main thread, once each. The movie plays in the real player while the paced sink's thread pulls the
// mixer on the real clock. Run under ThreadSanitizer too (a TARRO_TSAN build).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/host/audio/audio_output.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

constexpr int16_t kFeederAmplitude = 12000;
constexpr int kFeederToneFrames = 4410;
constexpr uint8_t kFeederMono16At44k = (3 << 4) | (3 << 2) | 2;

// 60 frames of a silent stream (1470 samples a frame); frame 5 defines a 100 ms 1 kHz tone and starts it.
Bytes streamWithEventSound() {
  Bytes head{0x0F, kFeederMono16At44k};
  putU16(head, 1470);
  Bytes define;
  putU16(define, 1);
  define.push_back(kFeederMono16At44k);
  putU32(define, kFeederToneFrames);
  for (int i = 0; i < kFeederToneFrames; ++i) {
    putU16(define, static_cast<uint16_t>(static_cast<int16_t>(
                       std::lround(kFeederAmplitude * std::sin(6.283185307179586 * 1000.0 * i / 44100)))));
  }
  Bytes start;
  putU16(start, 1);
  start.push_back(0);
  MovieBuilder m;
  m.version(10).frameRate(30).frameCount(60).tag(18, head);
  for (int f = 0; f < 60; ++f) {
    if (f == 5) m.tag(14, define, true).tag(15, start);
    m.tag(19, Bytes(2940, 0), true).showFrame();
  }
  return m.end().plain();
}

TEST(StreamFeederThreads, SoundTagsMetAheadOfThePlayheadStartOnceOnTheMainThread) {
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  {
    // The sink's thread pulls on the real clock while the main thread ticks the player and reads the movie's
    // dictionary between ticks, as its own code does, with no lock.
    PlayingMovie movie;
    ASSERT_TRUE(movie.start());
    movie.load(streamWithEventSound());
    host::AudioOutput::startCapture();
    int defined = 0;
    // Until the playhead is well past the sound's frame (the deadline only guards against a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (movie.root()->currentFrame < 40 && std::chrono::steady_clock::now() < deadline) {
      movie.tick(5);
      defined += movie.root()->findCharacter(1) != nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(defined, 0);
    const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
    int loud = 0;
    int16_t peak = 0;
    for (size_t i = 0; i < heard.size(); i += 2) {
      loud += std::abs(heard[i]) > 0;
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(heard[i])));
    }
    EXPECT_NEAR(peak, kFeederAmplitude, 2);
    // Heard once: neither lost nor started again when the playhead reaches the frame.
    EXPECT_NEAR(loud, kFeederToneFrames, 60);
    EXPECT_GE(movie.root()->currentFrame, 40);
    movie.stop();
  }
  host::AudioOutput::select({});
}

}  // namespace
}  // namespace tarro::testing
