// The keyboard, focus, text-input, progress, timer, activity and other event classes, and the error events'
// remaining members: construction (KeyboardEvent's through its setters, so a subclass's override runs),
// the text forms that leave eventPhase out or print null unquoted, what each clone copies and drops, the
// data that is the text of a DataEvent, and the refusals of the getter-only properties.
#include <string>

#include "natives/events/text_event.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class InputEventsTest : public MovieWorld {
 protected:
  Atom make(const char* cls, std::initializer_list<Atom> args) { return construct(classNamed(cls), args); }
  Atom t() { return korvex::kTrueAtom; }
  Atom f() { return korvex::kFalseAtom; }
  Atom null() { return korvex::kNullObjectAtom; }
  korvex::Namespace* events() { return packageNs("vexil.events"); }
};

TEST_F(InputEventsTest, KeyboardEventSetsEveryValueThroughItsSettersAndClonesThroughItsGetters) {
  run([&] {
    // The subclass's keyCode setter records its argument and stores twice that.
    Atom keys = construct(movieClass("probe.CountingKeys"), {str("keyDown"), integer(65)});
    korvex::ClassClosure* counting = movieClass("probe.CountingKeys");
    EXPECT_EQ(text(get(counting->toAtom(), "seen")), "65;");
    EXPECT_EQ(number(get(keys, "keyCode")), 130);

    Atom e = make("vexil.events::KeyboardEvent",
                  {str("keyUp"), f(), t(), integer(97), integer(65), integer(2), t(), f(), t(), f(), t()});
    EXPECT_EQ(
        text(call(e, "toString")),
        "[KeyboardEvent type=\"keyUp\" bubbles=false cancelable=true eventPhase=2 charCode=97 keyCode=65 "
        "keyLocation=2 ctrlKey=true altKey=false shiftKey=true controlKey=false commandKey=true]");
    Atom copy = call(e, "clone");
    EXPECT_NE(copy, e);
    EXPECT_EQ(text(call(copy, "toString")), text(call(e, "toString")));
    // The subclass's clone is a KeyboardEvent made from the values its getters answer.
    Atom keysCopy = call(keys, "clone");
    EXPECT_EQ(number(get(keysCopy, "keyCode")), 130);
    EXPECT_EQ(text(get(counting->toAtom(), "seen")), "65;");
    // A negative charCode wraps to its uint.
    Atom wrapped = make("vexil.events::KeyboardEvent", {str("keyDown"), t(), f(), integer(-1)});
    EXPECT_EQ(number(get(wrapped, "charCode")), 4294967295.0);
  });
}

TEST_F(InputEventsTest, FocusEventPrintsItsDirectionLastAndItsCloneDropsTheInaccessibleFlag) {
  run([&] {
    Atom e = make("vexil.events::FocusEvent", {str("focusIn")});
    EXPECT_EQ(text(call(e, "toString")),
              "[FocusEvent type=\"focusIn\" bubbles=true cancelable=false eventPhase=2 relatedObject=null "
              "shiftKey=false keyCode=0 direction=\"none\"]");
    set(e, "isRelatedObjectInaccessible", t());
    set(e, "keyCode", integer(9));
    Atom copy = call(e, "clone");
    EXPECT_EQ(get(copy, "isRelatedObjectInaccessible"), f());
    EXPECT_EQ(number(get(copy, "keyCode")), 9);
    EXPECT_EQ(text(get(copy, "direction")), "none");
  });
}

TEST_F(InputEventsTest, AnIMEEventsCloneCarriesNoTextInputRecord) {
  run([&] {
    Atom e = make("vexil.events::IMEEvent", {str("imeComposition"), f(), f(), str("ka")});
    coreplayer::VexilKey key;
    key.init('k', false, false, false, false, false, false, 0);
    dynamic_cast<coreplayer::TextEventObject*>(object(e))->copyNativeData(&key);
    Atom copy = call(e, "clone");
    auto* cloned = dynamic_cast<coreplayer::TextEventObject*>(object(copy));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->keyRecord(), nullptr);
    EXPECT_EQ(text(get(copy, "text")), "ka");
    EXPECT_EQ(text(call(copy, "toString")),
              "[IMEEvent type=\"imeComposition\" bubbles=false cancelable=false eventPhase=2 text=\"ka\" "
              "imeClient=null]");
  });
}

