#include "vm/lib/safepoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/vm/lib/function_job.h"
#include "tests/vm/lib/stream_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/lib/thread_primitives.h"

namespace korvex::testing {
namespace {

using namespace std::chrono_literals;

class FunctionBody : public ThreadBody {
 public:
  explicit FunctionBody(std::function<void()> f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  std::function<void()> f_;
};

// What a script thread does at its interrupt polls: a safepoint request takes the safe step, any other
// reason is handled and the coordinator's waiters hear of it.
void pollLikeTheVm(std::atomic<int32_t>& word, SafepointCoordinator& c) {
  int32_t reason = word.exchange(kNoInterrupt);
  if (reason == kSafepoint) {
    SafepointEntry::current()->announceAtSafepoint();
  } else if (reason != kNoInterrupt) {
    c.monitor().lock();
    c.monitor().notifyAll();
    c.monitor().unlock();
  }
}

TEST(ThreadPrimitivesTest, ProcessorCountBelowTwoIsOne) {
  EXPECT_EQ(normalizeProcessorCount(-1), 1);
  EXPECT_EQ(normalizeProcessorCount(0), 1);
  EXPECT_EQ(normalizeProcessorCount(1), 1);
  EXPECT_EQ(normalizeProcessorCount(6), 6);
  EXPECT_GE(hardwareConcurrency(), 1);
}

TEST(ThreadPrimitivesTest, WorkerThreadsAreNumberedOnceAndRunTheirBody) {
  std::atomic<int> runs{0};
  FunctionBody body([&] {
    EXPECT_NE(WorkerThread::current(), nullptr);
    std::this_thread::sleep_for(20ms);
    runs++;
  });
  int32_t first;
  {
    WorkerThread a(&body);
    first = a.number();
    EXPECT_EQ(std::string(a.name()), "Thread-" + std::to_string(first));
    EXPECT_EQ(a.runState(), WorkerThread::kNotStarted);
    a.join();  // never started: returns at once
    EXPECT_TRUE(a.start());
    EXPECT_FALSE(a.start());
    a.join();
    EXPECT_EQ(a.runState(), WorkerThread::kFinished);
    EXPECT_EQ(runs.load(), 1);
  }
  WorkerThread b(&body);
  EXPECT_EQ(b.number(), first + 1);
  EXPECT_TRUE(b.start());
  // b's destructor waits for its thread; the count proves the body ran before the scope ended.
  EXPECT_EQ(WorkerThread::current(), nullptr);
  {
    WorkerThread c(&body);
    EXPECT_EQ(c.number(), first + 2);
    EXPECT_TRUE(c.start());
  }
  EXPECT_GE(runs.load(), 2);
}

TEST(ThreadPrimitivesTest, MonitorIsRecursiveAndTimesOut) {
  RecursiveMonitor m;
  m.lock();
  EXPECT_TRUE(m.tryLock());
  m.unlock();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(m.timedWait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  m.unlock();
}

TEST(SafepointTest, JobProceedsPastAThreadBlockedInASafeLock) {
  SafepointCoordinator coordinator;
  std::atomic<int32_t> mainWord{0}, otherWord{0};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&mutex);
  std::atomic<bool> jobDone{false}, returnedBeforeJobEnd{false}, gotLock{false};
  std::atomic<SafepointEntry*> otherEntry{nullptr};

  std::thread other([&] {
    SafepointScope scope(&coordinator, &otherWord, 2);
    otherEntry = &scope.entry();
    lockSafely(&mutex);
    returnedBeforeJobEnd = !jobDone.load();
    gotLock = true;
    pthread_mutex_unlock(&mutex);
  });
  // Wait until the other thread blocks in its safe lock.
  while (!otherEntry.load() || otherEntry.load()->status() != SafepointEntry::kSafe)
    std::this_thread::yield();
  SafepointScope scope(&coordinator, &mainWord, 1);
  FunctionJob job([&] {
    // The other thread is blocked: the job runs at once. Letting go of the mutex lets its lock succeed,
    // but it stays out of script code until the job is over.
    pthread_mutex_unlock(&mutex);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(gotLock.load());
    jobDone = true;
  });
  coordinator.runJob(&job);
  other.join();
  EXPECT_TRUE(gotLock);
  EXPECT_FALSE(returnedBeforeJobEnd);
  EXPECT_EQ(otherWord.load(), kNoInterrupt);  // a blocked entry is not flagged
}

TEST(SafepointTest, RunningEntriesAreFlaggedAndStopped) {
  SafepointCoordinator coordinator;
  std::atomic<int32_t> mainWord{0}, otherWord{0}, sameIsolateWord{0};
  std::atomic<bool> stop{false}, registered{false};
  std::atomic<int> inScript{0};
  std::atomic<int> sawRunningDuringJob{0};

  std::thread other([&] {
    SafepointScope scope(&coordinator, &otherWord, 2);
    registered = true;
    while (!stop) {
      inScript = 1;
      pollLikeTheVm(otherWord, coordinator);
    }
  });
  // An entry of the requester's own isolate on another thread is never flagged or waited for.
  std::atomic<bool> sameRegistered{false};
  std::thread same([&] {
    SafepointScope scope(&coordinator, &sameIsolateWord, 1);
    sameRegistered = true;
    while (!stop) std::this_thread::yield();
  });
  while (!registered || !sameRegistered) std::this_thread::yield();

  SafepointScope scope(&coordinator, &mainWord, 1);
  for (int i = 0; i < 20; i++) {
    FunctionJob job([&] {
      SafepointEntry* self = SafepointEntry::current();
      EXPECT_EQ(self->status(), SafepointEntry::kSafe);
      inScript = 0;
      std::this_thread::sleep_for(1ms);
      // The other thread cannot have come back to its poll loop during the job.
      if (inScript.load()) sawRunningDuringJob++;
    });
    coordinator.runJob(&job);
  }
  EXPECT_EQ(sawRunningDuringJob.load(), 0);
  EXPECT_EQ(sameIsolateWord.load(), kNoInterrupt);
  stop = true;
  other.join();
  same.join();
}

TEST(SafepointTest, RequesterBacksOffWhileAnotherInterruptIsPending) {
  SafepointCoordinator coordinator;
  std::atomic<int32_t> mainWord{0}, otherWord{kScriptTimeout};
  std::atomic<bool> stop{false}, registered{false}, timeoutHandled{false};
  std::thread other([&] {
    SafepointScope scope(&coordinator, &otherWord, 2);
    registered = true;
    std::this_thread::sleep_for(20ms);  // the requester meets the pending time-out first
    while (!stop) {
      if (otherWord.load() == kScriptTimeout) timeoutHandled = true;
      pollLikeTheVm(otherWord, coordinator);
    }
  });
  while (!registered) std::this_thread::yield();
  SafepointScope scope(&coordinator, &mainWord, 1);
  bool ran = false;
  FunctionJob job([&] { ran = true; });
  coordinator.runJob(&job);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(timeoutHandled);
  stop = true;
  other.join();
}

TEST(SafepointTest, NestedScopesKeepOnlyTheInnermostRunning) {
  SafepointCoordinator coordinator;
  std::atomic<int32_t> outerWord{0}, innerWord{0};
  SafepointScope outer(&coordinator, &outerWord, 1);
  {
    SafepointScope inner(&coordinator, &innerWord, 3);
    EXPECT_EQ(SafepointEntry::current(), &inner.entry());
    EXPECT_EQ(outer.entry().status(), SafepointEntry::kSafe);
    EXPECT_EQ(inner.entry().enclosing(), &outer.entry());
  }
  EXPECT_EQ(SafepointEntry::current(), &outer.entry());
  EXPECT_EQ(outer.entry().status(), SafepointEntry::kRunning);
  outer.leave();
  EXPECT_EQ(SafepointEntry::current(), nullptr);
}

class SharedStoreTest : public StreamTest {};

class CountingCoordinator : public SafepointCoordinator {
 public:
  void refreshSharedByteArrays() override { refreshes++; }
  std::atomic<int> refreshes{0};
};

TEST_F(SharedStoreTest, SharedStoreChangesRunAsJobsAndRethrowAfterThem) {
  CountingCoordinator coordinator;
  std::atomic<int32_t> word{0};
  SafepointScope scope(&coordinator, &word, 1);
  auto a = newArray({1, 2, 3});
  a->markShareable();
  RootedArray b(toplevel.get(), gc.get(), static_cast<const ByteArray&>(*a));

  a->setLength(10000);
  EXPECT_EQ(b.length(), 10000u);
  EXPECT_EQ(coordinator.refreshes.load(), 1);
  b.setPosition(b.length());
  b.writeInt(7);  // a write that must grow
  EXPECT_EQ(a->length(), 10004u);
  EXPECT_EQ(coordinator.refreshes.load(), 2);
  a->setPosition(0);
  a->writeByte(9);  // in place: no job
  EXPECT_EQ(coordinator.refreshes.load(), 2);
  EXPECT_EQ(b.bytes()[0], 9);

  EXPECT_TRUE(throwsError([&] { a->ensureCapacity(ByteArray::kMaxCapacity); }, StreamErrorClass::kMemoryError,
                          kStreamOutOfMemory));
  a->clear();
  EXPECT_EQ(b.length(), 0u);
}

}  // namespace
}  // namespace korvex::testing
