// The timing core over the real player: the roots that the first animation creates and the ticker's
// enter-frame beat that renders them on the virtual clock, the getter-setters, callbacks and the child list.
#include <cmath>

#include "game_block/game_block_ids.h"
#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class TimingCore : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
  korvex::Atom animationClass() { return gameClass("com.quillmoss.core.Animation")->toAtom(); }
  korvex::Atom newTimeline(korvex::Atom vars = korvex::kNullObjectAtom) {
    return construct(gameClass("com.quillmoss.core.SimpleTimeline"), {vars});
  }
  korvex::Atom newObject() { return construct(gameClass("Object")); }
  korvex::Atom root(const char* which = "_rootTimeline") { return get(animationClass(), which); }
  // The clock advances by one frame of the 30 fps movie and the player plays it.
  void frame() { tick(34); }
};

TEST_F(TimingCore, TheFirstAnimationCreatesBothRootsAndTheTickerCountsFrames) {
  double before = 0;
  int64_t atFirst = 0;
  run([&] {
    EXPECT_EQ(number(get(animationClass(), "_rootFrame")), -1);
    EXPECT_TRUE(korvex::isNull(root()));
    before = movie.clock;
    atFirst = host::monotonicNanos() / host::kNanosPerMilli;
    keep[2] = object(construct(gameClass("com.quillmoss.core.Animation"), {integer(1)}));
    EXPECT_EQ(number(get(animationClass(), "_rootFrame")), 0);
    for (const char* which : {"_rootTimeline", "_rootFramesTimeline"}) {
      SCOPED_TRACE(which);
      korvex::Atom r = root(which);
      ASSERT_FALSE(korvex::isNullOrUndefined(r));
      EXPECT_TRUE(korvex::isNull(get(r, "timeline")));
      EXPECT_TRUE(korvex::isNull(get(r, "_timeline")));
      EXPECT_EQ(get(r, "_active"), korvex::kTrueAtom);
    }
    EXPECT_EQ(number(get(root("_rootFramesTimeline"), "_startTime")), 0);
    double start = number(get(root(), "_startTime"));
    EXPECT_EQ(start * 1000, std::floor(start * 1000)) << "getTimer's milliseconds over 1000";
    EXPECT_GE(start * 1000, 0);
    EXPECT_LE(start * 1000, before);
    korvex::Atom a = static_cast<korvex::ScriptObject*>(keep[2])->toAtom();
    EXPECT_EQ(get(a, "timeline"), root()) << "an animation joins the seconds root";
  });
  // The ticker's beat: the frame pass broadcasts "enterFrame" through the main window's stage, and each
  // call of the ticker's listener counts a frame and renders both roots, the seconds root at the clock's
  // seconds since the first animation.
  for (int i = 0; i < 3; i++) frame();
  run([&] {
    EXPECT_EQ(number(get(animationClass(), "_rootFrame")), 3);
    EXPECT_EQ(number(get(root("_rootFramesTimeline"), "_time")), 3)
        << "the frames root stands at the frame count";
    const double since = double(host::monotonicNanos() / host::kNanosPerMilli - atFirst);
    EXPECT_DOUBLE_EQ(number(get(root(), "_time")), since / 1000)
        << "the seconds root stands at the seconds since the first animation";
  });
}

TEST_F(TimingCore, TimeScaleOfZeroOrNaNStoresAMillionth) {
  run([&] {
    korvex::Atom tl = newTimeline();
    for (double v : {0.0, std::nan("")}) {
      call(tl, "timeScale", {num(v)});
      EXPECT_EQ(number(call(tl, "timeScale")), 0.000001);
    }
    call(tl, "timeScale", {num(2)});
    EXPECT_EQ(number(call(tl, "timeScale")), 2);
  });
}

TEST_F(TimingCore, PausingARootChangesNothing) {
  run([&] {
    newTimeline();
    call(root(), "paused", {korvex::kTrueAtom});
    EXPECT_EQ(call(root(), "paused"), korvex::kFalseAtom);
    korvex::Atom tl = newTimeline();
    call(tl, "paused", {korvex::kTrueAtom});
    EXPECT_EQ(call(tl, "paused"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(tl, "_pauseTime")), number(call(root(), "rawTime")));
  });
}

