// The display half of event dispatch over timeline sprites: the window's frame and render lists reached
// through the display objects, capture, target and bubble along stage, A, B and C with the stop rules, the
// stage's filter of listeners registered by code that may not access the target, willTrigger along the
// chain, and the event operations over display trees.
#include "natives/display/display_events.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_broadcasts.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class DisplayEventsTest : public DisplayWorld {
 protected:
  // A listener kept alive in keep[slot]; its handler closure.
  Atom listener(const char* name, size_t slot) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    return handlerOf(l);
  }
  coreplayer::StageListeners* window() { return core->stageListeners(stage); }
  // Stage overrides addEventListener with a member of the stage natives, which are not written yet: the
  // stage's listeners are registered through the dispatcher's own registration, as that member will.
  void addToStage(const char* type, Atom handler, bool useCapture = false) {
    withCode([&] {
      stage->addEventListener(core->internConstantString(type), object(handler), useCapture, 0, false);
    });
  }
  std::vector<std::string> deliveries() {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.listener + "/" + std::to_string(d.phase));
    return out;
  }
};

TEST_F(DisplayEventsTest, EnterFrameOfADisplayedObjectEntersItsWindowsListUntilTheLastRemoval) {
  run([&] {
    EXPECT_EQ(objectOf(a)->getWindow(), window());
    Atom first = listener("first", 10), second = listener("second", 11);
    auto& list = window()->frameListeners(coreplayer::StageListeners::kEnterFrame);
    add(atomOf(a), "enterFrame", first);
    add(atomOf(a), "enterFrame", second);
    EXPECT_GE(list.indexOf(objectOf(a)), 0);
    remove(atomOf(a), "enterFrame", first);
    EXPECT_GE(list.indexOf(objectOf(a)), 0) << "one registration is left";
    remove(atomOf(a), "enterFrame", second);
    EXPECT_LT(list.indexOf(objectOf(a)), 0);
  });
}

TEST_F(DisplayEventsTest, RenderOffTheStageWaitsUntilTheNodeReachesTheWindow) {
  run([&] {
    SObject* made = nullptr;
    Atom sprite = korvex::kUndefinedAtom;
    withCode([&] {
      sprite = construct(platformClass(ids::kClass_Shape), {});
      keep[12] = object(sprite);
      made = core->createNodeForScriptObject(object(sprite), movie->findCharacter(kSpriteC), nullptr);
      static_cast<DisplayObject*>(object(sprite))->setSObject(made);
    });
    keep[13] = made;
    EXPECT_EQ(objectOf(made)->getWindow(), nullptr);
    const uint32_t before = window()->renderListenerCount();
    add(sprite, "render", listener("render", 14));
    EXPECT_EQ(window()->renderListenerCount(), before);
    EXPECT_EQ(objectOf(made)->listeners()->pendingRender.length(), 1u);
    // The node joins the stage's display list; the object's added events register what was pending.
    rootNode->linkChild(made);
    made->setRenderSurface(rootNode->renderSurface());
    ASSERT_NE(objectOf(made)->getWindow(), nullptr);
    core->scriptHooks()->dispatchAdded(objectOf(made));
    EXPECT_EQ(window()->renderListenerCount(), before + 1);
    EXPECT_EQ(objectOf(made)->listeners()->pendingRender.length(), 0u);
  });
}

TEST_F(DisplayEventsTest, CaptureTargetAndBubbleRunAlongTheStageAndTheTimelineChain) {
  run([&] {
    size_t slot = 10;
    for (auto [node, name] : {std::pair{(SObject*)nullptr, "stage"}, {a, "A"}, {b, "B"}, {c, "C"}}) {
      Atom capture = listener((std::string(name) + "-capture").c_str(), slot++);
      Atom bubble = listener(name, slot++);
      if (!node) {
        addToStage("ping", capture, true);
        addToStage("ping", bubble);
        continue;
      }
      add(atomOf(node), "ping", capture, true);
      add(atomOf(node), "ping", bubble, false);
    }
    dispatch(atomOf(c), newEvent("ping", true));
    EXPECT_EQ(deliveries(), (std::vector<std::string>{"stage-capture/1", "A-capture/1", "B-capture/1", "C/2",
                                                      "B/3", "A/3", "stage/3"}));
    // A stop in the capture phase ends the path after the current object's listeners.
    log.clear();
    actions["A-capture"] = [this](coreplayer::EventObject* e) { call(e->toAtom(), "stopPropagation"); };
    dispatch(atomOf(c), newEvent("ping", true));
    EXPECT_EQ(deliveries(), (std::vector<std::string>{"stage-capture/1", "A-capture/1"}));
    // An event that does not bubble ends at its target.
    log.clear();
    actions.clear();
    dispatch(atomOf(c), newEvent("ping", false));
    EXPECT_EQ(deliveries(),
              (std::vector<std::string>{"stage-capture/1", "A-capture/1", "B-capture/1", "C/2"}));
  });
}

