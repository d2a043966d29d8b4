// Event sounds (by id, from a script's Sound object, by class name) and the stream feeder: blocks delivered
// by format, frames and the End tag, sounds defined and started ahead of the timeline, running out of data
// on a complete and on a loading movie, and the MP3 resynchronisation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "tests/player/movie/sound_tag_bodies.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using namespace sound_bodies;

struct Block {
  std::vector<uint8_t> data;
  bool resync;
};

class RecordingDecoder : public SoundDecoder {
 public:
  void takeBlock(const uint8_t* data, int32_t length, bool resync, bool) override {
    blocks.push_back({std::vector<uint8_t>(data, data + length), resync});
  }
  void skipSamples(int32_t count) override { skips.push_back(count); }
  std::vector<Block> blocks;
  std::vector<int32_t> skips;
};

class ScriptVmStub : public ScriptVm {
 public:
  void loadAbcBlock(const uint8_t*, int32_t, ScriptPlayer*, bool) override {}
};

// A mixer that keeps every channel it is given, and a script VM whose one class is bound to sound 7.
class SoundHost : public tarro::testing::RecordingHost {
 public:
  void defineSound(ScriptThread* t, int code) override { TagSink::defineSound(t, code); }
  void soundStreamHead(ScriptThread* t, int code) override { TagSink::soundStreamHead(t, code); }
  void soundStreamBlock(ScriptThread* t) override { TagSink::soundStreamBlock(t); }
  void startSound(ScriptThread* t, int code) override { TagSink::startSound(t, code); }
  bool addSoundChannel(CSoundChannel* channel, int32_t version) override {
    channel->retain();
    channels.push_back(channel);
    versions.push_back(version);
    return true;
  }
  void registerStreamTimeline(ScriptThread*) override { streaming++; }
  void stopStreamSound(ScriptThread*) override { streaming--; }
  int32_t contentVersion() const override { return 9; }
  double currentTimeMillis() override { return now; }
  ScriptVm* ensureScriptVm() override { return &vm; }
  bool resolveClassCharacter(ScriptThread* t, const char* name, CharacterDef** character) override {
    *character = std::string(name) == "Boom" ? t->rootMovie->findCharacter(7) : nullptr;
    return std::string(name) != "Broken";
  }
  void releaseChannels() {
    for (CSoundChannel* c : channels) c->release();
    channels.clear();
  }
  std::vector<CSoundChannel*> channels;
  std::vector<int32_t> versions;
  int streaming = 0;
  double now = 0;
  ScriptVmStub vm;
};

class TimelineSoundsTest : public ::testing::Test {
 protected:
  void TearDown() override { host.releaseChannels(); }
  ScriptPlayer* load(const Bytes& file, size_t present = SIZE_MAX) {
    ScriptPlayer* m = env.movie(&host);
    m->setRootMovie(m, false);
    m->pushStreamData(file.data(), static_cast<int32_t>(std::min(present, file.size())), nullptr, true);
    m->flags |= ScriptThread::kPlaying;
    return m;
  }
  // Runs tags until the stream starts (the first block), then gives the channel a decoder.
  CSoundChannel* startStream(ScriptPlayer* m) {
    for (int n = 0; n < 20 && !m->getStreamSoundState()->channel && m->doTag() == kTagExecuted; n++) {
    }
    CSoundChannel* c = m->getStreamSoundState()->channel;
    if (c) c->decoder = &decoder;
    return c;
  }
  SoundHost host;
  RecordingDecoder decoder;
  tarro::testing::MovieTestEnv env;
};

TEST_F(TimelineSoundsTest, StartSoundPlaysOnlySoundCharacters) {
  ScriptPlayer* m = load(MovieBuilder()
                             .tag(14, defineSound(7, 11 << 4))  // Speex plays as an event sound
                             .tag(15, startSound(7, 3))
                             .tag(15, startSound(8, 1))  // no such character
                             .showFrame()
                             .end()
                             .plain());
  for (int n = 0; n < 5; n++) m->doTag();
  ASSERT_EQ(host.channels.size(), 1u);
  CSoundChannel* c = host.channels[0];
  EXPECT_EQ(c->sound, m->findCharacter(7));
  EXPECT_TRUE(c->hasInfo);
  EXPECT_EQ(c->info.loopCount, 3);
  EXPECT_EQ(c->timeline, m);
  EXPECT_EQ(host.versions[0], 9);
}

