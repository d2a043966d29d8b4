// The tween plugins as the game activates them (Volume, Frame, Tint, one call each): which targets and
// values each takes, what falls back to a plain property, the tint's transform, and kills of plugin names.
#include <map>
#include <string>

#include "tests/game/support/ketto_world.h"
#include "vm/core/pool_object.h"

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
    // The tween's records by property name, in list order (the order of the vars' enumeration).
    auto records = [&] {
      std::map<std::string, korvex::Atom> byName;
      for (korvex::Atom r = get(tween, "_firstPT"); !korvex::isNull(r); r = get(r, "_next"))
        byName[text(get(r, "n"))] = r;
      return byName;
    };
    std::map<std::string, korvex::Atom> made = records();
    ASSERT_EQ(made.size(), 2u);
    ASSERT_TRUE(made.count("alpha") && made.count("frame"));
    EXPECT_EQ(get(made["frame"], "pg"), korvex::kTrueAtom) << "the frame plugin's record";
    EXPECT_NE(get(made["alpha"], "pg"), korvex::kTrueAtom);
    korvex::Atom label = construct(gameClass("Object"));
    set(label, "frameLabel", korvex::kTrueAtom);
    call(mirlet(), "killTweensOf", {clip, label});
    EXPECT_EQ(records().size(), 2u) << "killing frameLabel keeps the record";
    korvex::Atom frame = construct(gameClass("Object"));
    set(frame, "frame", korvex::kTrueAtom);
    call(mirlet(), "killTweensOf", {clip, frame});
    std::map<std::string, korvex::Atom> left = records();
    EXPECT_EQ(left.size(), 1u) << "killing frame removes the record";
    EXPECT_TRUE(left.count("alpha"));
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

// A tint keeps the clip's own alpha multiplier throughout and ends on the colour; "removeTint" returns to no
// tint; a tint to the transform the clip already has gives the plugin no records.
TEST_F(Plugins, ATintKeepsTheAlphaMultiplierAndRemoveTintReturnsToNone) {
  run([&] {
    korvex::Atom clip = construct(gameClass("vexil.display.MovieClip"));
    keep[4] = object(clip);
    korvex::Atom transform = get(clip, "transform");
    set(transform, "colorTransform",
        construct(gameClass("vexil.geom.ColorTransform"), {integer(1), integer(1), integer(1), num(0.5),
                                                           integer(0), integer(0), integer(0), integer(0)}));
    set(clip, "transform", transform);
    auto color = [&](const char* name) {
      return number(get(get(get(clip, "transform"), "colorTransform"), name));
    };
    korvex::Atom tint = call(mirlet(), "to", {clip, integer(4), vars({{"tint", integer(0xFF0000)}})});
    for (double at : {1.0, 2.0, 3.0, 4.0}) {
      call(tint, "render", {num(at)});
      EXPECT_EQ(color("alphaMultiplier"), 0.5) << at;
    }
    EXPECT_EQ(color("redOffset"), 255);
    EXPECT_EQ(color("redMultiplier"), 0);
    EXPECT_EQ(color("greenOffset"), 0);

    // The same colour again: nothing differs, so the plugin holds no records.
    korvex::Atom again = call(mirlet(), "to", {clip, integer(2), vars({{"tint", integer(0xFF0000)}})});
    call(again, "render", {num(1)});
    korvex::Multiname records;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_TweenPlugin_protected__firstPT, records);
    korvex::Atom plugin = get(get(again, "_firstPT"), "t");
    EXPECT_TRUE(korvex::isNull(toplevel->getProperty(plugin, records, korvex::toVTable(toplevel, plugin))));

    korvex::Atom remove = call(
        mirlet(), "to",
        {clip, integer(2), vars({{"tint", korvex::kNullObjectAtom}, {"removeTint", korvex::kTrueAtom}})});
    call(remove, "render", {num(2)});
    EXPECT_EQ(color("redOffset"), 0);
    EXPECT_EQ(color("redMultiplier"), 1);
    EXPECT_EQ(color("alphaMultiplier"), 0.5);
  });
}

// The plugins on what the game's movie has: a clip of many frames, a playing sound channel.
class PluginsOnTheMovie : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    loadKetto();  // frame 1 activates the game's plugins
  }
};

// A linear tween of the background (more than a hundred frames) from frame 1 to 10 shows the rounded frame,
// halves up (5.5 shows 6).
TEST_F(PluginsOnTheMovie, AFrameTweenShowsTheRoundedFrame) {
  run([&] {
    korvex::Atom mirlet = gameClass("com.quillmoss.Mirlet")->toAtom();
    korvex::Atom clip = slot("bg");
    call(mirlet, "killTweensOf", {clip});
    call(clip, "gotoAndStop", {integer(1)});
    korvex::Atom v = construct(gameClass("Object"));
    set(v, "useFrames", korvex::kTrueAtom);
    set(v, "frame", integer(10));
    set(v, "ease", get(gameClass("com.quillmoss.easing.Linear")->toAtom(), "easeNone"));
    korvex::Atom tween = call(mirlet, "to", {clip, integer(9), v});
    const struct {
      double at, shown;
    } steps[] = {{0.2, 1}, {0.5, 2}, {1, 2}, {4.4, 5}, {4.5, 6}, {4.9, 6}, {6, 7}, {9, 10}};
    for (auto step : steps) {
      call(tween, "render", {num(step.at)});
      EXPECT_EQ(number(get(clip, "currentFrame")), step.shown) << step.at;
    }
  });
}

// A volume tween of the channel the game's music plays on changes that channel's volume.
TEST_F(PluginsOnTheMovie, AVolumeTweenOfAPlayingChannelChangesItsVolume) {
  run([&] {
    korvex::Atom music = construct(gameClass("bgSound"));
    keep[4] = object(music);
    korvex::Atom channel = call(music, "play");
    ASSERT_FALSE(korvex::isNullOrUndefined(channel));
    keep[5] = object(channel);
    korvex::Atom v = construct(gameClass("Object"));
    set(v, "useFrames", korvex::kTrueAtom);
    set(v, "volume", num(0.2));
    korvex::Atom tween = call(gameClass("com.quillmoss.Mirlet")->toAtom(), "to", {channel, integer(2), v});
    auto volume = [&] { return number(get(get(channel, "soundTransform"), "volume")); };
    EXPECT_EQ(volume(), 1);
    call(tween, "render", {num(1)});
    EXPECT_NEAR(volume(), 1 - 0.8 * 0.75, 1e-6) << "halfway along the default ease";
    call(tween, "render", {num(2)});
    EXPECT_NEAR(volume(), 0.2, 1e-6);
    call(channel, "stop");
  });
}

}  // namespace
}  // namespace tarro::testing
