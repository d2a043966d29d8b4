// The compiled members of the pointer events over the real event natives: MouseEvent's stage-coordinate
// guard, text, read-only clickCount and clone; TouchEvent's samples through the constructor and clone, and
// its text; the gesture events' texts, defaults and clone paths; the constant classes.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

const double kNaN = std::nan("");

class PointerEventsTest : public MovieWorld {
 protected:
  double number(Atom a) { return korvex::AvmCore::toNumber(a); }
  Atom newMouse(std::initializer_list<Atom> args) {
    return construct(classNamed("vexil.events::MouseEvent"), args);
  }
  Atom newTouch(std::initializer_list<Atom> args) {
    return construct(classNamed("vexil.events::TouchEvent"), args);
  }
  Atom byteArray(const std::vector<float>& floats) {
    Atom bytes = construct(movieClass("vexil.utils.ByteArray"));
    for (float f : floats) call(bytes, "writeFloat", {num(f)});
    return bytes;
  }
  std::vector<float> floatsOf(Atom bytes) {
    set(bytes, "position", integer(0));
    std::vector<float> out;
    for (uint32_t n = uint32_t(number(get(bytes, "length"))) / 4; n > 0; n--)
      out.push_back(float(number(call(bytes, "readFloat"))));
    return out;
  }
  std::vector<float> samplesOf(Atom touch) {
    Atom bytes = byteArray({});
    call(touch, "getSamples", {bytes});
    return floatsOf(bytes);
  }
  // Dispatches event to target (with a listener for its type, so the target is set).
  void dispatchTo(Atom target, Atom event) {
    listen(target, get(event, "type"));
    call(target, "dispatchEvent", {event});
  }
  // A TouchEvent with every argument: touch point 3, primary, local (1, 2), size (4, 5), pressure 0.5,
  // ctrl and command keys, timestamp 99, intent "pen", the samples, canceled.
  Atom newFullTouch(Atom samples) {
    const Atom t = korvex::kTrueAtom, f = korvex::kFalseAtom;
    return newTouch(
        {str("touchMove"),        t, f, integer(3), t, num(1), num(2),  num(4),     num(5),  num(0.5),
         korvex::kNullObjectAtom, t, f, f,          t, f,      num(99), str("pen"), samples, t});
  }
  // Equal with the sign of zero, or both NaN.
  static bool same(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
  }
};

TEST_F(PointerEventsTest, StageCoordinatesGuardAgainstNaNAndAskTheTarget) {
  run([&] {
    struct Case {
      double localX, localY;
      bool dispatched;
      double stageX, stageY;
    };
    // A dispatched event's target here is no interactive display object: its stage point is 0 unless a
    // coordinate is NaN (through a display object's node: the mouse natives' tests).
    const Case cases[] = {
        {kNaN, kNaN, false, kNaN, kNaN},
        {kNaN, 5, true, kNaN, kNaN},
        {5, kNaN, true, kNaN, kNaN},  // a NaN y makes x NaN too
        {3, 4, false, 0, 0},          // never dispatched: no target
        {3, 4, true, 0, 0},           // a target that is no interactive display object
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.localX) + "," + std::to_string(c.localY));
      Atom e = newMouse({str("click"), korvex::kTrueAtom, korvex::kFalseAtom, num(c.localX), num(c.localY)});
      if (c.dispatched) {
        dispatchTo(construct(movieClass("probe.Sender")), e);
        EXPECT_NE(get(e, "target"), korvex::kNullObjectAtom);
      }
      EXPECT_TRUE(same(number(get(e, "stageX")), c.stageX)) << number(get(e, "stageX"));
      EXPECT_TRUE(same(number(get(e, "stageY")), c.stageY)) << number(get(e, "stageY"));
    }
  });
}

TEST_F(PointerEventsTest, MouseEventTextListsItsPropertiesInOrder) {
  run([&] {
    EXPECT_EQ(text(call(newMouse({str("click")}), "toString")),
              "[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=NaN localY=NaN "
              "stageX=NaN stageY=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false "
              "buttonDown=false delta=0 commandKey=false controlKey=false clickCount=0]");
    Atom e = newMouse({str("mouseWheel"), korvex::kFalseAtom, korvex::kTrueAtom, num(1), num(2),
                       korvex::kNullObjectAtom, korvex::kTrueAtom, korvex::kFalseAtom, korvex::kTrueAtom,
                       korvex::kTrueAtom, integer(-3), korvex::kFalseAtom, korvex::kTrueAtom, integer(2)});
    EXPECT_EQ(text(call(e, "toString")),
              "[MouseEvent type=\"mouseWheel\" bubbles=false cancelable=true eventPhase=2 localX=1 localY=2 "
              "stageX=0 stageY=0 relatedObject=null ctrlKey=true altKey=false shiftKey=true buttonDown=true "
              "delta=-3 commandKey=false controlKey=true clickCount=2]");
  });
}

