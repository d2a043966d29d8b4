// The event object's natives as script code sees them: the state of a new event, the flags, the type's
// null check and interning.
#include <gtest/gtest.h>

#include "tests/natives/support/natives_world.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

using EventObjectTest = NativesWorld;

TEST_F(EventObjectTest, ANewEventIsAtTargetWithoutTargets) {
  run([&] {
    Atom e = newEvent("change", true, false);
    keep[2] = object(e);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(e, "eventPhase")), 2);
    EXPECT_EQ(get(e, "target"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(e, "currentTarget"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(e, "type")), "change");
    EXPECT_EQ(get(e, "bubbles"), korvex::kTrueAtom);
    EXPECT_EQ(get(e, "cancelable"), korvex::kFalseAtom);
    EXPECT_EQ(call(e, "isDefaultPrevented"), korvex::kFalseAtom);
  });
}

struct FlagCase {
  const char* name;
  bool cancelable;
  const char* method;
  bool prevented, stopped, stoppedImmediately;
};

TEST_F(EventObjectTest, FlagSetters) {
  const FlagCase cases[] = {
      {"preventDefault on a cancelable event", true, "preventDefault", true, false, false},
      {"preventDefault on a non-cancelable event", false, "preventDefault", false, false, false},
      {"stopPropagation", true, "stopPropagation", false, true, false},
      {"stopImmediatePropagation stops propagation too", false, "stopImmediatePropagation", false, true,
       true},
  };
  run([&] {
    for (const FlagCase& c : cases) {
      SCOPED_TRACE(c.name);
      Atom e = newEvent("change", false, c.cancelable);
      keep[2] = object(e);
      call(e, c.method);
      EXPECT_EQ(call(e, "isDefaultPrevented") == korvex::kTrueAtom, c.prevented);
      EXPECT_EQ(eventOf(e)->propagationStopped(), c.stopped);
      EXPECT_EQ(eventOf(e)->immediatePropagationStopped(), c.stoppedImmediately);
    }
  });
}

TEST_F(EventObjectTest, TypeIsCheckedAndInterned) {
  run([&] {
    EXPECT_EQ(errorOf([&] { newEvent(nullptr); }), 2007);
    Atom empty = newEvent("");
    keep[2] = object(empty);
    EXPECT_EQ(text(get(empty, "type")), "");
    // Two type strings of equal text made apart: the events hold one interned string.
    Atom a = newEvent(
             "custom"
             "Type"),
         b = newEvent(std::string("customType").c_str());
    keep[3] = object(a), keep[4] = object(b);
    ASSERT_NE(eventOf(a)->type(), nullptr);
    EXPECT_EQ(eventOf(a)->type(), eventOf(b)->type());
    EXPECT_EQ(eventOf(a)->type(), core->internStringLatin1("customType"));
  });
}

}  // namespace
}  // namespace natives_testing
