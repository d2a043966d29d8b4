// Mouse, MouseCursorData, MouseEvent and XMLUI as a movie's code uses them: no cursor on this platform
// whatever is set, hide and show through the core player's pointer switch, the cursor data's stored members
// and their checks, a mouse event's stage point through its target's node and its request for a frame
// after the event, and the authoring bridge's refusals.
#include <cmath>
#include <memory>
#include <string>

#include "natives/display/mouse_cursor_data_object.h"
#include "player/core/avm/cursor_manager.h"
#include "player/core/player/player_parts.h"
#include "vm/lib/vm_string.h"

#include "tests/natives/events/utils/utils_world.h"

namespace natives_testing {
namespace {

class MouseNativesTest : public UtilsWorld {
 protected:
  Atom mouse() { return classNamed("vexil.ui.Mouse")->toAtom(); }
  Atom mouseEvent(double localX, double localY) {
    return construct(classNamed("vexil.events.MouseEvent"),
                     {str("click"), korvex::kTrueAtom, korvex::kFalseAtom, num(localX), num(localY)});
  }
  // event dispatched to target, with a listener there so that the dispatch sets the target.
  void dispatchTo(Atom target, Atom event) {
    Atom log = construct(classNamed("Array"));
    keep[11] = object(log);
    call(target, "addEventListener",
         {str("click"), get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
    call(target, "dispatchEvent", {event});
  }
};

TEST_F(MouseNativesTest, NoCursorIsSupportedAndTheCursorReadsNullAfterASet) {
  asMovie([&] {
    EXPECT_EQ(get(mouse(), "supportsCursor"), korvex::kFalseAtom);
    EXPECT_EQ(get(mouse(), "supportsNativeCursor"), korvex::kFalseAtom);
    // Without support every value is ignored without an error, null and unknown names included.
    for (Atom value : {str("hand"), str("Hand"), korvex::kNullObjectAtom}) {
      EXPECT_EQ(errorOf([&] { set(mouse(), "cursor", value); }), -1);
      EXPECT_TRUE(korvex::isNullOrUndefined(get(mouse(), "cursor")));
    }
    EXPECT_EQ(player->scriptCursor, -1) << "the player's cursor is untouched";
  });
}

// A platform player whose pointer takes a cursor: the five names exactly, each read back; null and any
// other value raise and leave the cursor as it was; a kind outside the names reads as "auto".
TEST_F(MouseNativesTest, WithCursorSupportTheFiveNamesAreTakenExactlyAndOthersRaise) {
  player->cursorSupport = true;
  asMovie([&] {
    EXPECT_EQ(get(mouse(), "supportsCursor"), korvex::kTrueAtom);
    EXPECT_EQ(get(mouse(), "supportsNativeCursor"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(mouse(), "cursor")), "auto");
    for (const char* name : {"hand", "arrow", "button", "ibeam", "auto"}) {
      set(mouse(), "cursor", str(name));
      EXPECT_EQ(text(get(mouse(), "cursor")), name);
    }
    set(mouse(), "cursor", str("hand"));
    EXPECT_EQ(player->scriptCursor, 3) << "the kind the views show";
    struct Case {
      const char* what;
      Atom value;
      int32_t error;
    };
    const Case cases[] = {{"other letter case", str("Hand"), 2008},
                          {"upper case", str("AUTO"), 2008},
                          {"an unknown name", str("pointer"), 2008},
                          {"empty", str(""), 2008},
                          {"null", korvex::kNullObjectAtom, 2007}};
    for (const Case& c : cases) {
      EXPECT_EQ(errorOf([&] { set(mouse(), "cursor", c.value); }), c.error) << c.what;
      EXPECT_EQ(text(get(mouse(), "cursor")), "hand") << c.what << ": the cursor stays";
    }
    player->scriptCursor = 7;
    EXPECT_EQ(text(get(mouse(), "cursor")), "auto");
    EXPECT_EQ(player->scriptCursor, -1) << "reset to the player's choice";
  });
}

// Every cursor member goes to the cursor manager the toplevel's factory makes, asked of it once for the
// class; a factory that makes none leaves the class without cursor support.
TEST_F(MouseNativesTest, TheCursorMembersGoToTheFactorysCursorManager) {
  struct Recording final : coreplayer::CursorManager {
    explicit Recording(korvex::ClassClosure* owner) : owner(owner) {}
    bool supportsCursor() const override { return true; }
    bool supportsNativeCursor() const override { return true; }
    void registerCursor(korvex::String*, coreplayer::MouseCursorDataObject*) override {
      calls += "register ";
    }
    void unregisterCursor(korvex::String*) override { calls += "unregister "; }
    void setCursor(korvex::String* value) override {
      calls += std::string("set ") + korvex::StringUtf8Buffer(value).c_str() + " ";
    }
    korvex::String* cursor() override { return owner->core()->internConstantString("elsewhere"); }
    korvex::ClassClosure* owner;
    std::string calls;
  };
  struct Factory final : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::CursorManager> makeCursorManager(korvex::ClassClosure* owner) override {
      ++made;
      auto made = std::make_unique<Recording>(owner);
      last = made.get();
      return made;
    }
    int made = 0;
    Recording* last = nullptr;
  } factory;
  asMovie([&] {
    toplevel->setComponentFactory(&factory);
    EXPECT_EQ(get(mouse(), "supportsCursor"), korvex::kTrueAtom) << "the player itself has no cursor";
    EXPECT_EQ(get(mouse(), "supportsNativeCursor"), korvex::kTrueAtom);
    ASSERT_NE(factory.last, nullptr);
    set(mouse(), "cursor", str("hand"));
    EXPECT_EQ(text(get(mouse(), "cursor")), "elsewhere");
    call(mouse(), "registerCursor", {str("c"), construct(classNamed("vexil.ui.MouseCursorData"))});
    call(mouse(), "unregisterCursor", {str("c")});
    EXPECT_EQ(factory.last->calls, "set hand register unregister ");
    EXPECT_EQ(player->scriptCursor, -1) << "the manager, not the player's cursor, took the name";
    toplevel->setComponentFactory(nullptr);
  });
  EXPECT_EQ(factory.made, 1);
}

TEST_F(MouseNativesTest, WithoutACursorManagerNoCursorIsSupported) {
  struct Factory final : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::CursorManager> makeCursorManager(korvex::ClassClosure*) override {
      return nullptr;
    }
  } factory;
  player->cursorSupport = true;
  asMovie([&] {
    toplevel->setComponentFactory(&factory);
    EXPECT_EQ(get(mouse(), "supportsCursor"), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { set(mouse(), "cursor", korvex::kNullObjectAtom); }), -1);
    EXPECT_TRUE(korvex::isNullOrUndefined(get(mouse(), "cursor")));
    toplevel->setComponentFactory(nullptr);
  });
}

TEST_F(MouseNativesTest, HideAndShowSetThePlayersPointerFlag) {
  asMovie([&] {
    call(mouse(), "hide");
    EXPECT_TRUE(player->pointerHidden);
    call(mouse(), "show");
    EXPECT_FALSE(player->pointerHidden);
    EXPECT_FALSE(player->pointerHidePending);
  });
}

TEST_F(MouseNativesTest, CursorDataKeepsItsMembersWithTheirChecks) {
  asMovie([&] {
    Atom data = construct(classNamed("vexil.ui.MouseCursorData"));
    keep[10] = object(data);
    EXPECT_EQ(number(get(data, "frameRate")), 0);
    set(data, "frameRate", num(-5));
    EXPECT_EQ(number(get(data, "frameRate")), 0);
    set(data, "frameRate", num(std::nan("")));
    EXPECT_TRUE(std::isnan(number(get(data, "frameRate")))) << "a rate that is not a number is kept";
    set(data, "frameRate", num(12.5));
    EXPECT_EQ(number(get(data, "frameRate")), 12.5);
    EXPECT_EQ(errorOf([&] { set(data, "hotSpot", korvex::kNullObjectAtom); }), 2007);
    set(data, "hotSpot", construct(classNamed("vexil.geom.Point"), {num(3), num(4)}));
    Atom hotSpot = get(data, "hotSpot");
    EXPECT_EQ(number(get(hotSpot, "x")), 3);
    EXPECT_EQ(number(get(hotSpot, "y")), 4);
    EXPECT_EQ(get(data, "data"), korvex::kNullObjectAtom);
  });
}

TEST_F(MouseNativesTest, AMouseEventsStagePointGoesThroughItsTargetInWholeTwips) {
  asMovie([&] {
    // A sprite at (100, 50) scaled by 2 and 3: the local point in whole twips (toward zero) through it.
    Atom sprite = construct(classNamed("vexil.display.Sprite"));
    keep[10] = object(sprite);
    set(sprite, "x", num(100));
    set(sprite, "y", num(50));
    set(sprite, "scaleX", num(2));
    set(sprite, "scaleY", num(3));
    struct Case {
      double localX, localY, stageX, stageY;
    };
    const Case cases[] = {
        {10.06, 2, 120.1, 56},      // 201 twips, not 201.2
        {-10.07, 0.5, 79.9, 51.5},  // toward zero: -201
        {0, 0, 100, 50},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.localX) + "," + std::to_string(c.localY));
      Atom event = mouseEvent(c.localX, c.localY);
      EXPECT_EQ(number(get(event, "stageX")), 0) << "no target yet";
      dispatchTo(sprite, event);
      EXPECT_EQ(get(event, "target"), sprite);
      EXPECT_DOUBLE_EQ(number(get(event, "stageX")), c.stageX);
      EXPECT_DOUBLE_EQ(number(get(event, "stageY")), c.stageY);
      EXPECT_EQ(number(get(event, "localX")), c.localX) << "the local point itself is kept as given";
    }
    // A target that is no interactive display object gives 0.
    Atom other = mouseEvent(3, 4);
    dispatchTo(construct(classNamed("vexil.events.EventDispatcher")), other);
    EXPECT_NE(get(other, "target"), korvex::kNullObjectAtom);
    EXPECT_EQ(number(get(other, "stageX")), 0);
    EXPECT_EQ(number(get(other, "stageY")), 0);
  });
}

