// Mutex and Condition as scripts see them, on a core bound to the primordial isolate of an aggregate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/random_pool.h"
#include "vm/lib/channel_buffer.h"
#include "vm/lib/mutex_state.h"
#include "vm/lib/worker_isolate.h"

namespace scripts_core::testing {
namespace {

class MainIsolate : public korvex::WorkerIsolate {
 public:
  using WorkerIsolate::WorkerIsolate;
  void doRun() override {}
};

class ConcurrentTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    korvex::initRandomCookies();
    BuiltinWorld::SetUp();
    aggregate = new korvex::Aggregate([](int32_t id, int32_t parent, korvex::Aggregate* a) {
      return static_cast<korvex::WorkerIsolate*>(new MainIsolate(id, parent, a));
    });
    aggregate->incrementRef();
    isolate = aggregate->newIsolate(nullptr);
    aggregate->bindCore(core.get(), isolate);
    aggregate->setState(isolate, korvex::kIsolateRunning);
  }
  void TearDown() override {
    aggregate->unbindCore(isolate);
    aggregate->finishIsolate(isolate);
    aggregate->waitForAll();
    BuiltinWorld::TearDown();
    aggregate->release();
  }
  Atom newMutex() { return construct(cls(ids::kClass_Mutex)); }
  Atom newCondition(Atom mutex) { return construct(cls(ids::kClass_Condition), {mutex}); }

  korvex::Aggregate* aggregate = nullptr;
  korvex::WorkerIsolate* isolate = nullptr;
};

TEST_F(ConcurrentTest, NestedLocksNeedAsManyUnlocks) {
  Atom m = newMutex();
  keep[2] = object(m);
  EXPECT_EQ(get(cls(ids::kClass_Mutex)->toAtom(), "isSupported"), korvex::kTrueAtom);
  for (int i = 0; i < 3; i++) call(m, "lock");
  EXPECT_EQ(call(m, "tryLock"), korvex::kTrueAtom);  // the owner may take it again
  for (int i = 0; i < 4; i++) EXPECT_EQ(errorOf([&] { call(m, "unlock"); }), -1) << i;
  EXPECT_EQ(errorOf([&] { call(m, "unlock"); }), 1514);
  // A fresh mutex was never locked.
  EXPECT_EQ(errorOf([&] { call(newMutex(), "unlock"); }), 1514);
}

TEST_F(ConcurrentTest, ConditionRefusesWhatItCannotDo) {
  Atom m = newMutex();
  keep[2] = object(m);
  Atom c = newCondition(m);
  keep[3] = object(c);
  EXPECT_EQ(get(c, "mutex"), m);
  struct Case {
    const char* what;
    bool locked;
    std::function<void()> f;
    int32_t error;
  };
  const Case cases[] = {
      {"null mutex", false, [&] { newCondition(korvex::kNullObjectAtom); }, 2007},
      {"wait unowned", false, [&] { call(c, "wait"); }, 1518},
      {"notify unowned", false, [&] { call(c, "notify"); }, 1516},
      {"notifyAll unowned", false, [&] { call(c, "notifyAll"); }, 1517},
      {"negative time-out", true, [&] { call(c, "wait", {num(-2)}); }, 1515},
      {"notify without waiters", true, [&] { call(c, "notify"); }, -1},
      {"NaN time-out", true, [&] { EXPECT_EQ(call(c, "wait", {num(NAN)}), korvex::kTrueAtom); }, -1},
      {"zero time-out", true, [&] { EXPECT_EQ(call(c, "wait", {num(0)}), korvex::kTrueAtom); }, -1},
  };
  for (const Case& k : cases) {
    if (k.locked) call(m, "lock");
    EXPECT_EQ(errorOf(k.f), k.error) << k.what;
    if (k.locked) call(m, "unlock");
  }
  // A timed wait gave the mutex back at its depth.
  EXPECT_EQ(errorOf([&] { call(m, "unlock"); }), 1514);
}

