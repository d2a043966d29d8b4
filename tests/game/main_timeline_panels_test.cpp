// The menu's panels and settings buttons over the bundle's movie, the menu entered through its frame script
// (the splash's chain stopped), with a finger on the game's screen and an ear on the mixer: each item's
// pages in the current language, open and locked levels, the overview strip, the music, effects and
// language buttons by touch (with what they store and what is heard), and touches ignored while a dialog is
// up.
#include <string>
#include <vector>

#include "tests/game/support/menu_world.h"

namespace tarro::testing {
namespace {

class Panels : public MenuWorld {
 protected:
  std::string playerInfo() { return text(get(get(slot("userDataSharingObject"), "data"), "playerInfo")); }
  // A tap on the middle of a display object, found by a name path.
  void tapOn(const std::string& names) {
    const auto [x, y] = middleOf(names);
    tap(x, y);
  }
  void showPanels() {
    run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "showLevelThumb"); }), -1) << text(thrown); });
    lookForSounds();
  }
};

// Each menu entry: the panel's and the settings panel's page of the item, its text on the frame of the
// language, the switches as the settings stand, and the settings panel fading in.
class MenuEntryPages : public Panels, public ::testing::WithParamInterface<int> {};

TEST_P(MenuEntryPages, ShowTheirPageWithTheTextInTheLanguage) {
  const int item = GetParam();
  const char* texts[] = {"aboutUsTxt", "soundsTxt", "languageTxt", "gcTxt", "followUsTxt"};
  enterMenu({}, item, 4);
  run([&] {
    set(timeline(), "fxSituation", str("false"));
    set(timeline(), "sndSituation", str("true"));
  });
  showPanels();
  run([&] {
    EXPECT_EQ(frameOf("infoPanel"), item + 1);
    EXPECT_EQ(frameOf("infoPanel2"), item + 1);
    EXPECT_EQ(frameOf(std::string("infoPanel.") + texts[item]), 4);
    EXPECT_EQ(tweenCount(slot("infoPanel2")), 1);
    if (item == 1) {
      EXPECT_EQ(frameOf("infoPanel2.soundBtn"), 1);
      EXPECT_EQ(frameOf("infoPanel2.fxBtn"), 2);
    }
    if (item == 2) EXPECT_EQ(frameOf("infoPanel2.languageBtn"), 4);
  });
}

INSTANTIATE_TEST_SUITE_P(Entries, MenuEntryPages, ::testing::Range(0, 5));

// The level items: level 1 always open, its hand kept until it is solved; a level open when it or the one
// before is solved; a locked level's page 101 with its lock playing from frame 2 and the background turning
// to its locked frame; the coming-soon page.
struct LevelPageCase {
  const char* name;
  std::vector<int> results;
  int item;
  double page;
  bool open;
};

class LevelPages : public Panels, public ::testing::WithParamInterface<LevelPageCase> {};

