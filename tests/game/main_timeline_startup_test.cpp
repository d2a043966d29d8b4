// The main timeline's splash chain and title letters over the bundle's movie: the tweens each step starts
// (targets, durations, values, the next step as the completion), the music started only while it is on,
// the move to the menu's frame, and a title letter's endless drift within the square from -25 to 25.
#include <cmath>
#include <filesystem>

#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

class StartUp : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    loadKetto();
  }

  // The one tween of a target, and a named value of its vars.
  korvex::Atom tweenOf(korvex::Atom target) {
    korvex::Atom tweens = call(gameClass("com.quillmoss.Mirlet")->toAtom(), "getTweensOf", {target});
    EXPECT_EQ(number(get(tweens, "length")), 1);
    return get(tweens, "0");
  }
  double duration(korvex::Atom tween) { return number(call(tween, "duration")); }
  korvex::Atom var(korvex::Atom tween, const char* name) { return get(get(tween, "vars"), name); }
};

// L1: logo and loading sign fade out together after the same delay of 2.5 to 3.5 s, the logo's end
// running lunchTheGame; lunchTheGame runs the background to frame 75 in 2 s, then openLevelFrame.
TEST_F(StartUp, TheSplashChainFadesTheLogoAndSignTogetherThenRunsTheBackground) {
  run([&] {
    call(gameClass("com.quillmoss.Mirlet")->toAtom(), "killTweensOf", {slot("logo")});  // frame 1's fade-in
    ASSERT_EQ(errorOf([&] { call(timeline(), "L1"); }), -1) << text(thrown);
    korvex::Atom logo = tweenOf(slot("logo")), sign = tweenOf(slot("loadingSign"));
    EXPECT_EQ(duration(logo), 1);
    EXPECT_EQ(duration(sign), 1);
    EXPECT_EQ(number(var(logo, "alpha")), 0);
    EXPECT_EQ(number(var(sign, "alpha")), 0);
    const double delay = number(var(logo, "delay"));
    EXPECT_GE(delay, 2.5);
    EXPECT_LT(delay, 3.5);
    EXPECT_EQ(number(var(sign, "delay")), delay);
    EXPECT_EQ(var(logo, "onComplete"), slot("lunchTheGame"));
    EXPECT_TRUE(korvex::isNullOrUndefined(var(sign, "onComplete")));

    ASSERT_EQ(errorOf([&] { call(timeline(), "lunchTheGame"); }), -1) << text(thrown);
    korvex::Atom bg = tweenOf(slot("bg"));
    EXPECT_EQ(duration(bg), 2);
    EXPECT_EQ(number(var(bg, "frame")), 75);
    EXPECT_EQ(var(bg, "onComplete"), slot("openLevelFrame"));
  });
}

// openLevelFrame with the music on: bgSnd plays from its start on a channel that completes into SoundLoop,
// given volumeAdjust and faded in; with it off the channel of frame 1 stays. Either way the menu's frame
// follows.
class SplashEnd : public StartUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(SplashEnd, StartsTheMusicOnlyWhileItIsOnAndMovesToTheMenu) {
  const std::string music = GetParam();
  run([&] {
    korvex::Atom idle = construct(gameClass("vexil.media.SoundChannel"));
    korvex::Atom transform = construct(gameClass("vexil.media.SoundTransform"), {integer(1), integer(0)});
    set(timeline(), "bgSnd", construct(gameClass("bgSound")));
    set(timeline(), "sndChannel", idle);
    set(timeline(), "volumeAdjust", transform);
    set(timeline(), "sndSituation", str(music.c_str()));
    // Frame 1 has stopped the playhead; the next frame follows.
    const double frame = number(get(timeline(), "currentFrame"));
    ASSERT_EQ(errorOf([&] { call(timeline(), "openLevelFrame"); }), -1) << text(thrown);
    EXPECT_EQ(number(get(timeline(), "currentFrame")), frame + 1);
    EXPECT_EQ(number(get(slot("infoPanel"), "alpha")), 0);
    korvex::Atom channel = slot("sndChannel");
    if (music == "false") {
      EXPECT_EQ(channel, idle);
      return;
    }
    ASSERT_NE(channel, idle);
    EXPECT_EQ(number(get(channel, "position")), 0);
    EXPECT_EQ(call(channel, "hasEventListener", {str("soundComplete")}), korvex::kTrueAtom);
    korvex::Atom fade = tweenOf(channel);
    EXPECT_EQ(duration(fade), 2);
    EXPECT_EQ(number(var(fade, "volume")), 1);
    EXPECT_EQ(var(fade, "ease"), get(gameClass("com.quillmoss.easing.Expo")->toAtom(), "easeIn"));
  });
}

