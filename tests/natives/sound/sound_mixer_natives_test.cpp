// SoundMixer's statics called as a movie's script calls them: the buffer time's range, the playback mode
// by name and content level (reaching the audio session), the speakerphone switch, and the spectrum with
// nothing playing and its argument errors.
#include <gtest/gtest.h>

#include <cstring>

#include "media/sound/audio_session.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using korvex::AvmCore;

class SoundMixerNatives : public NativesWorld {
 protected:
  Atom mixer() { return platformClass(scripts_platform_ids::kClass_SoundMixer)->toAtom(); }
  coreplayer::SoundMix* mix() { return coreplayer::getSoundMix(player->globals->host()); }
  Atom newByteArray() { return construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray)); }
  std::vector<float> floats(Atom bytes) {
    korvex::ByteArray& a = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
    EXPECT_EQ(a.position(), 0u);
    std::vector<float> out;
    while (a.position() + 4 <= a.length()) out.push_back(a.readFloat());
    a.setPosition(0);
    return out;
  }
};

TEST_F(SoundMixerNatives, TheBufferTimeRefusesNegativeValues) {
  run([&] {
    EXPECT_EQ(errorOf([&] { set(mixer(), "bufferTime", integer(-1)); }), 2027);
    set(mixer(), "bufferTime", integer(3));
    EXPECT_EQ(AvmCore::toInt32(get(mixer(), "bufferTime")), 3);
    EXPECT_EQ(player->soundBufferTime, 3);
  });
}

TEST_F(SoundMixerNatives, ThePlaybackModeGoesByNameAndAmbientNeedsNewerContent) {
  coreplayer::resetAudioSession();
  host::AudioSession::shared().reset();
  run([&] {
    movie->swfVersion = 16;  // API level 21
    EXPECT_EQ(errorOf([&] { set(mixer(), "audioPlaybackMode", str("ambient")); }), 2004);
    EXPECT_EQ(errorOf([&] { set(mixer(), "audioPlaybackMode", str("Media")); }), 2004);
    EXPECT_EQ(errorOf([&] { set(mixer(), "audioPlaybackMode", korvex::kNullObjectAtom); }), 2007);
    set(mixer(), "audioPlaybackMode", str("voice"));
    EXPECT_EQ(mix()->playbackMode(), 1);
    EXPECT_EQ(text(get(mixer(), "audioPlaybackMode")), "voice");

    movie->swfVersion = 17;  // API level 23
    set(mixer(), "audioPlaybackMode", str("ambient"));
    EXPECT_EQ(mix()->playbackMode(), 2);
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioCategory::kAmbient);
    EXPECT_EQ(text(get(mixer(), "audioPlaybackMode")), "ambient");
    set(mixer(), "audioPlaybackMode", str("media"));
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioCategory::kPlayback);

    set(mixer(), "useSpeakerphoneForVoice", korvex::kTrueAtom);
    EXPECT_EQ(get(mixer(), "useSpeakerphoneForVoice"), korvex::kTrueAtom);
    set(mixer(), "useSpeakerphoneForVoice", korvex::kFalseAtom);
    EXPECT_EQ(get(mixer(), "useSpeakerphoneForVoice"), korvex::kFalseAtom);
  });
}

TEST_F(SoundMixerNatives, TheSpectrumOfSilenceIsZeroInBothModes) {
  run([&] {
    const Atom bytes = newByteArray();
    keep[2] = object(bytes);
    for (Atom fft : {korvex::kFalseAtom, korvex::kTrueAtom}) {
      call(mixer(), "computeSpectrum", {bytes, fft, integer(0)});
      const std::vector<float> values = floats(bytes);
      ASSERT_EQ(values.size(), 512u);
      for (float v : values) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(errorOf([&] { call(mixer(), "computeSpectrum", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] {
                call(mixer(), "computeSpectrum", {bytes, korvex::kFalseAtom, integer(-1)});
              }),
              2027);
    EXPECT_EQ(call(mixer(), "areSoundsInaccessible"), korvex::kFalseAtom);
    call(mixer(), "stopAll");
  });
}

}  // namespace
}  // namespace natives_testing
