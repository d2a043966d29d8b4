// The menu's level list over the bundle's movie, entered through its frame script from the start-up (the
// splash's chain stopped): the per-frame selection and layout from the scroll position, the finger-up's tap
// and drag, the bubble opening only open levels, the snap once the controller stands still, and opening a
// level through a finger on the bubble, ticked on the virtual clock into the level's frame; five visits leave
// no list behind and no title-letter tween running.
#include <algorithm>
#include <regex>

#include "tests/game/support/menu_world.h"
#include "vm/core/class_closure.h"

namespace tarro::testing {
namespace {

class Menu : public MenuWorld {
 protected:
  korvex::Atom button(int i) { return get(slot("hArray"), std::to_string(i).c_str()); }
  korvex::Atom point(double x, double y) {
    return construct(gameClass("vexil.geom.Point"), {num(x), num(y)});
  }
  void scrollTo(double x) { call(slot("_scroll"), "scrollTo", {point(x, 0), korvex::kFalseAtom}); }
  int32_t sss() {
    korvex::Atom event = construct(gameClass("vexil.events.Event"), {str("enterFrame")});
    return errorOf([&] { call(timeline(), "sss", {event}); });
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) tick(17);
  }
};

// Frame 2 scrolls the list to the item in focus without animation, listens on the stage for frames and
// fingers, fades the list in, puts the panels on top (the overview strip and the panel out of the touches'
// way), arms the sign-in timer and traces the total it counted.
TEST_F(Menu, TheMenuFrameScrollsToTheItemListensAndPutsThePanelsOnTop) {
  size_t lines = 0;
  run([&] { lines = consoleLines().size(); });
  enterMenu({1, 1, 1}, 8);
  run([&] {
    EXPECT_EQ(number(get(get(slot("_scroll"), "scrollPosition"), "x")), 400);
    EXPECT_TRUE(stageListens("enterFrame"));
    EXPECT_TRUE(stageListens("mouseDown"));
    EXPECT_FALSE(stageListens("mouseUp"));
    const int n = int(number(get(timeline(), "numChildren")));
    EXPECT_EQ(call(timeline(), "getChildAt", {integer(n - 3)}), slot("infoPanel"));
    EXPECT_EQ(call(timeline(), "getChildAt", {integer(n - 2)}), slot("fakeDisplayer"));
    EXPECT_EQ(call(timeline(), "getChildAt", {integer(n - 1)}), slot("infoPanel2"));
    for (const char* clip : {"fakeDisplayer", "infoPanel"}) {
      EXPECT_EQ(get(slot(clip), "mouseEnabled"), korvex::kFalseAtom) << clip;
      EXPECT_EQ(get(slot(clip), "mouseChildren"), korvex::kFalseAtom) << clip;
    }
    korvex::Atom fade = get(call(mirlet(), "getTweensOf", {slot("modeList")}), "0");
    EXPECT_EQ(number(call(fade, "duration")), 0.5);
    EXPECT_EQ(number(get(get(fade, "vars"), "alpha")), 1);
    EXPECT_FALSE(korvex::isNullOrUndefined(slot("monitor")));
    EXPECT_GT(number(slot("gcInterval")), 0);
  });
  EXPECT_EQ(consoleLinesFrom(lines), std::vector<std::string>{"totalScore...3"});
}

// The scroll position's item (x / 50 rounded); before the first item or past the last the ends are forced,
// two buttons hidden for that frame and nothing laid out; the overview strip follows at -3 times x.
TEST_F(Menu, TheScrollPositionSelectsAnItemAndTheEndsHideTwoButtonsWithoutALayout) {
  enterMenu({}, 5);
  struct Case {
    double x;
    int selected;
    std::vector<int> hidden;
    bool laidOut;
  };
  // The controller's window stands on whole pixels: 24 is 0.48 of an item, 25 half of one.
  const Case cases[] = {{24, 0, {}, true},    {25, 1, {}, true},           {-30, 0, {0, 1}, false},
                        {4674, 93, {}, true}, {4675, 93, {94, 95}, false}, {6000, 93, {94, 95}, false}};
  run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x);
      for (int i = 0; i < 96; i++) {
        set(button(i), "x", integer(-1));
        set(button(i), "visible", korvex::kTrueAtom);
      }
      scrollTo(c.x);
      ASSERT_EQ(sss(), -1) << text(thrown);
      EXPECT_EQ(number(slot("selectedItem")), c.selected);
      EXPECT_EQ(number(path("fakeDisplayer.fakeDisplayerInner.x")), -3 * c.x);
      for (int i = 0; i < 96; i++) {
        const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
        EXPECT_EQ(get(button(i), "visible"), korvex::booleanAtom(!hidden)) << i;
      }
      EXPECT_EQ(number(get(button(50), "x")), c.laidOut ? 50 * 50 + 210 : -1);
    }
  });
}

