#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/vm/lib/isolate_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/lib/safepoint.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {
namespace {

TEST_F(IsolateTest, IdsStartAtOneAndAreNeverReusedWhileInUse) {
  EXPECT_EQ(primordial->id(), 1);
  EXPECT_TRUE(primordial->isPrimordial());
  EXPECT_EQ(primordial->state(), kIsolateRunning);
  auto a = newWorker();
  auto b = newWorker();
  EXPECT_EQ(a->id(), 2);
  EXPECT_EQ(b->id(), 3);
  EXPECT_FALSE(a->isPrimordial());
  EXPECT_EQ(a->parentId(), 1);
  // At the end of the range the counter wraps and skips the ids still in the table; the largest id is
  // never handed out.
  aggregate->setNextIdForTesting(Aggregate::kMaxIsolateId - 1);
  EXPECT_EQ(newWorker()->id(), Aggregate::kMaxIsolateId - 1);
  EXPECT_EQ(newWorker()->id(), 4);
  EXPECT_EQ(newWorker()->id(), 5);
}

TEST_F(IsolateTest, NoIsolatesDuringShutdown) {
  aggregate->requestShutdown();
  EXPECT_EQ(aggregate->newIsolate(primordial), nullptr);
}

// One row of the state machine: what is done to a new worker, the states it passes through and what
// terminate answers (when the row terminates it).
struct Transition {
  const char* name;
  std::function<void(IsolateTest&, FixedHeapRef<FakeIsolate>&)> drive;
  std::vector<int32_t> states;
};

void PrintTo(const Transition& t, std::ostream* os) {
  *os << t.name;
}

class IsolateTransitionTest : public IsolateTest, public ::testing::WithParamInterface<Transition> {};

// The body blocks in a queue of its own until it is interrupted.
void blockUntilInterrupted(FakeIsolate* self, WaitQueue& q) {
  InterruptibleWait wait(q, self);
  while (!wait.wait(-1)) {
  }
}

WaitQueue gQueue;

const Transition kTransitions[] = {
    {"NeverStartedTerminateIsFalse",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) {
       EXPECT_FALSE(t.aggregate->requestTerminate(w->id(), nullptr));
       EXPECT_EQ(w->state(), kIsolateNew);
     },
     {}},
    {"StartedRunsToTerminated",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) {
       ASSERT_TRUE(t.aggregate->spawn(w.get()));
       ASSERT_TRUE(IsolateTest::reaches(w.get(), kIsolateTerminated));
       // An ended worker cannot be terminated.
       EXPECT_FALSE(t.aggregate->requestTerminate(w->id(), nullptr));
     },
     {kIsolateCanStart, kIsolateStarting, kIsolateTerminated}},
    {"RunningTerminatedByParent",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) {
       std::atomic<bool> blocked{false};
       w->body = [&](FakeIsolate* self) {
         t.aggregate->setState(self, kIsolateRunning);
         blocked = true;
         blockUntilInterrupted(self, gQueue);
       };
       ASSERT_TRUE(t.aggregate->spawn(w.get()));
       while (!blocked) usleep(100);
       EXPECT_TRUE(t.aggregate->requestTerminate(w->id(), nullptr));
       ASSERT_TRUE(IsolateTest::reaches(w.get(), kIsolateTerminated));
       EXPECT_EQ(t.aggregate->lookupIsolate(w->id()).get(), nullptr);
     },
     {kIsolateCanStart, kIsolateStarting, kIsolateRunning, kIsolateFinishing, kIsolateTerminated}},
    {"ScriptErrorEndsInException",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) {
       w->body = [&](FakeIsolate* self) { t.aggregate->setState(self, kIsolateException); };
       ASSERT_TRUE(t.aggregate->spawn(w.get()));
       ASSERT_TRUE(IsolateTest::reaches(w.get(), kIsolateException));
       usleep(10000);
     },
     {kIsolateCanStart, kIsolateStarting, kIsolateException}},
    {"ShutdownEndsANewWorker",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) { t.aggregate->requestShutdown(); },
     {kIsolateTerminated}},
    {"FailedThreadMarksFailed",
     [](IsolateTest& t, FixedHeapRef<FakeIsolate>& w) {
       t.aggregate->setState(w.get(), kIsolateFailed);
       EXPECT_TRUE(w->isFailed());
       EXPECT_FALSE(t.aggregate->requestTerminate(w->id(), nullptr));
     },
     {kIsolateFailed}},
};

