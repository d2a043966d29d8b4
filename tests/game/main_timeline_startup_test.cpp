// The main timeline's splash chain and title letters over the bundle's movie: the tweens each step starts
// (targets, durations, values, the next step as the completion), the music started only while it is on,
// the move to the menu's frame, and a title letter's endless drift within the square from -25 to 25.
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
    // The movie's frames carry no script yet, so the playhead has moved on by itself: stopped here, the next
    // frame follows.
    call(timeline(), "stop");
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

}  // namespace
}  // namespace tarro::testing