TEST_F(MouseNativesTest, MouseEventsStoreTheirPointsAndRequestAFrameAfterTheEvent) {
  asMovie([&] {
    Atom event = mouseEvent(1.25, -2.5);
    EXPECT_EQ(number(get(event, "localX")), 1.25);
    EXPECT_EQ(number(get(event, "localY")), -2.5);
    EXPECT_EQ(number(get(event, "movementX")), 0);
    set(event, "movementX", num(-7.5));
    set(event, "movementY", num(3));
    set(event, "localX", num(9));
    EXPECT_EQ(number(get(event, "movementX")), -7.5);
    EXPECT_EQ(number(get(event, "movementY")), 3);
    EXPECT_EQ(number(get(event, "localX")), 9);
    player->updateAfterEventRequested = false;
    call(event, "updateAfterEvent");
    EXPECT_TRUE(player->updateAfterEventRequested);
    // A keyboard event keeps its key fields as given.
    Atom key = construct(classNamed("vexil.events.KeyboardEvent"),
                         {str("keyDown"), korvex::kTrueAtom, korvex::kFalseAtom, num(65), num(66)});
    EXPECT_EQ(number(get(key, "charCode")), 65);
    set(key, "charCode", num(4294967295.0));
    EXPECT_EQ(number(get(key, "charCode")), 4294967295.0);
    for (const char* flag : {"ctrlKey", "altKey", "shiftKey", "commandKey"}) {
      EXPECT_EQ(get(key, flag), korvex::kFalseAtom) << flag;
      set(key, flag, korvex::kTrueAtom);
      EXPECT_EQ(get(key, flag), korvex::kTrueAtom) << flag;
    }
  });
}

TEST_F(MouseNativesTest, TheAuthoringBridgeRefusesToRun) {
  asMovie([&] {
    Atom xmlui = classNamed("quarnel.utils.XMLUI")->toAtom();
    EXPECT_EQ(errorOf([&] { call(xmlui, "getProperty", {str("a")}); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "setProperty", {str("a"), str("b")}); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "accept"); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "cancel"); }), 2013);
  });
}

}  // namespace
}  // namespace natives_testing
