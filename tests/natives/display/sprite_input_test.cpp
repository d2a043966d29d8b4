// Sprites under the pointer in the real player: a probe movie fed through the load road and ticked on the
// virtual clock, with the View the component factory makes over its display list, so that the pointer
// reaches the player through the platform's entry points. Frame 1's script makes two sprites on the root:
// "owner", a 20-pixel square at (10, 10) pixels, and "area", a 40-pixel square at (100, 60), and listens to
// their presses. Drags with and without lock centre and bounds, the drop target they leave, touch drags of
// one finger, the hit area, and the render event that `invalidate` asks for.
#include <memory>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_parts.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::TouchEventData;

class SpriteInputTest : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    movie.p->enter([&] {
      coreplayer::ComponentFactory factory;
      std::unique_ptr<coreplayer::StageView> made = factory.makeView(movie.p, movie.stage);
      view.reset(dynamic_cast<coreplayer::View*>(made.release()));
      ASSERT_NE(view, nullptr);
      view->setClient(std::make_unique<coreplayer::OffscreenViewClient>(
          view.get(), coreplayer::SRECT{0, tarro::testing::PlayingMovie::kViewWidth, 0,
                                        tarro::testing::PlayingMovie::kViewHeight}));
      movie.stage->resizeView(0);
    });
    describe = [this](korvex::ScriptObject* e) {
      Atom name = get(get(e->toAtom(), "target"), "name");
      return text(get(e->toAtom(), "type")) + " " + (korvex::isNull(name) ? "null" : text(name));
    };
    ASSERT_TRUE(play(probeMovie(), [&] {
      owner = square("owner", 10, 10, 20);
      area = square("area", 100, 60, 40);
      for (Atom s : {owner, area}) call(s, "addEventListener", {str("mouseDown"), handler()});
      // Before the main list first shows the root: counted in its window all the same.
      call(root()->toAtom(), "addEventListener", {str("touchEnd"), handler()});
      if (extraScript) extraScript();
    }));
    movie.p->playing = true;
  }
  void TearDown() override {
    movie.p->enter([&] { view.reset(); });
    ProbeMovie::TearDown();
  }

  // A sprite named `name` on the root holding a square of `size` pixels at (x, y).
  Atom square(const char* name, double x, double y, double size) {
    Atom s = construct(toplevel->platformClass(ids::kClass_Sprite), {});
    set(s, "name", str(name));
    Atom g = get(s, "graphics");
    call(g, "beginFill", {integer(0x2040E0)});
    call(g, "drawRect", {num(0), num(0), num(size), num(size)});
    call(g, "endFill");
    set(s, "x", num(x));
    set(s, "y", num(y));
    call(root()->toAtom(), "addChild", {s});
    return s;
  }
  Atom rectangle(double x, double y, double w, double h) {
    return construct(toplevel->platformClass(ids::kClass_Rectangle), {num(x), num(y), num(w), num(h)});
  }
  // The platform's pointer at a view pixel, then a frame's time.
  void press(int32_t x, int32_t y) {
    pointer([&] { view->handleMouseDown(x, y, 1); });
  }
  void moveTo(int32_t x, int32_t y) {
    pointer([&] { view->handleMouseMove(x, y, false); });
  }
  void release(int32_t x, int32_t y) {
    pointer([&] { view->handleMouseUp(x, y, 1); });
  }
  void finger(uint8_t stage, int32_t id, float x, float y) {
    TouchEventData t;
    t.id = id;
    t.primaryPoint = id == 1;
    t.stage = stage;
    t.x = x;
    t.y = y;
    pointer([&] { view->handleTouch(t); });
  }
  template <class Work>
  void pointer(Work&& work) {
    work();
    movie.tick(34);
  }
  // A script call made between frames (the natives these reach need no code context).
  Atom script(Atom receiver, const char* name, std::initializer_list<Atom> args = {}) {
    Atom out = korvex::kUndefinedAtom;
    movie.p->enter([&] {
      if (errorOf([&] { out = call(receiver, name, args); }) != -1)
        ADD_FAILURE() << name << ": " << text(thrown);
    });
    return out;
  }
  // Work under the root movie's code context, as its own code runs.
  void asMovieCode(const std::function<void()>& work) {
    movie.p->enter([&] {
      coreplayer::ScriptPlayer* m = movie.root();
      auto* context = coreplayer::PlayerCodeContext::create(movie.p->gc, core->domainEnvOfMovie(m), m,
                                                            core->scriptHooks()->securityContextOf(m));
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  std::vector<double> position(Atom s) { return {number(get(s, "x")), number(get(s, "y"))}; }
  std::string nameOf(Atom object) { return korvex::isNull(object) ? "null" : text(get(object, "name")); }

  std::unique_ptr<coreplayer::View> view;
  std::function<void()> extraScript;
  Atom owner = 0, area = 0;
};

TEST_F(SpriteInputTest, ADragKeepsTheOffsetOrTheCentreAndStaysInsideItsBounds) {
  press(15, 15);
  script(owner, "startDrag");
  moveTo(45, 35);
  EXPECT_EQ(position(owner), (std::vector<double>{40, 30})) << "the offset to the pointer is kept";
  release(45, 35);
  script(owner, "stopDrag");
  moveTo(80, 80);
  EXPECT_EQ(position(owner), (std::vector<double>{40, 30})) << "a stopped drag follows nothing";

  script(owner, "startDrag", {korvex::kTrueAtom});
  moveTo(70, 50);
  EXPECT_EQ(position(owner), (std::vector<double>{70, 50})) << "lock centre: the origin under the pointer";
  script(owner, "stopDrag");

  Atom bounds = 0;
  movie.p->enter([&] { bounds = rectangle(20, 10, 30, 25); });
  script(owner, "startDrag", {korvex::kTrueAtom, bounds});
  moveTo(190, 140);
  EXPECT_EQ(position(owner), (std::vector<double>{50, 35})) << "held at the far corner";
  moveTo(0, 0);
  EXPECT_EQ(position(owner), (std::vector<double>{20, 10})) << "held at the near corner";
  script(owner, "stopDrag");
}

TEST_F(SpriteInputTest, TheDropTargetIsWhatLiesUnderTheDraggedSpriteWhenTheDragEnds) {
  EXPECT_EQ(nameOf(get(owner, "dropTarget")), "null") << "no drag yet";
  script(owner, "startDrag", {korvex::kTrueAtom});
  moveTo(110, 70);
  script(owner, "stopDrag");
  EXPECT_EQ(nameOf(get(owner, "dropTarget")), "area");
  script(owner, "startDrag", {korvex::kTrueAtom});
  moveTo(170, 20);
  script(owner, "stopDrag");
  EXPECT_EQ(nameOf(get(owner, "dropTarget")), "null") << "dropped on nothing";
}

TEST_F(SpriteInputTest, ATouchDragFollowsItsOwnFingerOnly) {
  asMovieCode([&] { call(owner, "addEventListener", {str("touchBegin"), handler()}); });
  finger(coreplayer::kTouchBegin, 1, 15, 15);
  finger(coreplayer::kTouchBegin, 2, 150, 120);
  ASSERT_EQ(events, (std::vector<std::string>{"touchBegin owner"})) << "the first finger is on the sprite";
  script(owner, "startTouchDrag", {integer(1)});
  finger(coreplayer::kTouchMove, 2, 160, 130);
  EXPECT_EQ(position(owner), (std::vector<double>{10, 10})) << "another finger's move";
  finger(coreplayer::kTouchMove, 1, 35, 25);
  EXPECT_EQ(position(owner), (std::vector<double>{30, 20})) << "its own finger's move";
  script(owner, "stopTouchDrag", {integer(1)});
  finger(coreplayer::kTouchMove, 1, 60, 60);
  EXPECT_EQ(position(owner), (std::vector<double>{30, 20})) << "after stopTouchDrag";
  finger(coreplayer::kTouchEnd, 1, 60, 60);
  finger(coreplayer::kTouchEnd, 2, 160, 130);
}

TEST_F(SpriteInputTest, ATouchListenerAddedInTheFirstFrameHearsTouches) {
  finger(coreplayer::kTouchBegin, 1, 15, 15);
  finger(coreplayer::kTouchEnd, 1, 15, 15);
  EXPECT_EQ(events, (std::vector<std::string>{"touchEnd owner"})) << "bubbled up to the root";
  asMovieCode([&] { call(root()->toAtom(), "removeEventListener", {str("touchEnd"), handler()}); });
  events.clear();
  finger(coreplayer::kTouchBegin, 1, 15, 15);
  finger(coreplayer::kTouchEnd, 1, 15, 15);
  EXPECT_TRUE(events.empty()) << "no touch listener is left";
}

TEST_F(SpriteInputTest, AHitAreaTakesThePointerForItsSprite) {
  set(area, "mouseEnabled", korvex::kFalseAtom);
  movie.p->enter([&] { set(owner, "hitArea", area); });
  EXPECT_EQ(get(owner, "hitArea"), area);
  press(120, 80);
  release(120, 80);
  press(15, 15);
  release(15, 15);
  EXPECT_EQ(events, (std::vector<std::string>{"mouseDown owner"}))
      << "the hit area's square presses the owner, the owner's own square nothing";
  events.clear();
  movie.p->enter([&] { set(owner, "hitArea", korvex::kNullObjectAtom); });
  press(15, 15);
  release(15, 15);
  press(120, 80);
  release(120, 80);
  EXPECT_EQ(events, (std::vector<std::string>{"mouseDown owner"})) << "its own square again";
}

TEST_F(SpriteInputTest, ASpriteInButtonModeShowsTheHandUnlessItsUseHandCursorIsFalse) {
  auto cursorAt = [&](int32_t x, int32_t y) {
    moveTo(x, y);
    int32_t kind = -1;
    movie.p->enter([&] { kind = view->computeCursor(); });
    return kind;
  };
  EXPECT_EQ(cursorAt(15, 15), 1) << "a plain sprite";
  movie.p->enter([&] {
    set(owner, "buttonMode", korvex::kTrueAtom);
    set(area, "buttonMode", korvex::kTrueAtom);
    set(area, "useHandCursor", korvex::kFalseAtom);
  });
  EXPECT_EQ(get(owner, "buttonMode"), korvex::kTrueAtom);
  EXPECT_EQ(get(area, "useHandCursor"), korvex::kFalseAtom);
  EXPECT_EQ(cursorAt(16, 16), 2) << "button mode";
  EXPECT_EQ(cursorAt(120, 80), 1) << "button mode without the hand cursor";
  EXPECT_EQ(cursorAt(170, 20), 1) << "nothing";
  EXPECT_EQ(cursorAt(15, 15), 2);
  movie.p->enter([&] { movie.p->setPointerVisible(false); });
  EXPECT_EQ(cursorAt(16, 16), 0) << "hidden by script";
  movie.p->enter([&] { movie.p->setPointerVisible(true); });
  // useHandCursor is asked once per object: a change shows once the pointer was over another object.
  movie.p->enter([&] { set(owner, "useHandCursor", korvex::kFalseAtom); });
  EXPECT_EQ(cursorAt(15, 15), 2);
  EXPECT_EQ(cursorAt(120, 80), 1);
  EXPECT_EQ(cursorAt(15, 15), 1);
}

TEST_F(SpriteInputTest, InvalidateSendsRenderOnceBeforeTheNextRender) {
  Atom stage = get(root()->toAtom(), "stage");
  asMovieCode([&] {
    call(stage, "addEventListener", {str("render"), handler()});
    call(owner, "addEventListener", {str("render"), handler()});
  });
  events.clear();
  movie.tick(34);
  EXPECT_TRUE(events.empty()) << "nothing asked for a render event";
  asMovieCode([&] { call(stage, "invalidate"); });
  asMovieCode([&] { call(stage, "invalidate"); });
  movie.tick(34);
  EXPECT_EQ(events, (std::vector<std::string>{"render null", "render owner"}))
      << "once per listener, however often it was asked";
  events.clear();
  movie.tick(34);
  EXPECT_TRUE(events.empty()) << "the request was used up";
}

}  // namespace
}  // namespace natives_testing
