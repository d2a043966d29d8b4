// Sound and SoundChannel called as a movie's script calls them: compressed data from a byte array (its
// events, length and argument errors), play and the channel's position, peaks and stop, close without a
// load, and the argument rules of loadPCMFromByteArray with the sound it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/natives/sound_objects.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "platform/host/clock.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

class SoundNatives : public NativesWorld {
 protected:
  Atom newSound() { return construct(platformClass(scripts_platform_ids::kClass_Sound)); }
  Atom newByteArray(const std::vector<uint8_t>& content) {
    Atom a = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(a))->array();
    if (!content.empty()) array.write(content.data(), static_cast<uint32_t>(content.size()));
    array.setPosition(0);
    return a;
  }
  static coreplayer::SoundObject* soundOf(Atom a) { return static_cast<coreplayer::SoundObject*>(object(a)); }
  int count(const char* type) {
    int n = 0;
    for (const Delivery& d : log) n += d.type == type;
    return n;
  }
};

std::vector<uint8_t> taggedMp3(const testaudio::ScratchDir& dir) {
  const std::string path = testaudio::lameFile(dir, "s", 44100, 2, "1 sine 440", "-b 128");
  if (path.empty()) return {};
  std::vector<uint8_t> file{'I', 'D', '3', 3, 0, 0, 0, 0, 0x1F, 0x76};  // 4096 bytes with the header
  file.resize(4096, 0);
  const std::vector<uint8_t> audio = testaudio::readFile(path);
  file.insert(file.end(), audio.begin(), audio.end());
  std::vector<uint8_t> v1(128, ' ');
  v1[0] = 'T', v1[1] = 'A', v1[2] = 'G', v1[125] = 0, v1[126] = 5;
  file.insert(file.end(), v1.begin(), v1.end());
  return file;
}

TEST_F(SoundNatives, CompressedBytesBecomeAPlayableSound) {
  testaudio::ScratchDir dir;
  const std::vector<uint8_t> file = taggedMp3(dir);
  ASSERT_GT(file.size(), 8000u);
  run([&] {
    const Atom sound = newSound();
    keep[2] = object(sound);
    const Atom listener = newListener("l");
    keep[3] = object(listener);
    for (const char* type : {"id3", "complete"}) add(sound, type, handlerOf(listener));
    const Atom bytes = newByteArray(file);
    keep[4] = object(bytes);

    EXPECT_EQ(errorOf([&] { call(sound, "loadCompressedDataFromByteArray", {bytes, integer(0)}); }), 2084);
    EXPECT_EQ(errorOf([&] {
                call(sound, "loadCompressedDataFromByteArray", {bytes, integer(int32_t(file.size() + 1))});
              }),
              2084);
    EXPECT_EQ(errorOf([&] {
                call(sound, "loadCompressedDataFromByteArray", {korvex::kNullObjectAtom, integer(1)});
              }),
              2007);
    {
      // A shareable array whose store another array holds too.
      const Atom shared = newByteArray(file);
      korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(shared))->array();
      array.markShareable();
      korvex::ByteArray other(array.toplevel(), QZgc::gcOf(object(shared)), std::as_const(array));
      ASSERT_TRUE(array.isSharedStore());
      EXPECT_EQ(errorOf([&] {
                  call(sound, "loadCompressedDataFromByteArray", {shared, integer(16)});
                }),
                3735);
    }
    call(sound, "loadCompressedDataFromByteArray", {bytes, integer(int32_t(file.size()))});
    EXPECT_EQ(count("id3"), 2);  // the ID3v2.3 tag with the first frame header, and the ID3v1 tag
    EXPECT_EQ(count("complete"), 0);
    EXPECT_NEAR(number(get(sound, "length")), 1050, 50);  // one second and the encoder's padding
    EXPECT_EQ(static_cast<size_t>(number(get(sound, "bytesLoaded"))), file.size());
    EXPECT_EQ(get(sound, "isBuffering"), korvex::kFalseAtom);
    EXPECT_EQ(soundOf(sound)->data().descriptor.data, soundOf(sound)->data().data() + 4096);
    EXPECT_EQ(errorOf([&] { call(sound, "close"); }), 2029);
    const Atom id3 = get(sound, "id3");
    EXPECT_EQ(text(get(id3, "track")), "5");  // ID3v1.1: byte 125 is 0, the track is byte 126
    EXPECT_EQ(text(get(id3, "songName")), "");

    const Atom channel = call(sound, "play", {num(500)});
    ASSERT_FALSE(korvex::isNullOrUndefined(channel));
    keep[5] = object(channel);
    EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_SoundChannel)->isType(channel));
    // (played + in point) / 44.1: from the start time on, as far as the device has played meanwhile.
    const double playing = number(get(channel, "position"));
    EXPECT_GE(playing, 500 - 0.5);
    EXPECT_LT(playing, 1000);
    call(channel, "stop");
    const double stopped = number(get(channel, "position"));
    EXPECT_GE(stopped, playing);
    EXPECT_EQ(number(get(channel, "position")), stopped);  // kept after stop
    EXPECT_EQ(number(get(channel, "leftPeak")), 0);
    EXPECT_EQ(number(get(channel, "rightPeak")), 0);
  });
}

