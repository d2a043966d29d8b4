// The mixer and its channels through real passes: admission, stops, summing, the player's flags, loops,
// fades, the stream position, and the pass limits.
#include "media/sound/sound_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/host/clock.h"
#include "player/movie/timeline/script_player.h"
#include "tests/media/sound/sound_mix_fixture.h"

namespace coreplayer {
namespace {

using testing::MixFixture;
using testing::SoundDefinition;
using testing::SoundHost;

TEST(SoundMixAdmission, OldContentPlaysEightAtOnceAndNoContentMoreThanThirtyTwo) {
  struct Case {
    int32_t version;
    int starts;
    int admitted;
  };
  for (const Case& c : {Case{7, 9, 8}, Case{8, 9, 9}, Case{6, 12, 8}, Case{9, 33, 32}, Case{10, 40, 32}}) {
    MixFixture f;
    SoundDefinition tone(SoundDefinition::constant(5000, 100, 100));
    int admitted = 0;
    for (int i = 0; i < c.starts; ++i) admitted += f.start(f.channel(tone), c.version) ? 1 : 0;
    EXPECT_EQ(admitted, c.admitted) << "version " << c.version;
    EXPECT_EQ(f.count(), c.admitted);
  }
  // Old channels count against old content even when newer content started them... and not the reverse.
  MixFixture f;
  SoundDefinition tone(SoundDefinition::constant(5000, 100, 100));
  for (int i = 0; i < 8; ++i) f.start(f.channel(tone), 7);
  EXPECT_TRUE(f.start(f.channel(tone), 9));
  EXPECT_FALSE(f.start(f.channel(tone), 7));
}

TEST(SoundMixAdmission, ARefusedSyncStopStillStopsItsSound) {
  MixFixture f;
  SoundDefinition a(SoundDefinition::constant(5000, 100, 100));
  SoundDefinition b(SoundDefinition::constant(5000, 100, 100));
  for (int i = 0; i < 7; ++i) f.start(f.channel(a), 7);
  f.start(f.channel(b), 7);
  CSoundChannel* stop = f.channel(a);
  stop->hasInfo = true;
  stop->info.syncFlags = SoundInfo::kSyncStop;
  EXPECT_FALSE(f.start(stop, 7));
  EXPECT_EQ(f.count(), 1);
  EXPECT_EQ(f.mix.channels()->sound, &b.def);
}

TEST(SoundMixPass, FullScaleChannelsInPhaseClipInsteadOfWrapping) {
  MixFixture f;
  std::vector<int16_t> samples;
  for (int i = 0; i < 2048; ++i) {
    const int16_t v = (i / 64) % 2 ? 32767 : -32768;
    samples.push_back(v);
    samples.push_back(static_cast<int16_t>(v / 2));
  }
  SoundDefinition loud(samples);
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    MixFixture g;
    for (int i = 0; i < n; ++i) g.start(g.channel(loud));
    const std::vector<int16_t>& out = g.mix.pass();
    ASSERT_EQ(out.size(), 2048u);
    for (size_t i = 0; i < out.size(); i += 2) {
      ASSERT_EQ(out[i], samples[i] > 0 ? 32767 : -32768) << i;
      ASSERT_EQ(out[i + 1], std::clamp(n * samples[i + 1], -32768, 32767)) << i;
    }
  }
}

TEST(SoundMixPass, NoChannelsGiveSilenceAndAZeroSnapshot) {
  MixFixture f;
  f.mix.openDevice();
  const std::vector<int16_t>& out = f.mix.pass();
  EXPECT_EQ(out, std::vector<int16_t>(2048, 0));
  for (int i = 0; i < 2 * SoundMix::kSnapshotFrames; ++i) ASSERT_EQ(f.mix.snapshot()[i], 0);
  EXPECT_EQ(f.mix.idleBuffers(), 1);
}

TEST(SoundMixPass, APausedPlayerKeepsItsPlaceAndAMutedOneAdvancesInSilence) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 4096; ++i) {
    ramp.push_back(static_cast<int16_t>(i));
    ramp.push_back(static_cast<int16_t>(-i));
  }
  SoundDefinition sound(ramp);
  MixFixture f;
  f.start(f.channel(sound));
  EXPECT_EQ(f.mix.pass()[2 * 1023], 1023);
  f.host.paused = true;
  EXPECT_EQ(f.mix.pass()[2 * 5], 0);  // nothing rendered
  f.host.paused = false;
  EXPECT_EQ(f.mix.pass()[0], 1024);  // where it stopped
  f.host.muted = true;
  EXPECT_EQ(f.mix.pass()[0], 0);
  f.host.muted = false;
  const std::vector<int16_t>& after = f.mix.pass();
  EXPECT_EQ(after[0], 3072);  // it went on meanwhile
  EXPECT_EQ(after[1], -3072);
}

