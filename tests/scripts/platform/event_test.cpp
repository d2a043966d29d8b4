// Event's compiled members over the event natives: construction and its null-type check, the text form of
// formatToString (one table per rule) and toString, clone, the constants with their API marks, and
// EventPhase.
#include <cmath>
#include <string>

#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"

namespace scripts_platform::testing {
namespace {

class EventTest : public MovieWorld {
 protected:
  korvex::ClassClosure* eventClass() { return classNamed("vexil.events::Event"); }
  Atom newEvent(const char* type, bool bubbles = false, bool cancelable = false) {
    return construct(eventClass(), {str(type), bubbles ? korvex::kTrueAtom : korvex::kFalseAtom,
                                    cancelable ? korvex::kTrueAtom : korvex::kFalseAtom});
  }
  Atom format(Atom event, std::initializer_list<Atom> args) { return call(event, "formatToString", args); }
  bool isPlainEvent(Atom value) {
    return korvex::isObject(value) && object(value)->vtable()->traits() == eventClass()->ivtable()->traits();
  }
};

TEST_F(EventTest, ANewEventFormatsItsTypeFlagsAndPhase) {
  run([&] {
    EXPECT_EQ(text(call(newEvent("open"), "toString")),
              "[Event type=\"open\" bubbles=false cancelable=false eventPhase=2]");
    EXPECT_EQ(text(call(newEvent("open", true, true), "toString")),
              "[Event type=\"open\" bubbles=true cancelable=true eventPhase=2]");
  });
}

TEST_F(EventTest, ANullTypeIsRefusedNamingType) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    EXPECT_EQ(errorOf([&] { construct(eventClass(), {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_NE(text(thrown).find("Parameter type must be non-null."), std::string::npos) << text(thrown);
  });
  core->setDebugger(nullptr);
}

TEST_F(EventTest, FormatToStringWritesTheClassTextAndEachNamedProperty) {
  run([&] {
    Atom e = newEvent("say \"hi\"", true);
    struct Case {
      std::vector<Atom> args;
      const char* expected;
    };
    const Case cases[] = {
        {{str("X")}, "[X]"},
        {{korvex::kNullObjectAtom}, "[null]"},
        {{korvex::kNullObjectAtom, str("bubbles")}, "[null bubbles=true]"},
        // A String value between quotes, nothing inside escaped; the names in the order given.
        {{str("E"), str("eventPhase"), str("type")}, "[E eventPhase=2 type=\"say \"hi\"\"]"},
        {{str(""), str("cancelable"), str("bubbles")}, "[ cancelable=false bubbles=true]"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expected);
      std::vector<Atom> argv{e};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(text(toplevel->callProperty(e, qname("formatToString"), int32_t(c.args.size()), argv.data())),
                c.expected);
    }
  });
}

TEST_F(EventTest, FormatToStringConvertsOtherValuesAsPlusDoes) {
  run([&] {
    korvex::ClassClosure* plain = movieClass("probe.PlainEvent");
    ASSERT_NE(plain, nullptr);
    Atom e = construct(plain, {str("p")});
    Atom anObject = construct(toplevel->objectClass());
    struct Case {
      Atom value;
      const char* expected;
    };
    const Case cases[] = {
        {korvex::kUndefinedAtom, "[P value=undefined]"},
        {korvex::kNullObjectAtom, "[P value=null]"},
        {korvex::kTrueAtom, "[P value=true]"},
        {korvex::kFalseAtom, "[P value=false]"},
        {integer(2), "[P value=2]"},
        {num(0.5), "[P value=0.5]"},
        {num(std::nan("")), "[P value=NaN]"},
        {num(1e21), "[P value=1e+21]"},
        {num(std::sin(M_PI)), "[P value=1.2246467991473532e-16]"},
        {str("a\"b"), "[P value=\"a\"b\"]"},
        {anObject, "[P value=[object Object]]"},
        {newEvent("x"), "[P value=[Event type=\"x\" bubbles=false cancelable=false eventPhase=2]]"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expected);
      set(e, "value", c.value);
      EXPECT_EQ(text(format(e, {str("P"), str("value")})), c.expected);
    }
    // A String property holding null is written without quotes.
    EXPECT_EQ(text(format(e, {str("P"), str("label")})), "[P label=null]");
  });
}

TEST_F(EventTest, FormatToStringOfAMissingNameRaisesReferenceError) {
  run([&] {
    Atom e = newEvent("open");
    Atom result = korvex::kUndefinedAtom;
    EXPECT_EQ(errorOf([&] { result = format(e, {str("Event"), str("type"), str("nothing")}); }), 1069);
    EXPECT_EQ(result, korvex::kUndefinedAtom);
    EXPECT_EQ(errorOf([&] { format(e, {str("Event"), korvex::kNullObjectAtom}); }), 1069);
  });
}

TEST_F(EventTest, TheInheritedToStringCallsASubclasssFormatToString) {
  run([&] {
    korvex::ClassClosure* custom = movieClass("probe.FormatEvent");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(text(call(construct(custom, {str("f")}), "toString")), "Event/4");
  });
}

TEST_F(EventTest, CloneMakesAPlainEventOfTheSameTypeAndFlags) {
  run([&] {
    korvex::ClassClosure* plain = movieClass("probe.PlainEvent");
    ASSERT_NE(plain, nullptr);
    const Atom originals[] = {newEvent("open", true, false), newEvent("close", false, true),
                              construct(plain, {str("sub"), korvex::kTrueAtom})};
    for (Atom original : originals) {
      SCOPED_TRACE(text(get(original, "type")));
      Atom copy = call(original, "clone");
      EXPECT_NE(copy, original);
      EXPECT_TRUE(isPlainEvent(copy));
      for (const char* property : {"type", "bubbles", "cancelable"})
        EXPECT_EQ(text(get(copy, property)), text(get(original, property))) << property;
      EXPECT_EQ(get(copy, "target"), korvex::kNullObjectAtom);
    }
  });
}

#define TARRO_EVENT_CONSTANT(name, value, api) \
  { #name, value, api, ids::kSlot_Event_static_##name }

TEST_F(EventTest, TheConstantsInDeclarationOrderWithTheirMarks) {
  struct Constant {
    const char* name;
    const char* value;
    int32_t api;  // 0: unmarked
    uint32_t slot;
  };
  const Constant constants[] = {
      TARRO_EVENT_CONSTANT(ACTIVATE, "activate", 0),
      TARRO_EVENT_CONSTANT(ADDED, "added", 0),
      TARRO_EVENT_CONSTANT(ADDED_TO_STAGE, "addedToStage", 0),
      TARRO_EVENT_CONSTANT(BROWSER_ZOOM_CHANGE, "browserZoomChange", 0),
      TARRO_EVENT_CONSTANT(CANCEL, "cancel", 0),
      TARRO_EVENT_CONSTANT(CHANGE, "change", 0),
      TARRO_EVENT_CONSTANT(CLEAR, "clear", 0),
      TARRO_EVENT_CONSTANT(CLOSE, "close", 0),
      TARRO_EVENT_CONSTANT(COMPLETE, "complete", 0),
      TARRO_EVENT_CONSTANT(CONNECT, "connect", 0),
      TARRO_EVENT_CONSTANT(COPY, "copy", 0),
      TARRO_EVENT_CONSTANT(CUT, "cut", 0),
      TARRO_EVENT_CONSTANT(DEACTIVATE, "deactivate", 0),
      TARRO_EVENT_CONSTANT(ENTER_FRAME, "enterFrame", 0),
      TARRO_EVENT_CONSTANT(FRAME_CONSTRUCTED, "frameConstructed", 0),
      TARRO_EVENT_CONSTANT(EXIT_FRAME, "exitFrame", 0),
      TARRO_EVENT_CONSTANT(FRAME_LABEL, "frameLabel", 0),
      TARRO_EVENT_CONSTANT(ID3, "id3", 0),
      TARRO_EVENT_CONSTANT(INIT, "init", 0),
      TARRO_EVENT_CONSTANT(MOUSE_LEAVE, "mouseLeave", 0),
      TARRO_EVENT_CONSTANT(OPEN, "open", 0),
      TARRO_EVENT_CONSTANT(PASTE, "paste", 0),
      TARRO_EVENT_CONSTANT(REMOVED, "removed", 0),
      TARRO_EVENT_CONSTANT(REMOVED_FROM_STAGE, "removedFromStage", 0),
      TARRO_EVENT_CONSTANT(RENDER, "render", 0),
      TARRO_EVENT_CONSTANT(RESIZE, "resize", 0),
      TARRO_EVENT_CONSTANT(SCROLL, "scroll", 0),
      TARRO_EVENT_CONSTANT(TEXT_INTERACTION_MODE_CHANGE, "textInteractionModeChange", 0),
      TARRO_EVENT_CONSTANT(SELECT, "select", 0),
      TARRO_EVENT_CONSTANT(SELECT_ALL, "selectAll", 0),
      TARRO_EVENT_CONSTANT(SOUND_COMPLETE, "soundComplete", 0),
      TARRO_EVENT_CONSTANT(TAB_CHILDREN_CHANGE, "tabChildrenChange", 0),
      TARRO_EVENT_CONSTANT(TAB_ENABLED_CHANGE, "tabEnabledChange", 0),
      TARRO_EVENT_CONSTANT(TAB_INDEX_CHANGE, "tabIndexChange", 0),
      TARRO_EVENT_CONSTANT(UNLOAD, "unload", 0),
      TARRO_EVENT_CONSTANT(FULLSCREEN, "fullScreen", 0),
      TARRO_EVENT_CONSTANT(CONTEXT3D_CREATE, "context3DCreate", 667),
      TARRO_EVENT_CONSTANT(TEXTURE_READY, "textureReady", 667),
      TARRO_EVENT_CONSTANT(VIDEO_FRAME, "videoFrame", 682),
      TARRO_EVENT_CONSTANT(SUSPEND, "suspend", 681),
      TARRO_EVENT_CONSTANT(CHANNEL_MESSAGE, "channelMessage", 682),
      TARRO_EVENT_CONSTANT(CHANNEL_STATE, "channelState", 682),
      TARRO_EVENT_CONSTANT(WORKER_STATE, "workerState", 682),
      TARRO_EVENT_CONSTANT(CLOSING, "closing", 0),
      TARRO_EVENT_CONSTANT(EXITING, "exiting", 0),
      TARRO_EVENT_CONSTANT(DISPLAYING, "displaying", 0),
      TARRO_EVENT_CONSTANT(PREPARING, "preparing", 671),
      TARRO_EVENT_CONSTANT(NETWORK_CHANGE, "networkChange", 0),
      TARRO_EVENT_CONSTANT(USER_IDLE, "userIdle", 0),
      TARRO_EVENT_CONSTANT(USER_PRESENT, "userPresent", 0),
      TARRO_EVENT_CONSTANT(STANDARD_OUTPUT_CLOSE, "standardOutputClose", 668),
      TARRO_EVENT_CONSTANT(STANDARD_ERROR_CLOSE, "standardErrorClose", 668),
      TARRO_EVENT_CONSTANT(STANDARD_INPUT_CLOSE, "standardInputClose", 668),
      TARRO_EVENT_CONSTANT(HTML_BOUNDS_CHANGE, "htmlBoundsChange", 0),
      TARRO_EVENT_CONSTANT(HTML_RENDER, "htmlRender", 0),
      TARRO_EVENT_CONSTANT(HTML_DOM_INITIALIZE, "htmlDOMInitialize", 0),
      TARRO_EVENT_CONSTANT(LOCATION_CHANGE, "locationChange", 0),
  };
  static_assert(std::size(constants) == 57);
  static_assert(ids::kStaticSlotCount_Event == 57);
  run([&] {
    korvex::ClassClosure* event = eventClass();
    ASSERT_NE(event, nullptr);
    for (size_t i = 0; i < std::size(constants); i++) {
      const Constant& c = constants[i];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.slot, i);
      EXPECT_EQ(text(get(event->toAtom(), c.name, asSeenFrom("", 738))), c.value);
      EXPECT_TRUE(staticVisible(event, c.name, 738));
      if (c.api == 0) continue;
      int32_t earlier = below(c.api);
      ASSERT_GE(earlier, 660);
      EXPECT_FALSE(staticVisible(event, c.name, earlier)) << earlier;
      EXPECT_TRUE(staticVisible(event, c.name, c.api));
    }
  });
}

TEST_F(EventTest, EventPhaseAnswersItsPhasesAndConstructs) {
  run([&] {
    korvex::ClassClosure* phase = classNamed("vexil.events::EventPhase");
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(number(get(phase->toAtom(), "CAPTURING_PHASE")), 1);
    EXPECT_EQ(number(get(phase->toAtom(), "AT_TARGET")), 2);
    EXPECT_EQ(number(get(phase->toAtom(), "BUBBLING_PHASE")), 3);
    EXPECT_EQ(errorOf([&] { EXPECT_TRUE(korvex::isObject(construct(phase))); }), -1);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
