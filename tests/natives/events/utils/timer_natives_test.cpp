// Timer's natives on the virtual clock through the player's interval timers: a limited run, one record per
// running timer, stop and updateAfterEvent from a listener, the timers of an unloaded movie, a throwing
// listener, and the code context a new Timer needs.
#include <string>
#include <vector>

#include "tests/natives/events/utils/utils_world.h"

namespace natives_testing {
namespace {

using coreplayer::EventObject;

class TimerNativesTest : public UtilsWorld {
 protected:
  // A new Timer kept in keep[slot] with the Listener `name` (kept in keep[slot + 1]) for each type.
  Atom timer(size_t slot, double delay, int32_t repeatCount, const char* name,
             std::initializer_list<const char*> types) {
    Atom t = construct(classNamed("vexil.utils.Timer"), {num(delay), integer(repeatCount)});
    keep[slot] = object(t);
    Atom l = newListener(name);
    keep[slot + 1] = object(l);
    for (const char* type : types) add(t, type, handlerOf(l));
    return t;
  }
  bool running(Atom t) { return get(t, "running") == korvex::kTrueAtom; }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.type);
    return out;
  }
};

TEST_F(TimerNativesTest, ARunOfThreeFiresThreeTicksThenOneCompletionAndStops) {
  asMovie([&] {
    Atom t = timer(10, 100, 3, "l", {"timer", "timerComplete"});
    call(t, "start");
    EXPECT_TRUE(running(t));
    for (int i = 0; i < 5; i++) advance(100);
    EXPECT_EQ(types(), (std::vector<std::string>{"timer", "timer", "timer", "timerComplete"}));
    EXPECT_FALSE(running(t));
    EXPECT_EQ(number(get(t, "currentCount")), 3);
  });
}

TEST_F(TimerNativesTest, StartingTwiceMakesOneRecord) {
  asMovie([&] {
    Atom t = timer(10, 50, 0, "l", {"timer"});
    call(t, "start");
    call(t, "start");
    EXPECT_EQ(intervals->timerCount(), 1u);
    advance(50);
    EXPECT_EQ(log.size(), 1u);
  });
}

TEST_F(TimerNativesTest, StopInAListenerEndsTheFiringsAtOnce) {
  asMovie([&] {
    Atom t = timer(10, 100, 0, "stopper", {"timer"});
    bool runningAfterStop = true;
    actions["stopper"] = [&](EventObject*) {
      call(t, "stop");
      runningAfterStop = running(t);
    };
    call(t, "start");
    for (int i = 0; i < 4; i++) advance(100);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(runningAfterStop);
    EXPECT_FALSE(running(t));
    EXPECT_EQ(intervals->timerCount(), 0u);  // the stopped record went with the purge
  });
}

TEST_F(TimerNativesTest, UpdateAfterEventInAListenerIsClearedOnceTheDispatchEnds) {
  asMovie([&] {
    Atom t = timer(10, 100, 0, "l", {"timer"});
    bool requested = false;
    actions["l"] = [&](EventObject* e) {
      call(e->toAtom(), "updateAfterEvent");
      requested = player->updateAfterEventRequested;
    };
    call(t, "start");
    advance(100);
    EXPECT_TRUE(requested);
    EXPECT_FALSE(player->updateAfterEventRequested);
    call(t, "stop");
  });
}

TEST_F(TimerNativesTest, TheTimersOfAnUnloadedMovieStopFiring) {
  asMovie([&] {
    Atom t = timer(10, 100, 0, "l", {"timer"});
    call(t, "start");
    advance(100);
    ASSERT_EQ(log.size(), 1u);
    player->unloadMovies();
    for (int i = 0; i < 3; i++) advance(100);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(running(t));
  });
}

TEST_F(TimerNativesTest, AThrowingListenerIsReportedAndTheTimerKeepsRunning) {
  asMovie([&] {
    Atom t = timer(10, 100, 0, "thrower", {"timer"});
    actions["thrower"] = [&](EventObject*) { core->throwAtom(str("tick failed")); };
    call(t, "start");
    advance(100);
    advance(100);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(traced("tick failed"));
    EXPECT_TRUE(running(t));
    call(t, "stop");
  });
}

TEST_F(TimerNativesTest, ConstructionOutsideScriptIsSecurityError2000) {
  run([&] {
    EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.utils.Timer"), {num(100)}); }), 2000);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
  });
}

}  // namespace
}  // namespace natives_testing