TEST(SoundMixChannels, LoopsReplayTheRangeAndNoMultipleStartsOnce) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 300; ++i) {
    samples.push_back(static_cast<int16_t>(i + 1));
    samples.push_back(0);
  }
  SoundDefinition sound(samples);
  MixFixture f;
  CSoundChannel* c = f.channel(sound);
  c->hasInfo = true;
  c->info.loopCount = 3;
  c->info.inPoint = 100;
  f.start(c);
  const std::vector<int16_t>& out = f.mix.pass();
  // Three plays of frames 100..299, then silence; the channel is done.
  for (int play = 0; play < 3; ++play) {
    EXPECT_EQ(out[2 * (200 * play)], 101) << play;
    EXPECT_EQ(out[2 * (200 * play + 199)], 300) << play;
  }
  EXPECT_EQ(out[2 * 600], 0);
  EXPECT_EQ(out[2 * 1023], 0);
  f.mix.sweepChannels();
  EXPECT_EQ(f.count(), 0);

  for (int i = 0; i < 2; ++i) {
    CSoundChannel* once = f.channel(sound);
    once->hasInfo = true;
    once->info.syncFlags = SoundInfo::kSyncNoMultiple;
    EXPECT_EQ(f.start(once), i == 0) << i;
  }
  EXPECT_EQ(f.count(), 1);
}

// The legacy Sound.stop: the sounds one timeline started, all of them or those exported under a name.
TEST(SoundMixChannels, StopsByStarterTakeAnExportNameWhoseCaseIsIgnored) {
  MixFixture f;
  ScriptThread* first = f.env.movie(&f.host);
  ScriptThread* second = f.env.movie(&f.host);
  SoundDefinition boom(SoundDefinition::constant(4096, 1, 1));
  SoundDefinition tick(SoundDefinition::constant(4096, 2, 2));
  SoundDefinition unnamed(SoundDefinition::constant(4096, 4, 4));
  boom.def.exportName = "Boom";
  tick.def.exportName = "tick";
  auto start = [&](SoundDefinition& sound, ScriptThread* starter) {
    CSoundChannel* c = f.channel(sound);
    c->timeline = starter;
    EXPECT_TRUE(f.start(c));
  };
  start(boom, first);
  start(tick, first);
  start(unnamed, first);
  start(boom, second);
  auto playing = [&](ScriptThread* starter) {
    std::vector<const CharacterDef*> sounds;
    for (CSoundChannel* c = f.mix.channels(); c; c = c->next)
      if (c->timeline == starter) sounds.push_back(c->sound);
    return sounds;
  };
  f.mix.stopStartedBy(first, "bOOM");
  EXPECT_EQ(playing(first), (std::vector<const CharacterDef*>{&tick.def, &unnamed.def}));
  EXPECT_EQ(playing(second).size(), 1u);
  f.mix.stopStartedBy(first, "nothing");
  EXPECT_EQ(playing(first).size(), 2u);
  f.mix.stopStartedBy(first);
  EXPECT_TRUE(playing(first).empty());
  EXPECT_EQ(playing(second), (std::vector<const CharacterDef*>{&boom.def}));
}

