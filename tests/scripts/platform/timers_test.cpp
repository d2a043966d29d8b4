// Timer and the interval functions over the player's interval timers, ticked by the player's clock: the
// counting and completion of a run, the delay checks, the changes of a running timer, and the ids, calls
// and registry of setTimeout and setInterval, over the real Timer natives.
#include <cmath>
#include <string>

#include "tests/scripts/platform/clock_world.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/method_env.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class TimersTest : public ClockWorld {
 protected:
  Atom logClass() { return movieClass("probe.TimerLog")->toAtom(); }
  std::string log() { return text(get(logClass(), "log")); }
  void clearLog() { set(logClass(), "log", str("")); }
  void listen(Atom timer, const char* type) { call(logClass(), "listen", {timer, str(type)}); }
  Atom logFunction(const char* name) { return get(logClass(), name); }
  Atom timer(double delay, int32_t repeatCount) {
    return construct(classNamed("vexil.utils::Timer"), {num(delay), integer(repeatCount)});
  }
  // A package function of vexil.utils called on its script's global object.
  Atom utils(const char* function, std::initializer_list<Atom> args) {
    korvex::Multiname name(packageNs("vexil.utils"), this->name(function));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    return call(core->initializedScriptGlobal(script)->toAtom(), function, args, packageNs("vexil.utils"));
  }
  // SetIntervalTimer's registry.
  korvex::ArrayObject* registry() {
    korvex::ClassClosure* c = classNamed("vexil.utils::SetIntervalTimer");
    return object(c->getSlotAtom(ids::kSlot_SetIntervalTimer_static_private_intervals))->asArray();
  }
};

TEST_F(TimersTest, ALimitedRunCountsEachTickAndCompletesStopped) {
  asMovie([&] {
    Atom t = timer(100, 3);
    keep[3] = object(t);
    listen(t, "timer");
    listen(t, "timerComplete");
    call(t, "start");
    EXPECT_EQ(get(t, "running"), korvex::kTrueAtom);
    for (int32_t now : {1100, 1200, 1300, 1400, 1500}) at(now);
    EXPECT_EQ(log(), "timer:1:true;timer:2:true;timer:3:true;timerComplete:3:false;");
    EXPECT_EQ(get(t, "running"), korvex::kFalseAtom);
  });
}

TEST_F(TimersTest, RepeatCountZeroNeverCompletesAndANegativeOneCompletesAtOnce) {
  asMovie([&] {
    Atom endless = timer(100, 0);
    keep[3] = object(endless);
    listen(endless, "timerComplete");
    call(endless, "start");
    for (int32_t now = 1100; now <= 2000; now += 100) at(now);
    EXPECT_EQ(number(get(endless, "currentCount")), 10);
    EXPECT_EQ(log(), "");
    call(endless, "stop");

    Atom once = timer(100, -4);
    keep[4] = object(once);
    listen(once, "timerComplete");
    call(once, "start");
    at(2100);
    at(2200);
    EXPECT_EQ(log(), "timerComplete:1:false;");
  });
}

TEST_F(TimersTest, BadDelaysAreRangeErrorsAndTheSetterKeepsTheOldDelay) {
  asMovie([&] {
    for (double bad : {-1.0, std::nan(""), double(INFINITY)}) {
      EXPECT_EQ(errorOf([&] { timer(bad, 0); }), 2066) << bad;
      EXPECT_TRUE(toplevel->builtinClass(korvex::kRangeErrorClassIndex)->isType(thrown));
    }
    Atom t = timer(0, 0);  // 0 is a valid delay
    keep[3] = object(t);
    set(t, "delay", num(25));
    EXPECT_EQ(errorOf([&] { set(t, "delay", num(-1)); }), 2066);
    EXPECT_EQ(number(get(t, "delay")), 25);
  });
}

