#include "vm/lib/mutex_state.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "tests/vm/lib/isolate_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {
namespace {

using Clock = std::chrono::steady_clock;

class MutexStateTest : public IsolateTest {
 public:
  void SetUp() override {
    IsolateTest::SetUp();
    mutex.set(new SharedMutexState());
    condition.set(new SharedConditionState(mutex.get()));
    other = newWorker();
  }
  void TearDown() override {
    condition.clear();
    mutex.clear();
    other.clear();
    IsolateTest::TearDown();
  }
  // Waits (bounded) until some thread waits in the queue.
  static bool someoneWaits(WaitQueue& q) {
    for (int n = 0; n < 5000 && !q.hasWaiters(); n++) usleep(1000);
    return q.hasWaiters();
  }

  FixedHeapRef<SharedMutexState> mutex;
  FixedHeapRef<SharedConditionState> condition;
  FixedHeapRef<FakeIsolate> other;
};

TEST_F(MutexStateTest, NestedLocksNeedAsManyUnlocks) {
  ASSERT_TRUE(mutex->initialized());
  for (int i = 0; i < 3; i++) ASSERT_TRUE(mutex->lock(primordial));
  EXPECT_EQ(mutex->recursionCount(), 3);
  std::atomic<bool> got{false};
  std::thread t([&] {
    ASSERT_TRUE(mutex->lock(other.get()));
    got = true;
    EXPECT_TRUE(mutex->unlock());
  });
  ASSERT_TRUE(someoneWaits(mutex->queue()));
  EXPECT_TRUE(mutex->unlock());
  EXPECT_TRUE(mutex->unlock());
  usleep(20000);
  EXPECT_FALSE(got.load());
  EXPECT_TRUE(mutex->unlock());
  t.join();
  EXPECT_TRUE(got.load());
  // Not the owner (any more): unlock refuses.
  EXPECT_FALSE(mutex->unlock());
}

TEST_F(MutexStateTest, DefaultAttributesStillMakeAUsableMutex) {
  FixedHeapRef<SharedMutexState> plain(new SharedMutexState(false));
  ASSERT_TRUE(plain->initialized());
  for (int i = 0; i < 2; i++) ASSERT_TRUE(plain->lock(primordial));
  EXPECT_TRUE(plain->unlock());
  EXPECT_TRUE(plain->unlock());
  EXPECT_TRUE(plain->tryLock());
  EXPECT_TRUE(plain->unlock());
}

TEST_F(MutexStateTest, TryLockRefusesWhileAnotherThreadWaits) {
  ASSERT_TRUE(mutex->tryLock());
  EXPECT_TRUE(mutex->tryLock());  // reentrant
  EXPECT_EQ(mutex->recursionCount(), 2);
  std::thread t([&] {
    EXPECT_FALSE(mutex->tryLock());
    ASSERT_TRUE(mutex->lock(other.get()));
    usleep(20000);
    EXPECT_TRUE(mutex->unlock());
  });
  ASSERT_TRUE(someoneWaits(mutex->queue()));
  EXPECT_TRUE(mutex->unlock());
  EXPECT_TRUE(mutex->unlock());
  // Free or not at this instant, a waiter (or the new owner) is there first.
  EXPECT_FALSE(mutex->tryLock());
  t.join();
  EXPECT_TRUE(mutex->tryLock());
  EXPECT_TRUE(mutex->unlock());
}

TEST_F(MutexStateTest, ConditionWaitGivesUpAndRestoresEveryLevel) {
  for (int i = 0; i < 3; i++) ASSERT_TRUE(mutex->lock(primordial));
  std::atomic<bool> otherLocked{false};
  std::thread t([&] {
    ASSERT_TRUE(someoneWaits(condition->queue()));
    // The waiter gave up all three levels.
    ASSERT_TRUE(mutex->lock(other.get()));
    otherLocked = true;
    condition->queue().notify();
    EXPECT_TRUE(mutex->unlock());
  });
  bool interrupted = true;
  EXPECT_FALSE(condition->wait(-1, primordial, &interrupted));  // woken, not timed out
  EXPECT_FALSE(interrupted);
  t.join();
  EXPECT_TRUE(otherLocked.load());
  EXPECT_TRUE(mutex->ownedByCaller());
  EXPECT_EQ(mutex->recursionCount(), 3);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(mutex->unlock());
  EXPECT_FALSE(mutex->unlock());
}

TEST_F(MutexStateTest, TimedWaitsEndByTheMonotonicDeadline) {
  ASSERT_TRUE(mutex->lock(primordial));
  bool interrupted = false;
  // A zero wait times out after one zero-length wait.
  EXPECT_TRUE(condition->wait(0, primordial, &interrupted));
  auto start = Clock::now();
  EXPECT_TRUE(condition->wait(30, primordial, &interrupted));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(mutex->recursionCount(), 1);
  EXPECT_TRUE(mutex->unlock());
  // The script time-outs: rounded up to whole milliseconds, saturated, NaN as 0.
  EXPECT_EQ(conditionTimeoutMilliseconds(0.2), 1);
  EXPECT_EQ(conditionTimeoutMilliseconds(5.0), 5);
  EXPECT_EQ(conditionTimeoutMilliseconds(1e12), 2147483647);
  EXPECT_EQ(conditionTimeoutMilliseconds(std::nan("")), 0);
}

TEST_F(MutexStateTest, NotifyWakesTheOldestWaiter) {
  // Two waiters arrive in order; one notify must let the first one go, and only it.
  std::atomic<int> order{0}, firstWoke{0}, secondWoke{0};
  auto second = newWorker();
  std::thread a([&] {
    ASSERT_TRUE(mutex->lock(other.get()));
    order = 1;
    bool interrupted = false;
    EXPECT_FALSE(condition->wait(2000, other.get(), &interrupted));
    firstWoke = 1;
    mutex->unlock();
  });
  while (order.load() != 1 || !condition->queue().hasWaiters()) usleep(100);
  std::thread b([&] {
    ASSERT_TRUE(mutex->lock(second.get()));
    bool interrupted = false;
    bool timedOut = condition->wait(300, second.get(), &interrupted);
    secondWoke = timedOut ? 2 : 1;
    mutex->unlock();
  });
  usleep(50000);
  ASSERT_TRUE(mutex->lock(primordial));
  condition->queue().notify();
  EXPECT_TRUE(mutex->unlock());
  a.join();
  b.join();
  EXPECT_EQ(firstWoke.load(), 1);
  EXPECT_EQ(secondWoke.load(), 2);  // the second waiter was not woken: it timed out
}

TEST_F(MutexStateTest, TerminationWakesABlockedLock) {
  ASSERT_TRUE(mutex->lock(primordial));
  std::atomic<int> result{-1};
  std::string message;
  auto worker = newWorker([&](FakeIsolate* self) {
    ThreadCore tc;
    aggregate->bindCore(tc.core.get(), self);
    aggregate->setState(self, kIsolateRunning);
    result = mutex->lock(self) ? 1 : 0;
    // What the native does with an interrupted lock.
    try {
      Aggregate::throwAfterInterrupt(tc.core.get());
    } catch (ScriptThrow& e) {
      StringUtf8Buffer b(tc.core->atomToString(e.exception->value()));
      message = b.c_str();
    }
    aggregate->unbindCore(self);
  });
  ASSERT_TRUE(aggregate->spawn(worker.get()));
  ASSERT_TRUE(someoneWaits(mutex->queue()));
  EXPECT_TRUE(aggregate->requestTerminate(worker->id(), nullptr));
  ASSERT_TRUE(reaches(worker.get(), kIsolateTerminated));
  EXPECT_EQ(result.load(), 0);
  EXPECT_NE(message.find("1513"), std::string::npos) << message;
  EXPECT_TRUE(mutex->ownedByCaller());
  EXPECT_TRUE(mutex->unlock());
}

TEST_F(MutexStateTest, SafepointJobProceedsWhileAWorkerIsBlockedInALock) {
#if defined(__SANITIZE_THREAD__)
  // The job frees the mutex, so the woken worker holds the mutex's queue lock while it waits for the job to
  // end: the opposite order of the job's own (coordinator, then queue). The job takes the queue lock once,
  // before the worker can hold it, so the two never wait for each other, but the thread checker's lock-order
  // graph reports the pair whenever the worker wakes in time. The ordinary suite runs this test.
  GTEST_SKIP() << "lock order reported by the thread checker; run in the ordinary suite";
#endif
  ASSERT_TRUE(mutex->lock(primordial));
  std::atomic<int32_t> word{0};
  std::atomic<bool> jobDone{false}, lockedBeforeJobEnd{false}, locked{false};
  auto worker = newWorker([&](FakeIsolate* self) {
    aggregate->setState(self, kIsolateRunning);
    SafepointScope scope(&aggregate->coordinator(), &word, self->id());
    ASSERT_TRUE(mutex->lock(self));
    lockedBeforeJobEnd = !jobDone.load();
    locked = true;
    mutex->unlock();
  });
  ASSERT_TRUE(aggregate->spawn(worker.get()));
  ASSERT_TRUE(someoneWaits(mutex->queue()));
  std::atomic<int32_t> ownWord{0};
  SafepointScope own(&aggregate->coordinator(), &ownWord, primordial->id());
  struct Job : SafepointJob {
    std::function<void()> f;
    void run() override { f(); }
  } job;
  job.f = [&] {
    // The worker is safe (blocked): the job runs at once. Freeing the mutex lets it take the lock, but it
    // does not go on until the job is over.
    EXPECT_TRUE(mutex->unlock());
    usleep(50000);
    EXPECT_FALSE(locked.load());
    jobDone = true;
  };
  aggregate->runSafepointJob(&job);
  own.leave();
  ASSERT_TRUE(reaches(worker.get(), kIsolateTerminated));
  EXPECT_TRUE(locked.load());
  EXPECT_FALSE(lockedBeforeJobEnd.load());
}

}  // namespace
}  // namespace korvex::testing
