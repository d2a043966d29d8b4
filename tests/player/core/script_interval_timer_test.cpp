// The first engine's interval natives: setInterval on a function and on an object's method with stored
// arguments, setTimeout firing once, clearInterval, the calls that do nothing, a target that died.
#include <gtest/gtest.h>

#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/script_interval_timer.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// The calls a native target received: its arguments as integers and its `this`.
struct Received {
  std::vector<int32_t> args;
  ScriptAtom self;
};
std::vector<Received> received;

void recordCall(NativeCallInfo& call) {
  Received r{{}, call.thisValue};
  for (int32_t i = 0; i < call.argc; i++) r.args.push_back(atomInt(call.args[i]));
  received.push_back(r);
}

class ScriptIntervalTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    p = world.makePlayer();
    p->now = 1000;
    p->limitFrameRate = false;
    p->rootMovie()->frameInterval = 1000;  // no timer is a fast one
    mgr = new IntervalMgr(p);
    p->intervals.reset(mgr);
    bridge = p->legacyBridge();
  }
  void TearDown() override { p->closeProtected(); }

  // The native with the given arguments; its result.
  ScriptAtom call(int32_t kind, std::vector<ScriptAtom> args) {
    NativeCallInfo info;
    info.argc = static_cast<int32_t>(args.size());
    info.args = args.data();
    intervalNative(p, info, kind);
    return info.result;
  }
  void tick(int32_t now) {
    p->now = now;
    mgr->fireDueTimers();
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  IntervalMgr* mgr = nullptr;
  LegacyBridge* bridge = nullptr;
};

TEST_F(ScriptIntervalTimerTest, SetIntervalCallsAFunctionWithItsStoredArgumentsUntilCleared) {
  p->enter([&] {
    ScriptObject* fn = bridge->newNativeFunction(recordCall, 0);
    ScriptAtom id = call(kSetInterval, {objectAtom(fn), intAtom(100), intAtom(7), intAtom(8)});
    ASSERT_NE(id, kUndefinedValue);
    tick(1099);
    EXPECT_TRUE(received.empty());
    tick(1100);
    tick(1200);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].args, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(bridge->actionStack().depth(), 0u) << "each result is taken off the stack";
    call(kClearInterval, {id});
    tick(1300);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(mgr->timerCount(), 0u);
  });
}

TEST_F(ScriptIntervalTimerTest, SetTimeoutCallsAnObjectsMethodOnce) {
  p->enter([&] {
    ScriptObject* object = bridge->createScriptObject();
    object->setSlot(p->internName("ping"), objectAtom(bridge->newNativeFunction(recordCall, 0)), 0);
    ScriptAtom id = call(kSetTimeout, {objectAtom(object), p->internName("ping"), intAtom(50), intAtom(3)});
    ASSERT_NE(id, kUndefinedValue);
    tick(1050);
    tick(1100);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args, std::vector<int32_t>{3});
    EXPECT_EQ(received[0].self, objectAtom(object));
    EXPECT_EQ(mgr->timerCount(), 0u);
  });
}

TEST_F(ScriptIntervalTimerTest, CallsWithoutTargetPeriodOrMethodDoNothing) {
  p->enter([&] {
    ScriptObject* fn = bridge->newNativeFunction(recordCall, 0);
    ScriptObject* object = bridge->createScriptObject();
    const std::vector<ScriptAtom> refused[] = {
        {objectAtom(fn)},
        {objectAtom(fn), kUndefinedValue},
        {intAtom(5), intAtom(100)},          // not an object
        {objectAtom(object), intAtom(100)},  // an object needs a method and a period
        {objectAtom(object), p->internName("m"), kUndefinedValue},
    };
    for (const auto& args : refused) EXPECT_EQ(call(kSetInterval, args), kUndefinedValue);
    EXPECT_EQ(mgr->timerCount(), 0u);
    EXPECT_EQ(call(kClearInterval, {}), kUndefinedValue);
  });
}

TEST_F(ScriptIntervalTimerTest, ATargetThatDiedEndsItsTimer) {
  p->enter([&] {
    ScriptObject* fn = bridge->newNativeFunction(recordCall, 0);
    ASSERT_NE(call(kSetInterval, {objectAtom(fn), intAtom(100)}), kUndefinedValue);
    fn->destroy();
    tick(1100);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(mgr->timerCount(), 0u);
  });
}

}  // namespace
}  // namespace tarro::testing
