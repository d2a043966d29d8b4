// The text and error events' compiled members over the event natives: construction with the stores of each
// level, the text form of each class, and clones of the same class with the values the class copies.
#include <string>

#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class ErrorEventsTest : public MovieWorld {
 protected:
  Atom make(const char* cls, std::initializer_list<Atom> args) { return construct(classNamed(cls), args); }
  bool isExactly(Atom value, const char* cls) {
    return korvex::isObject(value) &&
           object(value)->vtable()->traits() == classNamed(cls)->ivtable()->traits();
  }
};

TEST_F(ErrorEventsTest, EachClassFormatsItsOwnNames) {
  run([&] {
    struct Case {
      const char* cls;
      Atom event;
      const char* text;
    } cases[] = {
        {"vexil.events::TextEvent", make("vexil.events::TextEvent", {str("link"), korvex::kTrueAtom}),
         "[TextEvent type=\"link\" bubbles=true cancelable=false eventPhase=2 text=\"\"]"},
        {"vexil.events::TextEvent",
         make("vexil.events::TextEvent",
              {str("link"), korvex::kFalseAtom, korvex::kFalseAtom, korvex::kNullObjectAtom}),
         "[TextEvent type=\"link\" bubbles=false cancelable=false eventPhase=2 text=null]"},
        {"vexil.events::ErrorEvent",
         make("vexil.events::ErrorEvent", {str("error"), korvex::kFalseAtom, korvex::kTrueAtom,
                                           str("bad \"input\""), korvex::intToAtom(7)}),
         "[ErrorEvent type=\"error\" bubbles=false cancelable=true eventPhase=2 text=\"bad \"input\"\" "
         "errorID=7]"},
        {"vexil.events::IOErrorEvent",
         make("vexil.events::IOErrorEvent",
              {str("ioError"), korvex::kFalseAtom, korvex::kFalseAtom, str("gone"), korvex::intToAtom(2032)}),
         "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"gone\" "
         "errorID=2032]"},
        {"vexil.events::SecurityErrorEvent", make("vexil.events::SecurityErrorEvent", {str("securityError")}),
         "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhase=2 text=\"\" "
         "errorID=0]"},
        {"vexil.events::UncaughtErrorEvent", make("vexil.events::UncaughtErrorEvent", {}),
         "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(text(call(c.event, "toString")), c.text) << c.cls;
    }
  });
}

TEST_F(ErrorEventsTest, ClonesAreOfTheSameClassWithWhatTheClassCopies) {
  run([&] {
    for (const char* cls :
         {"vexil.events::ErrorEvent", "vexil.events::IOErrorEvent", "vexil.events::SecurityErrorEvent"}) {
      Atom original =
          make(cls, {str("t"), korvex::kTrueAtom, korvex::kTrueAtom, str("why"), korvex::intToAtom(9)});
      Atom copy = call(original, "clone");
      EXPECT_NE(copy, original) << cls;
      EXPECT_TRUE(isExactly(copy, cls)) << cls;
      for (const char* property : {"type", "bubbles", "cancelable", "text", "errorID"})
        EXPECT_EQ(text(get(copy, property)), text(get(original, property))) << cls << "." << property;
    }
    // The uncaught error's copy carries the same thrown value; its text stays empty and its id 0.
    Atom thrown = str("thrown value");
    Atom original = make("vexil.events::UncaughtErrorEvent",
                         {str("uncaughtError"), korvex::kTrueAtom, korvex::kTrueAtom, thrown});
    Atom copy = call(original, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::UncaughtErrorEvent"));
    EXPECT_EQ(text(get(copy, "error")), "thrown value");
    EXPECT_EQ(text(get(copy, "text")), "");
    EXPECT_EQ(get(copy, "errorID"), korvex::intToAtom(0));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
