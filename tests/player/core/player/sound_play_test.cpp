// Sounds of a movie playing in the real player, heard at the process's audio sink: an event sound's tone,
// a streaming timeline held to its stream, and the same tone through SDL's file-writing audio driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

constexpr int16_t kAmplitude = 12000;
constexpr double kTwoPi = 6.283185307179586;

// 16-bit little-endian mono samples of a 1 kHz tone at 44.1 kHz.
Bytes toneSamples(int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(kAmplitude * std::sin(kTwoPi * 1000.0 * i / 44100)));
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return b;
}

constexpr uint8_t kMono16At44k = (3 << 4) | (3 << 2) | 2;

Bytes toneMovie(int frames) {
  Bytes define;
  putU16(define, 1);
  define.push_back(kMono16At44k);
  putU32(define, static_cast<uint32_t>(frames));
  const Bytes samples = toneSamples(frames);
  define.insert(define.end(), samples.begin(), samples.end());
  Bytes start;
  putU16(start, 1);
  start.push_back(0);
  // Longer than the tests play it, so that the timeline does not loop back to the start.
  MovieBuilder m;
  m.version(10).frameRate(30).frameCount(60).tag(14, define, true).tag(15, start);
  for (int f = 0; f < 60; ++f) m.showFrame();
  return m.end().plain();
}

// A movie whose frames each carry 1470 samples of a stream (30 frames a second at 44.1 kHz).
Bytes streamMovie(int frames) {
  Bytes head{0x0F, kMono16At44k};
  putU16(head, 1470);
  MovieBuilder m;
  m.version(10).frameRate(30).frameCount(static_cast<uint16_t>(frames)).tag(18, head);
  const Bytes samples = toneSamples(1470 * frames);
  for (int f = 0; f < frames; ++f) {
    m.tag(19, Bytes(samples.begin() + 2940 * f, samples.begin() + 2940 * (f + 1)), true).showFrame();
  }
  return m.end().plain();
}

// Ticks the player and moves the host clock with it, so that the sink takes each step's frames.
class SoundPlayTest : public ::testing::Test, public PlayingMovie {
 protected:
  SoundPlayTest() : clock_(int64_t{1} << 40) {}
  void SetUp() override {
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    ASSERT_TRUE(start());
  }
  void TearDown() override {
    stop();
    host::AudioOutput::select({});
  }
  void run(int32_t ms) {
    runFor(ms, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
  }
  host::ScopedVirtualClock clock_;
};

// Plays the tone movie for 600 ms in a player of its own (its own platform globals and mixer) and returns
// what the sink took meanwhile.
std::vector<int16_t> playTone() {
  host::ScopedVirtualClock clock(int64_t{1} << 40);
  PlayingMovie movie;
  if (!movie.start()) return {};
  movie.load(toneMovie(44100));
  host::AudioOutput::startCapture();
  movie.runFor(600, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
  return host::AudioOutput::takeCapture();
}

// Left samples from the first non-silent one.
std::vector<int16_t> heardLeft(const std::vector<int16_t>& stereo) {
  size_t at = 0;
  while (at < stereo.size() && stereo[at] == 0) at += 2;
  std::vector<int16_t> left;
  for (size_t i = at & ~size_t{1}; i + 1 < stereo.size(); i += 2) {
    EXPECT_EQ(stereo[i], stereo[i + 1]);
    left.push_back(stereo[i]);
  }
  return left;
}

void expectTone(const std::vector<int16_t>& left, size_t atLeast) {
  ASSERT_GT(left.size(), atLeast);
  int16_t peak = 0;
  int crossings = 0;
  const double steepest = kAmplitude * kTwoPi * 1000.0 / 44100;
  for (size_t i = 1; i < left.size(); ++i) {
    peak = std::max<int16_t>(peak, left[i]);
    if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    // No step at a buffer join (or anywhere) is steeper than the tone itself.
    ASSERT_LE(std::abs(left[i] - left[i - 1]), steepest + 2) << i;
  }
  EXPECT_NEAR(peak, kAmplitude, 2);
  const double seconds = static_cast<double>(left.size()) / 44100;
  EXPECT_NEAR(crossings / seconds, 2000, 10);
}

TEST(SoundPlayEvent, AnEventSoundIsHeardAtItsLevelAndFrequencyTheSameOnEveryRun) {
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  const std::vector<int16_t> first = playTone();
  // The queue's silent priming buffers come first.
  ASSERT_GT(first.size(), 2u * 22050);
  EXPECT_EQ(first[0], 0);
  const std::vector<int16_t> left = heardLeft(first);
  expectTone(left, 20000);
  EXPECT_EQ(playTone(), first);
  host::AudioOutput::select({});
}

TEST_F(SoundPlayTest, AStreamingTimelineKeepsToItsStreamsFrame) {
  load(streamMovie(60));
  host::AudioOutput::startCapture();
  std::vector<std::pair<int64_t, int32_t>> frames;
  for (int step = 0; step < 200; ++step) {
    run(5);
    frames.push_back({host::AudioOutput::framesTaken(), root()->currentFrame});
  }
  const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
  expectTone(heardLeft(heard), 20000);
  // The timeline shows the frame its stream has reached: 1470 samples a frame, within the output latency.
  for (const auto& [taken, frame] : frames) {
    if (taken < 4410) continue;
    const double streamFrame = static_cast<double>(taken) / 1470;
    EXPECT_NEAR(frame, streamFrame, 3.0) << taken;
  }
  EXPECT_GT(frames.back().second, 25);
}

TEST(SoundPlaySdl, TheToneReachesSdlsDiskDriver) {
  testaudio::ScratchDir dir;
  const std::string out = dir.file("disk.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  host::AudioOutput::select({host::AudioSinkKind::kSdl, {}});
  {
    PlayingMovie movie;
    ASSERT_TRUE(movie.start());
    movie.load(toneMovie(44100));
    // SDL's driver pulls on its own thread in real time; the player ticks meanwhile.
    for (int i = 0; i < 60; ++i) {
      movie.tick(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    movie.stop();
  }
  host::AudioOutput::select({});
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  const std::vector<uint8_t> raw = testaudio::readFile(out);
  std::vector<int16_t> stereo(raw.size() / 2);
  std::memcpy(stereo.data(), raw.data(), stereo.size() * 2);
  const std::vector<int16_t> left = heardLeft(stereo);
  ASSERT_GT(left.size(), 4410u);
  int16_t peak = 0;
  for (int16_t s : left) peak = std::max(peak, s);
  EXPECT_NEAR(peak, kAmplitude, 2);
}

}  // namespace
}  // namespace tarro::testing
