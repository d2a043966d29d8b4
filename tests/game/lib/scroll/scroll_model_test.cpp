// The scroll controller's attaching and detaching, its content bounds, content rectangle and viewport, and
// its scroll bars' lengths, positions and visibility: all without a frame.
#include <cmath>

#include "game_block/game_block_ids.h"
#include "tests/game/lib/scroll/scroll_fixture.h"
#include "vm/core/pool_object.h"

namespace tarro::testing {
namespace {

using Values = std::vector<double>;

class ScrollModel : public ScrollWorld {
 protected:
  // The controller's private namespace, as the block names its members.
  korvex::Namespace* privateNs() {
    korvex::Multiname name;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_ScrollController_private_scrollingRelativePosition, name);
    return name.namespaceAt(0);
  }
};

TEST_F(ScrollModel, AttachingTwiceTracesKeepsTheFirstAttachmentAndStoresTheScaleRatio) {
  attached(520, 2272);
  run([&] {
    movie.p->logLines.clear();
    korvex::Atom other = newContent(10, 10);
    call(controller(), "addScrollControll",
         {other, container(), korvex::kNullObjectAtom, korvex::kNullObjectAtom, num(2)});
    EXPECT_EQ(movie.p->logLines,
              std::vector<std::string>{"ScrollController Error - This controller is already in use."});
    EXPECT_EQ(rect(get(content(), "scrollRect")), (Values{0, 0, 520, 568}))
        << "the first content keeps its window";
    EXPECT_TRUE(korvex::isNull(get(other, "scrollRect")));
    // The refused call's ratio widens the content rectangle to the viewport divided by 2.
    call(controller(), "setContentRect", {rectangle(0, 0, 100, 100)});
    EXPECT_EQ(rect(get(controller(), "contentRect")), (Values{0, 0, 260, 284}));
  });
}

TEST_F(ScrollModel, ANullContainerTracesAndAttachesNothing) {
  makeObjects(520, 2272);
  run([&] {
    movie.p->logLines.clear();
    call(controller(), "addScrollControll", {content(), korvex::kNullObjectAtom});
    EXPECT_EQ(movie.p->logLines,
              std::vector<std::string>{"ScrollController Error - content and container can't be null."});
    EXPECT_TRUE(korvex::isNull(get(controller(), "contentBounds")));
    EXPECT_TRUE(korvex::isNull(get(controller(), "containerViewport")));
    EXPECT_TRUE(korvex::isNull(get(content(), "scrollRect")));
    EXPECT_EQ(position(), (Values{0, 0}));
    EXPECT_EQ(number(get(container(), "numChildren")), 2)
        << "its own rectangle and the content: no scroll bar";
  });
}

// The height is the content's pixel height taken back into the content's units: the same for a content
// drawn at twice the scale.
TEST_F(ScrollModel, ContentBoundsAreAlways5175WideWithTheContentsHeightAndANewRectangleEachTime) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    attached(40, 1234.7, false);
    run([&] {
      const double pixels = number(get(get(get(content(), "transform"), "pixelBounds"), "height"));
      set(content(), "scaleY", num(scale));
      call(controller(), "setContentRect", {korvex::kNullObjectAtom});
      korvex::Atom a = get(controller(), "contentBounds");
      korvex::Atom b = get(controller(), "contentBounds");
      EXPECT_NE(a, b);
      EXPECT_EQ(rect(a), (Values{0, 0, 5175, std::trunc(pixels)}));
      EXPECT_EQ(rect(b), rect(a));
      set(a, "height", num(1));
      EXPECT_EQ(rect(get(controller(), "contentBounds")), (Values{0, 0, 5175, std::trunc(pixels)}));
    });
  }
}

