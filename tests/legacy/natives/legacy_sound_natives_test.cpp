// Class 500's volume, pan and channel transform as content reaches them: on the player's transform for a
// Sound of the whole movie, on the target timeline's for a Sound of a clip, and a target that does not
// resolve ending every method.
#include <gtest/gtest.h>

#include "player/movie/timeline/script_player.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

class LegacySoundNativesTest : public NativesWorld {
 protected:
  static constexpr uint32_t kClass = 500;
  static ScriptAtom sound(const std::vector<ScriptAtom>& args) {
    const ScriptAtom s = coreplayer::objectAtom(object());
    native(kClass, 17, s, args);
    return s;
  }
  static std::string transform(LegacyPlayer& w, ScriptAtom s) {
    const ScriptAtom t = native(kClass, 1, s, {});
    if (coreplayer::atomKind(t) != coreplayer::kKindObject) return "(none)";
    std::string out;
    for (const char* name : {"ll", "lr", "rr", "rl"}) {
      ScriptAtom v = coreplayer::kUndefinedValue;
      w.bridge().getPropertyByName(coreplayer::atomObject(t), name, &v, 0, nullptr);
      out += std::string(out.empty() ? "" : " ") + name + "=" + text(v);
    }
    return out;
  }
};

TEST_F(LegacySoundNativesTest, PanVolumeAndTransformOfTheWholeMovie) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const coreplayer::SoundXform saved = w.player()->globalSoundXform;
    const ScriptAtom s = sound({});
    EXPECT_EQ(coreplayer::atomObject(s)->kind, coreplayer::kObjectSound);
    EXPECT_EQ(text(native(kClass, 0, s, {})), "0");
    EXPECT_EQ(transform(w, s), "ll=100 lr=0 rr=100 rl=0");
    native(kClass, 3, s, {num(30)});
    EXPECT_EQ(transform(w, s), "ll=70 lr=0 rr=100 rl=0");
    EXPECT_EQ(text(native(kClass, 0, s, {})), "30");
    native(kClass, 3, s, {num(-30)});
    EXPECT_EQ(transform(w, s), "ll=100 lr=0 rr=70 rl=0");
    EXPECT_EQ(text(native(kClass, 0, s, {})), "-30");
    native(kClass, 3, s, {});
    EXPECT_EQ(text(native(kClass, 0, s, {})), "0");
    // Only the gains the object has change.
    coreplayer::ScriptObject* gains = object();
    gains->setSlot(w.player()->internName("lr"), num(40), 0);
    gains->setSlot(w.player()->internName("rr"), str("60"), 0);
    native(kClass, 4, s, {coreplayer::objectAtom(gains)});
    EXPECT_EQ(transform(w, s), "ll=100 lr=40 rr=60 rl=0");
    EXPECT_EQ(w.player()->globalSoundXform.rightToLeft, 40);
    EXPECT_EQ(text(native(kClass, 0, s, {})), "-40");
    native(kClass, 5, s, {num(55)});
    EXPECT_EQ(text(native(kClass, 2, s, {})), "55");
    EXPECT_EQ(w.player()->globalSoundXform.volume, 55);
    native(kClass, 5, s, {});
    EXPECT_EQ(text(native(kClass, 2, s, {})), "0");
    w.player()->globalSoundXform = saved;
  });
}

TEST_F(LegacySoundNativesTest, ASoundOfAClipUsesItsTimelinesTransform) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const coreplayer::SoundXform saved = w.player()->globalSoundXform;
    const ScriptAtom s = sound({str("_level0")});
    native(kClass, 5, s, {num(20)});
    EXPECT_EQ(text(native(kClass, 2, s, {})), "20");
    coreplayer::ScriptPlayer* root = w.player()->rootMovie();
    ASSERT_NE(root->streamSound, nullptr);
    EXPECT_EQ(root->streamSound->volumes[0], 20);
    EXPECT_EQ(w.player()->globalSoundXform.volume, saved.volume);
    root->streamSound->volumes[0] = 100;
    // A target that does not resolve ends every method.
    const ScriptAtom lost = sound({str("_level0.nowhere")});
    EXPECT_EQ(coreplayer::atomKind(native(kClass, 2, lost, {})), coreplayer::kKindUndefined);
    native(kClass, 5, lost, {num(1)});
    EXPECT_EQ(w.player()->globalSoundXform.volume, saved.volume);
    // A receiver that is no Sound is left alone.
    EXPECT_EQ(coreplayer::atomKind(native(kClass, 2, coreplayer::objectAtom(object()), {})),
              coreplayer::kKindUndefined);
  });
}

}  // namespace
}  // namespace tarro::testing
