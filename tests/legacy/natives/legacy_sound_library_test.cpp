// Class 500 with the library's event sounds, as content reaches them in a version-8 movie that exports a
// short PCM sound ("beep") and an MP3 sound at 22 kHz whose data carries an ID3v2 tag (version 3) and an
// ID3v1 tag ("tagged"): attaching, starting on the player's mixer until the frame pass tells
// "onSoundComplete", stopping, the duration, and the `id3` object with its access rule.
#include <gtest/gtest.h>

#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/player_globals.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using coreplayer::atomObject;
using coreplayer::objectAtom;
using coreplayer::ScriptAtom;

// An ID3v2.3 frame: identifier, size, no flags, the body.
void id3Frame(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  const uint32_t n = uint32_t(body.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), body.begin(), body.end());
}
std::vector<uint8_t> latin1(const std::string& prefix, const std::string& text) {
  std::vector<uint8_t> b{0};
  b.insert(b.end(), prefix.begin(), prefix.end());
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// The MP3 sound's data: the ID3v2 tag, some bytes, the 128-byte ID3v1 tag (version 1.1, track 7).
std::vector<uint8_t> taggedData() {
  std::vector<uint8_t> frames;
  id3Frame(frames, "TIT2", latin1("", "Second title"));
  id3Frame(frames, "COMM", latin1(std::string("eng\0", 4), "first note"));
  id3Frame(frames, "COMM", latin1(std::string("eng\0", 4), "last note"));
  id3Frame(frames, "TXXX", latin1(std::string("mood\0", 5), "calm"));
  std::vector<uint8_t> data = {'I', 'D', '3', 3, 0, 0};
  const uint32_t n = uint32_t(frames.size());
  for (int shift = 21; shift >= 0; shift -= 7) data.push_back(uint8_t((n >> shift) & 0x7F));
  data.insert(data.end(), frames.begin(), frames.end());
  data.resize(data.size() + 200, 0xFF);
  std::vector<uint8_t> v1(128, 0);
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), v1.begin() + long(at)); };
  put(0, "TAG");
  put(3, "First title");
  put(33, "An artist");
  put(97, "a comment of exactly 28 byte");
  v1[125] = 0;
  v1[126] = 7;
  v1[127] = 12;
  data.insert(data.end(), v1.begin(), v1.end());
  return data;
}

std::vector<uint8_t> soundMovie() {
  coreplayer::SwfWriter w =
      movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  w.beginTag(14, true);  // DefineSound 1: 16-bit mono 44.1 kHz PCM, 2000 frames
  w.writeU16(1);
  w.writeByte((3 << 4) | (3 << 2) | 2);
  w.writeU32(2000);
  for (int i = 0; i < 2000; ++i) w.writeU16(uint16_t(i % 100 < 50 ? 4096 : -4096));
  w.endTag();
  const std::vector<uint8_t> tagged = taggedData();
  w.beginTag(14, true);  // DefineSound 2: MP3 at 22 kHz, a second of samples
  w.writeU16(2);
  w.writeByte((2 << 4) | (2 << 2) | 2);
  w.writeU32(22050);
  w.writeU16(0);  // the MP3 seek field
  w.writeBytes(tagged.data(), int64_t(tagged.size()));
  w.endTag();
  w.beginTag(14, true);  // DefineSound 3: 16-bit mono 44.1 kHz PCM, half a second
  w.writeU16(3);
  w.writeByte((3 << 4) | (3 << 2) | 2);
  w.writeU32(22050);
  for (int i = 0; i < 22050; ++i) w.writeU16(uint16_t(i % 100 < 50 ? 2048 : -2048));
  w.endTag();
  movie_tags::exportNames(w, {{1, "beep"}, {2, "tagged"}, {3, "long"}});
  movie_tags::showFrame(w);
  return movie_tags::finish(w);
}

