// Pointer input through the real player: mouse and touch samples handed to the player's entries reach the
// button tracking of the display list they were seen in, so a legacy button of a movie fed through the load
// road shows its over, down and up states in the frames the play tick renders; the frame pass re-checks a
// still pointer after the timeline moved a button, and a finger drags a clip within its limits.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_pointer.h"
#include "player/movie/node/button_states.h"
#include "tests/player/core/playing_movie_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;

constexpr uint32_t kGreen = 0xFF20A040u;  // the button's up state
constexpr uint32_t kBlue = 0xFF2040E0u;   // its over state
constexpr uint32_t kRed = 0xFFE02020u;    // its down state
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 50-pixel button (id 4, depth 2) at the stage's origin: green up and hit area, blue over, red down.
// With `moved`, a second frame moves it to x = 120 pixels (and the loop brings it back).
std::vector<uint8_t> buttonMovie(uint8_t version, bool moved) {
  SwfWriter w =
      header(version, PlayingMovieFixture::kStageWidth, PlayingMovieFixture::kStageHeight, 12, moved ? 2 : 1);
  square(w, 1, 1000, 0x20A040);
  square(w, 2, 1000, 0x2040E0);
  square(w, 3, 1000, 0xE02020);
  legacyButton(w, 4, {{kRecordUp | kRecordHitTest, 1}, {kRecordOver, 2}, {kRecordDown, 3}});
  place(w, 4, 2, 0, 0);
  showFrame(w);
  if (moved) {
    place(w, 0, 2, 2400, 0);
    showFrame(w);
  }
  return finish(w);
}

class PointerInputTest : public PlayingMovieFixture {
 protected:
  // Loads the movie and renders its first frame; the button's node.
  SObject* playButton(uint8_t version, bool moved = false) {
    load(buttonMovie(version, moved));
    tick();
    return childAt(root()->displayNode, 2);
  }
  bool mouse(int32_t kind, int32_t x, int32_t y) {
    bool dispatched = true;
    bool handled = true;
    p->enter([&] { dispatched = p->dispatchMouseEvent(stage, kind, x, y, 1, &handled); });
    EXPECT_FALSE(handled);
    return dispatched;
  }
  bool touch(uint8_t phase, int32_t x, int32_t y, int32_t id = 1) {
    TouchEventData t;
    t.id = id;
    t.primaryPoint = true;
    t.stage = phase;
    t.x = float(x);
    t.y = float(y);
    bool dispatched = true;
    p->enter([&] { dispatched = p->dispatchTouchEvent(stage, t, nullptr); });
    return dispatched;
  }
  // Ticks until the next frame was played (at most one second of the virtual clock).
  void nextFrame() {
    const int32_t before = p->framesPlayed;
    for (int i = 0; i < 1000 && p->framesPlayed == before; i++) tick();
    ASSERT_GT(p->framesPlayed, before);
  }
};

// The mouse over the button, pressed, released and moved away: each rendered frame shows the state the
// button took (after the release the pointer still hovers over it: the over state). No node has a script
// object yet, so no event object is dispatched.
TEST_F(PointerInputTest, MousePressAndReleaseShowTheButtonsStatesInTheRenderedFrames) {
  SObject* b = playButton(6);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pixel(20, 20), kGreen);
  struct Step {
    int32_t kind, x;
    int32_t state;
    uint32_t shown;  // at (20, 20)
  };
  const Step steps[] = {
      {kMouseMove, 20, kButtonOver, kBlue},     {kMouseDown, 20, kButtonDown, kRed},
      {kMouseUp, 20, kButtonOver, kBlue},       {kMouseMove, 150, kButtonUp, kGreen},
      {kMouseMove, 30, kButtonOver, kBlue},     {kMouseDown, 30, kButtonDown, kRed},
      {kMouseMove, 150, kButtonOutDown, kBlue},  // dragged out while pressed
      {kMouseUp, 150, kButtonUp, kGreen},        // released outside
  };
  for (const Step& s : steps) {
    EXPECT_FALSE(mouse(s.kind, s.x, 20));
    tick();
    EXPECT_EQ(buttonStateOf(b), s.state) << "kind " << s.kind << " at " << s.x;
    EXPECT_EQ(pixel(20, 20), s.shown) << "kind " << s.kind << " at " << s.x;
    EXPECT_EQ(p->pointerPosition.x, s.x);
    EXPECT_EQ(p->pointerState, s.kind == kMouseDown || s.state == kButtonOutDown ? 1 : 0);
    EXPECT_EQ(p->pointerDisplayList, stage);
  }
}

