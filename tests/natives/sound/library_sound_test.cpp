// A movie's library sound played by the movie's own code in the real player: the movie links a class to its
// embedded sound, and frame 1's script makes `new BgSnd()` and plays it with loops and a transform, with no
// request for data. The movie comes through the load road, the player ticks on the virtual clock and the
// process's paced sink takes each step's frames. "soundComplete" comes after the sound has played, and its
// listener can start the sound again on a new channel (a music loop).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "media/sound/microphone_instance.h"
#include "media/sound/platform_microphone.h"
#include "natives/display/sprite_object.h"
#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "soundtest_movie/soundtest_movie_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/script_access.h"
#include "vm/core/method_env.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

constexpr int16_t kAmplitude = 12000;
constexpr int kToneFrames = 4410;  // 100 ms at 44.1 kHz
constexpr double kTwoPi = 6.283185307179586;

// What the movie's code does: frame 1's script, and what `handle` does after logging an event.
struct MovieCode {
  std::function<void(korvex::ScriptObject* root)> frame1;
  std::function<void(korvex::ScriptObject* root)> onEvent;
  std::vector<std::string> events;
} code;

class LibrarySound : public ::testing::Test, public tarro::support::ScriptAccess<LibrarySound> {
 public:
  // Sound 1: `frames` of a 1 kHz tone, 16-bit mono at 44.1 kHz.
  static void defineTone(tarro::movie_tags::SwfWriter& w, int frames) {
    w.beginTag(14, true);
    w.writeU16(1);
    w.writeByte((3 << 4) | (3 << 2) | 2);
    w.writeU32(static_cast<uint32_t>(frames));
    for (int i = 0; i < frames; ++i) {
      const auto v = static_cast<int16_t>(std::lround(kAmplitude * std::sin(kTwoPi * 1000.0 * i / 44100)));
      w.writeU16(static_cast<uint16_t>(v));
    }
    w.endTag();
  }
  // Version `version`: the document class and the embedded sound (a 100 ms 1 kHz tone, 16-bit mono at
  // 44.1 kHz) linked to soundtest.BgSnd.
  static std::vector<uint8_t> soundMovie(uint8_t version) {
    using namespace tarro::movie_tags;
    SwfWriter w = header(version, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    defineTone(w, kToneFrames);
    doAbc(w, tarro::support::stubOf(soundtest_movie::record));
    symbolClass(w, {{1, "soundtest.BgSnd"}, {0, "soundtest.Main"}});
    showFrame(w);
    return finish(w);
  }

  // Sounds started by a sprite's timeline inside other sprites: `inner` (one frame, a StartSound of a 200 ms
  // tone) is placed on frame 2 of `outer`, a 60-frame sprite that the root places as "outer".
  static std::vector<uint8_t> nestedSoundMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    defineTone(w, 2 * kToneFrames);
    SwfWriter inner;
    inner.beginTag(15, false);
    inner.writeU16(1);
    inner.writeByte(0);
    inner.endTag();
    showFrame(inner);
    sprite(w, 2, 1, inner);
    SwfWriter outer;
    showFrame(outer);
    place(outer, 2, 1, 0, 0);
    for (int i = 1; i < 60; ++i) showFrame(outer);
    sprite(w, 3, 60, outer);
    doAbc(w, tarro::support::stubOf(soundtest_movie::record));
    symbolClass(w, {{0, "soundtest.Main"}});
    placeNamed(w, 3, 1, 0, 0, "outer");
    showFrame(w);
    return finish(w);
  }