// With item 7 in focus: positions 0 to 7 show items 0 to 7, 8 the link element (frame 97), 9 item 7 again,
// 10 to 95 items 8 to 93, at 210 + 50 p; the solved levels' items (levels 1 to 3: items 5 to 7) carry
// their marks on frame 2, the copy included, the others not.
TEST_F(Menu, TheStripShowsTheLinkAndASecondCopyAfterTheSelectedItemAndMarksSolvedLevels) {
  enterMenu({1, 1, 1}, 7);
  run([&] {
    scrollTo(7 * 50);
    ASSERT_EQ(sss(), -1) << text(thrown);
    ASSERT_EQ(number(slot("selectedItem")), 7);
    for (int p = 0; p < 96; p++) {
      SCOPED_TRACE(p);
      const int item = p <= 7 ? p : p == 8 ? -1 : p == 9 ? 7 : p - 2;
      korvex::Atom b = button(p);
      EXPECT_EQ(number(get(b, "currentFrame")), item < 0 ? 97 : item + 1);
      EXPECT_EQ(number(get(b, "x")), p * 50 + 210);
      EXPECT_EQ(get(b, "visible"), korvex::kTrueAtom);
      if (item < 0) continue;
      const double mark = item >= 5 && item <= 7 ? 2 : 1;
      EXPECT_EQ(number(get(get(b, "r1"), "currentFrame")), mark);
      EXPECT_EQ(number(get(get(b, "r2"), "currentFrame")), mark);
    }
  });
}

// The finger-up: less than 10 from the finger-down is a tap (on the open level 1 under the bubble: the
// level opens and the list's listeners go), 10 or more a drag (the list settles and waits for the next
// finger); on the menu entries a tap only settles.
struct FingerUpCase {
  int item;
  double offset;
  bool opens;
};

class FingerUp : public Menu, public ::testing::WithParamInterface<FingerUpCase> {};

TEST_P(FingerUp, UnderTenFromItsFingerDownIsATapAndAtTenADrag) {
  const FingerUpCase& c = GetParam();
  enterMenu({}, c.item);
  run([&] { scrollTo(c.item * 50); });
  touchDown(160, 344);
  run([&] {
    EXPECT_TRUE(stageListens("mouseUp"));
    EXPECT_FALSE(stageListens("mouseDown"));
    EXPECT_EQ(number(slot("clickX")), 160);
    set(timeline(), "clickX", num(160 - c.offset));
  });
  touchUp(160, 344);
  run([&] {
    EXPECT_FALSE(stageListens("mouseUp"));
    EXPECT_EQ(stageListens("mouseDown"), !c.opens);
    EXPECT_EQ(stageListens("enterFrame"), !c.opens);
    EXPECT_EQ(slot("autoScrolling"), korvex::booleanAtom(!c.opens));
  });
}

INSTANTIATE_TEST_SUITE_P(Distances, FingerUp,
                         ::testing::Values(FingerUpCase{5, 9.9, true}, FingerUpCase{5, 10, false},
                                           FingerUpCase{5, 0, true}, FingerUpCase{2, 0, false}));

// A tap under the bubble (within 75 of (160, 344)) opens level 1 always, a level that is solved or follows
// a solved one; a locked level only settles again, as does the coming-soon item and a tap away from it.
struct BubbleCase {
  const char* name;
  std::vector<int> results;
  int item;
  double x, y;
  bool opens;
};

class BubbleTap : public Menu, public ::testing::WithParamInterface<BubbleCase> {};

TEST_P(BubbleTap, OpensOnlyAnOpenLevel) {
  const BubbleCase& c = GetParam();
  enterMenu(c.results, c.item);
  run([&] {
    scrollTo(c.item * 50);
    ASSERT_EQ(errorOf([&] { call(timeline(), "showLevelThumb"); }), -1) << text(thrown);
  });
  tap(c.x, c.y);
  run([&] {
    EXPECT_EQ(stageListens("mouseDown"), !c.opens);
    EXPECT_EQ(stageListens("enterFrame"), !c.opens);
    EXPECT_EQ(slot("autoScrolling"), korvex::booleanAtom(!c.opens));
  });
}