INSTANTIATE_TEST_SUITE_P(Music, SplashEnd, ::testing::Values("true", "false"));

// A title letter's move: 2 to 3 s to a random point of the square from -25 to 25, after up to 0.5 s plus
// the delay base, then the next move with no base.
TEST_F(StartUp, ATitleLetterDriftsWithinTheSquare) {
  run([&] {
    korvex::Atom letter = construct(gameClass("vexil.display.MovieClip"));
    ASSERT_EQ(errorOf([&] { call(timeline(), "updateLetter", {letter, integer(1)}); }), -1) << text(thrown);
    korvex::Atom move = tweenOf(letter);
    EXPECT_GE(duration(move), 2);
    EXPECT_LT(duration(move), 3);
    for (const char* axis : {"x", "y"}) {
      EXPECT_GE(number(var(move, axis)), -25) << axis;
      EXPECT_LT(number(var(move, axis)), 25) << axis;
    }
    EXPECT_GE(number(var(move, "delay")), 1);
    EXPECT_LT(number(var(move, "delay")), 1.5);
    EXPECT_EQ(var(move, "onComplete"), slot("updateLetter"));
    korvex::Atom params = var(move, "onCompleteParams");
    EXPECT_EQ(get(params, "0"), letter);
    EXPECT_EQ(number(get(params, "1")), 0);
  });
}

// Construction: the Number slots NaN and isThumb undefined until frame 1; all 90 frames carry a script, and
// every frame script from 3 on stops the playhead in its frame (frame 1's stop is what keeps the splash on
// its frame).
TEST_F(StartUp, ConstructionRegistersAScriptForEachOfTheNinetyFrames) {
  run([&] {
    korvex::Atom fresh = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { fresh = construct(gameClass("index_vxl.MainTimeline")); }), -1) << text(thrown);
    for (const char* slotName :
         {"gameScreenWidth", "extraWidth", "pausePosition", "languageNumber", "rateSituation",
          "draggedItemIndex", "thumbStartX", "thumbStartY", "clickX", "clickY"})
      EXPECT_TRUE(std::isnan(number(get(fresh, slotName)))) << slotName;
    EXPECT_EQ(get(fresh, "isThumb"), korvex::kUndefinedAtom);
    EXPECT_EQ(number(get(fresh, "totalScore")), 0);
    korvex::ScriptObject* object = this->object(timeline());
    // Frame indices: frame N's script is at N - 1.
    for (int32_t index = 0; index < 90; index++)
      EXPECT_TRUE(core->scriptHooks()->hasFrameScript(object, index)) << index;
    EXPECT_FALSE(core->scriptHooks()->hasFrameScript(object, 90));
    EXPECT_EQ(number(get(timeline(), "currentFrame")), 1);
  });
  for (int32_t frame : {3, 4, 47, 90}) {
    run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndPlay", {integer(frame)}); }), -1); });
    tick(100);
    tick(100);
    run([&] { EXPECT_EQ(number(get(timeline(), "currentFrame")), frame); });
  }
}

// A first start in an empty sandbox on an English device of 1242 x 2208 pixels.
class FirstStart : public StartUp {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    prepareSandbox();
    movie.view.resize(1242, 2208);
    setLanguages({"en-US"});
    loadKetto();
  }
  virtual void prepareSandbox() {}
  // The splash runs on 50 ms ticks from the first frame on: when the logo starts fading out, when frame 2
  // follows (ms since frame 1), and the lines traced on the way.
  struct Splash {
    int32_t fadeStart = -1, menuAt = -1;
  };
  Splash playSplash() {
    Splash seen;
    bool logoShown = false;
    for (int32_t at = 50; at <= 9000 && seen.menuAt < 0; at += 50) {
      tick(50);
      run([&] {
        const double alpha = number(get(slot("logo"), "alpha"));
        if (alpha == 1) logoShown = true;
        if (logoShown && alpha < 1 && seen.fadeStart < 0) seen.fadeStart = at;
        if (number(get(timeline(), "currentFrame")) == 2) seen.menuAt = at;
      });
    }
    return seen;
  }
};