  korvex::AvmCore* core = nullptr;
  korvex::Toplevel* toplevel = nullptr;
  Atom thrown = 0;
  void* slots_[2] = {};
  void** keep = slots_;

 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&soundtest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    code = MovieCode{};
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    movie.stop();
    host::AudioOutput::select({});
    korvex::setCompiledLibraryList(nullptr, 0);
    code = MovieCode{};
  }

  // Loads the movie and runs its first frame; the sink's capture starts first.
  void load(uint8_t version) { load(soundMovie(version)); }
  void load(const std::vector<uint8_t>& bytes) {
    host::AudioOutput::startCapture();
    movie.load(bytes);
    movie.tick();
    ASSERT_NE(root(), nullptr) << "the document class is the root's script object";
    core = root()->core();
    toplevel = root()->toplevel();
  }
  // Ticks every 5 ms with the host clock, so that the sink takes each step's frames.
  void run(int32_t ms) {
    movie.runFor(ms, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
  }
  korvex::ScriptObject* root() {
    coreplayer::SObject* node = movie.root()->displayNode;
    return node ? static_cast<korvex::ScriptObject*>(node->getScriptObject()) : nullptr;
  }
  // Frame 1's script: new BgSnd().play(0, loops, new SoundTransform(volume, 0)), kept in the root's
  // "channel" with `handle` listening for "soundComplete".
  void playOnFrame1(int32_t loops, double volume) {
    code.frame1 = [this, loops, volume](korvex::ScriptObject* self) { playFrom(self, loops, volume); };
  }
  Atom playFrom(korvex::ScriptObject* self, int32_t loops, double volume) {
    core = self->core();
    toplevel = self->toplevel();
    const Atom sound = call(self->toAtom(), "newBgSnd");
    auto* player = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    const Atom transform =
        construct(player->platformClass(scripts_platform_ids::kClass_SoundTransform), {num(volume), num(0)});
    const Atom channel = call(sound, "play", {num(0), integer(loops), transform});
    if (!korvex::isNullOrUndefined(channel)) {
      call(channel, "addEventListener", {str("soundComplete"), get(self->toAtom(), "handle")});
    }
    set(self->toAtom(), "channel", channel);
    return channel;
  }
  // node.soundTransform = new SoundTransform(volume).
  void setVolume(Atom node, double volume) {
    auto* player = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    set(node, "soundTransform",
        construct(player->platformClass(scripts_platform_ids::kClass_SoundTransform), {num(volume), num(0)}));
  }
  double position() {
    double ms = -1;
    movie.p->enter([&] { ms = number(get(get(root()->toAtom(), "channel"), "position")); });
    return ms;
  }

  // The left samples of the capture from the first one heard to the last one heard.
  static std::vector<int16_t> heard(const std::vector<int16_t>& stereo) {
    size_t first = 0;
    while (first < stereo.size() && stereo[first] == 0) first += 2;
    size_t last = stereo.size();
    while (last > first && stereo[last - 2] == 0) last -= 2;
    std::vector<int16_t> left;
    for (size_t i = first; i + 1 < last; i += 2) left.push_back(stereo[i]);
    return left;
  }
  static int16_t peak(const std::vector<int16_t>& samples) {
    int16_t p = 0;
    for (int16_t s : samples) p = std::max<int16_t>(p, static_cast<int16_t>(std::abs(s)));
    return p;
  }

  host::ScopedVirtualClock clock_{int64_t{1} << 40};
  NativesParts parts;
  tarro::testing::PlayingMovie movie{tarro::testing::PlayingMovie::kViewWidth,
                                     tarro::testing::PlayingMovie::kViewHeight, &parts};
};

TEST_F(LibrarySound, TheLinkedClassPlaysTheEmbeddedSoundWithItsLoopsAndTransform) {
  playOnFrame1(2, 0.5);
  load(10);
  const double early = position();
  run(60);
  const double playing = position();
  EXPECT_GE(early, 0);
  EXPECT_GT(playing, early) << "the position follows the buffers as they play";
  EXPECT_LT(playing, 100.5);
  EXPECT_TRUE(code.events.empty());
  run(600);
  EXPECT_EQ(code.events, std::vector<std::string>{"soundComplete"});
  // Two plays of the tone at half its level, back to back.
  const std::vector<int16_t> tone = heard(host::AudioOutput::takeCapture());
  EXPECT_NEAR(static_cast<double>(tone.size()), 2.0 * kToneFrames, 2);
  EXPECT_NEAR(peak(tone), kAmplitude / 2, 2);
  // Version 10: the position restarted with the loop and stays as it was at the end.
  EXPECT_NEAR(position(), 100, 0.5);
}

TEST_F(LibrarySound, AtVersion9TheLoopedPositionGrows) {
  playOnFrame1(3, 1);
  load(9);
  run(700);
  EXPECT_EQ(code.events, std::vector<std::string>{"soundComplete"});
  const std::vector<int16_t> tone = heard(host::AudioOutput::takeCapture());
  EXPECT_NEAR(static_cast<double>(tone.size()), 3.0 * kToneFrames, 2);
  EXPECT_NEAR(peak(tone), kAmplitude, 2);
  EXPECT_GT(position(), 200);
}

TEST_F(LibrarySound, TheCompletionListenerPlaysTheSoundAgainOnANewChannel) {
  playOnFrame1(0, 1);
  std::vector<Atom> channels;
  code.onEvent = [&](korvex::ScriptObject* self) {
    if (channels.size() < 2) channels.push_back(playFrom(self, 0, 1));
  };
  load(10);
  run(800);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_NE(channels[0], channels[1]);
  EXPECT_EQ(code.events.size(), 3u);
  const std::vector<int16_t> tone = heard(host::AudioOutput::takeCapture());
  EXPECT_GE(static_cast<double>(tone.size()), 3.0 * kToneFrames);
  EXPECT_NEAR(peak(tone), kAmplitude, 2);
}