TEST_F(TimingCore, EventCallbacksAreStoredInVarsOnlyUnderOnNames) {
  run([&] {
    int id = errorOf([&] {
      korvex::Atom vars = newObject();
      korvex::Atom f = get(gameClass("Math")->toAtom(), "max");
      set(vars, "onComplete", f);
      korvex::Atom tl = newTimeline(vars);
      EXPECT_EQ(call(tl, "eventCallback", {str("onComplete")}), f);
      EXPECT_EQ(call(tl, "eventCallback", {str("complete"), f}), tl);
      EXPECT_TRUE(korvex::isNullOrUndefined(get(vars, "complete")));
      EXPECT_TRUE(korvex::isNull(call(tl, "eventCallback", {korvex::kNullObjectAtom})));
      // "{self}" is replaced in a copy; the caller's array keeps its text.
      korvex::Atom params = call(construct(gameClass("Array")), "concat", {str("{self}"), integer(1)});
      EXPECT_EQ(call(tl, "eventCallback", {str("onStart"), f, params}), tl);
      korvex::Atom stored = get(vars, "onStartParams");
      EXPECT_NE(stored, params);
      EXPECT_EQ(get(stored, "0"), tl);
      EXPECT_EQ(text(params), "{self},1");
      // onUpdate is also kept in the animation's own slot; a null callback deletes the key.
      call(tl, "eventCallback", {str("onUpdate"), f});
      EXPECT_EQ(object(tl)->getSlotAtom(game_block_ids::kSlot_Animation_protected__onUpdate), f);
      call(tl, "eventCallback", {str("onStart"), korvex::kNullObjectAtom});
      EXPECT_EQ(call(vars, "hasOwnProperty", {str("onStart")}), korvex::kFalseAtom);
    });
    EXPECT_EQ(id, -1) << text(thrown);
  });
}

TEST_F(TimingCore, SeekConvertsItsPositionAndClampsToTheDuration) {
  run([&] {
    korvex::Atom tl = newTimeline();
    call(tl, "duration", {num(5)});
    call(tl, "seek", {str("2")});
    EXPECT_EQ(number(call(tl, "totalTime")), 2);
    call(tl, "seek", {integer(9)});
    EXPECT_EQ(number(call(tl, "time")), 5);
    EXPECT_EQ(number(call(tl, "progress")), 1);
    EXPECT_EQ(number(call(tl, "totalProgress")), 1);
  });
}

TEST_F(TimingCore, AddingAChildOfAnotherTimelineMovesItWithoutDisablingIt) {
  run([&] {
    korvex::Atom a = newTimeline(), b = newTimeline(), child = newTimeline();
    call(a, "add", {child, integer(0)});
    EXPECT_EQ(get(child, "timeline"), a);
    EXPECT_EQ(get(a, "_first"), child);
    call(b, "add", {child, integer(0)});
    EXPECT_EQ(get(child, "timeline"), b);
    EXPECT_EQ(get(child, "_timeline"), b);
    EXPECT_TRUE(korvex::isNull(get(a, "_first")));
    EXPECT_TRUE(korvex::isNull(get(a, "_last")));
    EXPECT_EQ(get(child, "_gc"), korvex::kFalseAtom);
    call(b, "_remove", {child});
    EXPECT_EQ(get(child, "_gc"), korvex::kTrueAtom) << "a plain removal disables the child";
    EXPECT_TRUE(korvex::isNull(get(child, "timeline")));
    EXPECT_EQ(get(child, "_timeline"), b);
    EXPECT_EQ(errorOf([&] { call(b, "add", {newObject()}); }), 1034) << "only animations are children";
  });
}

TEST_F(TimingCore, TheTickersWeakListenerSurvivesFullCollections) {
  run([&] { keep[2] = object(newTimeline()); });
  for (int i = 0; i < 3; i++) {
    movie.p->gc->collect(false, false);
    movie.p->gc->collect(false, false);
    frame();
  }
  run([&] {
    korvex::Atom ticker = get(animationClass(), "ticker");
    EXPECT_EQ(call(ticker, "hasEventListener", {str("enterFrame")}), korvex::kTrueAtom);
  });
}

}  // namespace
}  // namespace tarro::testing