// For content of version 5 and earlier a pointer outside the movie's frame is no pointer at all (state -1);
// later content keeps the button state it has.
class PointerOutsideTheFrameTest : public PointerInputTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PointerOutsideTheFrameTest, OnlyOldContentSeesNoPointerThere) {
  const bool old = GetParam() <= 5;
  const struct {
    int32_t kind, x, y;
    int32_t state;
  } steps[] = {
      {kMouseMove, 20, 20, 0},
      {kMouseMove, 250, 20, old ? -1 : 0},
      {kMouseDown, 20, -30, old ? -1 : 1},
      {kMouseUp, 20, -30, old ? -1 : 0},
      {kMouseDown, 20, 20, 1},
      {kMouseUp, 20, 20, 0},
  };
  ASSERT_NE(playButton(GetParam()), nullptr);
  for (const auto& s : steps) {
    mouse(s.kind, s.x, s.y);
    EXPECT_EQ(p->pointerState, s.state) << "kind " << s.kind << " at " << s.x << "," << s.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, PointerOutsideTheFrameTest, ::testing::Values(uint8_t{5}, uint8_t{6}));

// A finger lands on the button, moves on it and lifts: down while it is on the button, up once it lifted
// (a lifted finger hovers over nothing). Before content version 9 the finger shares the mouse's tracked
// button, from 9 on it has its own; the mouse's pointer state is not the finger's.
class TouchButtonTest : public PointerInputTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(TouchButtonTest, ATouchSequenceShowsTheButtonDownThenUp) {
  SObject* b = playButton(GetParam());
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(touch(kTouchBegin | kTouchMove, 20, 20));
  tick();
  EXPECT_EQ(buttonStateOf(b), kButtonDown);
  EXPECT_EQ(pixel(20, 20), kRed);
  touch(kTouchMove, 25, 30);
  tick();
  EXPECT_EQ(pixel(20, 20), kRed);
  touch(kTouchEnd, 25, 30);
  tick();
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(pixel(20, 20), kGreen);
  EXPECT_EQ(p->pointerState, -1);
}

INSTANTIATE_TEST_SUITE_P(Versions, TouchButtonTest, ::testing::Values(uint8_t{6}, uint8_t{10}));

// A DefineButton2 (id 4) whose hit area and every state show the square 1, with one condition action on
// every state change: a Play action.
void buttonWithActions(SwfWriter& w) {
  w.beginTag(34, true);
  w.writeU16(4);
  w.writeByte(0);         // no menu tracking
  w.writeU16(2 + 7 + 1);  // the offset from here to the condition actions: one record and its end
  w.writeByte(0x0F);      // up, over, down and hit area
  w.writeU16(1);          // the square
  w.writeU16(1);          // layer
  w.writeByte(0x00);      // an identity matrix
  w.writeByte(0x00);      // a colour transform that changes nothing
  w.writeByte(0);         // end of the records
  w.writeU16(0);          // the last condition action
  w.writeU16(0x00FF);     // every pointer transition
  w.writeByte(0x06);      // Play
  w.writeByte(0x00);      // end of the actions
  w.endTag();
}

// A change of a button's state through its focus (Enter on a focused button presses it) runs the actions
// the change queued at once, without waiting for the frame pass.
TEST_F(PointerInputTest, AButtonStateChangeRunsTheQueuedActionsAtOnce) {
  SwfWriter w = header(6, kStageWidth, kStageHeight, 12, 1);
  square(w, 1, 1000, 0x20A040);
  buttonWithActions(w);
  place(w, 4, 2, 0, 0);
  showFrame(w);
  load(finish(w));
  tick();
  SObject* b = childAt(root()->displayNode, 2);
  ASSERT_NE(b, nullptr);
  auto queued = [&] {
    int n = 0;
    for (int i = 0; i < 4; i++) n += p->actionList(i) ? p->actionList(i)->count() : 0;
    return n;
  };
  ASSERT_EQ(queued(), 0);
  // The press and the release each change the button's tracked state, and the release's transition has its
  // condition action queued; each has run (and left the lists) when the focus change returns.
  int afterPress = -1, afterRelease = -1;
  p->enter([&] {
    stage->setButtonFocus(b, true, kFocusByPress);
    afterPress = queued();
    stage->setButtonFocus(b, false, kFocusByPress);
    afterRelease = queued();
  });
  EXPECT_EQ(afterPress, 0);
  EXPECT_EQ(afterRelease, 0);
}

// Pressing and releasing the mouse, and a finger landing and lifting, where no button is: the button stays
// up, nothing is queued and the rendered frame is the same.
TEST_F(PointerInputTest, APressOutsideEveryButtonChangesNothing) {
  SObject* b = playButton(6);
  ASSERT_NE(b, nullptr);
  const std::vector<uint32_t> before = pixels();
  mouse(kMouseMove, 150, 100);
  mouse(kMouseDown, 150, 100);
  tick();
  mouse(kMouseUp, 150, 100);
  touch(kTouchBegin | kTouchMove, 160, 110);
  tick();
  touch(kTouchEnd, 160, 110);
  tick();
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(p->actionList(2)->count(), 0);
}

// The pointer rests beside the button; the timeline's next frame moves the button under it and the frame
// pass's re-check shows the over state without any pointer sample. The loop moves it away again: up.
TEST_F(PointerInputTest, TheFramePassRechecksAStillPointerUnderAMovedButton) {
  SObject* b = playButton(6, true);
  ASSERT_NE(b, nullptr);
  mouse(kMouseMove, 150, 20);
  tick();
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(pixel(150, 20), kWhite);
  nextFrame();
  EXPECT_EQ(root()->currentFrame, 1);
  EXPECT_EQ(childAt(root()->displayNode, 2), b);
  EXPECT_EQ(buttonStateOf(b), kButtonOver);
  EXPECT_EQ(pixel(150, 20), kBlue) << "the frame rendered after the re-check";
  nextFrame();
  EXPECT_EQ(root()->currentFrame, 0);
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(pixel(20, 20), kGreen);
  EXPECT_EQ(pixel(150, 20), kWhite);
}

// A movie with a 40-pixel green clip (a sprite, depth 3) at (20, 20) pixels; with `removed`, a second frame
// removes it.
std::vector<uint8_t> clipMovie(bool removed = false) {
  SwfWriter w =
      header(10, PlayingMovieFixture::kStageWidth, PlayingMovieFixture::kStageHeight, 12, removed ? 2 : 1);
  square(w, 1, 800, 0x20A040);
  SwfWriter frames;
  place(frames, 1, 1, 0, 0);
  showFrame(frames);
  sprite(w, 5, 1, frames);
  place(w, 5, 3, 400, 400);
  showFrame(w);
  if (removed) {
    remove(w, 3);
    showFrame(w);
  }
  return finish(w);
}

// A finger on the clip drags it (the offset between finger and clip kept) within the limits given in
// pixels; the drag ends with stopTouchDrag, and a point that never began drags nothing.
TEST_F(PointerInputTest, ATouchDragFollowsTheFingerWithinItsLimits) {
  load(clipMovie());
  tick();
  SObject* clip = childAt(root()->displayNode, 3);
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(clip->timeline(), nullptr);
  EXPECT_EQ(pixel(30, 30), kGreen);
  touch(kTouchBegin | kTouchMove, 30, 30, 7);
  p->enter([&] { p->startTouchDrag(7, clip->timeline(), false, true, 100, 0, 0, 50); });
  SPOINT none{0, 0};
  EXPECT_FALSE(p->touchDragMove(8, &none)) << "an unknown touch point";

  struct Step {
    int32_t x, y;
    int32_t tx, ty;  // the clip's position afterwards (twips)
  };
  const Step steps[] = {
      {60, 40, 1000, 600},   // 30 right, 10 down
      {190, 40, 2000, 600},  // held at the right limit, 100 pixels
      {190, 5, 2000, 0},     // and at the top
  };
  for (const Step& s : steps) {
    touch(kTouchMove, s.x, s.y, 7);
    tick();
    EXPECT_EQ(clip->matrix().tx, s.tx) << s.x << "," << s.y;
    EXPECT_EQ(clip->matrix().ty, s.ty) << s.x << "," << s.y;
  }
  EXPECT_EQ(pixel(120, 20), kGreen) << "the clip is drawn where the drag put it";
  EXPECT_EQ(pixel(30, 30), kWhite);
  EXPECT_EQ(p->pointerPosition.x, 0) << "the finger does not move the mouse's pointer";
  EXPECT_EQ(p->dragNode, nullptr) << "nor its drag";

  p->enter([&] { p->stopTouchDrag(7); });
  touch(kTouchMove, 150, 40, 7);
  EXPECT_EQ(clip->matrix().tx, 2000) << "the drag ended";
  touch(kTouchEnd, 150, 40, 7);
}

// The mouse drag moves with the pointer's moves inside the view and with its release; a move outside the
// view leaves the clip.
TEST_F(PointerInputTest, AMouseDragFollowsMovesInsideTheViewAndTheRelease) {
  load(clipMovie());
  tick();
  SObject* clip = childAt(root()->displayNode, 3);
  ASSERT_NE(clip, nullptr);
  mouse(kMouseMove, 30, 30);
  p->enter([&] { p->startDrag(clip->timeline(), false, false, 0, 0, 0, 0); });
  mouse(kMouseMove, 40, 30);
  EXPECT_EQ(clip->matrix().tx, 600);
  mouse(kMouseMove, 250, 30);
  EXPECT_EQ(clip->matrix().tx, 600) << "outside the view";
  mouse(kMouseDown, 250, 30);
  mouse(kMouseUp, 50, 50);
  EXPECT_EQ(clip->matrix().tx, 800);
  EXPECT_EQ(clip->matrix().ty, 800);
  tick();
  EXPECT_EQ(pixel(45, 45), kGreen);
  EXPECT_EQ(pixel(30, 30), kWhite);
}

// The timeline removes the clip a finger drags: the player's display list tells the pointer input, so the
// touch point lets go of it and its drag ends.
TEST_F(PointerInputTest, ANodeThatLeavesTheStageEndsItsTouchDrag) {
  load(clipMovie(true));
  tick();
  SObject* clip = childAt(root()->displayNode, 3);
  ASSERT_NE(clip, nullptr);
  touch(kTouchBegin | kTouchMove, 30, 30, 7);
  p->enter([&] { p->startTouchDrag(7, clip->timeline(), true, false, 0, 0, 0, 0); });
  auto* pointer = dynamic_cast<PlayerPointer*>(p->pointerInput.get());
  ASSERT_NE(pointer, nullptr) << "the player owns its pointer input";
  PointerDispatcher::TouchPointState* point = pointer->dispatcher().touchPoint(7);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(displayNode(point->dragNode), clip);
  nextFrame();
  EXPECT_EQ(childAt(root()->displayNode, 3), nullptr);
  EXPECT_EQ(point->dragNode, nullptr);
  EXPECT_FALSE(point->dragging);
  SPOINT to{60, 40};
  EXPECT_FALSE(p->touchDragMove(7, &to));
  touch(kTouchEnd, 60, 40, 7);
}

// A view showing the stage at `pixelsPerTwip` (0.05: one stage pixel a view pixel).
class ScaledView : public FixedView {
 public:
  explicit ScaledView(float pixelsPerTwip) : scale_(pixelsPerTwip) {}
  MATRIX stageToViewMatrix() const override { return MATRIX::scaleFloat(scale_, scale_); }