TEST_F(PointerEventsTest, ClickCountIsReadOnlyAndCloneCopiesItButNotInaccessibilityOrMovement) {
  run([&] {
    Atom e = newMouse({str("doubleClick"), korvex::kTrueAtom, korvex::kFalseAtom, num(4), num(5),
                       korvex::kNullObjectAtom, korvex::kFalseAtom, korvex::kTrueAtom, korvex::kFalseAtom,
                       korvex::kFalseAtom, integer(7), korvex::kFalseAtom, korvex::kFalseAtom, integer(2)});
    EXPECT_EQ(errorOf([&] { set(e, "clickCount", integer(3)); }), 1074);
    EXPECT_EQ(errorOf([&] { newMouse({korvex::kNullObjectAtom}); }), 2007);  // Event's null-type check
    set(e, "isRelatedObjectInaccessible", korvex::kTrueAtom);
    set(e, "movementX", num(8));
    set(e, "movementY", num(9));
    Atom copy = call(e, "clone");
    EXPECT_NE(copy, e);
    EXPECT_EQ(object(copy)->traits(), object(e)->traits());
    for (const char* p :
         {"type", "bubbles", "cancelable", "localX", "localY", "altKey", "delta", "clickCount"})
      EXPECT_EQ(text(get(copy, p)), text(get(e, p))) << p;
    EXPECT_EQ(get(copy, "isRelatedObjectInaccessible"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(copy, "movementX")), 0);
    EXPECT_EQ(number(get(copy, "movementY")), 0);
  });
}

TEST_F(PointerEventsTest, TouchSamplesAreCopiedFromTheFirstByteAndCloneOwnsItsOwn) {
  run([&] {
    // Without samples the constructor leaves setSamples alone (the native refuses a null array).
    Atom bare = newTouch({str("touchBegin")});
    EXPECT_TRUE(samplesOf(bare).empty());
    EXPECT_TRUE(samplesOf(call(bare, "clone")).empty());

    Atom bytes = byteArray({1.5f, -2.25f, 1e-3f});  // its position is at the end
    Atom e = newFullTouch(bytes);
    const std::vector<float> expected{1.5f, -2.25f, 1e-3f};
    EXPECT_EQ(samplesOf(e), expected);
    Atom copy = call(e, "clone");
    EXPECT_EQ(samplesOf(copy), expected);
    // Neither event shares the constructor's array, nor each other's samples.
    set(bytes, "position", integer(0));
    call(bytes, "writeFloat", {num(7)});
    EXPECT_EQ(samplesOf(e), expected);
    EXPECT_EQ(samplesOf(copy), expected);
    EXPECT_EQ(errorOf([&] { call(e, "getSamples", {korvex::kNullObjectAtom}); }), 2007);
  });
}

TEST_F(PointerEventsTest, TouchEventTextAndCloneCarryEveryField) {
  run([&] {
    Atom e = newFullTouch(byteArray({}));
    set(e, "isRelatedObjectInaccessible", korvex::kTrueAtom);
    const char* expected =
        "[TouchEvent type=\"touchMove\" bubbles=true cancelable=false eventPhase=2 touchPointID=3 "
        "isPrimaryTouchPoint=true localX=1 localY=2 stageX=0 stageY=0 sizeX=4 sizeY=5 pressure=0.5 "
        "relatedObject=null ctrlKey=true altKey=false shiftKey=false commandKey=true controlKey=false "
        "timestamp=99 touchIntent=\"pen\" isTouchPointCanceled=true]";
    EXPECT_EQ(text(call(e, "toString")), expected);
    Atom copy = call(e, "clone");
    EXPECT_EQ(object(copy)->traits(), object(e)->traits());
    EXPECT_EQ(text(call(copy, "toString")), expected);
    EXPECT_EQ(get(copy, "isRelatedObjectInaccessible"), korvex::kFalseAtom);
    Atom plain = newTouch({str("touchTap")});
    EXPECT_EQ(text(get(plain, "touchIntent")), "unknown");
    EXPECT_TRUE(std::isnan(number(get(plain, "stageX"))));
    EXPECT_EQ(get(plain, "bubbles"), korvex::kTrueAtom);
  });
}