// The game's effects: `new Snd().play()` with the channel dropped at once, only a "soundComplete" listener
// on it. The zero-count reaper runs while it plays (here after every tick, without a stack scan, as a reap
// falls at a time the collector's pacing chooses); the channel still plays to its end and completes.
TEST_F(LibrarySound, ADroppedChannelPlaysToItsEndThroughZeroCountReaps) {
  code.frame1 = [this](korvex::ScriptObject* self) {
    playFrom(self, 0, 1);
    set(self->toAtom(), "channel", korvex::kNullObjectAtom);
  };
  load(10);
  movie.runFor(300, 5, [this] {
    host::VirtualClock::advanceBy(5 * host::kNanosPerMilli);
    movie.p->gc->reapZeroCountTable(false);
  });
  EXPECT_EQ(code.events, std::vector<std::string>{"soundComplete"});
  const std::vector<int16_t> tone = heard(host::AudioOutput::takeCapture());
  EXPECT_NEAR(static_cast<double>(tone.size()), kToneFrames, 2) << "the whole tone is heard";
}

// A timeline's event sound hears the sound transforms of the sprites that hold it: the outer sprite's and the
// root's multiply (a quarter), and a change on the outer sprite while the sound plays reaches the rest of it.
TEST_F(LibrarySound, ASpritesSoundHearsTheTransformsOfItsDisplayChain) {
  Atom outer = 0;
  code.frame1 = [&](korvex::ScriptObject* self) {
    core = self->core();
    toplevel = self->toplevel();
    outer = call(self->toAtom(), "getChildByName", {str("outer")});
    keep[0] = reinterpret_cast<void*>(outer);
    setVolume(outer, 0.5);
    setVolume(self->toAtom(), 0.5);
  };
  load(nestedSoundMovie());
  run(100);  // outer's frame 2 starts the tone
  movie.p->enter([&] { setVolume(outer, 1); });
  run(400);
  const std::vector<int16_t> tone = heard(host::AudioOutput::takeCapture());
  ASSERT_NEAR(static_cast<double>(tone.size()), 2.0 * kToneFrames, 2);
  const std::vector<int16_t> head(tone.begin(), tone.begin() + 1000);
  const std::vector<int16_t> tail(tone.end() - 1000, tone.end());
  EXPECT_NEAR(peak(head), kAmplitude / 4, 2) << "outer's half times the root's half";
  EXPECT_NEAR(peak(tail), kAmplitude / 2, 2) << "the root's half alone, after outer went back to full";
}

TEST_F(LibrarySound, PlayGivesNullWhenTheMixerRefusesTheChannel) {
  std::vector<bool> refused;
  code.frame1 = [&](korvex::ScriptObject* self) {
    for (int i = 0; i < 33; ++i) refused.push_back(korvex::isNullOrUndefined(playFrom(self, 0, 1)));
  };
  load(10);
  ASSERT_EQ(refused.size(), 33u);
  EXPECT_EQ(std::count(refused.begin(), refused.end(), true), 1);
  EXPECT_TRUE(refused.back()) << "the mixer takes 32 channels";
}