 private:
  float scale_;
};

// A 600-twip button (id 4, depth 2) at (400, 400) twips and a clip (depth 3) at (1200, 400) twips holding a
// 600-twip blue shape, on a stage the view shows at its scale (4000 x 3000 twips: one stage pixel a view
// pixel; 2000 x 1500: two); two frames, so that the playhead keeps moving.
std::vector<uint8_t> hitEdgesMovie(int32_t stageWidth, int32_t stageHeight) {
  SwfWriter w = header(6, stageWidth, stageHeight, 12, 2);
  square(w, 1, 600, 0x20A040);
  square(w, 2, 600, 0x2040E0);
  square(w, 3, 600, 0xE02020);
  legacyButton(w, 4, {{kRecordUp | kRecordHitTest, 1}, {kRecordOver, 2}, {kRecordDown, 3}});
  square(w, 5, 600, 0x2040E0);
  SwfWriter frames;
  place(frames, 5, 1, 0, 0);
  showFrame(frames);
  sprite(w, 6, 1, frames);
  place(w, 4, 2, 400, 400);
  place(w, 6, 3, 1200, 400);
  showFrame(w);
  showFrame(w);
  return finish(w);
}

// After several rendered frames (whose drawing left the nodes' edges built in the canvas's units), the
// pointer hits the button and the shape exactly where their pixels are drawn: a press just inside an edge
// finds them (in a legacy movie the clip that holds the shape is the target), one just outside does not,
// whatever the view's scale.
class PointerHitEdgesTest : public PointerInputTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PointerHitEdgesTest, ThePointerHitsWhatIsDrawnAfterRenderedFrames) {
  const int32_t zoom = GetParam();  // view pixels per stage pixel
  ScaledView scaled(0.05f * float(zoom));
  stage->setView(&scaled);
  load(hitEdgesMovie(kStageWidth / zoom, kStageHeight / zoom));
  tick();
  for (int i = 0; i < 4; i++) nextFrame();
  SObject* button = childAt(root()->displayNode, 2);
  SObject* clip = childAt(root()->displayNode, 3);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(clip, nullptr);
  auto* pointer = dynamic_cast<PlayerPointer*>(p->pointerInput.get());
  ASSERT_NE(pointer, nullptr);