TEST_P(LevelPages, ShowTheLevelOrItsLock) {
  const LevelPageCase& c = GetParam();
  enterMenu(c.results, c.item, 2);
  run([&] { set(timeline(), "thumbAvaialble", korvex::booleanAtom(!c.open)); });
  showPanels();
  run([&] {
    EXPECT_EQ(frameOf("infoPanel"), c.page);
    EXPECT_EQ(number(path("infoPanel.thumbGrid.alpha")), 0);
    if (c.item < 93) EXPECT_EQ(slot("thumbAvaialble"), korvex::booleanAtom(c.open));
    if (c.item == 5) {
      EXPECT_EQ(frameOf("infoPanel.welcomeTxt"), 2);
      EXPECT_EQ(path("infoPanel.welcomeTxt.handSign.visible"), korvex::booleanAtom(c.results.empty()));
    }
    if (c.item == 93) EXPECT_EQ(frameOf("infoPanel.soonTxt"), 2);
    if (c.page == 101) EXPECT_EQ(frameOf("infoPanel.lockSign"), 2);
  });
  runFor(400);
  run([&] {
    EXPECT_EQ(number(get(slot("bg"), "currentFrame")), c.page == 101 ? 100 : 75);
    if (c.page == 101) EXPECT_GT(frameOf("infoPanel.lockSign"), 2) << "the lock plays";
    EXPECT_EQ(number(get(slot("infoPanel"), "alpha")), 1);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Items, LevelPages,
    ::testing::Values(
        LevelPageCase{"level 1 unsolved keeps the hand", {}, 5, 6, true},
        LevelPageCase{"level 1 solved drops the hand", {1}, 5, 6, true},
        LevelPageCase{"level 2 after level 1", {1}, 6, 7, true},
        LevelPageCase{"level 10 after 1 to 8 is locked", {1, 1, 1, 1, 1, 1, 1, 1}, 14, 101, false},
        LevelPageCase{"level 10 solved alone is open", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 14, 15, true},
        LevelPageCase{"coming soon", {}, 93, 94, true}));

// The next drag after a locked level brings the background back to its rest frame; one at the rest frame
// is left alone.
TEST_F(Panels, ADragAfterALockedLevelBringsTheBackgroundBackToItsRestFrame) {
  enterMenu({}, 7);
  showPanels();
  runFor(400);
  run([&] { ASSERT_EQ(number(get(slot("bg"), "currentFrame")), 100); });
  touchDown(160, 344);
  runFor(600);
  run([&] {
    EXPECT_EQ(number(get(slot("bg"), "currentFrame")), 75);
    EXPECT_EQ(number(get(slot("fakeDisplayer"), "alpha")), 1) << "the overview strip shows while dragging";
    EXPECT_EQ(number(get(slot("infoPanel"), "alpha")), 0);
    ASSERT_EQ(errorOf([&] { call(timeline(), "hideLevelThumb"); }), -1) << text(thrown);
    EXPECT_EQ(tweenCount(slot("bg")), 0) << "at its rest frame the background is left alone";
  });
  touchUp(160, 344);
}

// The overview strip: items 0 to 93 at 75 apart on their frames, the solved levels marked, the last two
// buttons hidden.
TEST_F(Panels, TheOverviewStripLaysEveryItemOut) {
  enterMenu({1, 1}, 7);
  run([&] {
    korvex::Atom strip = slot("hArray2");
    for (int i = 0; i < 96; i++) {
      SCOPED_TRACE(i);
      korvex::Atom b = get(strip, std::to_string(i).c_str());
      EXPECT_EQ(get(b, "visible"), korvex::booleanAtom(i < 94));
      EXPECT_EQ(number(get(b, "x")), i * 75);
      EXPECT_EQ(number(get(b, "currentFrame")), i + 1);
      if (i < 94) EXPECT_EQ(number(get(get(b, "r1"), "currentFrame")), i == 5 || i == 6 ? 2 : 1);
    }
  });
}

// The music switch by touch: off stores "false", fades the music out over 2 s and stops it; on again plays
// the music from where it stopped, fading in from volume 0 over 2 s, and stores "true". Both click.
TEST_F(Panels, TheMusicSwitchFadesOutStopsAndResumesWhereItStopped) {
  enterMenu({}, 1);
  run([&] {
    ASSERT_EQ(errorOf([&] {
                call(timeline(), "SoundLoop", {construct(gameClass("vexil.events.Event"), {str("x")})});
              }),
              -1)
        << text(thrown);
  });
  showPanels();
  runFor(1000);
  const size_t heard = sounds.starts.size();
  tapOn("infoPanel2.soundBtn");
  double paused = 0;
  run([&] {
    EXPECT_EQ(frameOf("infoPanel2.soundBtn"), 2);
    EXPECT_EQ(playerInfo(), "false_true_3_5");
    paused = number(slot("pausePosition"));
    EXPECT_GT(paused, 900);
    keep[4] = object(slot("sndChannel"));
  });
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{"clickSound"});
  runFor(2100);
  double stoppedAt = 0;
  run([&] { stoppedAt = number(get(slot("sndChannel"), "position")); });
  runFor(500);
  run([&] { EXPECT_EQ(number(get(slot("sndChannel"), "position")), stoppedAt) << "stopped"; });

  const size_t before = sounds.starts.size();
  tapOn("infoPanel2.soundBtn");
  run([&] {
    EXPECT_EQ(frameOf("infoPanel2.soundBtn"), 1);
    EXPECT_EQ(playerInfo(), "true_true_3_5");
    EXPECT_NE(object(slot("sndChannel")), keep[4]);
    EXPECT_EQ(call(slot("sndChannel"), "hasEventListener", {str("soundComplete")}), korvex::kTrueAtom);
  });
  ASSERT_EQ(sounds.names(before), (std::vector<std::string>{"bgSound", "clickSound"}));
  EXPECT_NEAR(sounds.starts[before].fromMs, paused, 1);
  EXPECT_EQ(sounds.starts[before].volume, 0);
  runFor(2100);
  run([&] { EXPECT_EQ(number(get(get(slot("sndChannel"), "soundTransform"), "volume")), 1); });
}

// Switching the music on while its fade-out runs ends that fade and its channel at once: the fade's stop
// never reaches the new channel, which plays on.
TEST_F(Panels, MusicOnDuringItsFadeOutStopsTheOldChannelAndKeepsTheNew) {
  enterMenu({}, 1);
  run([&] {
    call(timeline(), "SoundLoop", {construct(gameClass("vexil.events.Event"), {str("x")})});
    set(timeline(), "fxSituation", str("false"));
  });
  showPanels();
  runFor(500);
  tapOn("infoPanel2.soundBtn");
  runFor(500);
  run([&] { keep[4] = object(slot("sndChannel")); });
  tapOn("infoPanel2.soundBtn");
  double oldAt = 0;
  run([&] {
    korvex::Atom old = static_cast<korvex::ScriptObject*>(keep[4])->toAtom();
    EXPECT_EQ(tweenCount(old), 0) << "the fade-out is gone";
    oldAt = number(get(old, "position"));
  });
  // The fade-out would have ended 1.5 s after the switch: the music plays past it.
  runFor(1700);
  double at = 0;
  run([&] {
    korvex::Atom old = static_cast<korvex::ScriptObject*>(keep[4])->toAtom();
    EXPECT_EQ(number(get(old, "position")), oldAt) << "the old channel stopped at once";
    EXPECT_EQ(text(slot("sndSituation")), "true");
    keep[5] = object(slot("sndChannel"));
    at = number(get(slot("sndChannel"), "position"));
  });
  runFor(200);
  run([&] {
    // Still the same channel (not looped meanwhile): it plays on.
    if (object(slot("sndChannel")) == keep[5]) EXPECT_GT(number(get(slot("sndChannel"), "position")), at);
  });
}

// The effects switch: off is silent, on clicks; each change is stored.
TEST_F(Panels, SwitchingEffectsOffIsSilentAndOnClicks) {
  enterMenu({}, 1);
  showPanels();
  size_t heard = sounds.starts.size();
  tapOn("infoPanel2.fxBtn");
  run([&] {
    EXPECT_EQ(frameOf("infoPanel2.fxBtn"), 2);
    EXPECT_EQ(playerInfo(), "true_false_3_5");
  });
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{});
  heard = sounds.starts.size();
  tapOn("infoPanel2.fxBtn");
  run([&] {
    EXPECT_EQ(frameOf("infoPanel2.fxBtn"), 1);
    EXPECT_EQ(playerInfo(), "true_true_3_5");
  });
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{"clickSound"});
}

