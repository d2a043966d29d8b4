// EventDispatcher's compiled members over the event natives: the null check, the copy of an event that was
// delivered before (and only then), the substitute target, a subclass's clone, toString, and the entry
// point that native code dispatches through.
#include <string>

#include "scripts/platform/events/dispatch_event.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

// The native types of the entry point: the library's events and dispatchers are the natives' objects.
coreplayer::EventDispatcherObject* asDispatcher(korvex::Atom a) {
  return static_cast<coreplayer::EventDispatcherObject*>(PlatformWorld::object(a));
}
coreplayer::EventObject* asEvent(korvex::Atom a) {
  return static_cast<coreplayer::EventObject*>(PlatformWorld::object(a));
}

class EventDispatcherTest : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    run([&] {
      event = classNamed("vexil.events::Event");
      dispatcher = classNamed("vexil.events::EventDispatcher");
      recorder = movieClass("probe.Recorder");
      keep[3] = event;
      keep[4] = dispatcher;
      keep[5] = recorder;
    });
  }
  Atom newEvent(const char* type) { return construct(event, {str(type)}); }
  // A dispatcher (over target when given) whose listener for type records what it receives.
  Atom listening(const char* type, Atom target = korvex::kNullObjectAtom) {
    Atom d = construct(dispatcher, {target});
    listen(d, str(type));
    return d;
  }
  Atom dispatch(Atom d, Atom e) { return call(d, "dispatchEvent", {e}); }
  Atom last() { return get(recorder->toAtom(), "last"); }
  Atom lastTarget() { return get(recorder->toAtom(), "lastTarget"); }
  int32_t delivered() { return korvex::AvmCore::toInt32(get(recorder->toAtom(), "count")); }
  bool isPlainEvent(Atom value) {
    return korvex::isObject(value) && object(value)->vtable()->traits() == event->ivtable()->traits();
  }

  korvex::ClassClosure* event = nullptr;
  korvex::ClassClosure* dispatcher = nullptr;
  korvex::ClassClosure* recorder = nullptr;
};

// A listener's own error never leaves the dispatch native: it is reported as uncaught and the next
// listener still runs, and dispatchEvent answers as usual.
TEST_F(EventDispatcherTest, AListenersErrorIsReportedAndTheNextListenerRuns) {
  run([&] {
    Atom d = listening("go");
    call(recorder->toAtom(), "listenFailing", {d, str("go")});
    const size_t before = player->logLines.size();
    Atom answer = 0;
    EXPECT_EQ(errorOf([&] { answer = dispatch(d, newEvent("go")); }), -1) << text(thrown);
    EXPECT_EQ(answer, korvex::kTrueAtom);
    ASSERT_EQ(player->logLines.size(), before + 1);
    EXPECT_EQ(player->logLines.back(), "Error: listener failed");
    EXPECT_EQ(delivered(), 1) << "the recording listener ran after the failing one";
  });
}

TEST_F(EventDispatcherTest, ANullEventIsANullReference) {
  run([&] { EXPECT_EQ(errorOf([&] { dispatch(construct(dispatcher), korvex::kNullObjectAtom); }), 1009); });
}

TEST_F(EventDispatcherTest, ADeliveredEventIsSentAgainAsItsClone) {
  run([&] {
    Atom d = listening("go");
    Atom e = newEvent("go");
    EXPECT_EQ(dispatch(d, e), korvex::kTrueAtom);
    EXPECT_EQ(last(), e);
    EXPECT_EQ(get(e, "target"), d);

    EXPECT_EQ(dispatch(d, e), korvex::kTrueAtom);
    EXPECT_EQ(delivered(), 2);
    EXPECT_NE(last(), e);
    EXPECT_EQ(text(get(last(), "type")), "go");
    EXPECT_EQ(lastTarget(), d);
    EXPECT_EQ(get(e, "target"), d);  // the first dispatch's event keeps its state
  });
}