  // The drawn edges in view pixels: the button from 20 to 50 stage pixels, the shape from 60 to 90.
  const int32_t y = 35 * zoom;
  const int32_t buttonPoints[] = {20 * zoom - 1, 20 * zoom, 50 * zoom - 1, 50 * zoom};
  for (int32_t x : buttonPoints) {
    const bool drawn = pixel(x, y) == kGreen;
    EXPECT_EQ(drawn, x >= 20 * zoom && x < 50 * zoom) << "at " << x;
    mouse(kMouseMove, x, y);
    mouse(kMouseDown, x, y);
    EXPECT_EQ(buttonStateOf(button) == kButtonDown, drawn) << "pressed at " << x << ", zoom " << zoom;
    mouse(kMouseUp, x, y);
    mouse(kMouseMove, 190, 140);
    tick();
    EXPECT_EQ(buttonStateOf(button), kButtonUp);
    bool hitsButton = false;
    p->enter([&] { hitsButton = stage->buttonTargetAt(x, y) == button; });
    EXPECT_EQ(hitsButton, drawn) << "the button tracking's target at " << x;
  }
  const int32_t shapePoints[] = {60 * zoom - 1, 60 * zoom, 90 * zoom - 1, 90 * zoom};
  for (int32_t x : shapePoints) {
    const bool drawn = pixel(x, y) == kBlue;
    EXPECT_EQ(drawn, x >= 60 * zoom && x < 90 * zoom) << "at " << x;
    touch(kTouchBegin | kTouchMove, x, y, 3);
    PointerDispatcher::TouchPointState* point = pointer->dispatcher().touchPoint(3);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->beginTarget == pointerNode(clip), drawn) << "touched at " << x << ", zoom " << zoom;
    touch(kTouchEnd, x, y, 3);
    tick();
  }
  stage->setView(&view);
}

INSTANTIATE_TEST_SUITE_P(Zooms, PointerHitEdgesTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace tarro::testing