TEST_F(ConcurrentTest, SharedValuesKeepOneObjectPerStateAndCopyTheRest) {
  Atom m = newMutex();
  keep[2] = object(m);
  Atom c = newCondition(m);
  keep[3] = object(c);
  Atom plain = construct(cls(ids::kClass_Object));
  keep[4] = object(plain);
  set(plain, "x", integer(5));
  isolate->setSharedProperty("m", toplevel, m);
  isolate->setSharedProperty("c", toplevel, c);
  isolate->setSharedProperty("o", toplevel, plain);
  isolate->setSharedProperty("s", toplevel, str("text"));
  EXPECT_EQ(isolate->getSharedProperty("m", toplevel), m);
  EXPECT_EQ(isolate->getSharedProperty("c", toplevel), c);
  Atom first = isolate->getSharedProperty("o", toplevel);
  keep[5] = object(first);
  Atom second = isolate->getSharedProperty("o", toplevel);
  EXPECT_NE(first, plain);
  EXPECT_NE(first, second);
  EXPECT_EQ(get(second, "x"), integer(5));
  EXPECT_EQ(text(isolate->getSharedProperty("s", toplevel)), "text");
  // A condition whose state arrives without its Mutex object finds the toplevel's one for the same lock.
  auto* state = reinterpret_cast<korvex::ConditionObject*>(object(c))->state();
  auto* fresh = korvex::ScriptObject::createOf<korvex::ConditionObject>(
      cls(ids::kClass_Condition)->ivtable(), cls(ids::kClass_Condition)->prototypePtr());
  fresh->adoptState(state);
  EXPECT_EQ(fresh->mutex()->toAtom(), m);
}

TEST_F(ConcurrentTest, CompareAndSwapNeedsAnAlignedAddressInside) {
  alignas(4) uint8_t memory[8] = {};
  EXPECT_EQ(korvex::casi32(toplevel, memory, 8, 4, 0, 7), 0);
  EXPECT_EQ(korvex::casi32(toplevel, memory, 8, 4, 0, 9), 7);  // no swap: answers what it found
  int32_t word;
  std::memcpy(&word, memory + 4, 4);
  EXPECT_EQ(word, 7);
  for (int32_t address : {5, 8, -4}) {
    EXPECT_EQ(errorOf([&] { korvex::casi32(toplevel, memory, 8, address, 0, 1); }), 1506) << address;
  }
  // Outside script code there is no domain memory at all.
  Atom casi32 = global("casi32", packageNs("avm2.intrinsics.memory"));
  EXPECT_EQ(errorOf([&] {
              apply(casi32, korvex::kNullObjectAtom, {integer(0), integer(0), integer(1)});
            }),
            1506);
}

TEST_F(ConcurrentTest, ChannelEndpointsCopyMessagesAndReportTheirState) {
  korvex::FixedHeapRef<korvex::ChannelBuffer> buffer(
      new korvex::ChannelBuffer(1, isolate->id(), isolate->id()));
  korvex::ChannelEndpoint both(buffer.get(), isolate);
  ASSERT_TRUE(both.isSender() && both.isReceiver());
  Atom plain = construct(cls(ids::kClass_Object));
  keep[2] = object(plain);
  set(plain, "x", integer(5));
  both.send(toplevel, plain, -1);
  both.send(toplevel, integer(2), -1);
  both.send(toplevel, str("three"), -1);
  Atom copy = both.receive(toplevel, false);
  EXPECT_NE(copy, plain);
  EXPECT_EQ(get(copy, "x"), integer(5));
  buffer->close();
  EXPECT_EQ(text(both.stateName(toplevel)->toAtom()), "closing");
  EXPECT_EQ(errorOf([&] { both.send(toplevel, integer(4), -1); }), 3738);
  EXPECT_EQ(both.receive(toplevel, false), integer(2));
  EXPECT_EQ(text(both.stateName(toplevel)->toAtom()), "closing");
  EXPECT_EQ(text(both.receive(toplevel, false)), "three");
  EXPECT_EQ(text(both.stateName(toplevel)->toAtom()), "closed");
  EXPECT_EQ(errorOf([&] { both.receive(toplevel, true); }), 3738);
  // An endpoint bound in neither isolate of the channel may do neither.
  korvex::FixedHeapRef<korvex::ChannelBuffer> other(new korvex::ChannelBuffer(2, 98, 99));
  korvex::ChannelEndpoint neither(other.get(), isolate);
  EXPECT_EQ(errorOf([&] { neither.send(toplevel, integer(1), -1); }), 3736);
  EXPECT_EQ(errorOf([&] { neither.receive(toplevel, false); }), 3737);
}

}  // namespace
}  // namespace scripts_core::testing