TEST_F(InputEventsTest, SoftKeyboardEventTakesFiveArgumentsAndPrintsNoPhase) {
  run([&] {
    korvex::ClassClosure* soft = classNamed("vexil.events::SoftKeyboardEvent");
    EXPECT_EQ(errorOf([&] { construct(soft, {str("softKeyboardActivate"), t(), f(), null()}); }), 1063);
    Atom e = construct(soft, {str("softKeyboardActivate"), t(), f(), null(), str("userTriggered")});
    EXPECT_EQ(text(call(e, "toString")),
              "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=true cancelable=false "
              "relatedObject=null triggerType=\"userTriggered\"]");
    EXPECT_EQ(text(get(call(e, "clone"), "triggerType")), "userTriggered");
  });
}

TEST_F(InputEventsTest, EachClassPrintsItsOwnNames) {
  run([&] {
    struct Case {
      Atom event;
      const char* text;
    } cases[] = {
        {make("vexil.events::ErrorEvent", {str("error"), f(), f(), str("boom"), integer(7)}),
         "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"boom\" errorID=7]"},
        {make("vexil.events::ProgressEvent", {str("progress"), f(), f(), integer(50), integer(100)}),
         "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=50 "
         "bytesTotal=100]"},
        {make("vexil.events::OutputProgressEvent", {str("outputProgress"), f(), f(), integer(3), integer(9)}),
         "[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 "
         "bytesPending=3 bytesTotal=9]"},
        {make("vexil.events::TimerEvent", {str("timer")}),
         "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2]"},
        {make("vexil.events::ActivityEvent", {str("activity"), f(), f(), t()}),
         "[ActivityEvent type=\"activity\" bubbles=false cancelable=false eventPhase=2 activating=true]"},
        {make("vexil.events::FullScreenEvent", {str("fullScreen"), f(), f(), t(), t()}),
         "[FullScreenEvent type=\"fullScreen\" bubbles=false cancelable=false eventPhase=2 fullScreen=true "
         "interactive=true]"},
        {make("vexil.events::ContextMenuEvent", {str("menuSelect")}),
         "[ContextMenuEvent type=\"menuSelect\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null "
         "contextMenuOwner=null]"},
        {make("vexil.events::DataEvent", {str("data"), f(), f(), str("bytes")}),
         "[DataEvent type=\"data\" bubbles=false cancelable=false eventPhase=2 data=\"bytes\"]"},
        {make("vexil.events::StageOrientationEvent", {str("orientationChange")}),
         "[StageOrientationEvent type=\"orientationChange\" bubbles=false cancelable=false "
         "beforeOrientation=null afterOrientation=null]"},
        {make("vexil.events::AccelerometerEvent",
              {str("update"), f(), f(), integer(1), integer(2), integer(3), integer(4)}),
         "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false timestamp=1 accelerationX=2 "
         "accelerationY=3 accelerationZ=4]"},
        {make("vexil.events::DatagramSocketDataEvent", {str("data"), f(), f(), str("a"), integer(1)}),
         "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"a\" srcPort=1 "
         "dstAddress=\"\" dstPort=0 data=null]"},
        {make("vexil.events::AsyncErrorEvent", {str("asyncError")}),
         "[AsyncErrorEvent type=\"asyncError\" bubbles=false cancelable=false eventPhase=2 text=\"\" "
         "error=null errorID=0]"},
    };
    for (const Case& c : cases) {
      std::string printed = text(call(c.event, "toString"));
      EXPECT_EQ(printed, c.text);
      // Each clone is a new event that prints the same (FullScreenEvent's activating is not printed).
      Atom copy = call(c.event, "clone");
      EXPECT_NE(copy, c.event) << c.text;
      EXPECT_EQ(text(call(copy, "toString")), printed);
    }
  });
}

TEST_F(InputEventsTest, FullScreenEventIsNeverActivatingNorIsItsClone) {
  run([&] {
    Atom e = make("vexil.events::FullScreenEvent", {str("fullScreen"), t(), t(), t(), t()});
    EXPECT_EQ(get(e, "activating"), f());
    set(e, "activating", t());
    EXPECT_EQ(get(call(e, "clone"), "activating"), f());
  });
}

