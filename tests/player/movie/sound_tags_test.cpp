// Timeline sounds: definitions by format, the stream head, and where and whether a stream starts.
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/timeline/timeline_sounds.h"
#include "tests/player/movie/sound_tag_bodies.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using namespace sound_bodies;

class SoundHost : public tarro::testing::RecordingHost {
 public:
  void defineSound(ScriptThread* t, int code) override { TagSink::defineSound(t, code); }
  void soundStreamHead(ScriptThread* t, int code) override { TagSink::soundStreamHead(t, code); }
  void soundStreamBlock(ScriptThread* t) override { TagSink::soundStreamBlock(t); }
  bool addSoundChannel(CSoundChannel* channel, int32_t) override {
    starts.push_back(channel->startOffset);
    return !refuse;
  }
  void stopStreamSound(ScriptThread*) override {}
  std::vector<int64_t> starts;
  bool refuse = false;
};

class SoundTagsTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(const Bytes& file) {
    ScriptPlayer* m = env.movie(&host);
    m->setRootMovie(m, false);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    return m;
  }
  SoundHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(SoundTagsTest, DefinitionsKeepOnlyDecodableFormats) {
  MovieBuilder b;
  const uint8_t formats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15};
  for (uint8_t f : formats)
    b.tag(14, defineSound(static_cast<uint16_t>(f + 1), static_cast<uint8_t>(f << 4)));
  ScriptPlayer* m = load(b.showFrame().end().plain());
  for (int n = 0; n < 40 && m->doTag() == kTagExecuted; n++) {
  }
  for (uint8_t f : formats) {
    CharacterDef* def = m->findCharacter(static_cast<uint16_t>(f + 1));
    bool accepted = f != 9 && f != 10 && f < 12;
    ASSERT_EQ(def != nullptr, accepted) << int(f);
    if (!def) continue;
    EXPECT_EQ(def->kind, kSoundChar);
    // Uncompressed data holds no more samples than its bytes (one 8-bit mono byte here).
    EXPECT_EQ(def->kindData.sound.sampleCount, f == 0 || f == 3 ? 1u : 100u);
    EXPECT_EQ(def->dataLength, 1) << "data after the seek field of MP3";
    EXPECT_EQ(def->kindData.sound.mp3Seek, f == 2 ? 5 : 0);
  }
  EXPECT_EQ(host.aborts, 0);
}

// The channels of the player refer to the definition they play: it stops them when it goes, and only a sound
// definition asks.
TEST_F(SoundTagsTest, AFreedSoundDefinitionStopsItsChannels) {
  Bytes shape;
  tarro::testing::putU16(shape, 4);
  tarro::testing::putBytes(shape, tarro::testing::rectRecord(0, 100, 0, 100));
  shape.push_back(0);
  MovieBuilder b;
  b.tag(14, defineSound(3, 0x10)).tag(2, shape);
  ScriptPlayer* m = load(b.showFrame().end().plain());
  for (int n = 0; n < 10 && m->doTag() == kTagExecuted; n++) {
  }
  ASSERT_NE(m->findCharacter(3), nullptr);
  ASSERT_NE(m->findCharacter(4), nullptr);
  EXPECT_EQ(host.count("stopSounds"), 0);
  m->freeDictionary();
  ASSERT_EQ(host.count("stopSounds"), 1);
  EXPECT_EQ(host.calls.back().a, 3);
}

TEST_F(SoundTagsTest, StreamStartsAtItsFrameScaledByRateAndNeverForSpeex) {
  struct Case {
    uint8_t streamFormat;
    int32_t frame;
    bool started;
    int64_t sample;
  } cases[] = {
      {3 << 4 | 1 << 2, 10, true, 10 * 2048 * 4},  // rate code 1
      {3 << 4 | 3 << 2, 10, true, 10 * 2048},
      {3 << 4 | 0 << 2, 0, true, 0},  // no offset before frame 1
      {6 << 4 | 2 << 2, 1, true, 2048 * 2},
      {11 << 4 | 1 << 2, 10, false, 0},  // Speex is never started as a stream
  };
  for (const Case& c : cases) {
    host.starts.clear();
    ScriptPlayer* m =
        load(MovieBuilder().tag(18, streamHead(c.streamFormat, 2048)).showFrame().end().plain());
    ASSERT_EQ(m->doTag(), kTagExecuted);
    EXPECT_EQ(m->getStreamSoundState()->samplesPerFrame, 2048u);
    m->currentFrame = c.frame;
    m->flags |= ScriptThread::kPlaying;
    m->startStreamSound();
    ASSERT_EQ(host.starts.size(), c.started ? 1u : 0u) << int(c.streamFormat);
    if (c.started) {
      EXPECT_EQ(host.starts[0], c.sample);
      m->startStreamSound();
      EXPECT_EQ(host.starts.size(), 1u) << "a playing stream is not started again";
    }
    m->stopStreamSound();
  }
  // A refused channel leaves the timeline without stream sound.
  host.refuse = true;
  ScriptPlayer* m = load(MovieBuilder().tag(18, streamHead(3 << 4, 10)).showFrame().end().plain());
  m->doTag();
  m->startStreamSound();
  EXPECT_EQ(m->getStreamSoundState()->channel, nullptr);
}

}  // namespace
}  // namespace coreplayer
