// The tween plugins as the game activates them (Volume, Frame, Tint, one call each): which targets and
// values each takes, what falls back to a plain property, the tint's transform, and kills of plugin names.
#include <string>

#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class Plugins : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
    run([&] {
      korvex::Atom base = gameClass("com.quillmoss.plugins.TweenPlugin")->toAtom();
      for (const char* plugin : {"com.quillmoss.plugins.VolumePlugin", "com.quillmoss.plugins.FramePlugin",
                                 "com.quillmoss.plugins.TintPlugin"})
        EXPECT_EQ(call(base, "activate", {list({gameClass(plugin)->toAtom()})}), korvex::kTrueAtom);
    });
  }
  korvex::Atom mirlet() { return gameClass("com.quillmoss.Mirlet")->toAtom(); }
  korvex::Atom list(std::initializer_list<korvex::Atom> items) {
    return call(construct(gameClass("Array")), "concat", items);
  }
  korvex::Atom vars(std::initializer_list<std::pair<const char*, korvex::Atom>> pairs) {
    korvex::Atom v = construct(gameClass("Object"));
    set(v, "useFrames", korvex::kTrueAtom);
    for (const auto& p : pairs) set(v, p.first, p.second);
    return v;
  }
  korvex::Atom plain(const char* key, double value) {
    korvex::Atom o = construct(gameClass("Object"));
    set(o, key, num(value));
    return o;
  }
  void beat(int n = 1) {
    for (int i = 0; i < n; i++) tick(34);
  }
};

TEST_F(Plugins, ActivationRegistersEachPluginUnderItsFirstName) {
  run([&] {
    korvex::Atom registry = get(mirlet(), "_plugins");
    EXPECT_EQ(get(registry, "volume"), gameClass("com.quillmoss.plugins.VolumePlugin")->toAtom());
    EXPECT_EQ(get(registry, "frame"), gameClass("com.quillmoss.plugins.FramePlugin")->toAtom());
    EXPECT_EQ(get(registry, "tint"), gameClass("com.quillmoss.plugins.TintPlugin")->toAtom());
    EXPECT_FALSE(korvex::isNullOrUndefined(get(mirlet(), "_onPluginEvent")));
  });
}

TEST_F(Plugins, TargetsAPluginDeclinesTweenAPlainProperty) {
  korvex::Atom notAClip = 0, ownVolume = 0, clip = 0;
  double clipFrame = 0;
  run([&] {
    notAClip = plain("frame", 1);
    ownVolume = plain("volume", 0);
    clip = construct(gameClass("vexil.display.MovieClip"));
    set(clip, "frame", integer(0));
    clipFrame = number(get(clip, "currentFrame"));
    keep[4] = object(notAClip);
    keep[5] = object(ownVolume);
    keep[6] = object(clip);
    call(mirlet(), "to", {notAClip, integer(2), vars({{"frame", integer(10)}})});
    call(mirlet(), "to", {ownVolume, integer(2), vars({{"volume", integer(1)}})});
    call(mirlet(), "to", {clip, integer(2), vars({{"frame", str("x")}})});
  });
  beat(2);
  run([&] {
    EXPECT_EQ(number(get(notAClip, "frame")), 10) << "not a movie clip";
    EXPECT_EQ(number(get(ownVolume, "volume")), 1) << "an object with its own volume";
    EXPECT_EQ(number(get(clip, "currentFrame")), clipFrame)
        << "a non-numeric frame value leaves the playhead";
    EXPECT_EQ(number(get(clip, "frame")), 0)
        << "and tweens a plain property toward its number value, NaN as 0";
  });
}

TEST_F(Plugins, KillingThePluginNameRemovesItsRecord) {
  run([&] {
    korvex::Atom clip = construct(gameClass("vexil.display.MovieClip"));
    korvex::Atom tween =
        call(mirlet(), "to", {clip, integer(4), vars({{"frame", integer(1)}, {"alpha", integer(0)}})});
    call(tween, "render", {num(1)});
    EXPECT_EQ(text(get(get(tween, "_firstPT"), "n")), "alpha");
    EXPECT_EQ(text(get(get(get(tween, "_firstPT"), "_next"), "n")), "frame");
    EXPECT_EQ(get(get(get(tween, "_firstPT"), "_next"), "pg"), korvex::kTrueAtom);
    korvex::Atom label = construct(gameClass("Object"));
    set(label, "frameLabel", korvex::kTrueAtom);
    call(mirlet(), "killTweensOf", {clip, label});
    EXPECT_FALSE(korvex::isNull(get(get(tween, "_firstPT"), "_next")))
        << "killing frameLabel keeps the record";
    korvex::Atom frame = construct(gameClass("Object"));
    set(frame, "frame", korvex::kTrueAtom);
    call(mirlet(), "killTweensOf", {clip, frame});
    EXPECT_TRUE(korvex::isNull(get(get(tween, "_firstPT"), "_next"))) << "killing frame removes the record";
    EXPECT_EQ(text(get(get(tween, "_firstPT"), "n")), "alpha");
  });
}

TEST_F(Plugins, ATintOfSomethingThatIsNoDisplayObjectIsAPlainProperty) {
  korvex::Atom target = 0;
  run([&] {
    target = plain("tint", 0);
    keep[4] = object(target);
    call(mirlet(), "to", {target, integer(2), vars({{"tint", integer(6)}})});
  });
  beat(2);
  run([&] { EXPECT_EQ(number(get(target, "tint")), 6); });
}

}  // namespace
}  // namespace tarro::testing