// A channel's transform comes from its transform source's chain (a timeline without a display node: its own
// stream-sound transform). When that timeline goes away the channel follows the player's root movie, and
// when the root movie goes, no timeline; channels of other sources keep theirs.
TEST(SoundMixChannels, ChannelsOfATimelineThatGoesAwayFollowTheRootMovie) {
  MixFixture f;
  f.host.root = f.env.movie(&f.host);
  ScriptThread* clip = f.env.movie(&f.host);
  ScriptThread* other = f.env.movie(&f.host);
  f.host.root->getStreamSoundState()->volumes[0] = 25;
  clip->getStreamSoundState()->volumes[0] = 50;
  other->getStreamSoundState()->volumes[0] = 80;
  SoundDefinition sound(SoundDefinition::constant(4096, 1000, 1000));
  CSoundChannel* ofClip = f.channel(sound);
  CSoundChannel* ofOther = f.channel(sound);
  ofClip->transformSource = clip;
  ofOther->transformSource = other;
  ASSERT_TRUE(f.start(ofClip));
  ASSERT_TRUE(f.start(ofOther));
  EXPECT_EQ(ofClip->chainXform.volume, 50) << "taken when the channel starts";
  clip->getStreamSoundState()->volumes[0] = 40;
  f.mix.refreshChainTransforms(&f.host);
  EXPECT_EQ(ofClip->chainXform.volume, 40) << "and again in the player's sound step";
  {
    host::CriticalSectionLock guard(f.mix.lock());
    f.mix.retargetDisplayObject(clip);
  }
  EXPECT_EQ(ofClip->transformSource, f.host.root);
  EXPECT_EQ(ofClip->chainXform.volume, 25);
  EXPECT_EQ(ofOther->transformSource, other);
  EXPECT_EQ(ofOther->chainXform.volume, 80);
  {
    host::CriticalSectionLock guard(f.mix.lock());
    f.mix.retargetDisplayObject(f.host.root);
  }
  EXPECT_EQ(ofClip->transformSource, nullptr);
  EXPECT_TRUE(ofClip->chainXform.isIdentity());
  // The device's pass now hears the clip's sound at its own level and the other's at 80 %.
  const std::vector<int16_t>& out = f.mix.pass();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], 1000 + 800);
}

// A fed channel over a feeder that hands it one block per call.
struct Feeder {
  static Feeder* active;
  CSoundChannel* channel = nullptr;
  std::vector<std::vector<int16_t>> blocks;
  size_t next = 0;
  static int32_t refill(ScriptThread*) {
    Feeder* f = active;
    if (f->next >= f->blocks.size()) return 0;
    const std::vector<int16_t>& b = f->blocks[f->next++];
    f->channel->blockSamples = static_cast<int32_t>(b.size() / 2);
    f->channel->decoder->takeBlock(reinterpret_cast<const uint8_t*>(b.data()),
                                   static_cast<int32_t>(b.size() * 2), false, false);
    return 1;
  }
};
Feeder* Feeder::active = nullptr;

CSoundChannel* fedChannel(MixFixture& f, Feeder& feeder, StreamSoundState* stream) {
  CSoundChannel* c = CSoundChannel::create(f.env.gc(), &f.host, nullptr);
  c->stream = stream;
  c->refill = Feeder::refill;
  feeder.channel = c;
  Feeder::active = &feeder;
  return c;
}

TEST(SoundMixChannels, FedChannelsFadeInOverTheirFirstBufferAndEventSoundsStartAtFullLevel) {
  MixFixture f;
  StreamSoundState stream;
  stream.streamFormat = 0x0F;
  Feeder feeder;
  feeder.blocks.assign(4, SoundDefinition::constant(735, 20000, -20000));
  f.start(fedChannel(f, feeder, &stream));
  const std::vector<int16_t> first = f.mix.pass();
  EXPECT_EQ(first[0], 0);
  for (int i = 1; i < 1024; ++i) {
    ASSERT_NEAR(first[2 * i], 20000 * i / 1024, 2) << i;
    ASSERT_NEAR(first[2 * i + 1], -20000 * i / 1024, 2) << i;
  }
  EXPECT_EQ(f.mix.pass()[0], 20000);  // the fade is the first buffer's only

  MixFixture g;
  SoundDefinition tone(SoundDefinition::constant(2048, 20000, -20000));
  g.start(g.channel(tone));
  EXPECT_EQ(g.mix.pass()[0], 20000);
}

TEST(SoundMixChannels, TheStreamFrameExtrapolatesAtMost63MillisecondsAndNotWhileStarved) {
  host::ScopedVirtualClock clock(int64_t{1000} * host::kNanosPerMilli);
  MixFixture f;
  StreamSoundState stream;
  stream.streamFormat = 0x0F;
  Feeder feeder;
  feeder.blocks.assign(3, SoundDefinition::constant(441, 1000, 1000));  // 10 ms per timeline frame
  CSoundChannel* c = fedChannel(f, feeder, &stream);
  c->retain();
  f.start(c);
  f.mix.pass(0);  // 1024 frames: blocks 0-2 and starved after 1323
  const int32_t now = SoundMix::nowMs();
  {
    host::CriticalSectionLock guard(f.mix.lock());
    c->starved = false;
    c->bufferPlayed(0, now);  // 1024 samples played at now
  }
  struct Case {
    int32_t later;
    int32_t frame;
  };
  // (1024 + ms x 44 + 220) / 441
  for (const Case& k : {Case{0, 2}, Case{20, 4}, Case{63, 9}, Case{500, 9}}) {
    EXPECT_EQ(c->currentFrame(now + k.later), k.frame) << k.later;
  }
  c->starved = true;
  EXPECT_EQ(c->currentFrame(now + 500), 2);
  c->release();
}