// Movie sounds of the speech formats, each started by the root's first frame: a sound of each code plays
// for its declared sample count (at its declared rate, 11025 Hz here) and is heard at the tone's level.
TEST_F(LibrarySound, SpeechFormatSoundsPlayForTheirDeclaredCounts) {
  // 2048 samples of a 500 Hz tone at 11025 Hz.
  constexpr int kSamples = 2048;
  std::vector<int16_t> tone(kSamples);
  for (int i = 0; i < kSamples; i++)
    tone[size_t(i)] = int16_t(std::lround(kAmplitude * std::sin(kTwoPi * 500.0 * i / 11025)));
  std::vector<uint8_t> nelly;
  coreplayer::nellymoser::NellyCodecHandle* encoder = nullptr;
  ASSERT_EQ(coreplayer::nellymoser::createEncoder(&encoder), 0);
  for (int b = 0; b < kSamples / 256; b++) {
    uint8_t block[64];
    coreplayer::nellymoser::NellyBlockParams p;
    p.samples = tone.data() + b * 256;
    p.bits = block;
    p.size = 64;
    ASSERT_EQ(coreplayer::nellymoser::nellyCodecEntry(encoder, &p), 0);
    nelly.insert(nelly.end(), block, block + 64);
  }
  coreplayer::nellymoser::destroyEncoder(&encoder);
  struct Case {
    uint8_t code;
    std::vector<uint8_t> data;
    int32_t declared;
  };
  std::vector<uint8_t> alaw, mulaw;
  for (int i = 0; i < 1200; i++) {
    alaw.push_back(coreplayer::linearToAlaw(tone[size_t(i)]));
    mulaw.push_back(coreplayer::linearToMulaw(tone[size_t(i)]));
  }
  const Case cases[] = {
      {4, nelly, kSamples}, {5, nelly, kSamples}, {6, nelly, kSamples}, {7, alaw, 1200}, {8, mulaw, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    w.beginTag(14, true);  // DefineSound 1: 16-bit mono at 11025 Hz
    w.writeU16(1);
    w.writeByte(uint8_t((c.code << 4) | (1 << 2) | 2));
    w.writeU32(uint32_t(c.declared));
    for (uint8_t b : c.data) w.writeByte(b);
    w.endTag();
    w.beginTag(15, false);  // StartSound 1
    w.writeU16(1);
    w.writeByte(0);
    w.endTag();
    doAbc(w, tarro::support::stubOf(soundtest_movie::record));
    symbolClass(w, {{0, "soundtest.Main"}});
    showFrame(w);
    load(finish(w));
    run(600);
    const std::vector<int16_t> heardTone = heard(host::AudioOutput::takeCapture());
    // The mixer plays 11025 Hz at four output frames a sample; the G.711 concealer's delay of 30 samples
    // leaves its first 30 silent.
    const double expected = 4.0 * (c.code >= 7 ? c.declared - 30 : c.declared);
    EXPECT_NEAR(double(heardTone.size()), expected, 4.0 * 260);
    EXPECT_GT(peak(heardTone), kAmplitude / 2);
    movie.stop();
    ASSERT_TRUE(movie.start());
  }
}

// A stream's audio messages on the timeline's own stream audio player, apart from the mixer: the player is
// made on the first message, made anew (what the old one held is dropped) for another stream, and goes with
// stopStreamAudio.
TEST_F(LibrarySound, AStreamsAudioPlaysOnTheTimelinesStreamAudioPlayer) {
  load(10);
  coreplayer::ScriptThread* t = movie.root();
  // 100 ms of 44.1 kHz 16-bit stereo PCM whose left samples count up from `first`.
  const auto message = [](int16_t first) {
    std::vector<uint8_t> bytes{0x3F};
    for (int32_t i = 0; i < 4410; ++i) {
      const int16_t v = int16_t(first + i);
      for (int c = 0; c < 2; ++c) {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t((v >> 8) & 0xFF));
      }
    }
    return bytes;
  };
  const std::vector<uint8_t> a = message(-20000), b1 = message(1), b2 = message(4411);
  int streamA = 0, streamB = 0;
  movie.p->enter([&] {
    // Stream A's 100 ms stay muted (under the 120 ms to buffer); stream B's player starts afresh.
    EXPECT_EQ(t->playStreamAudio(a.data(), uint32_t(a.size()), 0, 1, &streamA), 100);
    EXPECT_EQ(t->playStreamAudio(b1.data(), uint32_t(b1.size()), 0, 1, &streamB), 100);
    EXPECT_EQ(t->playStreamAudio(b2.data(), uint32_t(b2.size()), 100, 1, &streamB), 100);
  });
  run(500);
  const std::vector<int16_t> left = heard(host::AudioOutput::takeCapture());
  ASSERT_EQ(left.size(), 8820u) << "stream B's two messages, and nothing of stream A's";
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t(i + 1)) << i;

  host::AudioOutput::startCapture();
  movie.p->enter([&] {
    t->playStreamAudio(b1.data(), uint32_t(b1.size()), 200, 1, &streamB);
    t->stopStreamAudio();
  });
  run(300);
  EXPECT_TRUE(heard(host::AudioOutput::takeCapture()).empty()) << "the player went with what it held";
}