TEST_P(IsolateTransitionTest, PassesThroughTheStatesOfItsRow) {
  const Transition& row = GetParam();
  auto w = newWorker();
  int32_t activeBefore = aggregate->activeCount();
  row.drive(*this, w);
  EXPECT_EQ(w->states(), row.states);
  // Reaching a terminal state counts the isolate off once.
  EXPECT_EQ(aggregate->activeCount(), activeBefore - (row.states.empty() ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, IsolateTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition>& info) { return info.param.name; });

TEST_F(IsolateTest, SelfTerminationThrows1513AndLeavesStateFinishing) {
  std::atomic<int32_t> seenState{0};
  std::string message;
  auto w = newWorker([&](FakeIsolate* self) {
    ThreadCore tc;
    aggregate->bindCore(tc.core.get(), self);
    aggregate->setState(self, kIsolateRunning);
    try {
      aggregate->requestTerminate(self->id(), tc.core.get());
    } catch (ScriptThrow& e) {
      StringUtf8Buffer b(tc.core->atomToString(e.exception->value()));
      message = b.c_str();
    }
    seenState = self->state();
    aggregate->unbindCore(self);
  });
  ASSERT_TRUE(aggregate->spawn(w.get()));
  ASSERT_TRUE(reaches(w.get(), kIsolateTerminated));
  endAll();
  EXPECT_NE(message.find("1513"), std::string::npos) << message;
  EXPECT_EQ(seenState.load(), kIsolateFinishing);
}

TEST_F(IsolateTest, SharedPropertiesHoldCopiesAndUndefinedRemoves) {
  auto w = newWorker();
  // Primitive kinds need no toplevel to be made or read back.
  w->setSharedProperty("n", nullptr, intToAtom(7));
  w->setSharedProperty("b", nullptr, kTrueAtom);
  EXPECT_EQ(w->getSharedProperty("n", nullptr), intToAtom(7));
  EXPECT_EQ(w->getSharedProperty("b", nullptr), kTrueAtom);
  w->setSharedProperty("n", nullptr, kUndefinedAtom);
  EXPECT_EQ(w->getSharedProperty("n", nullptr), kUndefinedAtom);
  EXPECT_EQ(w->getSharedProperty("absent", nullptr), kUndefinedAtom);
  // Stopping the isolate empties its table.
  w->stop();
  EXPECT_EQ(w->getSharedProperty("b", nullptr), kUndefinedAtom);
}

TEST_F(IsolateTest, ZeroTimeoutWaitTimesOutOnceAndNoLimitWaitWakes) {
  WaitQueue q;
  {
    InterruptibleWait wait(q, primordial);
    EXPECT_TRUE(wait.wait(0));
    EXPECT_TRUE(wait.timedOut());
    EXPECT_FALSE(wait.interrupted());
  }
  std::thread waker([&] {
    while (!q.hasWaiters()) usleep(100);
    q.notify();
  });
  {
    InterruptibleWait wait(q, primordial);
    EXPECT_FALSE(wait.wait(-1));
    EXPECT_TRUE(wait.node().signalled);
  }
  waker.join();
}

TEST_F(IsolateTest, InterruptWakesOnlyTheInterruptedIsolatesWaiter) {
  WaitQueue q;
  std::atomic<int> ended{0};
  std::atomic<bool> otherWoke{false};
  std::atomic<int> inside{0};
  auto victim = newWorker([&](FakeIsolate* self) {
    aggregate->setState(self, kIsolateRunning);
    inside++;
    blockUntilInterrupted(self, q);
    ended++;
  });
  auto bystander = newWorker([&](FakeIsolate* self) {
    aggregate->setState(self, kIsolateRunning);
    inside++;
    InterruptibleWait wait(q, self);
    // Wakes only for the final notify, not for the other isolate's interruption.
    while (!wait.node().signalled) {
      if (wait.wait(-1)) break;
    }
    otherWoke = !wait.interrupted();
    ended++;
  });
  ASSERT_TRUE(aggregate->spawn(victim.get()));
  ASSERT_TRUE(aggregate->spawn(bystander.get()));
  while (inside.load() < 2) usleep(100);
  usleep(20000);
  EXPECT_TRUE(aggregate->requestTerminate(victim->id(), nullptr));
  ASSERT_TRUE(reaches(victim.get(), kIsolateTerminated));
  EXPECT_EQ(ended.load(), 1);
  q.notifyAll();
  ASSERT_TRUE(reaches(bystander.get(), kIsolateTerminated));
  EXPECT_TRUE(otherWoke.load());
}

}  // namespace
}  // namespace korvex::testing