TEST_F(SoundNatives, PlayWithoutDataIsAnInvalidSound) {
  run([&] {
    const Atom sound = newSound();
    keep[2] = object(sound);
    EXPECT_EQ(errorOf([&] { call(sound, "play"); }), 2068);
    EXPECT_EQ(number(get(sound, "length")), 0);
  });
}

TEST_F(SoundNatives, LoadPcmChecksItsArgumentsAndLeavesA44kSound) {
  run([&] {
    const Atom sound = newSound();
    keep[2] = object(sound);
    std::vector<uint8_t> shorts(4 * 9600, 0);  // 9600 stereo 16-bit frames
    const Atom bytes = newByteArray(shorts);
    keep[3] = object(bytes);
    auto load = [&](uint32_t n, const char* format, double rate) {
      static_cast<korvex::ByteArrayObject*>(object(bytes))->array().setPosition(0);
      return errorOf([&] {
        call(sound, "loadPCMFromByteArray", {bytes, num(n), str(format), korvex::kTrueAtom, num(rate)});
      });
    };
    EXPECT_EQ(load(9600, "short", 96000.5), 2084);
    EXPECT_EQ(load(9600, "short", 1), 2084);
    EXPECT_EQ(load(0, "short", 44100), 2084);
    EXPECT_EQ(load(9601, "short", 44100), 2084);  // fewer bytes than the samples need
    EXPECT_EQ(load(9600, "double", 44100), 2005);
    EXPECT_EQ(load(9600, "short", 96000), -1);
    EXPECT_EQ(soundOf(sound)->data().descriptor.sampleCount, 4410);
    EXPECT_EQ(soundOf(sound)->data().descriptor.format, 0x0Fu);
    EXPECT_NEAR(number(get(sound, "length")), 100, 0.1);
    EXPECT_EQ(load(2400, "float", 44100), -1);  // floats: 2400 frames of 8 bytes
    EXPECT_EQ(soundOf(sound)->data().descriptor.sampleCount, 2400);
  });
}

TEST_F(SoundNatives, SoundCompleteComesOnTheMainThreadAfterTheLastBufferPlayed) {
  run([&] {
    const Atom sound = newSound();
    keep[2] = object(sound);
    const Atom bytes = newByteArray(std::vector<uint8_t>(4 * 2000, 0));
    keep[3] = object(bytes);
    call(sound, "loadPCMFromByteArray", {bytes, num(2000), str("short"), korvex::kTrueAtom, num(44100)});
    const Atom channel = call(sound, "play");
    ASSERT_FALSE(korvex::isNullOrUndefined(channel));
    keep[4] = object(channel);
    const Atom listener = newListener("done");
    keep[5] = object(listener);
    add(channel, "soundComplete", handlerOf(listener));

    coreplayer::SoundMix* mix = coreplayer::getSoundMix(player->globals->host());
    // Passes as the device's thread makes them: the sound ends within the third buffer.
    for (int i = 0; i < 4; ++i) {
      host::CriticalSectionLock guard(mix->lock());
      mix->fillBuffer(i % mix->bufferCount(), false);
    }
    EXPECT_EQ(count("soundComplete"), 0);  // nothing is dispatched from the device's side
    player->runSoundCompletions();
    EXPECT_EQ(count("soundComplete"), 1);
    player->runSoundCompletions();
    EXPECT_EQ(count("soundComplete"), 1);
    EXPECT_EQ(number(get(channel, "leftPeak")), 0);  // the channel is gone
  });
}

