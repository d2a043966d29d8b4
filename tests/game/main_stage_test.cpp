// The main window's Stage as the game's movie meets it, in the real player fed through the load road and
// ticked on the virtual clock: the root sits on a stage the player made, the stage answers the window's
// size, the frame pass's "enterFrame" reaches the stage and the objects on it once a frame, and mouse input
// from the platform view reaches the object under the pointer at its stage position and bubbles to the
// stage, where a listener reads the event's local and stage coordinates through MouseEvent's natives.
#include <memory>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class MainStage : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
  korvex::Atom make(const char* className, std::initializer_list<korvex::Atom> args = {}) {
    return construct(gameClass(className), args);
  }
  korvex::Atom rootObject() {
    coreplayer::SObject* node = movie.root()->displayNode;
    auto* object = node ? static_cast<korvex::ScriptObject*>(node->getScriptObject()) : nullptr;
    return object ? object->toAtom() : korvex::kNullObjectAtom;
  }
  // A log (kept in keep[slot]) and its own push as a listener (keep[slot + 1]).
  korvex::Atom logInto(int slot, korvex::Atom* log) {
    *log = make("Array");
    korvex::Atom push = get(*log, "push", packageNs("http://tarro.org/AS3/2006/builtin"));
    keep[slot] = object(*log);
    keep[slot + 1] = object(push);
    return push;
  }
};

TEST_F(MainStage, TheRootSitsOnTheStageThePlayerMadeForTheWindow) {
  coreplayer::PlayerDisplayList* list = window();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->rootNode(), nullptr);
  auto* made = static_cast<korvex::ScriptObject*>(list->rootNode()->getScriptObject());
  ASSERT_NE(made, nullptr) << "the window's root node holds its Stage";
  EXPECT_EQ(core->stage(), made);
  run([&] {
    korvex::Atom stage = get(rootObject(), "stage");
    ASSERT_EQ(stage, made->toAtom());
    EXPECT_EQ(get(stage, "stage"), stage);
    EXPECT_EQ(number(get(stage, "stageWidth")), list->stageWidth);
    EXPECT_EQ(number(get(stage, "stageHeight")), list->stageHeight);
    EXPECT_EQ(number(get(stage, "stageWidth")), PlayingMovie::kViewWidth);
    EXPECT_EQ(number(get(stage, "stageHeight")), PlayingMovie::kViewHeight);
    EXPECT_EQ(errorOf([&] { construct(gameClass("vexil.display.Stage")); }), 2012)
        << "only the player makes a Stage";
  });
  // A window keeps the one stage it has.
  movie.p->enter([&] { EXPECT_EQ(core->createStage(toplevel, nullptr, list), made); });
  EXPECT_EQ(static_cast<korvex::ScriptObject*>(list->rootNode()->getScriptObject()), made);
}

TEST_F(MainStage, EnterFrameReachesTheStageAndASpriteOnItOnceATick) {
  korvex::Atom sprite = 0, stageLog = 0, spriteLog = 0;
  run([&] {
    korvex::Atom stage = get(rootObject(), "stage");
    sprite = make("vexil.display.Sprite");
    keep[2] = object(sprite);
    call(stage, "addChild", {sprite});
    EXPECT_EQ(get(sprite, "stage"), stage);
    call(stage, "addEventListener", {str("enterFrame"), logInto(3, &stageLog)});
    call(sprite, "addEventListener", {str("enterFrame"), logInto(5, &spriteLog)});
  });
  for (int i = 0; i < 4; i++) tick(34);
  run([&] {
    EXPECT_EQ(number(get(stageLog, "length")), 4) << "one event a frame";
    EXPECT_EQ(number(get(spriteLog, "length")), 4);
    EXPECT_EQ(get(call(stageLog, "pop"), "target"), get(rootObject(), "stage"));
    EXPECT_EQ(get(call(spriteLog, "pop"), "target"), sprite);
  });
}

TEST_F(MainStage, MouseInputFromTheViewReachesTheSpriteUnderThePointer) {
  makeView();
  korvex::Atom log = 0, stageLog = 0;
  run([&] {
    korvex::Atom stage = get(rootObject(), "stage");
    korvex::Atom sprite = make("vexil.display.Sprite");
    keep[2] = object(sprite);
    korvex::Atom graphics = get(sprite, "graphics");
    call(graphics, "beginFill", {integer(0xFF0000)});
    call(graphics, "drawRect", {integer(0), integer(0), integer(40), integer(40)});
    call(graphics, "endFill");
    set(sprite, "x", integer(100));
    set(sprite, "y", integer(50));
    call(stage, "addChild", {sprite});
    korvex::Atom push = logInto(3, &log);
    korvex::Atom onStage = logInto(5, &stageLog);
    for (const char* type : {"mouseDown", "mouseMove", "mouseUp"}) {
      call(sprite, "addEventListener", {str(type), push});
      call(stage, "addEventListener", {str(type), onStage});
    }
  });
  tick(34);
  movie.p->enter([&] {
    view->handleMouseMove(110, 60, true);
    view->handleMouseDown(110, 60, 1);
    view->handleMouseMove(120, 70, false);
    view->handleMouseUp(120, 70, 1);
    view->handleMouseMove(190, 140, false);  // off the sprite: the stage's own
  });
  tick(34);
  run([&] {
    // Each event's local point goes back to the stage through the sprite's own transformation: the stage
    // position the pointer had, which the event's stageX and stageY answer too. One on the stage itself has
    // the stage's own coordinates.
    korvex::Atom sprite = static_cast<korvex::ScriptObject*>(keep[2])->toAtom();
    auto describe = [&](korvex::Atom event) {
      korvex::Atom target = get(event, "target");
      const double localX = number(get(event, "localX")), localY = number(get(event, "localY"));
      korvex::Atom at = call(target, "localToGlobal", {make("vexil.geom.Point", {num(localX), num(localY)})});
      EXPECT_EQ(number(get(event, "stageX")), number(get(at, "x")));
      EXPECT_EQ(number(get(event, "stageY")), number(get(at, "y")));
      if (target == sprite) {
        EXPECT_EQ(localX, number(get(event, "stageX")) - 100) << "the sprite lies at (100, 50)";
        EXPECT_EQ(localY, number(get(event, "stageY")) - 50);
      }
      return text(get(event, "type")) + "@" + std::to_string(int(number(get(event, "stageX")))) + "," +
             std::to_string(int(number(get(event, "stageY")))) + (target == sprite ? "" : " on the stage");
    };
    std::vector<std::string> seen, onStage;
    for (int i = 0, n = int(number(get(log, "length"))); i < n; i++)
      seen.push_back(describe(call(log, "shift")));
    for (int i = 0, n = int(number(get(stageLog, "length"))); i < n; i++)
      onStage.push_back(describe(call(stageLog, "shift")));
    const std::vector<std::string> expected{"mouseMove@110,60", "mouseDown@110,60", "mouseMove@120,70",
                                            "mouseUp@120,70"};
    EXPECT_EQ(seen, expected);
    std::vector<std::string> bubbled = expected;
    bubbled.push_back("mouseMove@190,140 on the stage");
    EXPECT_EQ(onStage, bubbled) << "the sprite's events bubble to the stage, which also gets its own";
  });
}

}  // namespace
}  // namespace tarro::testing