TEST_F(TimersTest, ChangesOfARunningTimer) {
  asMovie([&] {
    Atom t = timer(100, 0);
    keep[3] = object(t);
    listen(t, "timer");
    listen(t, "timerComplete");
    call(t, "start");
    for (int32_t now : {1100, 1200, 1300, 1400, 1500}) at(now);
    ASSERT_EQ(number(get(t, "currentCount")), 5);
    clearLog();
    // A limit at or below the count stops the timer without an event.
    set(t, "repeatCount", integer(2));
    EXPECT_EQ(get(t, "running"), korvex::kFalseAtom);
    at(1600);
    EXPECT_EQ(log(), "");

    // start on a running timer changes nothing; a new delay restarts the period and keeps the count.
    set(t, "repeatCount", integer(0));
    call(t, "start");
    call(t, "start");
    EXPECT_EQ(mgr->timerCount(), 1u);
    at(1650);
    set(t, "delay", num(300));
    at(1700);
    at(1900);
    EXPECT_EQ(log(), "");
    at(1950);
    EXPECT_EQ(log(), "timer:6:true;");

    // reset stops and zeroes the count without an event.
    call(t, "reset");
    EXPECT_EQ(get(t, "running"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(t, "currentCount")), 0);
    at(2500);
    EXPECT_EQ(log(), "timer:6:true;");
  });
}

TEST_F(TimersTest, IntervalIdsCountUpAndAreNeverHandedOutAgain) {
  asMovie([&] {
    Atom f = logFunction("called");
    EXPECT_EQ(number(utils("setTimeout", {f, num(10)})), 1);
    EXPECT_EQ(number(utils("setInterval", {f, num(10)})), 2);
    utils("clearTimeout", {integer(2)});   // clears an interval
    utils("clearInterval", {integer(1)});  // and a timeout
    utils("clearInterval", {integer(0)});
    utils("clearTimeout", {integer(99)});
    // A bad delay registers nothing and uses up no id.
    EXPECT_EQ(errorOf([&] { utils("setTimeout", {f, num(-5)}); }), 2066);
    EXPECT_EQ(number(utils("setInterval", {f, num(10)})), 3);
    at(1100);
    EXPECT_EQ(log(), "call();");
    // The registry only grows; its holes are no elements of the Array.
    korvex::ArrayObject* intervals = registry();
    EXPECT_EQ(intervals->getLength(), 3u);
    EXPECT_FALSE(intervals->hasUintProperty(0));
    EXPECT_FALSE(intervals->hasUintProperty(1));
    EXPECT_TRUE(intervals->hasUintProperty(2));
  });
}

TEST_F(TimersTest, ATimeoutCallsItsFunctionOnceWithItsArgumentsUnlessCleared) {
  asMovie([&] {
    Atom f = logFunction("called");
    utils("setTimeout", {f, num(10), str("a"), integer(2)});
    Atom cleared = utils("setTimeout", {f, num(10), str("never")});
    utils("clearTimeout", {cleared});
    at(1010);
    at(1020);
    at(1030);
    EXPECT_EQ(log(), "call(a,2);");
  });
}

// The function is applied to a null receiver (a plain function then runs on its scope's global object),
// never to the timer that fired.
TEST_F(TimersTest, ATimeoutCallsItsFunctionWithANullReceiver) {
  asMovie([&] {
    ReceiverProbe* probe = ReceiverProbe::over(toplevel, logFunction("called"));
    ASSERT_NE(probe, nullptr);
    keep[6] = probe;
    utils("setTimeout", {probe->toAtom(), num(10), str("x")});
    at(1010);
    EXPECT_EQ(log(), "call(x);");
    EXPECT_EQ(ReceiverProbe::calls, 1);
    EXPECT_EQ(ReceiverProbe::lastReceiver, korvex::kNullObjectAtom);
  });
}

TEST_F(TimersTest, AnIntervalThatClearsItsOwnIdIsNotCalledAgain) {
  asMovie([&] {
    Atom id = utils("setInterval", {logFunction("clearSelf"), num(10)});
    set(logClass(), "clearId", id);
    at(1010);
    at(1020);
    at(1030);
    EXPECT_EQ(log(), "self;");
  });
}

TEST_F(TimersTest, AThrowingTimeoutKeepsItsEntryAndTheErrorIsReportedAsUncaught) {
  asMovie([&] {
    size_t before = player->logLines.size();
    Atom id = utils("setTimeout", {logFunction("boom"), num(10)});
    at(1010);
    ASSERT_GT(player->logLines.size(), before);
    EXPECT_EQ(player->logLines.back(), "Error: boom");
    at(1020);
    EXPECT_EQ(player->logLines.size(), before + 1) << "a one-shot timer fires once";
    // Its entry stays until its id is cleared: the next id is still one above it.
    EXPECT_EQ(number(utils("setTimeout", {logFunction("called"), num(10)})), number(id) + 1);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