TEST_F(PointerEventsTest, GestureTextsLeaveOutThePhaseAndPressAndTapItsStageCoordinates) {
  run([&] {
    Atom gesture = construct(classNamed("vexil.events::GestureEvent"), {str("gestureTwoFingerTap")});
    EXPECT_EQ(text(call(gesture, "toString")),
              "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=null localX=0 "
              "localY=0 stageX=0 stageY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false "
              "controlKey=false]");
    Atom transform = construct(classNamed("vexil.events::TransformGestureEvent"), {str("gestureZoom")});
    EXPECT_EQ(text(call(transform, "toString")),
              "[TransformGestureEvent type=\"gestureZoom\" bubbles=true cancelable=false phase=null localX=0 "
              "localY=0 stageX=0 stageY=0 scaleX=1 scaleY=1 rotation=0 offsetX=0 offsetY=0 ctrlKey=false "
              "altKey=false shiftKey=false commandKey=false controlKey=false velocity=0]");
    Atom tap = construct(classNamed("vexil.events::PressAndTapGestureEvent"),
                         {str("gesturePressAndTap"), korvex::kTrueAtom, korvex::kFalseAtom, str("begin"),
                          num(1), num(2), num(3.5), num(4.5)});
    EXPECT_EQ(text(call(tap, "toString")),
              "[PressAndTapGestureEvent type=\"gesturePressAndTap\" bubbles=true cancelable=false "
              "phase=\"begin\" localX=1 localY=2 tapLocalX=3.5 tapLocalY=4.5 ctrlKey=false altKey=false "
              "shiftKey=false commandKey=false controlKey=false]");
    // The tap stage coordinates need an InteractiveObject target (tests/natives/events/builders shows them
    // through a sprite's node); any other target gives 0. The clone copies the tap point through the getters.
    dispatchTo(construct(movieClass("probe.Sender")), tap);
    EXPECT_TRUE(same(number(get(tap, "tapStageX")), 0));
    EXPECT_TRUE(same(number(get(tap, "tapStageY")), 0));
    set(tap, "tapLocalY", num(kNaN));
    EXPECT_TRUE(std::isnan(number(get(tap, "tapStageX"))));
    EXPECT_EQ(text(get(call(tap, "clone"), "tapLocalX")), "3.5");
  });
}

TEST_F(PointerEventsTest, TransformGestureCloneReadsGettersAndFieldsAsDeclared) {
  run([&] {
    // The subclass's velocity (70) and rotation (90) getters: the clone takes velocity through its
    // getter and rotation from the field (30).
    Atom e = construct(movieClass("probe.SteadyGesture"), {str("gestureRotate"), num(2), num(30), num(5)});
    Atom copy = call(e, "clone");
    EXPECT_EQ(object(copy)->traits(), classNamed("vexil.events::TransformGestureEvent")->ivtable()->traits());
    EXPECT_EQ(number(get(copy, "velocity")), 70);
    EXPECT_EQ(number(get(copy, "rotation")), 30);
    EXPECT_EQ(number(get(copy, "scaleX")), 2);
    EXPECT_EQ(get(copy, "bubbles"), korvex::kTrueAtom);
  });
}

TEST_F(PointerEventsTest, ConstantClasses) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      const char* value;
    };
    const Case cases[] = {
        {"vexil.events::TouchEventIntent", "UNKNOWN", "unknown"},
        {"vexil.events::TouchEventIntent", "PEN", "pen"},
        {"vexil.events::TouchEventIntent", "ERASER", "eraser"},
        {"vexil.events::GesturePhase", "BEGIN", "begin"},
        {"vexil.events::GesturePhase", "UPDATE", "update"},
        {"vexil.events::GesturePhase", "END", "end"},
        {"vexil.events::GesturePhase", "ALL", "all"},
        {"vexil.events::MouseEvent", "CONTEXT_MENU", "contextMenu"},
        {"vexil.events::TouchEvent", "PROXIMITY_ROLL_OVER", "proximityRollOver"},
        {"vexil.events::TransformGestureEvent", "GESTURE_SWIPE", "gestureSwipe"},
        {"vexil.events::PressAndTapGestureEvent", "GESTURE_PRESS_AND_TAP", "gesturePressAndTap"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(get(classNamed(c.cls)->toAtom(), c.name)), c.value) << c.name;
    EXPECT_NE(construct(classNamed("vexil.events::GesturePhase")), korvex::kUndefinedAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