TEST_F(TimelineSoundsTest, ScriptStartsCarryTheSoundObject) {
  ScriptPlayer* m = load(MovieBuilder().tag(14, defineSound(7, 3 << 4)).showFrame().end().plain());
  m->doTag();
  ScriptObject* sound = ScriptObject::make(env.gc());
  sound->kind = kObjectSound;
  m->startEventSound(m->parser, sound, 7, 4, 0.5);
  m->startEventSound(m->parser, nullptr, 7, -1, -2);
  ASSERT_EQ(host.channels.size(), 2u);
  EXPECT_EQ(host.channels[0]->scriptHandle, sound->getHandle());
  EXPECT_EQ(host.channels[0]->soundState, sound->getSoundState());
  EXPECT_EQ(host.channels[0]->startOffset, 22050);
  EXPECT_EQ(host.channels[0]->loops, 4);
  EXPECT_FALSE(host.channels[0]->hasInfo);
  // Offsets and loop counts that are not positive are left alone.
  EXPECT_EQ(host.channels[1]->startOffset, 0);
  EXPECT_EQ(host.channels[1]->loops, 0);
  EXPECT_EQ(host.channels[1]->scriptHandle, nullptr);
}

TEST_F(TimelineSoundsTest, StartSound2ResolvesTheClassSilently) {
  auto movie = [](const char* className) {
    Bytes body(className, className + strlen(className) + 1);
    body.push_back(0);  // an empty sound-start record
    return MovieBuilder().tag(14, defineSound(7, 0)).tag(89, body).showFrame().end().plain();
  };
  struct Case {
    const char* name;
    bool script;
    size_t started;
  } cases[] = {{"Boom", true, 1}, {"Other", true, 0}, {"Broken", true, 0}, {"Boom", false, 0}};
  for (const Case& c : cases) {
    host.releaseChannels();
    host.root = nullptr;
    ScriptPlayer* m = load(movie(c.name));
    m->actionScript3 = c.script;
    for (int n = 0; n < 4; n++) m->doTag();
    EXPECT_EQ(host.channels.size(), c.started) << c.name << c.script;
    EXPECT_EQ(host.aborts, 0);
  }
}