class LegacySoundLibraryTest : public MovieNativesWorld {
 protected:
  static constexpr uint32_t kSound = 500;
  static void SetUpTestSuite() {
    startWorld("legacy-sound-library", soundMovie());
    for (const char* name : {"Object", "Array", "Sound"}) w().installCoreClass(name);
  }
  void SetUp() override { w().log.clear(); }
  static ScriptAtom call(ScriptAtom self, uint64_t index, const std::vector<ScriptAtom>& args = {}) {
    return w().callValue(w().native(kSound, index), self, args, false);
  }
  // A Sound of the whole movie whose handlers are recorders.
  static ScriptAtom sound(const ScriptAtom& completed, const ScriptAtom& id3) {
    const ScriptAtom s = w().construct(objectAtom(w().globalObjectNamed("Sound")), {});
    w().keep(atomObject(s));
    atomObject(s)->setSlot(w().name16("onSoundComplete"), completed, 0);
    atomObject(s)->setSlot(w().name16("onID3"), id3, 0);
    return s;
  }
  static ScriptAtom str(const char* text) { return w().text16(text); }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static std::string read(ScriptAtom o, const char* name) {
    ScriptAtom v = coreplayer::kUndefinedValue;
    if (atomObject(o)) w().bridge().getPropertyByName(atomObject(o), name, &v, 0, nullptr);
    return coreplayer::atomKind(v) == coreplayer::kKindUndefined ? "(undefined)" : w().text(v);
  }
  // Mixer passes as the device's thread makes them, then frames on the virtual clock.
  static void playOut() {
    coreplayer::SoundMix* mix = coreplayer::getSoundMix(w().player()->globals->host());
    for (int i = 0; i < 4; ++i) {
      host::CriticalSectionLock guard(mix->lock());
      mix->fillBuffer(i % mix->bufferCount(), false);
    }
    w().playing().runFor(100);
  }
};

TEST_F(LegacySoundLibraryTest, AnAttachedSoundPlaysToItsEndAndTellsItOnce) {
  const ScriptAtom completed = w().recorder("onSoundComplete");
  const ScriptAtom id3 = w().recorder("onID3");
  ScriptAtom s = coreplayer::kUndefinedValue;
  w().run([&] {
    s = sound(completed, id3);
    call(s, 7, {str("beep")});
    EXPECT_EQ(w().log.size(), 0u);         // a sound without tags is not told
    EXPECT_EQ(read(s, "duration"), "45");  // 2000 samples at 44.1 kHz
    call(s, 8, {});
  });
  playOut();
  ASSERT_EQ(w().log.size(), 1u);
  EXPECT_EQ(w().log[0].substr(0, 15), "onSoundComplete");
  playOut();
  EXPECT_EQ(w().log.size(), 1u);
  // A stopped sound ends unheard.
  w().run([&] {
    call(s, 8, {});
    call(s, 6, {str("beep")});
  });
  playOut();
  EXPECT_EQ(w().log.size(), 1u);
}