TEST_F(EventDispatcherTest, AnUndeliveredEventGoesOutItself) {
  run([&] {
    Atom silent = construct(dispatcher);
    Atom e = newEvent("go");
    EXPECT_EQ(dispatch(silent, e), korvex::kTrueAtom);
    EXPECT_EQ(get(e, "target"), korvex::kNullObjectAtom);
    EXPECT_EQ(dispatch(listening("go"), e), korvex::kTrueAtom);
    EXPECT_EQ(last(), e);
  });
}

TEST_F(EventDispatcherTest, ASubclassWithoutItsOwnCloneIsSentAgainAsAPlainEvent) {
  run([&] {
    korvex::ClassClosure* plain = movieClass("probe.PlainEvent");
    ASSERT_NE(plain, nullptr);
    Atom d = listening("go");
    Atom e = construct(plain, {str("go"), korvex::kTrueAtom});
    dispatch(d, e);
    dispatch(d, e);
    EXPECT_TRUE(isPlainEvent(last()));
    EXPECT_EQ(get(last(), "bubbles"), korvex::kTrueAtom);
  });
}

TEST_F(EventDispatcherTest, TheTargetGivenToTheConstructorIsTheEventsTarget) {
  run([&] {
    Atom other = construct(dispatcher);
    Atom d = listening("go", other);
    Atom e = newEvent("go");
    dispatch(d, e);
    EXPECT_EQ(lastTarget(), other);
    // Outside the display list the target phase's current target is the dispatcher's target as well.
    EXPECT_EQ(get(e, "currentTarget"), other);
  });
}

// CopyingEvent's clone answers its static copy as it stands, so the test decides what dispatchEvent gets.
TEST_F(EventDispatcherTest, ASubclasssCloneBuildsTheCopyAndItsResultIsPassedOnUnchecked) {
  run([&] {
    korvex::ClassClosure* copying = movieClass("probe.CopyingEvent");
    ASSERT_NE(copying, nullptr);
    Atom d = listening("c");
    Atom e = construct(copying, {str("c")});
    dispatch(d, e);
    EXPECT_EQ(get(copying->toAtom(), "clones"), integer(0));

    Atom fresh = construct(copying, {str("c")});
    set(copying->toAtom(), "copy", fresh);
    dispatch(d, e);
    EXPECT_EQ(last(), fresh);
    // The delivered event itself as the copy: handed to the native, which refuses a targeted event.
    set(copying->toAtom(), "copy", e);
    EXPECT_EQ(dispatch(d, e), korvex::kTrueAtom);
    EXPECT_EQ(delivered(), 2);
    EXPECT_EQ(get(copying->toAtom(), "clones"), integer(2));
    // A null copy reaches the native's own check.
    set(copying->toAtom(), "copy", korvex::kNullObjectAtom);
    EXPECT_EQ(errorOf([&] { dispatch(d, e); }), 2007);
  });
}

TEST_F(EventDispatcherTest, ToStringIsObjectsWithTheClassesOwnName) {
  run([&] {
    EXPECT_EQ(text(call(construct(dispatcher), "toString")), "[object EventDispatcher]");
    korvex::ClassClosure* sender = movieClass("probe.Sender");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(text(call(construct(sender), "toString")), "[object Sender]");
  });
}

TEST_F(EventDispatcherTest, NativeCodeDispatchesThroughTheMethodTable) {
  run([&] {
    Atom d = listening("go");
    Atom e = newEvent("go");
    EXPECT_TRUE(events::dispatchEvent(asDispatcher(d), asEvent(e)));
    EXPECT_EQ(last(), e);
    EXPECT_TRUE(events::dispatchEvent(asDispatcher(d), asEvent(e)));
    EXPECT_NE(last(), e);
    EXPECT_EQ(errorOf([&] { events::dispatchEvent(asDispatcher(d), nullptr); }), 1009);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