TEST_F(ScrollModel, AnExplicitContentRectIsTruncatedAndWidenedAndNullGivesTheBoundsUnwidened) {
  attached(520, 30);
  run([&] {
    call(controller(), "setContentRect", {rectangle(1.7, 2.2, 1000.9, 10.5)});
    korvex::Atom r = get(controller(), "contentRect");
    EXPECT_EQ(rect(r), (Values{1, 2, 1000, 568}));
    EXPECT_EQ(get(controller(), "contentRect"), r) << "the explicit rectangle itself";
    call(controller(), "setContentRect", {korvex::kNullObjectAtom});
    korvex::Atom bounds = get(controller(), "contentRect");
    EXPECT_EQ(rect(bounds), rect(get(controller(), "contentBounds"))) << "a copy of the bounds";
    EXPECT_LT(number(get(bounds, "height")), 568) << "not widened";
    EXPECT_NE(get(controller(), "contentRect"), bounds);
  });
}

TEST_F(ScrollModel, AnEqualViewportKeepsThePositionAndADifferentOneReturnsToTheTopLeft) {
  attached(520, 2272);
  run([&] {
    scrollTo(30, 500);
    EXPECT_EQ(position(), (Values{30, 500}));
    set(controller(), "containerViewport", rectangle(0, 0, 520, 568));
    EXPECT_EQ(position(), (Values{30, 500}));
    korvex::Atom mine = rectangle(0, 0, 520, 400);
    set(controller(), "containerViewport", mine);
    EXPECT_EQ(rect(get(content(), "scrollRect")), (Values{0, 0, 520, 400}));
    EXPECT_NE(get(controller(), "containerViewport"), mine) << "a copy is stored";
  });
}

// A content rectangle no wider than the window: 0 on its left edge, -1 left of it, 2 right of it; a wider one
// runs from 0 to 1 over the scroll range.
TEST_F(ScrollModel, TheRelativePositionOfANarrowContentIsZeroMinusOneOrTwo) {
  attached(520, 568 * 4);
  run([&] {
    call(controller(), "setContentRect", {rectangle(100, 0, 520, 568 * 4)});
    auto relativeX = [&](double x) {
      scrollTo(x, 0);
      return number(get(get(controller(), "scrollingRelativePosition", privateNs()), "x"));
    };
    EXPECT_EQ(relativeX(100), 0);
    EXPECT_EQ(relativeX(99), -1);
    EXPECT_EQ(get(controller(), "bouncingLeftFromContent", privateNs()), korvex::kTrueAtom);
    EXPECT_EQ(relativeX(101), 2);
    EXPECT_EQ(get(controller(), "bouncingRightFromContent", privateNs()), korvex::kTrueAtom);
    EXPECT_EQ(get(controller(), "scrollingWithinContentArea", privateNs()), korvex::kFalseAtom);
    scrollTo(100, 568 * 1.5);
    EXPECT_DOUBLE_EQ(number(get(get(controller(), "scrollingRelativePosition", privateNs()), "y")), 0.5);
    EXPECT_EQ(get(controller(), "scrollingWithinContentArea", privateNs()), korvex::kTrueAtom);
  });
}

TEST_F(ScrollModel, ScrollToWithoutAnimationMovesAtOnceAndAnnouncesNothing) {
  attached(520, 2272);
  run([&] {
    scrollTo(0, 700);
    EXPECT_EQ(position(), (Values{0, 700}));
    EXPECT_EQ(events(), "");
    EXPECT_EQ(speed(), (Values{0, 0}));
    call(controller(), "scrollToBottom");
    EXPECT_EQ(position(), (Values{0, 2272 - 568}));
    call(controller(), "scrollToRight");
    EXPECT_EQ(position(), (Values{5175 - 520, 2272 - 568}));
    call(controller(), "scrollToOrigin");
    EXPECT_EQ(position(), (Values{0, 0}));
    EXPECT_EQ(events(), "");
    EXPECT_EQ(errorOf([&] { call(controller(), "scrollTo", {korvex::kNullObjectAtom}); }), 1009);
  });
}