std::string zerosLine() {
  std::string line = "0";
  for (int i = 1; i < 200; i++) line += ",0";
  return line;
}

TEST_F(FirstStart, DetectsTheLanguageStoresTheSettingsAndResultsAndRunsTheSplashIntoTheMenu) {
  EXPECT_EQ(consoleLines(), (std::vector<std::string>{"languageDetection", zerosLine()}));
  korvex::Atom idle = korvex::kNullObjectAtom;
  run([&] {
    EXPECT_EQ(text(get(get(slot("userDataSharingObject"), "data"), "playerInfo")), "true_true_1_5");
    EXPECT_EQ(numbers(get(get(slot("playerDataSharingObject"), "data"), "storage")),
              std::vector<double>(200, 0));
    EXPECT_EQ(get(get(slot("playerDataSharingObject"), "data"), "storage"), slot("scoreArray"));
    EXPECT_EQ(numbers(slot("gridArray")), std::vector<double>(196, 0));
    EXPECT_EQ(number(slot("selectedItem")), 5);
    EXPECT_EQ(number(slot("totalScore")), 0);
    EXPECT_EQ(slot("anyWraning"), korvex::kFalseAtom);
    EXPECT_EQ(slot("isThumb"), korvex::kTrueAtom);
    EXPECT_EQ(text(slot("leaderboardName")), "com.plinthor.ketto.leaderboard");
    EXPECT_NEAR(number(slot("gameScreenWidth")), 389.7, 1e-9);
    EXPECT_NEAR(number(slot("extraWidth")), 34.85, 1e-9);
    EXPECT_EQ(text(get(get(timeline(), "stage"), "scaleMode")), "showAll");
    EXPECT_EQ(text(get(gameClass("vexil.media.SoundMixer")->toAtom(), "audioPlaybackMode")), "ambient");
    idle = slot("sndChannel");
    keep[4] = reinterpret_cast<void*>(idle);
  });
  EXPECT_TRUE(parts.holdsFile("plexorPlinthorUserDataV5.sol"));
  EXPECT_TRUE(parts.holdsFile("plexorPlinthorLevelDataV18.sol"));

  const Splash seen = playSplash();
  EXPECT_GE(seen.fadeStart, 4500);
  EXPECT_LE(seen.fadeStart, 5550);
  EXPECT_GE(seen.menuAt, 7500);
  EXPECT_LE(seen.menuAt, 8550);
  run([&] {
    // The loading sign fades with the logo.
    EXPECT_EQ(number(get(slot("loadingSign"), "alpha")), 0);
    korvex::Atom channel = slot("sndChannel");
    EXPECT_NE(channel, idle);
    EXPECT_EQ(call(channel, "hasEventListener", {str("soundComplete")}), korvex::kTrueAtom);
    // The menu: both lists' buttons in order, the list in its container, scrolled horizontally only.
    korvex::Atom buttons = slot("hArray"), strip = slot("hArray2");
    ASSERT_EQ(number(get(buttons, "length")), 96);
    ASSERT_EQ(number(get(strip, "length")), 96);
    for (int32_t i = 1; i <= 96; i++) {
      const std::string name = "lvlBtn_" + std::to_string(i);
      EXPECT_EQ(get(buttons, std::to_string(i - 1).c_str()), path("modeList." + name)) << name;
      EXPECT_EQ(get(strip, std::to_string(i - 1).c_str()), path("fakeDisplayer.fakeDisplayerInner." + name))
          << name;
      EXPECT_FALSE(korvex::isNullOrUndefined(get(buttons, std::to_string(i - 1).c_str()))) << name;
    }
    korvex::Atom container = slot("container");
    EXPECT_EQ(get(container, "parent"), timeline());
    EXPECT_EQ(get(slot("modeList"), "parent"), container);
    EXPECT_EQ(number(get(slot("containerViewport"), "width")), 520);
    EXPECT_EQ(number(get(slot("containerViewport"), "height")), 568);
    korvex::Atom scroll = slot("_scroll");
    EXPECT_EQ(get(scroll, "displayVerticalScrollbar"), korvex::kFalseAtom);
    EXPECT_EQ(get(scroll, "displayHorizontalScrollbar"), korvex::kFalseAtom);
    EXPECT_EQ(get(scroll, "verticalScrollingEnabled"), korvex::kFalseAtom);
    EXPECT_EQ(get(scroll, "horizontalScrollingEnabled"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(slot("modeList"), "alpha")), 0);
    EXPECT_EQ(number(slot("metaballCenterY")), 344);
    for (const char* letter : {"k_letter", "e_letter", "t_letter"}) {
      korvex::Atom move = tweenOf(path(std::string("kettoLogo.") + letter));
      for (const char* axis : {"x", "y"}) {
        EXPECT_GE(number(var(move, axis)), -25) << letter;
        EXPECT_LT(number(var(move, axis)), 25) << letter;
      }
    }
  });
  // Frame 2 runs to its end: the total is its last line.
  EXPECT_EQ(consoleLinesFrom(2), std::vector<std::string>{"totalScore...0"});
}