TEST_F(DisplayEventsTest, AStageListenerOfCodeThatMayNotAccessTheTargetIsSkipped) {
  run([&] {
    Atom own = listener("own", 10), other = listener("other", 11);
    addToStage("ping", own);
    // Registered by code of another security context (a dispatcher stands in for that movie's context).
    Atom foreign = newDispatcher();
    keep[12] = object(foreign);
    auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                          object(foreign));
    {
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      stage->addEventListener(core->internConstantString("ping"), object(other), false, 0, false);
    }
    dispatch(atomOf(c), newEvent("ping", true));
    EXPECT_EQ(deliveries(), (std::vector<std::string>{"own/3"}));
  });
}

TEST_F(DisplayEventsTest, WillTriggerSeesListenersAlongTheChain) {
  run([&] {
    add(atomOf(a), "ping", listener("A", 10));
    withCode([&] {
      EXPECT_EQ(call(atomOf(c), "willTrigger", {str("ping")}), korvex::kTrueAtom);
      EXPECT_EQ(call(atomOf(c), "hasEventListener", {str("ping")}), korvex::kFalseAtom);
      EXPECT_EQ(call(atomOf(d), "willTrigger", {str("ping")}), korvex::kFalseAtom);
    });
  });
}

TEST_F(DisplayEventsTest, TreeEventsReachEveryScriptedNodeDepthFirst) {
  run([&] {
    size_t slot = 10;
    for (auto [node, name] : {std::pair{a, "A"}, {b, "B"}, {c, "C"}})
      add(atomOf(node), "tick", listener(name, slot++));
    coreplayer::dispatchSimpleEventInTree(objectOf(a), core->internConstantString("tick"), false, false, a);
    EXPECT_EQ(deliveries(), (std::vector<std::string>{"A/2", "B/2", "C/2"}));
    EXPECT_TRUE(coreplayer::isDisplayObjectOnStage(objectOf(c)));
    rootNode->unlinkChild(a);
    EXPECT_FALSE(coreplayer::isDisplayObjectOnStage(objectOf(c)));
    rootNode->linkChild(a);
  });
}

TEST_F(DisplayEventsTest, AFlagPropertyIsSetOnlyWhenTheEventHasIt) {
  run([&] {
    Atom holder = construct(toplevel->objectClass(), {});
    keep[10] = object(holder);
    set(holder, "isRelatedObjectInaccessible", korvex::kFalseAtom);
    coreplayer::setEventFlagProperty(objectOf(c), object(holder), "isRelatedObjectInaccessible", true);
    EXPECT_EQ(get(holder, "isRelatedObjectInaccessible"), korvex::kTrueAtom);
    coreplayer::setEventFlagProperty(objectOf(c), object(holder), "missing", true);
    EXPECT_EQ(get(holder, "missing"), korvex::kUndefinedAtom) << "an object without the property keeps none";
    // A property that cannot be written (Event's bubbles has no setter) leaves the event as it was.
    Atom plain = newEvent("ping");
    keep[11] = object(plain);
    coreplayer::setEventFlagProperty(objectOf(c), object(plain), "bubbles", true);
    EXPECT_EQ(get(plain, "bubbles"), korvex::kFalseAtom);
  });
}

TEST_F(DisplayEventsTest, TheVsyncAvailabilityEventIsBuiltOnlyForAListener) {
  run([&] {
    korvex::String* type = core->internConstantString("vSyncStateChangeAvailability");
    countAllocations();
    EXPECT_FALSE(coreplayer::dispatchVsyncStateChangeAvailabilityEvent(stage, type, false, false, true));
    player->gc->allocationObserver = nullptr;
    EXPECT_EQ(constructed(platformClass(ids::kClass_VsyncStateChangeAvailabilityEvent)), 0);
  });
}

}  // namespace
}  // namespace natives_testing