TEST_F(ScrollModel, DetachingShowsTheWholeContentFreesTheChildrenAndAllowsANewAttachment) {
  attached(520, 2272);
  run([&] {
    set(container(), "mouseChildren", korvex::kFalseAtom);
    EXPECT_EQ(number(get(container(), "numChildren")), 4) << "its rectangle, the content and two bars";
    call(controller(), "removeScrollControll");
    EXPECT_TRUE(korvex::isNull(get(content(), "scrollRect")));
    EXPECT_TRUE(flag(container(), "mouseChildren"));
    EXPECT_EQ(number(get(container(), "numChildren")), 2);
    EXPECT_EQ(call(container(), "hasEventListener", {str("mouseDown")}), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNull(get(controller(), "contentRect")));
    call(controller(), "addScrollControll", {content(), container(), rectangle(0, 0, 520, 568)});
    EXPECT_EQ(rect(get(content(), "scrollRect")), (Values{0, 0, 520, 568}));
    EXPECT_EQ(call(container(), "hasEventListener", {str("mouseDown")}), korvex::kTrueAtom);
  });
}

// ---- scroll bars

struct BarCase {
  double contentHeight;
  double scrollY;
  double length;
};

TEST_F(ScrollModel, TheVerticalBarsLengthShowsTheVisibleShareAndShrinksBeyondAnEnd) {
  const BarCase cases[] = {
      {568 * 4, 0, 142},                        // a quarter of the content in view
      {568 * 20, 0, 100},                       // the minimum at rest
      {568 * 4, -0.1 * (568 * 3), 142 - 56.8},  // relative y -0.1: shorter by a tenth of the window
      {568 * 4, -2 * (568 * 3), 10},            // never below 10
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.contentHeight);
    SCOPED_TRACE(c.scrollY);
    attached(520, c.contentHeight);
    run([&] {
      scrollTo(0, c.scrollY);
      korvex::Atom bar = get(controller(), "_verticalScrollBar");
      EXPECT_TRUE(flag(bar, "visible"));
      // The drawn shape's bounds are whole twips, its rounded corners' curves within a few of them.
      EXPECT_NEAR(number(get(bar, "height")), c.length, 0.2);
      EXPECT_EQ(number(get(bar, "width")), 8);
      EXPECT_EQ(number(get(bar, "x")), 520 - 8 - 2);
      EXPECT_EQ(number(get(bar, "alpha")), 0) << "hidden until a finger moves the content";
    });
  }
}

TEST_F(ScrollModel, TheVerticalBarRunsFromTheViewportsTopToItsBottom) {
  attached(520, 568 * 4);
  run([&] {
    korvex::Atom bar = get(controller(), "_verticalScrollBar");
    EXPECT_EQ(number(get(bar, "y")), 0);
    call(controller(), "scrollToBottom");
    EXPECT_NEAR(number(get(bar, "y")) + number(get(bar, "height")), 568, 1e-6);
    scrollTo(0, 568 * 1.5);
    EXPECT_NEAR(number(get(bar, "y")), 0.5 * (568 - 142), 1e-6);
  });
}

TEST_F(ScrollModel, TheBarIsInvisibleWhenScrollingOrItsDisplayIsOffOrTheContentFitsAndTheLastPlaceStays) {
  attached(520, 568 * 4);
  run([&] {
    korvex::Atom bar = get(controller(), "_verticalScrollBar");
    scrollTo(0, 100);
    const double y = number(get(bar, "y"));
    set(controller(), "verticalScrollingEnabled", korvex::kFalseAtom);
    scrollTo(0, 200);
    EXPECT_FALSE(flag(bar, "visible"));
    EXPECT_NE(number(get(bar, "y")), y) << "the horizontal bar is visible: the vertical one is still placed";
    set(controller(), "verticalScrollingEnabled", korvex::kTrueAtom);
    set(controller(), "displayVerticalScrollbar", korvex::kFalseAtom);
    set(controller(), "displayHorizontalScrollbar", korvex::kFalseAtom);
    scrollTo(0, 100);
    const double kept = number(get(bar, "y"));
    scrollTo(0, 1000);
    EXPECT_FALSE(flag(bar, "visible"));
    EXPECT_EQ(number(get(bar, "y")), kept) << "both bars invisible: nothing is placed";
  });
  attached(520, 568);
  run([&] {
    scrollTo(0, 0);
    EXPECT_FALSE(flag(get(controller(), "_verticalScrollBar"), "visible")) << "the content fits the window";
  });
}

}  // namespace
}  // namespace tarro::testing