TEST_F(SoundNatives, ChannelAndMixerTransformsAreCopies) {
  run([&] {
    const Atom sound = newSound();
    keep[2] = object(sound);
    const Atom bytes = newByteArray(std::vector<uint8_t>(4 * 44100, 0));
    keep[3] = object(bytes);
    call(sound, "loadPCMFromByteArray", {bytes, num(44100), str("short"), korvex::kTrueAtom, num(44100)});
    korvex::ClassClosure* transformClass = platformClass(scripts_platform_ids::kClass_SoundTransform);
    const Atom half = construct(transformClass, {num(0.5), num(0)});
    keep[4] = object(half);
    const Atom channel = call(sound, "play", {num(0), integer(0), half});
    ASSERT_FALSE(korvex::isNullOrUndefined(channel));
    keep[5] = object(channel);
    const Atom first = get(channel, "soundTransform");
    keep[6] = object(first);
    EXPECT_EQ(number(get(first, "volume")), 0.5);
    set(first, "volume", num(0.1));  // a copy: the channel keeps its own
    const Atom second = get(channel, "soundTransform");
    EXPECT_NE(first, second);
    EXPECT_EQ(number(get(second, "volume")), 0.5);
    set(channel, "soundTransform", construct(transformClass, {num(0.25), num(0)}));
    EXPECT_EQ(number(get(get(channel, "soundTransform"), "volume")), 0.25);
    EXPECT_EQ(errorOf([&] { set(channel, "soundTransform", korvex::kNullObjectAtom); }), 2007);
    call(channel, "stop");
    EXPECT_EQ(number(get(get(channel, "soundTransform"), "volume")), 0.25);  // kept after stop

    const Atom mixer = platformClass(scripts_platform_ids::kClass_SoundMixer)->toAtom();
    set(mixer, "soundTransform", construct(transformClass, {num(0.3), num(0)}));
    EXPECT_EQ(player->globalSoundXform.volume, 30);
    EXPECT_NEAR(number(get(get(mixer, "soundTransform"), "volume")), 0.3, 1e-12);
    EXPECT_EQ(errorOf([&] { set(mixer, "soundTransform", korvex::kNullObjectAtom); }), 2007);
  });
}

// Sound.load over the player's URL stream from a server on 127.0.0.1: the file arrives in chunks, and the
// sound's events and counters follow it.
class SoundUrlLoad : public SoundNatives {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    SoundNatives::SetUp();
  }
  void TearDown() override {
    SoundNatives::TearDown();
    server.stop();
    host::net::setLoopbackOnly(false);
  }
  // A new Sound listening for its load's events, loading `path` from the server.
  Atom load(const char* path) {
    const Atom sound = newSound();
    keep[2] = object(sound);
    const Atom listener = newListener("l");
    keep[3] = object(listener);
    for (const char* type : {"open", "progress", "id3", "complete", "ioError"})
      add(sound, type, handlerOf(listener));
    const Atom request =
        construct(platformClass(scripts_platform_ids::kClass_URLRequest), {str(server.url(path).c_str())});
    keep[4] = object(request);
    call(sound, "load", {request});
    return sound;
  }
  // Serves the tagged MP3 file at `path` in chunks of `chunk` bytes, `delayMs` before each; false when no
  // file could be made or the server did not start.
  bool serve(const char* path, size_t chunk, int delayMs) {
    file = taggedMp3(dir);
    if (file.size() < 8000) return false;
    tarro::testing::HttpTestServer::Route route;
    for (size_t at = 0; at < file.size(); at += chunk) {
      route.chunk(std::string(file.begin() + at, file.begin() + std::min(file.size(), at + chunk)));
    }
    server.route(path, route.delayMs(delayMs));
    return server.start();
  }
  // One network turn of the player: its run loop, then its message drain.
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    player->processAsyncMessages(1000);
  }
  // Turns until `type` was delivered (or the time is up).
  void pumpUntil(const char* type, int maxMs = 20000) {
    for (int waited = 0; waited < maxMs && count(type) == 0; waited += 10) turn();
  }
  testaudio::ScratchDir dir;
  std::vector<uint8_t> file;
  tarro::testing::HttpTestServer server;
};