INSTANTIATE_TEST_SUITE_P(Items, BubbleTap,
                         ::testing::Values(BubbleCase{"level 1, nothing solved", {}, 5, 160, 344, true},
                                           BubbleCase{"level 2 after level 1", {1}, 6, 160, 344, true},
                                           BubbleCase{"level 3 solved itself", {0, 0, 1}, 7, 160, 344, true},
                                           BubbleCase{"level 3 locked", {1}, 7, 160, 344, false},
                                           BubbleCase{"coming soon", std::vector<int>(88, 1), 93, 160, 344,
                                                      false},
                                           BubbleCase{"away from the bubble", {}, 5, 160, 480, false}));

// After a drag the list settles: no snap while the controller still moves, then one animated scroll to the
// item under the bubble, ending exactly on item x 50, with the item's panels shown. A release slower than
// 0.3 px/ms stops the controller at once.
TEST_F(Menu, AfterADragTheListSnapsToTheItemOnceTheControllerStandsStill) {
  enterMenu({}, 10);
  frames(2);
  drag(200, 344, 80, 344);
  bool snapped = false;
  int framesToSnap = 0;
  run([&] {
    EXPECT_EQ(slot("autoScrolling"), korvex::kTrueAtom);
    EXPECT_GT(std::fabs(number(get(get(slot("_scroll"), "speed"), "x"))), 0.3) << "a fling";
  });
  for (int i = 0; i < 600 && !snapped; i++) {
    tick(17);
    run([&] {
      const double speed = number(get(get(slot("_scroll"), "speed"), "x"));
      if (slot("autoScrolling") == korvex::kFalseAtom) {
        snapped = true;
        EXPECT_EQ(speed, 0);
      }
    });
    framesToSnap++;
  }
  ASSERT_TRUE(snapped);
  EXPECT_GT(framesToSnap, 1) << "the glide runs before the snap";
  frames(120);
  run([&] {
    const double item = number(slot("selectedItem"));
    EXPECT_GT(item, 10) << "the finger drew the strip on";
    EXPECT_EQ(number(get(get(slot("_scroll"), "scrollPosition"), "x")), item * 50);
    EXPECT_EQ(number(get(slot("infoPanel"), "alpha")), 1);
    EXPECT_EQ(number(get(slot("fakeDisplayer"), "alpha")), 0);
  });

  // A slow release: two pixels over a long hold.
  touchDown(160, 344);
  runFor(500, 50);
  touchMove(163, 344);
  tick(200);
  touchUp(163, 344);
  run([&] {
    EXPECT_EQ(number(get(get(slot("_scroll"), "speed"), "x")), 0);
    EXPECT_EQ(slot("autoScrolling"), korvex::kTrueAtom);
  });
}

// The quit button's place on the level frames, as the movie's layout gives it.
double quitButtonX() {
  std::vector<uint8_t> bytes = readBundleFile(TARRO_GAME_BUNDLE_DIR "/layout.json");
  std::smatch m;
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_TRUE(std::regex_search(text, m, std::regex("\"quitBtn\":\\s*\\[\\s*([-0-9.]+)")));
  return m.empty() ? 0 : std::stod(m[1]);
}