TEST_F(InputEventsTest, DataAndTextAreOneValueEvenWhenASubclassOverridesText) {
  run([&] {
    Atom e = make("vexil.events::DataEvent", {str("data"), f(), f(), str("one")});
    set(e, "data", str("two"));
    EXPECT_EQ(text(get(e, "text")), "two");
    set(e, "text", str("three"));
    EXPECT_EQ(text(get(e, "data")), "three");
    set(e, "data", null());
    EXPECT_TRUE(korvex::isNull(get(e, "data")));
    EXPECT_TRUE(korvex::isNull(get(e, "text")));

    // The subclass's text getter answers "masked"; data still reads the stored text.
    Atom masked = construct(movieClass("probe.MaskedData"), {str("data"), str("raw")});
    EXPECT_EQ(text(get(masked, "text")), "masked");
    EXPECT_EQ(text(get(masked, "data")), "raw");
  });
}

TEST_F(InputEventsTest, AsyncErrorEventTakesItsIdFromTheErrorItWasMadeWith) {
  run([&] {
    korvex::ClassClosure* error = toplevel->builtinClass(korvex::kErrorClassIndex);
    Atom e1009 = construct(error, {str("null"), integer(1009)});
    Atom e5 = construct(error, {str("five"), integer(5)});
    Atom e = make("vexil.events::AsyncErrorEvent", {str("asyncError"), f(), f(), str("why"), e1009});
    EXPECT_EQ(number(get(e, "errorID")), 1009);
    EXPECT_EQ(get(e, "error"), e1009);
    EXPECT_EQ(number(get(make("vexil.events::AsyncErrorEvent", {str("asyncError")}), "errorID")), 0);
    set(e, "error", e5);
    EXPECT_EQ(number(get(e, "errorID")), 1009);
    Atom copy = call(e, "clone");
    EXPECT_EQ(number(get(copy, "errorID")), 5);
    EXPECT_EQ(get(copy, "error"), e5);
    EXPECT_EQ(text(get(copy, "text")), "why");
  });
}

TEST_F(InputEventsTest, UncaughtErrorEventDefaults) {
  run([&] {
    Atom e = make("vexil.events::UncaughtErrorEvent", {});
    EXPECT_EQ(text(get(e, "type")), "uncaughtError");
    EXPECT_EQ(get(e, "bubbles"), t());
    EXPECT_EQ(get(e, "cancelable"), t());
    EXPECT_EQ(get(e, "error"), null());
    EXPECT_EQ(text(get(e, "text")), "");
    EXPECT_EQ(number(get(e, "errorID")), 0);
  });
}

TEST_F(InputEventsTest, GetterOnlyPropertiesRefuseAWrite) {
  run([&] {
    struct Case {
      Atom event;
      const char* property;
    } cases[] = {
        {make("vexil.events::SoftKeyboardEvent", {str("s"), f(), f(), null(), str("userTriggered")}),
         "triggerType"},
        {make("vexil.events::ErrorEvent", {str("error")}), "errorID"},
        {make("vexil.events::FullScreenEvent", {str("fullScreen")}), "fullScreen"},
        {make("vexil.events::FullScreenEvent", {str("fullScreen")}), "interactive"},
        {make("vexil.events::StageOrientationEvent", {str("o")}), "beforeOrientation"},
        {make("vexil.events::StageOrientationEvent", {str("o")}), "afterOrientation"},
        {make("vexil.events::ThrottleEvent", {str("throttle")}), "state"},
        {make("vexil.events::ThrottleEvent", {str("throttle")}), "targetFrameRate"},
    };
    for (const Case& c : cases)
      EXPECT_EQ(errorOf([&] { set(c.event, c.property, str("x")); }), 1074) << c.property;
  });
}

TEST_F(InputEventsTest, IOErrorEventsStandardStreamConstantsAppearFromApi668) {
  run([&] {
    korvex::ClassClosure* io = classNamed("vexil.events::IOErrorEvent");
    for (const char* name :
         {"STANDARD_INPUT_IO_ERROR", "STANDARD_OUTPUT_IO_ERROR", "STANDARD_ERROR_IO_ERROR"}) {
      EXPECT_FALSE(staticVisible(io, name, below(668))) << name;
      EXPECT_TRUE(staticVisible(io, name, 668)) << name;
    }
  });
}

}  // namespace
}  // namespace scripts_platform::testing
