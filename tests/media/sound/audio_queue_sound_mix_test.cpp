// The audio-queue device over the paced sink under the virtual clock: what is in flight after opening,
// around the application's resignation, after an interruption, on the sink "none", and when no queue can be
// made.
#include "media/sound/audio_queue_sound_mix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/sound/audio_session.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "tests/media/sound/sound_mix_fixture.h"

namespace coreplayer {
namespace {

using testing::SoundDefinition;
using testing::SoundHost;

class AudioQueueSoundMixTest : public ::testing::Test {
 protected:
  AudioQueueSoundMixTest() : clock_(0) {
    resetAudioSession();
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    mix.init();
  }
  ~AudioQueueSoundMixTest() override {
    mix.shutdown();
    host::AudioOutput::select({});
    resetAudioSession();
  }
  bool start(SoundDefinition& sound) {
    CSoundChannel* c = CSoundChannel::create(env.gc(), &host, nullptr);
    c->sound = &sound.def;
    const bool started = mix.startChannel(c, 10);
    c->release();
    return started;
  }
  int inFlight() const {
    int n = 0;
    for (int i = 0; i < AudioQueueSoundMix::kQueueBuffers; ++i) {
      const host::AudioQueueBuffer* b = mix.queueBuffer(i);
      if (b && b->userData >= 0) ++n;
    }
    return n;
  }
  // The clock moves on; the sink plays that much before the call returns.
  void play(int64_t ms) { host::VirtualClock::advanceBy(ms * host::kNanosPerMilli); }

  host::ScopedVirtualClock clock_;
  SoundHost host;
  tarro::testing::MovieTestEnv env;
  AudioQueueSoundMix mix;
};

TEST_F(AudioQueueSoundMixTest, OpeningPutsSilenceAndAShortPrimerInFlight) {
  SoundDefinition tone(SoundDefinition::constant(44100, 3000, 3000));
  ASSERT_TRUE(start(tone));
  ASSERT_TRUE(mix.isOpen());
  EXPECT_EQ(mix.bufferCount(), 2);
  EXPECT_EQ(inFlight(), 2);
  const host::AudioQueueBuffer* first = mix.queueBuffer(0);
  const host::AudioQueueBuffer* second = mix.queueBuffer(1);
  EXPECT_EQ(first->userData, 0);
  EXPECT_EQ(first->byteSize, 4096u);
  EXPECT_EQ(std::vector<uint8_t>(first->audioData, first->audioData + 4096), std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(second->userData, 1);
  EXPECT_EQ(second->byteSize, 128u);
  for (int i = 2; i < AudioQueueSoundMix::kQueueBuffers; ++i) {
    EXPECT_EQ(mix.queueBuffer(i)->userData, AudioQueueSoundMix::kNeverUsed) << i;
  }
  // Then the queue's callbacks keep two buffers of mixed sound going.
  host::AudioOutput::startCapture();
  play(100);
  const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
  ASSERT_EQ(heard.size(), 2u * 4410);
  EXPECT_EQ(heard.back(), 3000);
  EXPECT_EQ(inFlight(), 2);
}

TEST_F(AudioQueueSoundMixTest, ResignationFillsEveryQueueBufferAndActivationShrinksTheRingBack) {
  SoundDefinition tone(SoundDefinition::constant(441000, 1000, 1000));
  ASSERT_TRUE(start(tone));
  play(50);
  AudioQueueSoundMix::willResignActive(&mix);
  EXPECT_EQ(inFlight(), 8);
  EXPECT_EQ(mix.bufferCount(), 8);
  int primers = 0;
  for (int i = 0; i < AudioQueueSoundMix::kQueueBuffers; ++i) {
    if (mix.queueBuffer(i)->byteSize == 128) ++primers;  // 32 frames from each never-used buffer
  }
  EXPECT_EQ(primers, 6);
  play(200);
  EXPECT_EQ(mix.bufferCount(), 8);
  AudioQueueSoundMix::didBecomeActive(&mix);
  play(400);
  EXPECT_EQ(mix.bufferCount(), 2);
  EXPECT_EQ(inFlight(), 2);
  for (int i = 2; i < SoundMix::kMaxBuffers; ++i) EXPECT_EQ(mix.buffer(i).data, nullptr) << i;
}

TEST_F(AudioQueueSoundMixTest, AnInterruptionThatEndsWhileTheQueueRunsRestartsIt) {
  SoundDefinition tone(SoundDefinition::constant(44100, 1000, 1000));
  ASSERT_TRUE(start(tone));
  host::AudioSession::shared().setActive(false);
  host::AudioSession::shared().interrupt(true);
  EXPECT_FALSE(host::AudioSession::shared().active());
  host::AudioSession::shared().interrupt(false);
  EXPECT_TRUE(host::AudioSession::shared().active());
  EXPECT_TRUE(mix.queue()->isRunning());
}

// A sink that cannot open (its WAV file cannot be written) makes no queue.
TEST_F(AudioQueueSoundMixTest, WithoutASinkTheOpenFailsAndTheNextStartTriesAgain) {
  host::AudioOutput::select({host::AudioSinkKind::kWav, "/nonexistent-folder/out.wav"});
  SoundDefinition tone(SoundDefinition::constant(44100, 1000, 1000));
  EXPECT_FALSE(start(tone));
  EXPECT_FALSE(mix.isOpen());
  EXPECT_EQ(mix.channels(), nullptr);
  EXPECT_EQ(mix.lastError(), host::kAudioNoDevice);
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  EXPECT_TRUE(start(tone));
  EXPECT_TRUE(mix.isOpen());
}

// The sink "none" is heard nowhere, and the mixer admits channels as on a silent device: they play on the
// clock as they would anywhere else.
TEST_F(AudioQueueSoundMixTest, TheSinkNoneAdmitsChannelsAndPlaysThemSilently) {
  host::AudioOutput::select({host::AudioSinkKind::kNone, {}});
  SoundDefinition tone(SoundDefinition::constant(44100, 1000, 1000));
  EXPECT_TRUE(start(tone));
  EXPECT_TRUE(mix.isOpen());
  EXPECT_NE(mix.channels(), nullptr);
  play(100);
  EXPECT_GE(host::AudioOutput::framesTaken(), 4410);
}

// A window's sink on a machine without an output device: the sound plays to the silent paced sink, so the
// mixer admits the channel as it would on the device instead of refusing every sound.
TEST_F(AudioQueueSoundMixTest, WithoutAnOutputDeviceTheWindowsSinkPlaysSilently) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before ? before : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  host::AudioOutput::select({host::AudioSinkKind::kSdl, {}});
  SoundDefinition tone(SoundDefinition::constant(44100, 1000, 1000));
  EXPECT_TRUE(start(tone));
  EXPECT_TRUE(mix.isOpen());
  play(100);
  EXPECT_GE(host::AudioOutput::framesTaken(), 4410);
  if (before) {
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
}

}  // namespace
}  // namespace coreplayer