// A finger on the bubble with level 1 in focus: the level-selected sound (effects on), the menu fades and
// slides away, the panel to y 125 and its
// thumbnail to (0, 0), the background to frame 1; 2.5 s later "___5", the level's frame, the quit button
// moved in by the margin once, and the grid over the thumbnail faded in.
TEST_F(Menu, ATapOnTheBubbleOpensTheLevelTwoAndAHalfSecondsLater) {
  enterMenu({}, 5);
  frames(40);
  size_t lines = 0;
  run([&] { lines = consoleLines().size(); });
  const size_t heard = sounds.starts.size();
  tap(160, 344);
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{"selectedSound"});
  run([&] {
    EXPECT_FALSE(stageListens("mouseDown"));
    korvex::Atom fade = get(call(mirlet(), "getTweensOf", {slot("modeList")}), "0");
    EXPECT_EQ(number(get(get(fade, "vars"), "alpha")), 0);
    EXPECT_EQ(get(get(fade, "vars"), "ease"),
              get(gameClass("com.quillmoss.easing.Expo")->toAtom(), "easeOut"));
    EXPECT_EQ(tweenCount(path("infoPanel.welcomeTxt")), 1) << "level 1's welcome text fades too";
    EXPECT_TRUE(korvex::isNullOrUndefined(get(slot("fakeDisplayer"), "parent")));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(slot("infoPanel2"), "parent")));
    EXPECT_EQ(number(get(slot("infoPanel"), "currentFrame")), 6);
  });
  for (int at = 0; at < 2400; at += 50) tick(50);
  run([&] {
    EXPECT_EQ(number(get(timeline(), "currentFrame")), 2) << "not before 2.5 s";
    EXPECT_NE(number(get(slot("infoPanel"), "y")), 125);
  });
  for (int at = 2400; at < 2700; at += 50) tick(50);
  run([&] {
    EXPECT_EQ(number(get(timeline(), "currentFrame")), 3);
    EXPECT_EQ(number(get(slot("infoPanel"), "y")), 125);
    EXPECT_EQ(number(path("infoPanel.thumb.x")), 0);
    EXPECT_EQ(number(path("infoPanel.thumb.y")), 0);
    EXPECT_EQ(number(get(slot("bg"), "currentFrame")), 1);
    EXPECT_NEAR(number(get(slot("quitBtn"), "x")), quitButtonX() - number(slot("extraWidth")), 0.05);
    EXPECT_EQ(tweenCount(path("infoPanel.thumbGrid")), 1);
  });
  // The level's frame runs right after the trace (the sign-in timer's lines may come before it).
  const std::vector<std::string> seen = consoleLinesFrom(lines);
  const auto opened = std::find(seen.begin(), seen.end(), "___5");
  ASSERT_NE(opened, seen.end());
  ASSERT_NE(opened + 1, seen.end());
  EXPECT_EQ(opened[1].rfind("itemsArray.length...", 0), 0u) << opened[1];
  for (int at = 0; at < 1000; at += 50) tick(50);
  run([&] {
    EXPECT_NEAR(number(get(slot("quitBtn"), "x")), quitButtonX() - number(slot("extraWidth")), 0.05)
        << "moved once";
  });
}

// The tween registry's entries (targets with a list of tweens).
class MenuVisits : public Menu {
 protected:
  int registryEntries() {
    korvex::ClassClosure* cls = gameClass("com.quillmoss.Mirlet");
    korvex::Atom lookup = cls->getSlotAtom(game_block_ids::kSlot_Mirlet_static_protected__tweenLookup);
    korvex::ScriptObject* dict = object(lookup);
    int n = 0;
    for (int32_t i = dict->nextNameIndex(0); i > 0; i = dict->nextNameIndex(i)) n++;
    return n;
  }
};

// Five visits of the menu, each opening level 1 with a finger and returning to the menu's frame as the
// quit does (the panel taken off, then frame 2): the list's container leaves with each menu, no title letter
// keeps a tween after the menu, the tween registry does not grow, and a piece of the level takes a press
// after each return.
TEST_F(MenuVisits, FiveVisitsLeaveNoListAndNoLetterTweenBehind) {
  enterMenu({}, 5);
  auto containers = [&] {
    int n = 0;
    korvex::ClassClosure* sprite = gameClass("com.dovecrest.lib.ui.example.util.RectangleSprite");
    for (int i = 0, count = int(number(get(timeline(), "numChildren"))); i < count; i++)
      if (sprite->isType(call(timeline(), "getChildAt", {integer(i)}))) n++;
    return n;
  };
  std::vector<double> entries;
  for (int visit = 0; visit < 5; visit++) {
    SCOPED_TRACE(visit);
    frames(30);
    run([&] {
      EXPECT_EQ(containers(), 1);
      for (int i = 0; i < 3; i++) {
        korvex::Atom clip = path(std::string("kettoLogo.") + "ket"[i] + "_letter");
        EXPECT_EQ(tweenCount(clip), 1) << i;
        keep[4 + i] = object(clip);
      }
    });
    tap(160, 344);
    for (int at = 0; at < 4000; at += 50) tick(50);
    run([&] {
      ASSERT_EQ(number(get(timeline(), "currentFrame")), 3);
      for (int i = 4; i < 7; i++)
        EXPECT_EQ(tweenCount(static_cast<korvex::ScriptObject*>(keep[i])->toAtom()), 0);
      EXPECT_EQ(containers(), 0);
      entries.push_back(registryEntries());
    });
    const auto [px, py] = middleOf(text(get(get(slot("itemsArray"), "0"), "name")));
    touchDown(px, py);
    run([&] { EXPECT_EQ(number(slot("draggedItemIndex")), 0) << "the press reaches the piece"; });
    touchUp(px, py);
    run([&] {
      set(timeline(), "draggedItemIndex", integer(-1));
      call(timeline(), "removeChild", {slot("infoPanel")});
      ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(2)}); }), -1) << text(thrown);
    });
  }
  for (size_t i = 1; i < entries.size(); i++) EXPECT_LE(entries[i], entries[0]) << i;
}

}  // namespace
}  // namespace tarro::testing
