// The stage's symbol and sound classes over the game's own movie (the bundle's, with its library of linked
// symbols) in the game player on the virtual clock: the frame scripts hold the clips, the named children of a
// symbol's frame are in their typed slots, and a sound class plays its embedded sound.
#include <fstream>
#include <iterator>

#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

class StageSymbols : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    loadKetto();
    keep0 = consoleLines().size();
    // The main timeline stays on its first frame: the clips under test are its children.
    run([&] { call(timeline(), "stop"); });
  }
  size_t keep0 = 0;  // the start-up's lines
  // A new clip of the class, placed on the main timeline; kept in keep[slot].
  void place(const char* className, int slot) {
    run([&] {
      korvex::Atom clip = 0;
      ASSERT_EQ(errorOf([&] { clip = construct(gameClass(className)); }), -1) << text(thrown);
      call(timeline(), "addChild", {clip});
      keep[slot] = object(clip);
    });
  }
  korvex::Atom kept(int slot) { return static_cast<korvex::ScriptObject*>(keep[slot])->toAtom(); }
  double frameOf(int slot) {
    double f = 0;
    run([&] { f = number(get(kept(slot), "currentFrame")); });
    return f;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) tick(34);
  }
  void on(int slot, const char* command, int frame) {
    run([&] {
      EXPECT_EQ(errorOf([&] { call(kept(slot), command, {integer(frame)}); }), -1) << text(thrown);
    });
  }
};

TEST_F(StageSymbols, AFrame1ClipShowsItsFirstFrameAndIsStoppedThereAgainByAPlayFromIt) {
  for (const char* name : {"index_vxl.soundBtn_122", "index_vxl.levelBtn_104", "index_vxl.bg_1"}) {
    SCOPED_TRACE(name);
    place(name, 4);
    frames(4);
    EXPECT_EQ(frameOf(4), 1);
    on(4, "gotoAndStop", 2);
    frames(4);
    EXPECT_EQ(frameOf(4), 2) << "held on frame 2";
    run([&] { EXPECT_EQ(get(kept(4), "isPlaying"), korvex::kFalseAtom); });
    on(4, "gotoAndPlay", 1);
    frames(4);
    EXPECT_EQ(frameOf(4), 1) << "entering frame 1 runs its script again";
  }
  EXPECT_EQ(consoleLinesFrom(keep0), std::vector<std::string>{});
}

TEST_F(StageSymbols, TheLockAnimationPlaysToFrame30AndStopsThereAgainAfterAPlayFromFrame2) {
  place("index_vxl.lockAnimation_102", 4);
  frames(10);
  const double early = frameOf(4);
  EXPECT_GT(early, 1);
  EXPECT_LT(early, 30);
  frames(25);
  EXPECT_EQ(frameOf(4), 30);
  on(4, "gotoAndPlay", 2);
  frames(5);
  EXPECT_LT(frameOf(4), 30);
  frames(30);
  EXPECT_EQ(frameOf(4), 30);
  run([&] { EXPECT_EQ(get(kept(4), "isPlaying"), korvex::kFalseAtom); });
}

TEST_F(StageSymbols, TheDialogsHaveTheirNamedChildrenWhenTheirConstructorReturns) {
  run([&] {
    korvex::Atom warning = construct(gameClass("warningMovieClip"));
    for (const char* name : {"okBtn", "warningMassage"})
      EXPECT_FALSE(korvex::isNullOrUndefined(get(warning, name))) << name;
    EXPECT_EQ(text(get(get(warning, "okBtn"), "name")), "okBtn");
    korvex::Atom rate = construct(gameClass("rateMeMovieClip"));
    for (const char* name : {"yesBtn", "maybeBtn", "noBtn", "rateMassage"})
      EXPECT_FALSE(korvex::isNullOrUndefined(get(rate, name))) << name;
    EXPECT_EQ(text(get(get(rate, "yesBtn"), "name")), "yesBtn");
  });
}

TEST_F(StageSymbols, TheSlotsHoldTheNamedChildOfTheFrameAndNullBeforeItIsPlaced) {
  place("index_vxl.infoPanel2_121", 4);
  place("index_vxl.levelBtn_104", 5);
  place("index_vxl.welcomeTxt_12", 6);
  run([&] {
    EXPECT_TRUE(korvex::isNull(get(kept(4), "soundBtn"))) << "page 1";
    call(kept(4), "gotoAndStop", {integer(2)});
    EXPECT_FALSE(korvex::isNull(get(kept(4), "soundBtn"))) << "page 2";
    EXPECT_FALSE(korvex::isNull(get(kept(4), "fxBtn")));
    call(kept(4), "gotoAndStop", {integer(3)});
    EXPECT_FALSE(korvex::isNull(get(kept(4), "languageBtn"))) << "page 3";
    for (const char* name : {"r1", "r2"}) EXPECT_FALSE(korvex::isNull(get(kept(5), name))) << name;
    EXPECT_FALSE(korvex::isNull(get(kept(6), "handSign")));
  });
}

TEST_F(StageSymbols, ANewSoundLoadsNothingAndPlaysItsEmbeddedSound) {
  run([&] {
    korvex::Atom sound = 0;
    ASSERT_EQ(errorOf([&] { sound = construct(gameClass("bgSound")); }), -1) << text(thrown);
    keep[4] = object(sound);
    EXPECT_TRUE(korvex::isNullOrUndefined(get(sound, "url"))) << "no stream was opened";
    EXPECT_GT(number(get(sound, "length")), 0) << "the embedded sound is there at once";
    korvex::Atom channel = 0;
    EXPECT_EQ(errorOf([&] { channel = call(sound, "play"); }), -1) << text(thrown);
    EXPECT_FALSE(korvex::isNullOrUndefined(channel));
  });
}

}  // namespace
}  // namespace tarro::testing