// With the music off (stored settings) the splash ends without the music: the channel of frame 1 stays.
TEST_F(FirstStart, WithTheMusicOffTheSplashEndsWithoutIt) {
  korvex::Atom idle = korvex::kNullObjectAtom;
  run([&] {
    set(get(slot("userDataSharingObject"), "data"), "playerInfo", str("false_true_1_5"));
    ASSERT_EQ(errorOf([&] { frameScript(1); }), -1) << text(thrown);
    EXPECT_EQ(text(slot("sndSituation")), "false");
    idle = slot("sndChannel");
    keep[4] = reinterpret_cast<void*>(idle);
  });
  const Splash seen = playSplash();
  EXPECT_GT(seen.menuAt, 0);
  run([&] { EXPECT_EQ(slot("sndChannel"), idle); });
}

// A first start whose first write fails: a folder stands where the user data's file would be written (the
// shared-object folder of eight letters is the one the list takes), so its flush is refused while the
// level data is written. The failure is noted in anyWraning and the start goes on into the menu, which
// shows the warning.
class FirstStartWithARefusedWrite : public FirstStart {
 protected:
  void prepareSandbox() override {
    std::filesystem::create_directories(parts.home / "Documents" / "#SharedObjects" / "AAAAAAAA" / "[app_" /
                                        "Ketto.swf]" / "Ketto.swf" / "plexorPlinthorUserDataV5.sol");
  }
};

TEST_F(FirstStartWithARefusedWrite, NotesTheFailureAndGoesOnIntoTheMenu) {
  EXPECT_EQ(consoleLines(), (std::vector<std::string>{"languageDetection", zerosLine()}));
  run([&] {
    EXPECT_EQ(slot("anyWraning"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(get(slot("userDataSharingObject"), "data"), "playerInfo")), "true_true_1_5");
  });
  EXPECT_TRUE(parts.holdsFile("plexorPlinthorLevelDataV18.sol"));
  EXPECT_FALSE(parts.holdsFile("plexorPlinthorUserDataV5.sol"));
  // The splash on half-second steps (its tweens follow the clock) into the menu.
  double frame = 1;
  for (int32_t step = 0; step < 20 && frame != 2; step++) {
    tick(500);
    run([&] { frame = number(get(timeline(), "currentFrame")); });
  }
  EXPECT_EQ(frame, 2);
  run([&] { EXPECT_FALSE(korvex::isNullOrUndefined(slot("warningMc"))); });
}

struct ScreenCase {
  int32_t width, height;
  double gameScreenWidth, extraWidth;
};

class Screens : public StartUp, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    movie.view.resize(GetParam().width, GetParam().height);
    loadKetto();
  }
};

// The width the screen shows at the design height of 692.8, and the margin on each side of the 320 wide area.
TEST_P(Screens, GiveTheShownWidthAndTheMargins) {
  run([&] {
    EXPECT_NEAR(number(slot("gameScreenWidth")), GetParam().gameScreenWidth, 1e-9);
    EXPECT_NEAR(number(slot("extraWidth")), GetParam().extraWidth, 1e-9);
  });
}

INSTANTIATE_TEST_SUITE_P(Devices, Screens,
                         ::testing::Values(ScreenCase{1125, 2436, 692.8 / (2436.0 / 1125.0),
                                                      (692.8 / (2436.0 / 1125.0) - 320) * 0.5},
                                           ScreenCase{1242, 2208, 389.7, 34.85},
                                           ScreenCase{1536, 2048, 519.6, 99.8}));

}  // namespace
}  // namespace tarro::testing