TEST_F(TimelineSoundsTest, FeederDeliversBlocksFramesAndTheEnd) {
  // ADPCM stream, 512 samples per block; a sound defined and started between the blocks.
  ScriptPlayer* m = load(MovieBuilder()
                             .tag(18, streamHead(1 << 4 | 2 << 2, 512))
                             .tag(19, Bytes{1, 2, 3})
                             .showFrame()
                             .tag(14, defineSound(7, 0))
                             .tag(15, startSound(7, 1))
                             .tag(19, Bytes{4, 5}, true)
                             .showFrame()
                             .end()
                             .plain());
  CSoundChannel* c = startStream(m);
  ASSERT_NE(c, nullptr);
  const int32_t startFrame = m->getStreamSoundState()->framesFed;
  EXPECT_EQ(host.streaming, 1);
  EXPECT_EQ(c->refillTimeline, m);
  std::vector<int32_t> results;
  for (int i = 0; i < 4; i++) results.push_back(c->refill(m));
  EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 0}));  // frame, frame, End, then nothing
  ASSERT_EQ(decoder.blocks.size(), 2u);
  EXPECT_EQ(decoder.blocks[0].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(decoder.blocks[1].data, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(c->blockSamples, 512);
  EXPECT_EQ(m->getStreamSoundState()->framesFed, startFrame + 2);
  EXPECT_TRUE(m->getStreamSoundState()->finished);
  // The feeder met the event sound's tags before the timeline got there; it runs on the device's thread, so
  // they wait for the main thread, which defines and starts the sound.
  EXPECT_EQ(m->findCharacter(7), nullptr);
  m->runDeferredSoundTags();
  ASSERT_NE(m->findCharacter(7), nullptr);
  ASSERT_EQ(host.channels.size(), 2u);
  EXPECT_EQ(host.channels[1]->sound, m->findCharacter(7));
  m->stopStreamSound();
  EXPECT_EQ(host.streaming, 0);
  EXPECT_TRUE(c->stopped);
}

TEST_F(TimelineSoundsTest, BlockSampleCountsByFormat) {
  struct Case {
    uint8_t format;
    Bytes block;
    int32_t samples;
    int32_t seek;
  } cases[] = {
      {6 << 4, Bytes{1, 2, 3, 4, 5}, 20, 0},                     // Nellymoser: four samples per byte
      {2 << 4, Bytes{0x40, 0x02, 0x10, 0x00, 9}, 576 - 16, 16},  // MP3: count and seek from the block
      {3 << 4, Bytes{1, 2}, 300, 0},                             // the head's count
  };
  for (const Case& c : cases) {
    host.releaseChannels();
    host.root = nullptr;
    decoder.blocks.clear();
    ScriptPlayer* m =
        load(MovieBuilder().tag(18, streamHead(c.format, 300)).tag(19, c.block).showFrame().end().plain());
    CSoundChannel* channel = startStream(m);
    ASSERT_NE(channel, nullptr);
    m->flags |= ScriptThread::kResyncSound;
    channel->refill(m);
    EXPECT_EQ(channel->blockSamples, c.samples) << int(c.format);
    EXPECT_EQ(channel->seekSamples, c.seek) << int(c.format);
    EXPECT_EQ(decoder.skips, c.seek ? std::vector<int32_t>{c.seek} : std::vector<int32_t>{});
    ASSERT_EQ(decoder.blocks.size(), 1u);
    EXPECT_TRUE(decoder.blocks[0].resync);
    decoder.skips.clear();
    m->stopStreamSound();
  }
}

TEST_F(TimelineSoundsTest, Mp3ResynchronisationWaitsForABlockWithSamples) {
  ScriptPlayer* m =
      load(MovieBuilder().tag(18, streamHead(2 << 4, 576)).tag(19, Bytes{0, 0, 0, 0}).end().plain());
  CSoundChannel* c = startStream(m);
  ASSERT_NE(c, nullptr);
  struct Case {
    uint16_t flagsBefore;
    int32_t samples;
    int32_t seek;
    uint16_t flagsAfter;
    int32_t samplesAfter;
  } cases[] = {
      {ScriptThread::kResyncSound, 576, 100, 0, 476},
      {ScriptThread::kResyncSound, 0, 100, 0, 0},  // nothing to seek in: dropped
      {ScriptThread::kResyncSound, 0, -5, ScriptThread::kSoundSeekPending, 0},
      {ScriptThread::kSoundSeekPending, 0, 30, ScriptThread::kSoundSeekPending, 0},  // waits
      {ScriptThread::kSoundSeekPending, 200, 30, 0, 170},
  };
  for (const Case& k : cases) {
    m->flags = static_cast<uint16_t>((m->flags & ~0x0180) | k.flagsBefore);
    c->blockSamples = k.samples;
    c->seekSamples = k.seek;
    m->syncStreamSound();
    EXPECT_EQ(m->flags & 0x0180, k.flagsAfter) << k.samples << " " << k.seek;
    EXPECT_EQ(c->blockSamples, k.samplesAfter) << k.samples << " " << k.seek;
  }
}

TEST_F(TimelineSoundsTest, RunningOutOfDataWaitsForTheBufferTime) {
  const Bytes file = MovieBuilder()
                         .frameRate(10)
                         .tag(14, defineSound(9, 0))  // the reader waits for more than 34 bytes
                         .tag(18, streamHead(3 << 4, 100))
                         .tag(19, Bytes{1})
                         .showFrame()
                         .tag(19, Bytes{2})
                         .showFrame()
                         .end()
                         .plain();
  // Loaded completely, a feeder that runs out of tags answers 1; a loading movie answers 0.
  for (bool complete : {true, false}) {
    host.releaseChannels();
    host.root = nullptr;
    ScriptPlayer* m = load(file, file.size() - 6);
    CSoundChannel* c = startStream(m);
    ASSERT_NE(c, nullptr);
    m->loadedCompletely = complete;
    EXPECT_EQ(c->refill(m), 1);  // the first frame
    EXPECT_EQ(c->refill(m), complete ? 1 : 0);
    EXPECT_TRUE(m->getStreamSoundState()->waiting);
    m->stopStreamSound();
  }
  // While waiting, reading resumes only once the buffer time's frames (5 s at 10 frames a second: 50) have
  // arrived past the frames fed.
  host.releaseChannels();
  host.root = nullptr;
  decoder.blocks.clear();
  ScriptPlayer* m = load(file, file.size() - 6);
  CSoundChannel* c = startStream(m);
  ASSERT_NE(c, nullptr);
  c->refill(m);
  c->refill(m);
  StreamSoundState* s = m->getStreamSoundState();
  m->lastLoadedFrame = s->framesFed + 49;
  EXPECT_EQ(c->refill(m), 0);
  EXPECT_TRUE(s->waiting);
  m->lastLoadedFrame = s->framesFed + 50;
  m->pushStreamData(file.data() + file.size() - 6, 6, nullptr, true);
  EXPECT_EQ(c->refill(m), 1);
  EXPECT_FALSE(s->waiting);
  EXPECT_EQ(decoder.blocks.size(), 2u);
  m->stopStreamSound();
}

TEST_F(TimelineSoundsTest, ABrokenTagAbortsTheFeeder) {
  // After the block, a long tag header that claims a negative length.
  ScriptPlayer* m = load(MovieBuilder()
                             .tag(18, streamHead(3 << 4, 100))
                             .tag(19, Bytes{1})
                             .raw({0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})
                             .plain());
  CSoundChannel* c = startStream(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->refill(m), 0);
  EXPECT_EQ(host.aborts, 1);
  m->stopStreamSound();
}

}  // namespace
}  // namespace coreplayer