// The position follows the mixer's passes over the Sound's own sound, from its start offset, and stays at
// the end once the sound is over; another Sound of the same library sound that never started reads 0.
TEST_F(LegacySoundLibraryTest, ThePositionFollowsTheMixerFromTheStartOffsetToTheEnd) {
  const ScriptAtom none = w().recorder("none");
  ScriptAtom s = coreplayer::kUndefinedValue;
  ScriptAtom idle = coreplayer::kUndefinedValue;
  w().run([&] {
    s = sound(none, none);
    idle = sound(none, none);
    call(s, 7, {str("long")});
    call(idle, 7, {str("long")});
    EXPECT_EQ(read(s, "duration"), "500");
    EXPECT_EQ(read(s, "position"), "0") << "not started";
  });
  coreplayer::SoundMix* mix = coreplayer::getSoundMix(w().player()->globals->host());
  int next = 0;
  auto fill = [&] {
    host::CriticalSectionLock guard(mix->lock());
    mix->fillBuffer(next++ % mix->bufferCount(), false);
  };
  auto ms = [](double samples) { return std::to_string(int64_t(samples * 1000 / 44100 + 0.5)); };
  const int32_t pass = mix->bufferFrames44();
  ASSERT_GT(pass, 0);
  ASSERT_LT(pass * 2, 22050) << "the sound lasts several passes";
  struct Step {
    double offsetSeconds;
    int passes;
    std::string position;
  };
  const Step steps[] = {
      {0, 1, ms(pass)},
      {0, 2, ms(2 * pass)},
      {0.25, 1, ms(11025 + pass)},  // a start offset counts from the sound's beginning
      {0, 40, "500"},               // played out: the end, not beyond
  };
  for (const Step& step : steps) {
    w().run([&] {
      call(s, 6, {str("long")});
      call(s, 8, {num(step.offsetSeconds)});
    });
    for (int i = 0; i < step.passes; ++i) fill();
    w().run([&] {
      EXPECT_EQ(read(s, "position"), step.position) << step.offsetSeconds << " " << step.passes;
      EXPECT_EQ(read(idle, "position"), "0");
    });
  }
  w().playing().runFor(100);
  w().run([&] { EXPECT_EQ(read(s, "position"), "500") << "kept once the channel is gone"; });
}

TEST_F(LegacySoundLibraryTest, TheTagsOfAnMp3SoundAndTheirReaders) {
  const ScriptAtom completed = w().recorder("onSoundComplete");
  const ScriptAtom id3 = w().recorder("onID3");
  w().run([&] {
    const ScriptAtom s = sound(completed, id3);
    EXPECT_EQ(read(s, "duration"), "(undefined)");
    call(s, 7, {str("tagged")});
    ASSERT_EQ(w().log.size(), 1u);
    EXPECT_EQ(w().log[0].substr(w().log[0].size() - 5), " true");
    // 22050 samples at 22 kHz are 44100 at 44.1 kHz: a second.
    EXPECT_EQ(read(s, "duration"), "1000");
    const ScriptAtom tags = call(s, 32);
    EXPECT_EQ(read(tags, "songname"), "Second title");  // ID3v2 over ID3v1
    EXPECT_EQ(read(tags, "artist"), "An artist");
    EXPECT_EQ(read(tags, "track"), "7");
    EXPECT_EQ(read(tags, "genre"), "12");
    EXPECT_EQ(read(tags, "comment"), "last note");
    EXPECT_EQ(read(tags, "TXXX"), "calm");
    ScriptAtom comments = coreplayer::kUndefinedValue;
    w().bridge().getPropertyByName(atomObject(tags), "COMM", &comments, 0, nullptr);
    ASSERT_NE(atomObject(comments), nullptr);
    EXPECT_EQ(w().bridge().arrayLength(atomObject(comments)), 2);
    // The property on the prototype reads the same object.
    ScriptAtom property = coreplayer::kUndefinedValue;
    w().bridge().getPropertyByName(atomObject(s), "id3", &property, 0, nullptr);
    EXPECT_EQ(read(property, "songname"), "Second title");
  });
}

TEST_F(LegacySoundLibraryTest, ContentOfAnotherDomainReadsNoTags) {
  const ScriptAtom nothing = w().recorder("quiet");
  ScriptAtom s = coreplayer::kUndefinedValue;
  w().run([&] {
    s = sound(nothing, nothing);
    call(s, 7, {str("tagged")});
  });
  auto* other =
      w().keep(coreplayer::LegacySecurityContext::create(w().player()->collector(), w().playing().root()));
  other->url = "http://other.test/elsewhere.swf";
  other->domain = coreplayer::securityDomainOf(other->url);
  other->superdomain = coreplayer::securityDomainOf(other->url, true);
  w().player()->enter([&] {
    coreplayer::CurrentContextScope scope(w().player(), other);
    EXPECT_EQ(coreplayer::atomKind(w().callValue(w().native(kSound, 32), s, {}, false)),
              coreplayer::kKindUndefined);
  });
}

}  // namespace
}  // namespace tarro::testing
