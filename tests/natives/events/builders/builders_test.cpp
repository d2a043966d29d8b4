// The input and progress event builders over timeline sprites of the display natives' world: what is built
// for which dispatcher and when nothing is, the fields that depend on the target (local coordinates, modifier
// keys, the related object's access, the mouse buttons), the touch record's fields and samples, the gesture
// phases, the update-after-event request, and the counts of the progress events. MouseEvent's own natives are
// still fakes (tests/scripts/platform/fakes_pointer); the touch and gesture natives are the real ones.
#include <cmath>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/touch_events.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_display_list.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/display_world.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::EventDispatcherObject;
using coreplayer::EventObject;
using coreplayer::GestureEventData;
using coreplayer::TouchEventData;

class BuildersTest : public DisplayWorld {
 protected:
  // A listener named `name` for `type` on the dispatcher, kept in keep[slot].
  void listening(const char* name, size_t slot, Atom dispatcher, const char* type) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    add(dispatcher, type, handlerOf(l));
  }
  korvex::String* type(const char* t) { return core->internConstantString(t); }
  EventDispatcherObject* sprite(SObject* node) { return objectOf(node); }
  korvex::ClassClosure* cls(int32_t index) { return platformClass(index); }
  // The last event a listener saw, kept in keep[20] by `capture`.
  void capture(const char* name) {
    actions[name] = [&](EventObject* e) { keep[20] = e; };
  }
  Atom captured() { return static_cast<EventObject*>(keep[20])->toAtom(); }
  Atom newByteArray() { return construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray)); }
  std::vector<float> floatsOf(Atom bytes) {
    set(bytes, "position", integer(0));
    std::vector<float> out;
    for (uint32_t n = uint32_t(number(get(bytes, "length"))) / 4; n > 0; n--)
      out.push_back(float(number(call(bytes, "readFloat"))));
    return out;
  }
  std::vector<float> samplesOf(Atom touch) {
    Atom bytes = newByteArray();
    call(touch, "getSamples", {bytes});
    return floatsOf(bytes);
  }
  TouchEventData touchAt(float x, float y) {
    TouchEventData t;
    t.x = x;
    t.y = y;
    return t;
  }
  // Whether a mouse event was built and answered for the dispatcher.
  bool mouse(EventDispatcherObject* d, const char* t, bool* dispatched = nullptr, double x = 0, double y = 0,
             bool movement = false, korvex::ScriptObject* related = nullptr) {
    return d->dispatchMouseEvent(type(t), true, true, related, 3, 2, x, y, dispatched, movement);
  }
};

// ---- when nothing is built

TEST_F(BuildersTest, InputEventsOfADispatcherThatIsNoInteractiveObjectBuildNothing) {
  run([&] {
    Atom plain = newDispatcher();
    keep[10] = object(plain);
    for (const char* t : {"mouseDown", "focusIn", "touchBegin", "gestureZoom", "keyDown"})
      listening(t, 11, plain, t);
    EventDispatcherObject* d = dispatcherOf(plain);
    countAllocations();
    bool dispatched = false;
    TouchEventData touch = touchAt(0, 0);
    GestureEventData gesture;
    gesture.transformFlag = 1;
    EXPECT_FALSE(mouse(d, "mouseDown", &dispatched));
    EXPECT_EQ(d->buildMouseEvent(type("mouseDown"), true, false, nullptr, 0, 1, 0, 0), nullptr);
    EXPECT_FALSE(d->dispatchFocusChangeEvent(type("focusIn"), true, false, nullptr, 0, nullptr));
    EXPECT_FALSE(d->dispatchTouchPointEvent(type("touchBegin"), true, false, touch, nullptr, &dispatched));
    EXPECT_FALSE(d->dispatchGestureEvent(type("gestureZoom"), true, false, gesture, &dispatched));
    // A keyboard event reaches an InteractiveObject or a StageText, not a plain dispatcher.
    EXPECT_FALSE(d->dispatchKeyboardEvent(type("keyDown"), true, false, 65, 65, 0, &dispatched));
    EXPECT_FALSE(dispatched);
    for (int32_t index : {ids::kClass_MouseEvent, ids::kClass_FocusEvent, ids::kClass_TouchEvent,
                          ids::kClass_TransformGestureEvent, ids::kClass_KeyboardEvent})
      EXPECT_EQ(constructed(cls(index)), 0) << index;
    EXPECT_TRUE(log.empty());
  });
}

