// The device's thread mixing (the paced sink on the real clock) while the main thread starts, stops and
// sweeps channels. Run under ThreadSanitizer (a TARRO_TSAN build); in other builds an ordinary test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "media/sound/audio_queue_sound_mix.h"
#include "platform/host/audio/audio_output.h"
#include "tests/media/sound/sound_mix_fixture.h"

namespace coreplayer {
namespace {

using testing::SoundDefinition;
using testing::SoundHost;

TEST(SoundMixThreads, TheDeviceMixesWhileTheMainThreadChangesTheList) {
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  SoundHost host;
  tarro::testing::MovieTestEnv env;
  {
    AudioQueueSoundMix mix;
    mix.init();
    SoundDefinition shortTone(SoundDefinition::constant(300, 100, -100));
    SoundDefinition longTone(SoundDefinition::constant(20000, 50, 50));
    host::AudioOutput::startCapture();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
      CSoundChannel* c = CSoundChannel::create(env.gc(), &host, nullptr);
      c->sound = (round % 3) ? &shortTone.def : &longTone.def;
      c->hasInfo = true;
      c->info.loopCount = static_cast<uint16_t>(round % 4);
      mix.startChannel(c, 10);
      c->release();
      if (round % 5 == 0) mix.stopSound(&longTone.def);
      if (round % 7 == 0) mix.sweepChannels();
      mix.startPendingChannels(&host);
      (void)mix.isSoundPlaying(&shortTone.def);
      ++round;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(host::AudioOutput::framesTaken(), 4410);
    const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
    bool sound = false;
    for (int16_t s : heard) sound = sound || s != 0;
    EXPECT_TRUE(sound);
    mix.shutdown();
  }
  host::AudioOutput::select({});
}

// A loading movie's buffer moves (its old bytes freed) under the mixer lock while the device's thread plays
// an event sound straight from it.
TEST(SoundMixThreads, TheDevicePlaysFromAMovieBufferThatTheMainThreadGrows) {
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  SoundHost host;
  tarro::testing::MovieTestEnv env;
  {
    std::vector<uint8_t> bytes(4 * 20000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 2 ? 0x10 : 0);
    testing::LoadingSoundDefinition sound(bytes, 0x0F, 20000);
    AudioQueueSoundMix mix;
    mix.init();
    host::AudioOutput::startCapture();
    CSoundChannel* c = CSoundChannel::create(env.gc(), &host, nullptr);
    c->sound = &sound.def;
    c->hasInfo = true;
    c->info.loopCount = 1000;
    EXPECT_TRUE(mix.startChannel(c, 10));
    c->release();
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      sound.grow(&mix.lock());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_GT(host::AudioOutput::framesTaken(), 4410);
    const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0x1000; }));
    mix.shutdown();
  }
  host::AudioOutput::select({});
}

}  // namespace
}  // namespace coreplayer
