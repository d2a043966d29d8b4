// The scroll controller's motion over the player's frames on the virtual clock: dragging, the spring beyond
// an end, the glide's friction, the finger's speed cap, taps, animated scrolls, paging and the bars' fading.
// Touches are mouse input of the platform view, which the player sends to the stage's objects under it.
#include <cmath>

#include "tests/game/lib/scroll/scroll_fixture.h"

namespace tarro::testing {
namespace {

using Values = std::vector<double>;

class ScrollMotion : public ScrollWorld {
 protected:
  double y() {
    double out = 0;
    run([&] { out = position()[1]; });
    return out;
  }
  double x() {
    double out = 0;
    run([&] { out = position()[0]; });
    return out;
  }
  bool looping() {
    bool out = false;
    run([&] { out = call(container(), "hasEventListener", {str("enterFrame")}) == korvex::kTrueAtom; });
    return out;
  }
  // Frames until the frame loop has ended (at most limit).
  int framesUntilRest(int limit = 400) {
    int n = 0;
    while (looping() && n < limit) {
      frame();
      n++;
    }
    return n;
  }
  // From the loop's rest on: the bar in keep[slot] stays opaque for the 250 ms delay (7 frames, 238 ms), then
  // loses a fifth of full opacity per frame down to 0.
  void expectFadeFromRest(int slot) {
    auto alpha = [&] {
      double a = 0;
      run([&] { a = number(get(kept(slot), "alpha")); });
      return a;
    };
    for (int i = 0; i < 7; i++) frame();
    EXPECT_EQ(alpha(), 1) << "238 ms after the rest the fade has not begun";
    double last = 1;
    for (int i = 0; i < 8; i++) {
      frame();
      const double now = alpha();
      if (now < 1) EXPECT_NEAR(now, std::max(0.0, last - 0.2), 0.01) << "a fifth of full opacity per frame";
      last = now;
    }
    EXPECT_EQ(last, 0);
  }
  void verticalOnly() {
    run([&] { set(controller(), "horizontalScrollingEnabled", korvex::kFalseAtom); });
  }
  void horizontalOnly() {
    run([&] { set(controller(), "verticalScrollingEnabled", korvex::kFalseAtom); });
  }
};

// Touch-driven cases: the finger is the platform view's mouse input.
class ScrollTouches : public ScrollMotion {
 protected:
  void SetUp() override {
    ScrollMotion::SetUp();
    makeView();
  }
  // A tall content scrolled vertically to 3000 px by an animated scroll, so that the loop's last frame is
  // the one just before the next touch (a first frame after a long rest would step over all that time).
  void tallAt3000() {
    attached(520, 568 * 20);
    verticalOnly();
    run([&] { scrollTo(0, 3000, true); });
    framesUntilRest();
    ASSERT_EQ(y(), 3000);
  }
  // Time passes between frames, as it does before a finger event arrives.
  static void between(int32_t ms) { host::VirtualClock::advanceBy(ms * host::kNanosPerMilli); }
  // A finger drawn from (fromX, fromY) to (toX, toY) over one frame and lifted: the content glides on.
  void flick(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    touch("mouseDown", fromX, fromY);
    touch("mouseMove", toX, toY);
    frame();
    touch("mouseUp", toX, toY);
  }
};

TEST_F(ScrollTouches, DraggingBeyondAnEndMovesHalfAsFarAndTheReleasedWindowSpringsBackExactlyToTheEnd) {
  attached(520, 568 * 4);
  verticalOnly();
  run([&] { scrollTo(0, -20); });
  touch("mouseDown", 100, 100);
  touch("mouseMove", 100, 140);
  frame();
  EXPECT_DOUBLE_EQ(y(), -40) << "beyond the top the finger's 40 px move the window by 20";
  touch("mouseUp", 100, 140);
  framesUntilRest();
  EXPECT_FALSE(looping()) << "the loop ends at rest";
  run([&] {
    EXPECT_EQ(position(), (Values{0, 0})) << "exactly on the end";
    EXPECT_EQ(speed(), (Values{0, 0}));
    EXPECT_TRUE(flag(container(), "mouseChildren"));
  });
}

TEST_F(ScrollTouches, TheBarsShowUnderTheFingerAndFadeFrom250MsAfterTheRestByAFifthPerFrame) {
  attached(520, 568 * 4);
  verticalOnly();
  run([&] { scrollTo(0, 300); });
  touch("mouseDown", 100, 300);
  touch("mouseMove", 100, 290);
  frame();
  korvex::Atom bar = 0;
  run([&] {
    bar = get(controller(), "_verticalScrollBar");
    keep[8] = object(bar);
    EXPECT_EQ(number(get(bar, "alpha")), 1);
  });
  touch("mouseUp", 100, 290);
  framesUntilRest();
  expectFadeFromRest(8);
}

TEST_F(ScrollTouches, AGlideKeepsItsShareOfEachStepAndEndsBelowTheMinimumSpeed) {
  tallAt3000();
  flick(100, 300, 100, 200);
  std::vector<double> ys{y()};
  for (int i = 0; i < 400 && looping(); i++) {
    frame();
    ys.push_back(y());
  }
  EXPECT_FALSE(looping());
  ASSERT_GT(ys.size(), 10u);
  // The finger moved the window by 100 px; then each step keeps 1 / (1 + 0.0015 * 34) of the one before
  // (the window shows whole pixels, the glide runs unrounded).
  ASSERT_EQ(ys[0], 3100);
  const double keeps = 1 / (1 + 0.0015 * kFrameMs);
  double expected = ys[0], step = 100;
  for (size_t i = 1; i < 20; i++) {
    step *= keeps;
    expected += step;
    EXPECT_NEAR(ys[i], expected, 1.0) << i;
  }
  run([&] {
    for (double s : speed()) EXPECT_LT(std::fabs(s), 0.01);
  });
  EXPECT_EQ(ys[ys.size() - 1], ys[ys.size() - 2]) << "steps below a pixel move nothing";
}

TEST_F(ScrollTouches, AFingerJumpIsCappedAt4PxPerMillisecondOfTheStep) {
  tallAt3000();
  touch("mouseDown", 100, 500);
  touch("mouseMove", 100, 0);
  frame();
  EXPECT_DOUBLE_EQ(y(), 3000 + 4 * kFrameMs);
  touch("mouseUp", 100, 0);
}

TEST_F(ScrollTouches, ATapWithNoFrameBetweenDownAndUpStopsAGlide) {
  tallAt3000();
  flick(100, 300, 100, 200);
  frame();
  frame();
  between(5);
  touch("mouseDown", 50, 50);
  touch("mouseUp", 50, 50);
  run([&] { EXPECT_EQ(speed(), (Values{0, 0})); });
  const double at = y();
  frame();
  EXPECT_EQ(y(), at);
  EXPECT_FALSE(looping()) << "within the range the loop ends at the next frame";
}

TEST_F(ScrollTouches, TheContentsChildrenTakeNoMouseWhileItMovesAndAgainAtRest) {
  attached(520, 568 * 20);
  run([&] { scrollTo(2000, 3000); });
  flick(300, 300, 200, 300);
  run([&] { EXPECT_FALSE(flag(container(), "mouseChildren")) << "the content glides"; });
  EXPECT_GT(x(), 2000);
  framesUntilRest();
  run([&] { EXPECT_TRUE(flag(container(), "mouseChildren")); });
}

// setContentRect with animation starts the loop, which brings a window beyond an end back with the spring.
TEST_F(ScrollMotion, AWindowBeyondAnEndSpringsBackExactlyToItThenTheLoopEndsAndTheBarsFadeAfter250Ms) {
  attached(520, 568 * 4);
  verticalOnly();
  run([&] {
    scrollTo(0, -60);
    set(get(controller(), "_verticalScrollBar"), "alpha", num(1));
    keep[8] = object(get(controller(), "_verticalScrollBar"));
    call(controller(), "setContentRect", {rectangle(0, 0, 5175, 568 * 4), korvex::kTrueAtom});
  });
  std::vector<double> ys;
  for (int i = 0; i < 400 && looping(); i++) {
    frame();
    ys.push_back(y());
  }
  EXPECT_FALSE(looping()) << "the loop ends at rest";
  ASSERT_GE(ys.size(), 2u);
  for (size_t i = 1; i < ys.size(); i++)
    EXPECT_GE(ys[i], ys[i - 1]) << "the spring pulls down towards the top";
  run([&] {
    EXPECT_EQ(position(), (Values{0, 0})) << "exactly on the end";
    EXPECT_EQ(speed(), (Values{0, 0}));
    EXPECT_TRUE(flag(container(), "mouseChildren"));
  });
  expectFadeFromRest(8);
}

// A frame on the player's clock while getTimer stands still: the loop's step is 0 and it changes nothing.
TEST_F(ScrollMotion, AFrameWithATimeStepOfZeroChangesNothingNotEvenMouseChildren) {
  attached(520, 568 * 4);
  run([&] { scrollTo(0, 600, true); });
  frame();
  const double at = y();
  ASSERT_GT(at, 0);
  run([&] {
    EXPECT_FALSE(flag(container(), "mouseChildren")) << "the content moves";
    set(container(), "mouseChildren", korvex::kTrueAtom);
    // A counter of the frames the container sees.
    korvex::Atom seen = construct(gameClass("Array"));
    keep[9] = object(seen);
    call(container(), "addEventListener",
         {str("enterFrame"), get(seen, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
  });
  movie.tick(kFrameMs);
  EXPECT_EQ(y(), at);
  run([&] {
    EXPECT_EQ(number(get(kept(9), "length")), 1) << "a frame ran";
    EXPECT_TRUE(flag(container(), "mouseChildren"));
  });
  frame();
  EXPECT_GT(y(), at) << "the next frame with time moves on";
}

// Writing false to _forcedAnimatedScrolling ends an animated scroll: the window glides on with friction.
TEST_F(ScrollMotion, AnInterruptedAnimatedScrollGlidesKeepingItsShareOfEachStepUntilBelowTheMinimumSpeed) {
  attached(520, 568 * 20);
  verticalOnly();
  run([&] { scrollTo(0, 5000, true); });
  frame();
  frame();
  run([&] { set(controller(), "_forcedAnimatedScrolling", korvex::kFalseAtom); });
  std::vector<double> ys{y()};
  for (int i = 0; i < 600 && looping(); i++) {
    frame();
    ys.push_back(y());
  }
  EXPECT_FALSE(looping());
  ASSERT_GT(ys.size(), 10u);
  // While every step is at least a pixel, each keeps 1 / (1 + 0.0015 * 34) of the one before (the window
  // shows whole pixels, the glide itself runs unrounded).
  // Two animated frames of 8 px/ms left the window at 544; the glide's first step is capped at 4 px/ms.
  ASSERT_EQ(ys[0], 2 * 8 * kFrameMs);
  EXPECT_EQ(ys[1] - ys[0], 4 * kFrameMs);
  const double keeps = 1 / (1 + 0.0015 * kFrameMs);
  double expected = ys[1], step = 4 * kFrameMs;
  for (size_t i = 2; i < 20; i++) {
    step *= keeps;
    expected += step;
    EXPECT_NEAR(ys[i], expected, 1.0) << i;
  }
  run([&] {
    for (double s : speed()) EXPECT_LT(std::fabs(s), 0.01);
    EXPECT_TRUE(flag(controller(), "movementStopped"));
  });
  EXPECT_EQ(ys[ys.size() - 1], ys[ys.size() - 2]) << "steps below a pixel move nothing";
}

// The speed getter hands out the live point: a 0 written into its x is what the next step smooths from.
TEST_F(ScrollMotion, WritingZeroIntoTheSpeedsXChangesTheSpeedTheNextFrameUses) {
  attached(520, 568 * 4);
  run([&] { scrollTo(4000, 0, true); });
  frame();
  run([&] {
    ASSERT_GT(speed()[0], 0);
    set(get(controller(), "speed"), "x", num(0));
  });
  const double before = x();
  frame();
  const double step = x() - before;
  ASSERT_GT(step, 0);
  run([&] { EXPECT_DOUBLE_EQ(speed()[0], step / kFrameMs * 0.5) << "smoothed from 0"; });
}

struct AnimatedCase {
  double distance;
  double pxPerMs;
};

TEST_F(ScrollMotion, AnAnimatedScrollRunsAtItsSpeedEndsOnItsTargetAndAnnouncesEachMovingFrame) {
  for (AnimatedCase c : {AnimatedCase{600, 4}, AnimatedCase{2400, 8}}) {
    SCOPED_TRACE(c.distance);
    attached(520, 568 * 20);
    run([&] {
      scrollTo(0, 100);
      events();
      call(controller(), "scrollTo", {point(0, 100 + c.distance), korvex::kTrueAtom});
    });
    int moving = 0;
    double last = y();
    for (int i = 0; i < 50 && looping(); i++) {
      frame();
      const double now = y();
      if (now != last) {
        moving++;
        if (now != 100 + c.distance) EXPECT_DOUBLE_EQ(now - last, c.pxPerMs * kFrameMs);
      }
      last = now;
    }
    EXPECT_EQ(last, 100 + c.distance);
    EXPECT_EQ(moving, static_cast<int>(std::ceil(c.distance / (c.pxPerMs * kFrameMs))));
    run([&] {
      EXPECT_EQ(eventCount("ScrollPositionChange"), moving);
      EXPECT_FALSE(flag(controller(), "_forcedAnimatedScrolling"));
    });
  }
}

struct PagingCase {
  double share;
  double speed;
  double page;
};

TEST_F(ScrollTouches, AReleaseSnapsToThePageOfTheWindowsCentreOrOnByOneWithASpeed) {
  for (PagingCase c : {PagingCase{0.4, 0, 0}, PagingCase{0.6, 0, 1}, PagingCase{0.4, 1, 1}}) {
    SCOPED_TRACE(c.share);
    SCOPED_TRACE(c.speed);
    attached(520, 568);
    horizontalOnly();
    run([&] {
      set(controller(), "pagingEnabled", korvex::kTrueAtom);
      scrollTo(c.share * kWidth, 0);
      events();
    });
    touch("mouseDown", 100, 100);
    // Up at another point than the down: no tap, the written speed stands.
    run([&] { set(get(controller(), "speed"), "x", num(c.speed)); });
    touch("mouseUp", 101, 100);
    touch("mouseDown", 300, 100);
    run([&] { EXPECT_FALSE(flag(controller(), "touchingScreen")) << "touches wait for the snap"; });
    framesUntilRest();
    EXPECT_EQ(x(), c.page * kWidth);
    run([&] {
      EXPECT_EQ(number(get(get(controller(), "currentPage"), "x")), c.page);
      EXPECT_EQ(eventCount("PageChange"), c.page == 0 ? 0 : 1);
    });
  }
}

TEST_F(ScrollMotion, ScrollToPageNeedsExactlyOneEnabledAxis) {
  attached(520, 568 * 4);
  run([&] {
    call(controller(), "scrollToPage", {integer(2), korvex::kFalseAtom});
    set(controller(), "verticalScrollingEnabled", korvex::kFalseAtom);
    set(controller(), "horizontalScrollingEnabled", korvex::kFalseAtom);
    call(controller(), "scrollToPage", {integer(2), korvex::kFalseAtom});
    EXPECT_EQ(events(), "");
    EXPECT_EQ(position(), (Values{0, 0}));
    set(controller(), "verticalScrollingEnabled", korvex::kTrueAtom);
    call(controller(), "scrollToPage", {integer(2), korvex::kFalseAtom});
    EXPECT_EQ(events(), "PageChange");
    EXPECT_EQ(position(), (Values{0, 2 * 568}));
  });
}

TEST_F(ScrollTouches, AfterDetachingAndAttachingAgainTouchesScroll) {
  attached(520, 568 * 4);
  verticalOnly();
  run([&] {
    call(controller(), "removeScrollControll");
    call(controller(), "addScrollControll", {content(), container(), rectangle(0, 0, kWidth, kHeight)});
    call(controller(), "setContentRect", {rectangle(0, 0, 5175, 568 * 4)});
  });
  touch("mouseDown", 100, 300);
  touch("mouseMove", 100, 290);
  frame();
  EXPECT_EQ(y(), 10);
  touch("mouseUp", 100, 290);
}

}  // namespace
}  // namespace tarro::testing