// StageText is no InteractiveObject, yet its keys reach it (the platform's text input sends them there).
// Its instance is made without its constructor, whose platform half is not built.
TEST_F(BuildersTest, AKeyboardEventReachesAStageTextButNoOtherInputEvent) {
  run([&] {
    Atom stageText =
        korvex::createNativeInstance<EventDispatcherObject>(cls(ids::kClass_StageText))->toAtom();
    keep[10] = object(stageText);
    listening("key", 11, stageText, "keyDown");
    listening("down", 12, stageText, "mouseDown");
    capture("key");
    EventDispatcherObject* d = dispatcherOf(stageText);
    bool dispatched = false;
    EXPECT_FALSE(mouse(d, "mouseDown", &dispatched));
    EXPECT_FALSE(dispatched);
    EXPECT_FALSE(d->dispatchKeyboardEvent(type("keyDown"), true, true, 97, 65, 0, &dispatched));
    EXPECT_TRUE(dispatched);
    EXPECT_EQ(get(captured(), "target"), stageText);
    EXPECT_EQ(number(get(captured(), "keyCode")), 65);
    EXPECT_EQ(constructed(cls(ids::kClass_MouseEvent)), 0);
  });
}

TEST_F(BuildersTest, WithNoListenerOnThePathNothingIsAllocated) {
  run([&] {
    EventDispatcherObject* d = sprite(c);
    TouchEventData touch = touchAt(600, 500);
    GestureEventData gesture;
    gesture.phase = 0x2 | 0x4;
    korvex::String* types[] = {
        type("mouseDown"),         type("focusIn"), type("touchBegin"), type("gestureZoom"),
        type("keyDown"),           type("timer"),   type("progress"),   type("softKeyboardActivate"),
        type("orientationChange"), type("data")};
    countAllocations();
    player->updateAfterEventRequested = true;
    bool dispatched = false;
    EXPECT_FALSE(d->dispatchMouseEvent(types[0], true, true, nullptr, 0, 1, 600, 500, &dispatched, false));
    EXPECT_FALSE(d->dispatchFocusChangeEvent(types[1], true, false, nullptr, 9, nullptr));
    EXPECT_FALSE(d->dispatchTouchPointEvent(types[2], true, false, touch, nullptr, &dispatched));
    EXPECT_FALSE(d->dispatchGestureEvent(types[3], true, false, gesture, &dispatched));
    EXPECT_FALSE(d->dispatchKeyboardEvent(types[4], true, false, 65, 65, 0, &dispatched));
    EXPECT_FALSE(d->dispatchTimerEvent(types[5], false, false));
    EXPECT_FALSE(d->dispatchProgressEvent(types[6], false, false, 1, 2));
    EXPECT_FALSE(d->dispatchSoftKeyboardEvent(types[7], true, false, nullptr, nullptr));
    EXPECT_FALSE(d->dispatchStageOrientationEvent(types[8], false, false, nullptr, nullptr));
    EXPECT_FALSE(d->dispatchDatagramSocketDataEvent(types[9], false, false, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(dispatched);
    EXPECT_EQ(counter.allocations, 0);
    EXPECT_TRUE(player->updateAfterEventRequested) << "a request made elsewhere stays when nobody listened";
  });
}

// ---- the mouse event

TEST_F(BuildersTest, AMouseEventCarriesTheLocalPointButtonsAndCountsAndNoModifierKeys) {
  run([&] {
    listening("down", 10, atomOf(a), "mouseDown");
    capture("down");
    // Any of the three buttons is a button down.
    struct Case {
      bool primary, secondary, middle, buttonDown;
    };
    for (const Case& k : {Case{false, false, false, false}, Case{true, false, false, true},
                          Case{false, true, false, true}, Case{false, false, true, true}}) {
      SCOPED_TRACE(::testing::Message() << k.primary << k.secondary << k.middle);
      player->mouseButtonDown = k.primary;
      player->rightButtonDown = k.secondary;
      player->middleButtonDown = k.middle;
      player->updateAfterEventRequested = true;
      bool dispatched = false;
      // A is at (20, 20) pixels: the stage point (30, 25) pixels is (10, 5) in A.
      EXPECT_FALSE(mouse(sprite(a), "mouseDown", &dispatched, 600, 500));
      EXPECT_TRUE(dispatched);
      EXPECT_FALSE(player->updateAfterEventRequested);
      Atom e = captured();
      EXPECT_EQ(number(get(e, "localX")), 10);
      EXPECT_EQ(number(get(e, "localY")), 5);
      EXPECT_EQ(get(e, "buttonDown"), korvex::booleanAtom(k.buttonDown));
      EXPECT_EQ(number(get(e, "delta")), 3);
      EXPECT_EQ(number(get(e, "clickCount")), 2);
      EXPECT_EQ(get(e, "bubbles"), korvex::kTrueAtom);
      EXPECT_EQ(get(e, "cancelable"), korvex::kTrueAtom);
      for (const char* key : {"ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"})
        EXPECT_EQ(get(e, key), korvex::kFalseAtom) << key;
      // Without the movement flag the movement stays 0.
      EXPECT_EQ(number(get(e, "movementX")), 0);
    }
    player->mouseButtonDown = player->rightButtonDown = player->middleButtonDown = false;
    // The point of a nested sprite goes through every ancestor: C is at (35, 20) pixels.
    listening("inC", 11, atomOf(c), "click");
    capture("inC");
    mouse(sprite(c), "click", nullptr, 800, 500);
    EXPECT_EQ(number(get(captured(), "localX")), 5);
    EXPECT_EQ(number(get(captured(), "localY")), 5);
    EXPECT_EQ(constructed(cls(ids::kClass_MouseEvent)), 0) << "not counting";
  });
}

TEST_F(BuildersTest, TheMovementFlagStoresThePointAsMovementAndAPreventionIsAnswered) {
  run([&] {
    listening("move", 10, atomOf(a), "mouseMove");
    actions["move"] = [&](EventObject* e) {
      keep[20] = e;
      e->preventDefault();
    };
    EXPECT_TRUE(mouse(sprite(a), "mouseMove", nullptr, 40, -60, true));
    EXPECT_EQ(number(get(captured(), "movementX")), 40);
    EXPECT_EQ(number(get(captured(), "movementY")), -60);
  });
}

TEST_F(BuildersTest, WhileTheTargetsViewLocksTheMouseTheLocalPointIsTheOrigin) {
  // A view of the main display list that holds the mouse locked.
  struct LockedView : coreplayer::StageView {
    coreplayer::SRECT bounds() const override { return coreplayer::SRECT{0, 550, 0, 400}; }
    bool isMouseLocked() override { return true; }
  } locked;
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(list, nullptr);
  coreplayer::StageView* before = list->view();
  run([&] {
    listening("move", 10, atomOf(c), "mouseMove");
    capture("move");
    list->setView(&locked);
    mouse(sprite(c), "mouseMove", nullptr, 800, 500, true);
    Atom e = captured();
    EXPECT_EQ(number(get(e, "localX")), 0);
    EXPECT_EQ(number(get(e, "localY")), 0);
    // The movement values are the given ones all the same.
    EXPECT_EQ(number(get(e, "movementX")), 800);
    EXPECT_EQ(number(get(e, "movementY")), 500);
    list->setView(before);
    mouse(sprite(c), "mouseMove", nullptr, 800, 500, true);
    EXPECT_EQ(number(get(captured(), "localX")), 5) << "unlocked, the point is converted again";
  });
}

TEST_F(BuildersTest, ARelatedObjectOfAnotherContextArrivesAsNullAndMarkedInaccessible) {
  run([&] {
    listening("over", 10, atomOf(a), "mouseOver");
    capture("over");
    // D's own security context is one that A's refuses.
    objectOf(d)->setSecurityContext(objectOf(empty));
    struct Case {
      SObject* related;
      bool inaccessible;
    };
    for (const Case& k : {Case{b, false}, Case{d, true}}) {
      mouse(sprite(a), "mouseOver", nullptr, 0, 0, false, objectOf(k.related));
      Atom e = captured();
      EXPECT_EQ(get(e, "relatedObject"), k.inaccessible ? korvex::kNullObjectAtom : atomOf(k.related));
      EXPECT_EQ(get(e, "isRelatedObjectInaccessible"), korvex::booleanAtom(k.inaccessible));
    }
  });
}

TEST_F(BuildersTest, AListenersErrorIsReportedAndTheBuilderAnswersTheFlagSoFar) {
  run([&] {
    listening("thrower", 10, atomOf(a), "mouseUp");
    actions["thrower"] = [&](EventObject* e) {
      e->preventDefault();
      core->toplevel()->throwTypeErrorWithName(2007, "thrown");
    };
    bool dispatched = false;
    EXPECT_TRUE(mouse(sprite(a), "mouseUp", &dispatched));
    EXPECT_TRUE(dispatched);
  });
}

// ---- touch and gesture events

TEST_F(BuildersTest, TouchFieldsComeFromTheRecord) {
  run([&] {
    listening("begin", 10, atomOf(a), "touchBegin");
    capture("begin");
    struct Case {
      uint8_t auxFlags;
      const char* intent;
      bool canceled;
    };
    const Case cases[] = {
        {0x1, "pen", false},    {0x3, "pen", false},   {0x2, "eraser", false},
        {0x4, "unknown", true}, {0, "unknown", false},
    };
    // Touch times count from the start of the core's toplevel, as getTimer does.
    const double base = double(int32_t(uint32_t(toplevel->creationTime())));
    for (const Case& k : cases) {
      SCOPED_TRACE(int(k.auxFlags));
      TouchEventData t = touchAt(600, 500);
      t.auxFlags = k.auxFlags;
      t.id = 7;
      t.primaryPoint = true;
      t.contactX = 3;
      t.contactY = 4;
      t.pressure = 0.5;
      t.timestamp = 0x100000005ull;  // the low 32 bits count
      bool dispatched = false;
      player->updateAfterEventRequested = true;
      EXPECT_FALSE(
          sprite(a)->dispatchTouchPointEvent(type("touchBegin"), true, false, t, nullptr, &dispatched));
      EXPECT_TRUE(dispatched);
      EXPECT_FALSE(player->updateAfterEventRequested);
      Atom e = captured();
      EXPECT_EQ(text(get(e, "touchIntent")), k.intent);
      EXPECT_EQ(get(e, "isTouchPointCanceled"), korvex::booleanAtom(k.canceled));
      EXPECT_EQ(number(get(e, "touchPointID")), 7);
      EXPECT_EQ(get(e, "isPrimaryTouchPoint"), korvex::kTrueAtom);
      EXPECT_EQ(number(get(e, "localX")), 10);
      EXPECT_EQ(number(get(e, "localY")), 5);
      EXPECT_EQ(number(get(e, "sizeX")), 3);
      EXPECT_EQ(number(get(e, "sizeY")), 4);
      EXPECT_EQ(number(get(e, "pressure")), 0.5);
      EXPECT_EQ(number(get(e, "timestamp")), 5 - base);
      for (const char* key : {"ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"})
        EXPECT_EQ(get(e, key), korvex::kFalseAtom) << key;
    }
    // The time is the low 32 bits as a signed number.
    TouchEventData late = touchAt(0, 0);
    late.timestamp = 0xFFFFFFFFull;
    sprite(a)->dispatchTouchPointEvent(type("touchBegin"), true, false, late, nullptr, nullptr);
    EXPECT_EQ(number(get(captured(), "timestamp")), -1 - base);
  });
}

TEST_F(BuildersTest, TheRecordsSamplesMoveIntoTheEventAndReadAsPixelsOnce) {
  run([&] {
    listening("move", 10, atomOf(a), "touchMove");
    capture("move");
    TouchEventData t = touchAt(600, 500);
    t.samples = {600, 500, 0.5f, 620, 530, 1, 40};  // two triples and a stray float
    t.buttonsDown = 0x5;
    sprite(a)->dispatchTouchPointEvent(type("touchMove"), true, false, t, nullptr, nullptr);
    EXPECT_TRUE(t.samples.empty());
    Atom e = captured();
    // Whole triples only are converted: the stray float stays as it came.
    const std::vector<float> pixels{30, 25, 0.5f, 31, 26.5f, 1, 40};
    EXPECT_EQ(samplesOf(e), pixels);
    EXPECT_EQ(samplesOf(e), pixels) << "converted once";
    // Appending keeps what the array holds.
    Atom bytes = newByteArray();
    call(bytes, "writeFloat", {num(-1)});
    EXPECT_EQ(number(call(e, "getSamples", {bytes, korvex::kTrueAtom})), 2);
    std::vector<float> appended{-1};
    appended.insert(appended.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(floatsOf(bytes), appended);
    // A clone's samples read back as the source's.
    EXPECT_EQ(samplesOf(call(e, "clone")), pixels);
    // The tool buttons: bit index modulo 32.
    struct Button {
      int32_t index;
      bool down;
    };
    for (const Button& k : {Button{0, true}, Button{1, false}, Button{2, true}, Button{32, true},
                            Button{33, false}, Button{-30, true}, Button{7, false}})
      EXPECT_EQ(call(e, "isToolButtonDown", {integer(k.index)}), korvex::booleanAtom(k.down)) << k.index;
  });
}

TEST_F(BuildersTest, SetSamplesTakesWholeFloatsAsPixelsAndANullArrayIsRefused) {
  run([&] {
    listening("move", 10, atomOf(a), "touchMove");
    capture("move");
    TouchEventData t = touchAt(0, 0);
    t.samples = {600, 500, 1};
    sprite(a)->dispatchTouchPointEvent(type("touchMove"), true, false, t, nullptr, nullptr);
    Atom e = captured();
    Atom bytes = newByteArray();
    call(bytes, "writeFloat", {num(600)});
    call(bytes, "writeFloat", {num(500)});
    call(bytes, "writeShort", {integer(1)});  // 10 bytes: two whole floats
    // The constructor's road: the private setSamples of the event.
    scripts_platform::natives::TouchEvent_private_setSamples(
        static_cast<coreplayer::TouchEventObject*>(object(e)),
        static_cast<korvex::ByteArrayObject*>(object(bytes)));
    EXPECT_EQ(samplesOf(e), (std::vector<float>{600, 500})) << "taken as pixels";
    EXPECT_EQ(number(get(bytes, "position")), 10) << "the array's position is kept";
    EXPECT_EQ(errorOf([&] { call(e, "getSamples", {korvex::kNullObjectAtom}); }), 2007);
  });
}

TEST_F(BuildersTest, TheStageCoordinatesOfTouchAndTapPointsGoThroughTheTargetsNode) {
  run([&] {
    listening("tap", 10, atomOf(c), "gesturePressAndTap");
    capture("tap");
    GestureEventData g;
    g.x = 800;
    g.y = 500;
    g.offsetX = 2.5f;  // the tap point, passed as given
    g.offsetY = -1;
    sprite(c)->dispatchGestureEvent(type("gesturePressAndTap"), true, false, g, nullptr);
    Atom e = captured();
    EXPECT_EQ(object(e)->traits(), cls(ids::kClass_PressAndTapGestureEvent)->ivtable()->traits());
    EXPECT_EQ(number(get(e, "localX")), 5);
    EXPECT_EQ(number(get(e, "tapLocalX")), 2.5);
    EXPECT_EQ(number(get(e, "tapLocalY")), -1);
    // C is at (35, 20) pixels.
    EXPECT_EQ(number(get(e, "stageX")), 40);
    EXPECT_EQ(number(get(e, "stageY")), 25);
    EXPECT_EQ(number(get(e, "tapStageX")), 37.5);
    EXPECT_EQ(number(get(e, "tapStageY")), 19);
  });
}

TEST_F(BuildersTest, GesturePhasesAreDeliveredInOrderAndTheLastFlagAnswered) {
  run([&] {
    listening("zoom", 10, atomOf(a), "gestureZoom");
    std::vector<std::string> phases;
    actions["zoom"] = [&](EventObject* e) {
      Atom phase = get(e->toAtom(), "phase");
      phases.push_back(phase == korvex::kNullObjectAtom ? "null" : text(phase));
      // Only the last event's prevention counts.
      if (phases.size() == 1) e->preventDefault();
    };
    struct Case {
      uint8_t bits;
      std::vector<std::string> phases;
    };
    const Case cases[] = {
        {0x2 | 0x4, {"begin", "end"}},
        {0x8 | 0x1, {"update", "all"}},
        {0x8, {"all"}},
        {0x1, {"update"}},
        {0, {"null"}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(int(k.bits));
      phases.clear();
      GestureEventData g;
      g.phase = k.bits;
      g.transformFlag = 1;
      g.scaleX = 2;
      g.swipeValue = 3.5;
      player->updateAfterEventRequested = true;
      bool dispatched = false;
      const bool prevented = sprite(a)->dispatchGestureEvent(type("gestureZoom"), true, true, g, &dispatched);
      EXPECT_EQ(phases, k.phases);
      EXPECT_EQ(prevented, k.phases.size() == 1);
      EXPECT_TRUE(dispatched);
      EXPECT_FALSE(player->updateAfterEventRequested);
    }
    // A transform gesture carries the record's scales and velocity.
    capture("zoom");
    GestureEventData g;
    g.transformFlag = 1;
    g.scaleX = 2;
    g.swipeValue = 3.5;
    sprite(a)->dispatchGestureEvent(type("gestureZoom"), true, false, g, nullptr);
    EXPECT_EQ(object(captured())->traits(), cls(ids::kClass_TransformGestureEvent)->ivtable()->traits());
    EXPECT_EQ(number(get(captured(), "scaleX")), 2);
    EXPECT_EQ(number(get(captured(), "velocity")), 3.5);
    // Without the transform flag a plain GestureEvent.
    listening("tap2", 11, atomOf(a), "gestureTwoFingerTap");
    capture("tap2");
    g.transformFlag = 0;
    sprite(a)->dispatchGestureEvent(type("gestureTwoFingerTap"), true, false, g, nullptr);
    EXPECT_EQ(object(captured())->traits(), cls(ids::kClass_GestureEvent)->ivtable()->traits());
  });
}

TEST_F(BuildersTest, TheStageCoordinateOfATargetThatIsNoInteractiveObjectIsZero) {
  run([&] {
    Atom plain = newDispatcher();
    keep[10] = object(plain);
    listening("plain", 11, plain, "touchTap");
    Atom e = korvex::kUndefinedAtom;
    withCode([&] {
      e = construct(cls(ids::kClass_TouchEvent), {str("touchTap"), korvex::kTrueAtom, korvex::kFalseAtom,
                                                  integer(0), korvex::kFalseAtom, num(3), num(4)});
    });
    keep[12] = object(e);
    dispatch(plain, e);
    EXPECT_EQ(get(e, "target"), plain);
    EXPECT_EQ(number(get(e, "stageX")), 0);
    EXPECT_EQ(number(get(e, "stageY")), 0);
  });
}

// ---- the keyboard, focus, timer, orientation, progress and datagram builders

TEST_F(BuildersTest, AFocusChangeCarriesItsKeyCodeAndADirectionOfNone) {
  run([&] {
    listening("focus", 10, atomOf(a), "keyFocusChange");
    capture("focus");
    EXPECT_FALSE(
        sprite(a)->dispatchFocusChangeEvent(type("keyFocusChange"), true, false, objectOf(b), 9, nullptr));
    Atom e = captured();
    EXPECT_EQ(number(get(e, "keyCode")), 9);
    EXPECT_EQ(text(get(e, "direction")), "none");
    EXPECT_EQ(get(e, "relatedObject"), atomOf(b));
    EXPECT_EQ(get(e, "isRelatedObjectInaccessible"), korvex::kFalseAtom);
  });
}

// Each builder constructs its class with its values: the keyboard event with the key and the location,
// the timer event, the orientation change with both orientations, the progress events with counts beyond
// 2^32, the output progress event for its own type, and the datagram with its addresses and ports. The input
// builders clear the update request; the keyboard builder answers whether a listener prevented the default.
TEST_F(BuildersTest, EachBuilderConstructsItsClassWithItsValues) {
  run([&] {
    Atom source = atomOf(a);
    EventDispatcherObject* d = sprite(a);
    const char* types[] = {"keyDown", "timer", "orientationChange", "progress", "outputProgress", "data"};
    for (const char* t : types) listening(t, 10, source, t);
    for (const char* t : types) capture(t);

    bool dispatched = false;
    player->updateAfterEventRequested = true;
    EXPECT_FALSE(d->dispatchKeyboardEvent(type("keyDown"), true, true, 97, 65, 1, &dispatched));
    EXPECT_TRUE(dispatched);
    EXPECT_FALSE(player->updateAfterEventRequested);
    Atom key = captured();
    EXPECT_EQ(number(get(key, "charCode")), 97);
    EXPECT_EQ(number(get(key, "keyCode")), 65);
    EXPECT_EQ(number(get(key, "keyLocation")), 1);

    player->updateAfterEventRequested = true;
    EXPECT_FALSE(d->dispatchTimerEvent(type("timer"), false, false));
    EXPECT_FALSE(player->updateAfterEventRequested);
    EXPECT_EQ(text(get(captured(), "type")), "timer");

    EXPECT_FALSE(d->dispatchStageOrientationEvent(type("orientationChange"), false, true, type("default"),
                                                  type("rotatedLeft")));
    EXPECT_EQ(text(get(captured(), "beforeOrientation")), "default");
    EXPECT_EQ(text(get(captured(), "afterOrientation")), "rotatedLeft");

    EXPECT_FALSE(d->dispatchProgressEvent(type("progress"), false, false, uint64_t(1) << 40, 2));
    EXPECT_EQ(number(get(captured(), "bytesLoaded")), std::ldexp(1.0, 40));
    EXPECT_EQ(number(get(captured(), "bytesTotal")), 2);
    EXPECT_FALSE(d->dispatchProgressEvent(type("outputProgress"), false, false, 1, 2));
    EXPECT_TRUE(cls(ids::kClass_OutputProgressEvent)->isType(captured()));
    EXPECT_EQ(number(get(captured(), "bytesPending")), 1);

    EXPECT_FALSE(d->dispatchDatagramSocketDataEvent(type("data"), false, false, type("10.0.0.1"), 1,
                                                    type("10.0.0.2"), 2, nullptr));
    EXPECT_EQ(text(get(captured(), "srcAddress")), "10.0.0.1");
    EXPECT_EQ(number(get(captured(), "dstPort")), 2);
  });
}

}  // namespace
}  // namespace natives_testing