TEST_F(SoundUrlLoad, AFileInChunksOpensProgressesGivesId3AndCompletes) {
  ASSERT_TRUE(serve("/tone.mp3", 3000, 5));
  Atom sound = 0;
  run([&] {
    sound = load("/tone.mp3");
    EXPECT_EQ(get(sound, "isBuffering"), korvex::kTrueAtom);
    const Atom again = static_cast<korvex::ScriptObject*>(keep[4])->toAtom();
    EXPECT_EQ(errorOf([&] { call(sound, "load", {again}); }), 2037);
  });
  pumpUntil("complete");
  run([&] {
    ASSERT_FALSE(names().empty());
    EXPECT_EQ(log.front().type, "open");
    EXPECT_GT(count("progress"), 1);
    EXPECT_EQ(count("id3"), 2);  // the ID3v2.3 tag with the first frame header, and the ID3v1 tag
    EXPECT_EQ(count("complete"), 1);
    EXPECT_EQ(count("ioError"), 0);
    EXPECT_EQ(log.back().type, "complete");
    EXPECT_EQ(static_cast<size_t>(number(get(sound, "bytesLoaded"))), file.size());
    EXPECT_EQ(soundOf(sound)->data().descriptor.data, soundOf(sound)->data().data() + 4096);
    EXPECT_NEAR(number(get(sound, "length")), 1050, 50);
    // Read with no running code (no security context), the URL shows only its page domain.
    EXPECT_EQ(text(get(sound, "url")), server.url("/"));
    EXPECT_EQ(text(get(get(sound, "id3"), "track")), "5");
    EXPECT_EQ(errorOf([&] { call(sound, "close"); }), 2029);  // the load has ended
    const Atom channel = call(sound, "play");
    EXPECT_FALSE(korvex::isNullOrUndefined(channel));
    if (!korvex::isNullOrUndefined(channel)) call(channel, "stop");
  });
}

TEST_F(SoundUrlLoad, TheLengthGrowsWhileLoadingAndStaysAsCountedAfterClose) {
  ASSERT_TRUE(serve("/slow.mp3", 2000, 150));
  Atom sound = 0;
  run([&] { sound = load("/slow.mp3"); });
  auto length = [&] {
    double ms = 0;
    run([&] { ms = number(get(sound, "length")); });
    return ms;
  };
  auto pumpFor = [&](int ms) {
    for (int waited = 0; waited < ms; waited += 10) turn();
  };
  for (int i = 0; i < 300 && length() == 0; ++i) pumpFor(10);
  const double first = length();
  EXPECT_GT(first, 0);
  for (int i = 0; i < 300 && length() <= first; ++i) pumpFor(10);
  const double second = length();
  EXPECT_GT(second, first);
  EXPECT_LT(second, 1000);
  run([&] { call(sound, "close"); });
  pumpFor(600);
  EXPECT_EQ(length(), second);
  EXPECT_EQ(count("complete"), 0);
  run([&] { EXPECT_EQ(errorOf([&] { call(sound, "close"); }), 2029); });
}

// A sound played while its file still arrives slowly: isBuffering holds until a buffer time's worth of
// sound is in, clears, and comes back when the device's passes outrun the data; more data clears it again.
TEST_F(SoundUrlLoad, IsBufferingFollowsTheDataWhileTheSoundPlays) {
  ASSERT_TRUE(serve("/slow.mp3", 1000, 60));
  Atom sound = 0;
  Atom channel = 0;
  auto buffering = [&] {
    bool yes = false;
    run([&] { yes = get(sound, "isBuffering") == korvex::kTrueAtom; });
    return yes;
  };
  // Turns of the network until the state is `want` (false when the time is up).
  auto pumpUntilBuffering = [&](bool want) {
    for (int waited = 0; waited < 20000; waited += 10) {
      if (buffering() == want) return true;
      turn();
    }
    return false;
  };
  run([&] {
    sound = newSound();
    keep[2] = object(sound);
    const Atom request = construct(platformClass(scripts_platform_ids::kClass_URLRequest),
                                   {str(server.url("/slow.mp3").c_str())});
    keep[3] = object(request);
    const Atom context = construct(platformClass(scripts_platform_ids::kClass_SoundLoaderContext),
                                   {num(100), korvex::kFalseAtom});
    keep[4] = object(context);
    call(sound, "load", {request, context});
  });
  EXPECT_TRUE(buffering()) << "nothing has arrived";
  ASSERT_TRUE(pumpUntilBuffering(false));
  double length = 0;
  run([&] {
    length = number(get(sound, "length"));
    channel = call(sound, "play");
    keep[5] = korvex::isNullOrUndefined(channel) ? nullptr : object(channel);
  });
  EXPECT_GE(length, 100) << "a buffer time's worth";
  ASSERT_NE(keep[5], nullptr);
  // The device's passes take about 23 ms of sound each, far faster than the server sends it.
  coreplayer::SoundMix* mix = coreplayer::getSoundMix(player->globals->host());
  int passes = 0;
  for (int i = 0; i < 200 && !buffering(); ++i) {
    host::CriticalSectionLock guard(mix->lock());
    mix->fillBuffer(passes++ % mix->bufferCount(), false);
  }
  EXPECT_TRUE(buffering()) << "the passes ran out of data";
  EXPECT_TRUE(pumpUntilBuffering(false)) << "more data clears it";
  run([&] { call(channel, "stop"); });
}