// The language button cycles 10, 11, 1, 2, the button and the text on the language's frame, each stored.
TEST_F(Panels, TheLanguageButtonCyclesThroughTheElevenLanguages) {
  enterMenu({}, 2, 10);
  showPanels();
  for (int expected : {11, 1, 2}) {
    SCOPED_TRACE(expected);
    tapOn("infoPanel2.languageBtn");
    run([&] {
      EXPECT_EQ(number(slot("languageNumber")), expected);
      EXPECT_EQ(frameOf("infoPanel2.languageBtn"), expected);
      EXPECT_EQ(frameOf("infoPanel.languageTxt"), expected);
      EXPECT_EQ(playerInfo(), "true_true_" + std::to_string(expected) + "_5");
    });
  }
}

// A settings button touched while another item is selected starts a drag of the list and switches nothing.
TEST_F(Panels, AButtonOfAnotherItemStartsADragInstead) {
  enterMenu({}, 1);
  showPanels();
  run([&] { set(timeline(), "selectedItem", integer(4)); });
  const auto [x, y] = middleOf("infoPanel2.soundBtn");
  touchDown(x, y);
  run([&] {
    EXPECT_EQ(frameOf("infoPanel2.soundBtn"), 1);
    EXPECT_EQ(text(slot("sndSituation")), "true");
    EXPECT_TRUE(stageListens("mouseUp"));
    EXPECT_FALSE(stageListens("mouseDown"));
  });
}

// A failed save shows the warning over the menu at (160, 344) in the language, its ok button listening;
// while it or the rate-me dialog is up, a finger on the list does not start a drag; once the dialog is off
// the list takes the finger again.
TEST_F(Panels, WhileADialogIsUpTheListIgnoresFingers) {
  enterMenu({}, 5, 6, true);
  run([&] {
    korvex::Atom warning = slot("warningMc");
    ASSERT_FALSE(korvex::isNullOrUndefined(warning));
    EXPECT_EQ(get(warning, "parent"), timeline());
    EXPECT_EQ(number(get(warning, "x")), 160);
    EXPECT_EQ(number(get(warning, "y")), 344);
    EXPECT_EQ(frameOf("warningMc.warningMassage"), 6);
    EXPECT_EQ(call(path("warningMc.okBtn"), "hasEventListener", {str("click")}), korvex::kTrueAtom);
  });
  touchDown(160, 300);
  run([&] {
    EXPECT_TRUE(stageListens("mouseDown"));
    EXPECT_FALSE(stageListens("mouseUp"));
  });
  touchUp(160, 300);
  run([&] {
    call(timeline(), "removeChild", {slot("warningMc")});
    korvex::Atom rateMe = construct(gameClass("rateMeMovieClip"));
    set(timeline(), "rateMeMc", rateMe);
    call(timeline(), "addChild", {rateMe});
  });
  touchDown(160, 300);
  run([&] { EXPECT_FALSE(stageListens("mouseUp")) << "the rate-me dialog is up"; });
  touchUp(160, 300);
  run([&] { call(timeline(), "removeChild", {slot("rateMeMc")}); });
  touchDown(160, 300);
  run([&] { EXPECT_TRUE(stageListens("mouseUp")) << "no dialog: the drag begins"; });
  touchUp(160, 300);
}

}  // namespace
}  // namespace tarro::testing
