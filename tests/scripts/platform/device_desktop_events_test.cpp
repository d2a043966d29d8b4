// The device, desktop, data and media events: numeric defaults, the classes that inherit Event's copy and
// text, the mouse-derived drag and screen events over MouseEvent's constructor, the invoke events, and the
// database error event that mirrors its error.
#include <cmath>
#include <string>

#include "tests/scripts/platform/platform_world.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class DeviceDesktopEventsTest : public MovieWorld {
 protected:
  Atom make(const char* cls, std::initializer_list<Atom> args) { return construct(classNamed(cls), args); }
  bool isExactly(Atom value, const char* cls) {
    return korvex::isObject(value) &&
           object(value)->vtable()->traits() == classNamed(cls)->ivtable()->traits();
  }
  std::string prefix(Atom event) {
    std::string s = text(call(event, "toString"));
    return s.substr(0, s.find(' '));
  }
};

TEST_F(DeviceDesktopEventsTest, SensorNumbersDefaultToZeroAndRotationTakesTheTimestampFirst) {
  run([&] {
    Atom fix = make("vexil.events::GeolocationEvent", {str("update")});
    for (const char* p : {"latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy",
                          "speed", "heading", "timestamp"})
      EXPECT_EQ(number(get(fix, p)), 0) << p;
    Atom quaternion = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    Atom rotation = make(
        "vexil.events::DeviceRotationEvent",
        {str("update"), korvex::kFalseAtom, korvex::kFalseAtom, num(5), num(1), num(2), num(3), quaternion});
    Atom copy = call(rotation, "clone");
    for (Atom e : {rotation, copy}) {
      EXPECT_EQ(number(get(e, "timestamp")), 5);
      EXPECT_EQ(number(get(e, "roll")), 1);
      EXPECT_EQ(number(get(e, "pitch")), 2);
      EXPECT_EQ(number(get(e, "yaw")), 3);
      EXPECT_EQ(get(e, "quaternion"), quaternion);
    }
    EXPECT_TRUE(korvex::isNull(get(make("vexil.events::DeviceRotationEvent", {str("u")}), "quaternion")));
    EXPECT_EQ(text(get(make("vexil.events::PermissionEvent", {str("permissionStatus")}), "status")),
              "denied");
    EXPECT_EQ(
        text(call(rotation, "toString")),
        "[DeviceRotationEvent type=\"update\" bubbles=false cancelable=false timestamp=5 roll=1 pitch=2 "
        "yaw=3 quaternion=]");
  });
}

TEST_F(DeviceDesktopEventsTest, ClassesWithoutACopyOfTheirOwnCopyToAPlainEvent) {
  run([&] {
    struct Case {
      const char* cls;
      Atom event;
    } cases[] = {
        {"vexil.events::GameInputEvent", make("vexil.events::GameInputEvent", {str("deviceAdded")})},
        {"vexil.events::AudioOutputChangeEvent",
         make("vexil.events::AudioOutputChangeEvent",
              {str("a"), korvex::kTrueAtom, korvex::kFalseAtom, str("r")})},
        {"vexil.events::RemoteNotificationEvent",
         make("vexil.events::RemoteNotificationEvent",
              {str("token"), korvex::kFalseAtom, korvex::kTrueAtom})},
        {"vexil.events::VideoEvent", make("vexil.events::VideoEvent", {str("renderState")})},
        {"vexil.events::StageVideoEvent", make("vexil.events::StageVideoEvent", {str("renderState")})},
        {"vexil.events::VideoTextureEvent", make("vexil.events::VideoTextureEvent", {str("renderState")})},
        {"vexil.events::StageVideoAvailabilityEvent",
         make("vexil.events::StageVideoAvailabilityEvent", {str("stageVideoAvailability")})},
        {"vexil.events::FileListEvent", make("vexil.events::FileListEvent", {str("selectMultiple")})},
    };
    for (const Case& c : cases) {
      Atom copy = call(c.event, "clone");
      EXPECT_TRUE(isExactly(copy, "vexil.events::Event")) << c.cls;
      EXPECT_EQ(text(get(copy, "type")), text(get(c.event, "type"))) << c.cls;
      EXPECT_EQ(get(copy, "bubbles"), get(c.event, "bubbles")) << c.cls;
      EXPECT_EQ(get(copy, "cancelable"), get(c.event, "cancelable")) << c.cls;
      EXPECT_EQ(prefix(c.event), "[Event") << c.cls;
    }
    EXPECT_EQ(text(get(cases[1].event, "reason")), "r");
    // The constants declared without a value read null.
    EXPECT_TRUE(korvex::isNull(get(cases[3].event, "codecInfo")));
    EXPECT_TRUE(korvex::isNull(get(cases[4].event, "codecInfo")));
    EXPECT_TRUE(korvex::isNull(get(cases[6].event, "reason")));
    EXPECT_TRUE(korvex::isNull(get(cases[6].event, "driver")));
  });
}