TEST(SoundMixPass, AThirtyThirdChannelInOnePassAdvancesUnheard) {
  MixFixture f;
  SoundDefinition quiet(SoundDefinition::constant(4096, 1, 1));
  std::vector<int16_t> ramp;
  for (int i = 0; i < 4096; ++i) {
    ramp.push_back(static_cast<int16_t>(i));
    ramp.push_back(0);
  }
  SoundDefinition loud(ramp);
  for (int i = 0; i < 32; ++i) f.start(f.channel(quiet));
  CSoundChannel* late = f.channel(loud);
  f.mix.join(late);
  const std::vector<int16_t>& out = f.mix.pass();
  EXPECT_EQ(out[2 * 100], 32);  // 32 quiet channels, the loud one unheard
  EXPECT_EQ(late->decodePosition, 1024);
  late->release();  // the list keeps its own reference
}

// Bytes that every decoder reads as some sound (a fixed sequence, so two runs decode the same).
std::vector<uint8_t> noiseBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// An event sound, or a library Sound, of a movie that is still loading plays on while the movie's buffer
// moves under it: each pass reads the bytes where they lie now (the freed ones would be caught by the
// address checker), and what is heard is what the same sound gives when its bytes stay put.
TEST(SoundMixChannels, EventAndLibrarySoundsFollowTheirMovieBufferWhenItMoves) {
  struct Case {
    const char* name;
    uint32_t format;
    size_t bytes;
    int32_t frames;
  };
  const Case cases[] = {
      {"PCM 16-bit stereo", 0x0F, 4 * 3000, 3000},
      {"PCM 8-bit mono 11 kHz", 0x04, 800, 800},
      {"ADPCM 16-bit stereo", 0x1F, 6000, 2900},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> data = noiseBytes(k.bytes);
    // An event channel names its definition; a script Sound of a library symbol plays a copy of the
    // definition's descriptor and names the definition as its library sound.
    auto play = [&](bool move, bool script) {
      testing::LoadingSoundDefinition sound(data, k.format, k.frames);
      MixFixture f;
      CSoundChannel* c = CSoundChannel::create(f.env.gc(), &f.host, nullptr);
      if (script) {
        c->scriptChannel = true;
        c->librarySound = &sound.def;
        c->descriptor.format = k.format;
        c->descriptor.sampleCount = k.frames;
        c->descriptor.data = sound.def.dataPointer();
        c->descriptor.dataLength = sound.def.dataLength;
        c->descriptor.dataComplete = true;
        c->descriptor.dataMayMove = true;
      } else {
        c->sound = &sound.def;
      }
      EXPECT_TRUE(f.start(c));
      std::vector<int16_t> heard;
      for (int pass = 0; pass < 4; ++pass) {
        if (move) sound.grow(&f.mix.lock());
        const std::vector<int16_t>& out = f.mix.pass();
        heard.insert(heard.end(), out.begin(), out.end());
      }
      f.mix.removeAllChannels();
      return heard;
    };
    for (bool script : {false, true}) {
      SCOPED_TRACE(script ? "library Sound" : "event sound");
      const std::vector<int16_t> still = play(false, script);
      const std::vector<int16_t> moved = play(true, script);
      EXPECT_EQ(moved, still);
      EXPECT_TRUE(std::any_of(still.begin(), still.end(), [](int16_t s) { return s != 0; }));
    }
  }
}

TEST(SoundMixDevice, AFailedOpenRemovesEveryChannelAndTheNextStartTriesAgain) {
  MixFixture f;
  SoundDefinition tone(SoundDefinition::constant(4096, 5, 5));
  f.mix.openable = false;
  EXPECT_FALSE(f.start(f.channel(tone)));
  EXPECT_EQ(f.count(), 0);
  f.mix.openable = true;
  EXPECT_TRUE(f.start(f.channel(tone)));
  EXPECT_EQ(f.mix.opens, 2);
}

}  // namespace
}  // namespace coreplayer