TEST_F(SoundUrlLoad, AMissingFileIsAnIOErrorEventAndADigestIsRefused) {
  server.route("/gone.mp3", tarro::testing::HttpTestServer::Route().status(404).chunk("missing"));
  ASSERT_TRUE(server.start());
  run([&] { load("/gone.mp3"); });
  pumpUntil("ioError");
  EXPECT_EQ(count("ioError"), 1);
  EXPECT_EQ(count("complete"), 0);
  run([&] {
    const Atom sound = newSound();
    keep[5] = object(sound);
    const Atom request = construct(platformClass(scripts_platform_ids::kClass_URLRequest),
                                   {str(server.url("/gone.mp3").c_str())});
    keep[6] = object(request);
    set(request, "digest", str("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(errorOf([&] { call(sound, "load", {request}); }), 2042);
  });
}

// A script-fed sound through the mixer: the listener's answer size decides whether the sound goes on.
class ScriptFedSound : public SoundNatives {
 protected:
  // Plays a new script-fed sound whose listener answers `frames` frames of 0.25 per event.
  Atom start(const int* frames) {
    const Atom sound = newSound();
    keep[2] = object(sound);
    const Atom feeder = newListener("feed");
    keep[3] = object(feeder);
    add(sound, "sampleData", handlerOf(feeder));
    actions["feed"] = [this, sound, frames](coreplayer::EventObject*) {
      ++answers;
      korvex::ByteArray& a = soundOf(sound)->sampleData.get()->array();
      for (int i = 0; i < 2 * *frames; ++i) a.writeFloat(0.25f);
      for (int i = 0; i < extraBytes; ++i) a.writeByte(0);
    };
    const Atom channel = call(sound, "play", {num(0), integer(5)});
    keep[4] = korvex::isNullOrUndefined(channel) ? nullptr : object(channel);
    if (keep[4]) {
      const Atom done = newListener("done");
      keep[5] = object(done);
      add(channel, "soundComplete", handlerOf(done));
    }
    return channel;
  }
  // One device pass and the player's completion step; whether the pass heard the sound.
  bool tick() {
    coreplayer::SoundMix* mix = coreplayer::getSoundMix(player->globals->host());
    {
      host::CriticalSectionLock guard(mix->lock());
      mix->fillBuffer(passes++ % mix->bufferCount(), false);
    }
    player->runSoundCompletions();
    return mix->snapshot()[0] != 0;
  }
  int answers = 0;
  int extraBytes = 0;
  int passes = 0;
  // The output's own pacing follows virtual time, which stands still here: only the test's passes drain the
  // sound, however slowly the test runs.
  host::ScopedVirtualClock clock{0, 1.0e12};
};

TEST_F(ScriptFedSound, FullAnswersKeepItPlayingAndAShortOneEndsItAfterTheBufferedFrames) {
  run([&] {
    int frames = 2048;
    EXPECT_EQ(errorOf([&] { call(newSound(), "play"); }), 2068);  // no listener
    ASSERT_FALSE(korvex::isNullOrUndefined(start(&frames)));
    player->runSoundCompletions();
    EXPECT_GT(answers, 0);
    // The device's own thread drains the ring too, so a pass may find it momentarily empty (silence).
    int heard = 0;
    for (int i = 0; i < 40; ++i) heard += tick();
    EXPECT_GT(heard, 30);
    EXPECT_GT(answers, 20);
    EXPECT_EQ(count("soundComplete"), 0);

    frames = 2047;
    int more = 0;
    for (int i = 0; i < 60 && count("soundComplete") == 0; ++i) more += tick();
    EXPECT_EQ(count("soundComplete"), 1);
    EXPECT_GT(more, 0);  // the buffered frames played first
  });
}

TEST_F(ScriptFedSound, AnAnswerOfTwelveBytesIsARangeErrorAndEndsTheSound) {
  run([&] {
    int frames = 1;
    extraBytes = 4;
    ASSERT_FALSE(korvex::isNullOrUndefined(start(&frames)));
    core->lines.clear();
    for (int i = 0; i < 20 && count("soundComplete") == 0; ++i) tick();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(count("soundComplete"), 1);
    bool reported = false;
    for (const std::string& line : core->lines) reported |= line.find("2004") != std::string::npos;
    EXPECT_TRUE(reported);
  });
}

}  // namespace
}  // namespace natives_testing