TEST_F(DeviceDesktopEventsTest, TheDragEventHoldsTheButtonDownExceptAtTheDropAndTheEnd) {
  run([&] {
    struct Case {
      const char* type;
      bool down;
    } cases[] = {{"nativeDragDrop", false},
                 {"nativeDragComplete", false},
                 {"nativeDragEnter", true},
                 {"nativeDragOver", true},
                 {"somethingElse", true}};
    for (const Case& c : cases)
      EXPECT_EQ(get(make("vexil.events::NativeDragEvent", {str(c.type)}), "buttonDown"),
                korvex::booleanAtom(c.down))
          << c.type;
    Atom alone = make("vexil.events::NativeDragEvent", {str("nativeDragEnter")});
    EXPECT_EQ(get(alone, "cancelable"), korvex::kTrueAtom);
    EXPECT_EQ(get(alone, "bubbles"), korvex::kFalseAtom);
    EXPECT_TRUE(std::isnan(number(get(alone, "localX"))));
    EXPECT_TRUE(std::isnan(number(get(alone, "localY"))));
    Atom keys = make("vexil.events::NativeDragEvent",
                     {str("nativeDragDrop"), korvex::kFalseAtom, korvex::kTrueAtom, num(1), num(2),
                      korvex::kNullObjectAtom, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("copy"),
                      korvex::kTrueAtom, korvex::kFalseAtom, korvex::kTrueAtom, korvex::kFalseAtom});
    EXPECT_EQ(get(keys, "controlKey"), korvex::kTrueAtom);
    EXPECT_EQ(get(keys, "ctrlKey"), korvex::kFalseAtom);
    EXPECT_EQ(get(keys, "shiftKey"), korvex::kTrueAtom);
    Atom copy = call(keys, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::NativeDragEvent"));
    EXPECT_EQ(number(get(copy, "localX")), 1);
    EXPECT_EQ(text(get(copy, "dropAction")), "copy");
    EXPECT_EQ(get(copy, "controlKey"), korvex::kTrueAtom);
    EXPECT_EQ(get(copy, "buttonDown"), korvex::kFalseAtom);
  });
}

TEST_F(DeviceDesktopEventsTest, TheScreenMouseEventHasNoLocalPlaceAndMouseEventsConstants) {
  run([&] {
    Atom e = make("vexil.events::ScreenMouseEvent", {str("click")});
    EXPECT_EQ(number(get(e, "localX")), 0);
    EXPECT_EQ(number(get(e, "localY")), 0);
    EXPECT_EQ(number(get(e, "delta")), 0);
    EXPECT_EQ(number(get(e, "clickCount")), 0);
    EXPECT_TRUE(std::isnan(number(get(e, "screenX"))));
    EXPECT_TRUE(std::isnan(number(get(e, "screenY"))));
    Atom screen = classNamed("vexil.events::ScreenMouseEvent")->toAtom();
    Atom mouse = classNamed("vexil.events::MouseEvent")->toAtom();
    for (const char* c :
         {"CLICK", "MOUSE_DOWN", "MOUSE_UP", "RIGHT_CLICK", "RIGHT_MOUSE_DOWN", "RIGHT_MOUSE_UP"})
      EXPECT_EQ(text(get(screen, c)), text(get(mouse, c))) << c;
    Atom pressed = make("vexil.events::ScreenMouseEvent",
                        {str("mouseDown"), korvex::kFalseAtom, korvex::kFalseAtom, num(10), num(20),
                         korvex::kTrueAtom, korvex::kFalseAtom, korvex::kFalseAtom, korvex::kTrueAtom});
    Atom copy = call(pressed, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::ScreenMouseEvent"));
    EXPECT_EQ(number(get(copy, "screenX")), 10);
    EXPECT_EQ(get(copy, "ctrlKey"), korvex::kTrueAtom);
    EXPECT_EQ(get(copy, "buttonDown"), korvex::kTrueAtom);
    EXPECT_EQ(text(call(pressed, "toString")),
              "[ScreenMouseEvent type=\"mouseDown\" bubbles=false cancelable=false screenX=10 screenY=20 "
              "ctrlKey=true altKey=false shiftKey=false buttonDown=true commandKey=false controlKey=false]");
  });
}

TEST_F(DeviceDesktopEventsTest, InvokeAndWindowEventsKeepWhatTheyWereGiven) {
  run([&] {
    Atom invoke = make("vexil.events::InvokeEvent", {str("invoke")});
    EXPECT_EQ(text(get(invoke, "reason")), "standard");
    EXPECT_TRUE(korvex::isNull(get(invoke, "currentDirectory")));
    EXPECT_TRUE(korvex::isNull(get(invoke, "arguments")));
    EXPECT_EQ(text(get(call(invoke, "clone"), "reason")), "standard");
    EXPECT_EQ(errorOf([&] {
                make("vexil.events::BrowserInvokeEvent",
                     {str("browserInvoke"), korvex::kFalseAtom, korvex::kFalseAtom, korvex::kNullObjectAtom});
              }),
              1063);
    Atom rect = construct(classNamed("vexil.geom::Rectangle"), {num(1), num(2), num(3), num(4)});
    Atom bounds = make("vexil.events::NativeWindowBoundsEvent",
                       {str("move"), korvex::kFalseAtom, korvex::kFalseAtom, rect, rect});
    Atom copy = call(bounds, "clone");
    EXPECT_EQ(get(copy, "beforeBounds"), rect);
    EXPECT_EQ(get(copy, "afterBounds"), rect);
    Atom state = make("vexil.events::NativeWindowDisplayStateEvent", {str("displayStateChange")});
    EXPECT_EQ(get(state, "bubbles"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(state, "beforeDisplayState")), "");
    EXPECT_TRUE(
        std::isnan(number(get(make("vexil.events::NativeProcessExitEvent", {str("exit")}), "exitCode"))));
  });
}

TEST_F(DeviceDesktopEventsTest, TheDatabaseErrorEventMirrorsItsErrorAtConstruction) {
  run([&] {
    Atom none = make("vexil.events::SQLErrorEvent", {str("error")});
    EXPECT_TRUE(korvex::isNull(get(none, "error")));
    EXPECT_EQ(text(get(none, "text")), "");
    EXPECT_EQ(get(none, "errorID"), integer(0));
    Atom error =
        construct(classNamed("vexil.errors::SQLError"), {str("open"), str(""), str("locked"), integer(7)});
    Atom e =
        make("vexil.events::SQLErrorEvent", {str("error"), korvex::kFalseAtom, korvex::kFalseAtom, error});
    EXPECT_EQ(text(get(e, "text")), "locked");
    EXPECT_EQ(get(e, "errorID"), integer(7));
    set(error, "message", str("changed"));
    EXPECT_EQ(text(get(e, "text")), "locked");
    Atom copy = call(e, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::SQLErrorEvent"));
    EXPECT_EQ(get(copy, "error"), error);
    EXPECT_EQ(text(get(copy, "text")), "changed");

    Atom update = make("vexil.events::SQLUpdateEvent", {str("update")});
    EXPECT_TRUE(korvex::isNull(get(update, "table")));
    EXPECT_EQ(number(get(update, "rowID")), 0);
    EXPECT_TRUE(isExactly(call(update, "clone"), "vexil.events::SQLUpdateEvent"));
    EXPECT_EQ(prefix(update), "[Event");
    EXPECT_EQ(text(get(classNamed("vexil.events::VsyncStateChangeAvailabilityEvent")->toAtom(),
                       "VSYNC_STATE_CHANGE_AVAILABILITY")),
              "vSyncStateChangeAvailability");
  });
}

TEST_F(DeviceDesktopEventsTest, TheShaderEventsCopySharesItsObjects) {
  run([&] {
    Atom bitmap = construct(classNamed("vexil.display::BitmapData"), {integer(2), integer(2)});
    Atom bytes = construct(movieClass("vexil.utils.ByteArray"));
    Atom e = make("vexil.events::ShaderEvent", {str("complete"), korvex::kFalseAtom, korvex::kFalseAtom,
                                                bitmap, bytes, korvex::kNullObjectAtom});
    Atom copy = call(e, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::ShaderEvent"));
    EXPECT_EQ(get(copy, "bitmapData"), bitmap);
    EXPECT_EQ(get(copy, "byteArray"), bytes);
    Atom sample = make("vexil.events::SampleDataEvent", {str("sampleData")});
    set(sample, "position", num(3));
    EXPECT_EQ(number(get(call(sample, "clone"), "position")), 3);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