// The timeline's stream audio takes the display chain's and the player's global sound transform as the main
// thread last took them: here set after the player was made, and taken at the next idle step.
TEST_F(LibrarySound, AStreamsAudioOnATimelineTakesItsDisplayChainsAndTheGlobalTransform) {
  load(10);
  coreplayer::ScriptThread* t = movie.root();
  int stream = 0;
  movie.p->enter([&] { t->playStreamAudio(nullptr, 0, 0, 1, &stream); });
  t->getStreamSoundState()->volumes[0] = 50;
  movie.p->globalSoundXform.volume = 40;
  run(100);
  std::vector<uint8_t> messages[2];
  for (int m = 0; m < 2; ++m) {
    messages[m] = {0x3F};
    for (int32_t i = 0; i < 4410; ++i) {
      const int16_t v = int16_t(1000 + 4410 * m + i);
      for (int c = 0; c < 2; ++c) {
        messages[m].push_back(uint8_t(v & 0xFF));
        messages[m].push_back(uint8_t((v >> 8) & 0xFF));
      }
    }
  }
  movie.p->enter([&] {
    for (int m = 0; m < 2; ++m)
      t->playStreamAudio(messages[m].data(), uint32_t(messages[m].size()), uint32_t(100 * m), 1, &stream);
  });
  run(500);
  const std::vector<int16_t> left = heard(host::AudioOutput::takeCapture());
  ASSERT_EQ(left.size(), 8820u);
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t((1000 + int32_t(i)) * 20 / 100)) << i;
  movie.p->globalSoundXform = {};
}

// A microphone looped back to the movie: a tone source captured on the virtual clock, encoded, delivered to
// the root timeline and played by its stream audio player, at half volume by the instance's transform
// trailer.
TEST_F(LibrarySound, AMicrophoneLoopedBackToTheMoviePlaysItsToneThroughTheStreamAudio) {
  struct ScriptInstance final : coreplayer::MicrophoneInstance {
    using MicrophoneInstance::MicrophoneInstance;
    bool hasScriptObject() const override { return true; }
  };
  host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
  load(10);
  coreplayer::ScriptThread* t = movie.root();
  // Two seconds of loopback: what the sink heard.
  const auto loopBack = [&] {
    coreplayer::PlatformMicrophone engine(&movie.p->globals->host(), 0, "iOSMicrophone", 50, false, nullptr);
    engine.setSilenceLevel(0, 2000);
    ScriptInstance instance(&engine);
    instance.setSoundTransform({50});
    host::AudioOutput::startCapture();
    movie.p->enter([&] { instance.attachLoopback(t); });
    for (int step = 0; step < 400; ++step) {
      movie.tick(5);
      host::VirtualClock::advanceBy(5 * host::kNanosPerMilli);
      while (host::VirtualClock::timeHeld()) std::this_thread::yield();
    }
    std::vector<int16_t> heardTone = heard(host::AudioOutput::takeCapture());
    movie.p->enter([&] { instance.detachLoopback(t); });
    EXPECT_FALSE(engine.captureThread().isRunning());
    return heardTone;
  };
  const std::vector<int16_t> heardTone = loopBack();
  host::AudioInput::select({});
  ASSERT_GT(heardTone.size(), 44100u / 4) << "a quarter second of the tone at least";
  // Half the source's amplitude of 16384, give or take the codec's.
  EXPECT_GT(peak(heardTone), 6000);
  EXPECT_LT(peak(heardTone), 10500);
  // 400 Hz: 800 sign changes a second, in the 10 ms blocks that are heard (the speaker buffers again when
  // its queue runs dry, with silence in between).
  int crossings = 0, loudBlocks = 0;
  for (size_t b = 0; b + 441 <= heardTone.size(); b += 441) {
    if (peak(std::vector<int16_t>(heardTone.begin() + long(b), heardTone.begin() + long(b + 441))) < 2000)
      continue;
    ++loudBlocks;
    for (size_t i = b + 1; i < b + 441; ++i) crossings += (heardTone[i - 1] < 0) != (heardTone[i] < 0);
  }
  ASSERT_GT(loudBlocks, 25);
  EXPECT_NEAR(crossings * 100.0 / loudBlocks, 800, 80);
}

}  // namespace
}  // namespace natives_testing

namespace soundtest_movie::compiled {

// Compiled methods link their frame, so the work runs under the movie's code context as the method's does.
void Main_frame1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (natives_testing::code.frame1)
    natives_testing::code.frame1(reinterpret_cast<korvex::ScriptObject*>(self));
}

void Main_handle(korvex::MovieClipObject* self, korvex::EventObject* event, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  auto* e = reinterpret_cast<korvex::ScriptObject*>(event);
  korvex::Atom type = e->toplevel()->getPublicProperty(e, env->core()->internStringLatin1("type"));
  korvex::StringUtf8Buffer text(env->core()->atomToString(type));
  natives_testing::code.events.push_back(text.c_str());
  if (natives_testing::code.onEvent)
    natives_testing::code.onEvent(reinterpret_cast<korvex::ScriptObject*>(self));
}

}  // namespace soundtest_movie::compiled
