// What nodes and the core ask of the display objects (the bridge and the hooks), and an object whose node
// went: every native then answers its empty value and ignores writes.
#include "natives/display/display_bridge.h"
#include "natives/events/event_dispatch.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

class DisplayBridgeTest : public DisplayWorld {};

TEST_F(DisplayBridgeTest, NodesReadTheObjectsFlagsThroughTheBridge) {
  run([&] {
    coreplayer::DisplayObjectBridge* bridge = player->nodeHost()->displayObjects();
    DisplayObject* object = objectOf(c);
    EXPECT_TRUE(bridge->mouseEnabled(object));
    object->setFlag(DisplayObject::kMouseEnabled, false);
    EXPECT_FALSE(bridge->mouseEnabled(object));
    EXPECT_EQ(read(c, "mouseEnabled"), korvex::kFalseAtom);
    EXPECT_EQ(read(c, "mouseChildren"), korvex::kTrueAtom);
    EXPECT_FALSE(bridge->isSimpleButton(object));
    EXPECT_FALSE(bridge->isSpriteInButtonMode(object));
    object->setFlag(DisplayObject::kButtonMode, true);
    EXPECT_TRUE(bridge->isSpriteInButtonMode(object));
    EXPECT_EQ(read(c, "doubleClickEnabled"), korvex::kFalseAtom);
    write(c, "doubleClickEnabled", korvex::kTrueAtom);
    EXPECT_TRUE(object->hasFlag(DisplayObject::kDoubleClickEnabled));
  });
}

TEST_F(DisplayBridgeTest, APropagationBoundaryEndsTheChainAtTheObjectThatHasIt) {
  run([&] {
    objectOf(b)->setFlag(DisplayObject::kHiddenFromScript, true);
    EXPECT_TRUE(player->nodeHost()->displayObjects()->hasBoundaryFlag(objectOf(b)));
    coreplayer::PropagationChain chain(player->gc, coreplayer::kPropagationChainReserve);
    coreplayer::buildPropagationChain(objectOf(c), chain);
    ASSERT_EQ(chain.length(), 2u);
    EXPECT_EQ(chain.get(0), c);
    EXPECT_EQ(chain.get(1), b);
  });
}

TEST_F(DisplayBridgeTest, AnObjectWhoseNodeWentAnswersEmptyValues) {
  run([&] {
    DisplayObject* object = objectOf(c);
    keep[10] = object;
    coreplayer::ScriptHooks* hooks = core->scriptHooks();
    EXPECT_TRUE(hooks->isLiveDisplayObject(object));
    EXPECT_EQ(hooks->securityContextOfObject(object), object->securityContext());
    b->unlinkChild(c);
    c->destroy();
    EXPECT_EQ(object->node(), nullptr) << "the node's teardown unlinks its object";
    EXPECT_FALSE(hooks->isLiveDisplayObject(object));
    Atom o = object->toAtom();
    withCode([&] {
      set(o, "x", num(12));
      EXPECT_EQ(number(get(o, "x")), 0);
      EXPECT_EQ(get(o, "visible"), korvex::kFalseAtom);
      EXPECT_TRUE(korvex::isNullOrUndefined(get(o, "name")));
      EXPECT_TRUE(korvex::isNullOrUndefined(get(o, "parent")));
      EXPECT_EQ(call(o, "getBounds", {korvex::kNullObjectAtom}), korvex::kNullObjectAtom);
      EXPECT_EQ(object->getWindow(), nullptr);
    });
  });
}

}  // namespace
}  // namespace natives_testing
