// Worker threads: start, cooperative stop with a time-out, suspension, thread lists and the background pool.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/host/thread_util.h"
#include "platform/host/threads/background_threads.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"
#include "platform/host/threads/serial_queue.h"

namespace host {
namespace {

// Runs until asked to stop, counting its loops; checks for suspension at each.
struct Poller {
  TSafeThread* thread = nullptr;
  std::atomic<int> loops{0};
  std::atomic<bool> ignoreStop{false};
  std::atomic<bool> quit{false};
  static void entry(void* self) {
    auto* p = static_cast<Poller*>(self);
    while (!p->quit && (p->ignoreStop || !p->thread->isStopRequested())) {
      p->thread->checkSuspend();
      ++p->loops;
      sleepMilliseconds(1);
    }
  }
};

TEST(SafeThreadCurrent, TheEntryRunsAsItsThreadObjectAndNoOtherThreadDoes) {
  EXPECT_EQ(TSafeThread::current(), nullptr) << "the test's own thread";
  struct Seen {
    std::atomic<const TSafeThread*> inside{nullptr};
    static void entry(void* self) { static_cast<Seen*>(self)->inside = TSafeThread::current(); }
  } seen;
  TSafeThread thread;
  ASSERT_TRUE(thread.start(&Seen::entry, &seen));
  ASSERT_TRUE(thread.stop(5000));
  EXPECT_EQ(seen.inside.load(), &thread);
  const TSafeThread* plain = &thread;
  std::thread([&] { plain = TSafeThread::current(); }).join();
  EXPECT_EQ(plain, nullptr) << "a thread not started through a TSafeThread";
}

TEST(SafeThreadStop, NeverStartedStopsAtOnce) {
  TSafeThread thread;
  EXPECT_TRUE(thread.stop(0));
  EXPECT_FALSE(thread.isRunning());
}

TEST(SafeThreadStop, PollingThreadStopsWithinTheTimeoutAndIsJoined) {
  TSafeThread thread(7);
  Poller poller;
  poller.thread = &thread;
  ASSERT_TRUE(thread.start(&Poller::entry, &poller, 0, "poller"));
  EXPECT_TRUE(thread.isRunning());
  while (poller.loops == 0) std::this_thread::yield();
  EXPECT_TRUE(thread.stop(5000));
  EXPECT_FALSE(thread.isRunning());
  EXPECT_FALSE(thread.isStopRequested());  // cleared when the entry returned
  EXPECT_EQ(thread.kind(), 7);
  // The same object starts again after a completed stop.
  ASSERT_TRUE(thread.start(&Poller::entry, &poller));
  EXPECT_TRUE(thread.stop(5000));
}

TEST(SafeThreadStop, ZeroTimeoutOnAThreadThatDoesNotStopReturnsFalse) {
  TSafeThread thread;
  Poller poller;
  poller.thread = &thread;
  poller.ignoreStop = true;
  ASSERT_TRUE(thread.start(&Poller::entry, &poller));
  EXPECT_FALSE(thread.stop(0));
  EXPECT_TRUE(thread.isRunning());
  EXPECT_TRUE(thread.isStopRequested());
  // A thread with a pending stop request is not started a second time.
  EXPECT_FALSE(thread.start(&Poller::entry, &poller));
  poller.quit = true;
  EXPECT_TRUE(thread.stop(5000));
}

TEST(SafeThreadStop, DestructionLeavesAStubbornThreadItsOwnState) {
  // The owner gives up after its 2-second stop; the thread, still running, must not touch freed state.
  Poller poller;
  poller.ignoreStop = true;
  auto thread = std::make_unique<TSafeThread>();
  poller.thread = thread.get();
  std::atomic<bool> entered{false};
  struct Arg {
    std::atomic<bool>* entered;
    Poller* poller;
  } arg{&entered, &poller};
  ASSERT_TRUE(thread->start(
      [](void* a) {
        auto* arg = static_cast<Arg*>(a);
        *arg->entered = true;
        while (!arg->poller->quit) sleepMilliseconds(1);
      },
      &arg));
  while (!entered) std::this_thread::yield();
  thread.reset();  // waits 2 s, then hands the state over to the thread
  poller.quit = true;
  sleepMilliseconds(50);  // the thread finishes on its own state; ASan reports any use after free
}

TEST(SafeThreadSuspend, SuspendParksTheThreadAtItsCheckAndResumeReleasesIt) {
  TSafeThread thread;
  Poller poller;
  poller.thread = &thread;
  ASSERT_TRUE(thread.start(&Poller::entry, &poller));
  while (poller.loops == 0) std::this_thread::yield();
  thread.suspend();
  EXPECT_TRUE(thread.isSuspendRequested());
  sleepMilliseconds(20);
  int parked = poller.loops;
  sleepMilliseconds(50);
  EXPECT_LE(poller.loops - parked, 1);
  thread.resume();
  while (poller.loops < parked + 5) std::this_thread::yield();
  EXPECT_TRUE(thread.stop(5000));
}

TEST(SafeThreadNames, TheFullNameStaysWithTheThread) {
  TSafeThread thread;
  std::string name(127, 'n');
  std::string tooLong(200, 'x');
  ASSERT_TRUE(thread.start([](void*) {}, nullptr, 2, name.c_str()));
  EXPECT_EQ(std::string(thread.name()), name);
  EXPECT_TRUE(thread.stop(5000));
  ASSERT_TRUE(thread.start([](void*) {}, nullptr, 0, tooLong.c_str()));
  EXPECT_EQ(std::string(thread.name()), std::string(127, 'x'));
  EXPECT_TRUE(thread.stop(5000));
  ASSERT_TRUE(thread.start([](void*) {}, nullptr, 0, nullptr));
  EXPECT_EQ(std::string(thread.name()), "");
  EXPECT_TRUE(thread.stop(5000));
}

TEST(SafeThreadLists, AListHoldsAtMost31AndLosesThreadsWhenTheyEnd) {
  ThreadList list;
  TSafeThread threads[32];
  Poller pollers[32];
  for (int i = 0; i < 32; ++i) {
    pollers[i].thread = &threads[i];
    ASSERT_TRUE(threads[i].start(&Poller::entry, &pollers[i], 0, "listed", &list));
  }
  EXPECT_EQ(list.count(), ThreadList::kCapacity);
  EXPECT_FALSE(list.contains(&threads[31]));
  EXPECT_TRUE(threads[31].isRunning());  // started all the same
  for (TSafeThread& t : threads) EXPECT_TRUE(t.stop(5000));
  EXPECT_EQ(list.count(), 0);
}

TEST(SafeThreadBody, LocksTakenByTheEntryRegisterWithTheThreadsOwnRecord) {
  TSafeThread thread;
  TMutex mutex;
  struct Seen {
    TMutex* mutex;
    bool hadRecord = false;
    uint32_t nesting = 0;
  } seen{&mutex};
  ASSERT_TRUE(thread.start(
      [](void* a) {
        auto* s = static_cast<Seen*>(a);
        s->hadRecord = currentAbortUnwindList() != nullptr;
        CriticalSectionLock hold(*s->mutex);
        s->nesting = s->mutex->section.nestingCount();
      },
      &seen));
  EXPECT_TRUE(thread.stop(5000));
  EXPECT_TRUE(seen.hadRecord);
  EXPECT_EQ(seen.nesting, 1u);
}

TEST(SafeThreadBody, AnEntryEndedByAnExceptionReleasesItsLocksAndTheThreadFinishes) {
  TSafeThread thread;
  TMutex mutex;
  ASSERT_TRUE(thread.start(
      [](void* m) {
        static_cast<TMutex*>(m)->section.lock();
        throw std::runtime_error("fatal unwind");
      },
      &mutex));
  EXPECT_TRUE(thread.stop(5000));
  EXPECT_EQ(mutex.section.nestingCount(), 0u);
  EXPECT_TRUE(mutex.section.tryLock());
  mutex.section.unlock();
}

TEST(BackgroundPool, WorkerCountFollowsTheProcessors) {
  struct Case {
    int processors;
    int workers;
    bool disabled;
  };
  const Case cases[] = {{1, 0, true}, {2, 2, false}, {32, 16, false}};
  for (const Case& c : cases) {
    BackgroundThreadManager pool(c.processors);
    EXPECT_EQ(pool.count(), c.workers) << c.processors;
    EXPECT_EQ(pool.disabled(), c.disabled) << c.processors;
    BackgroundThread* out[16];
    if (c.disabled) {
      EXPECT_EQ(pool.acquire(4, out, true), 0);
    }
  }
}

struct AddWork : BackgroundWork {
  std::atomic<int>* sum;
  int value;
  void work() override { *sum += value; }
};

TEST(BackgroundPool, AcquiredWorkersRunPostedJobsAndBecomeAvailableAfterWaitDone) {
  BackgroundThreadManager pool(4);
  BackgroundThread* out[4] = {};
  // Without the last worker only three can be had.
  ASSERT_EQ(pool.acquire(4, out, false), 3);
  EXPECT_TRUE(pool.worker(3)->available());
  std::atomic<int> sum{0};
  AddWork jobs[3];
  for (int i = 0; i < 3; ++i) {
    jobs[i].sum = &sum;
    jobs[i].value = i + 1;
    out[i]->post(kJobWork, &jobs[i]);
  }
  // The busy ones are not handed out again.
  BackgroundThread* more[4] = {};
  EXPECT_EQ(pool.acquire(4, more, true), 1);
  EXPECT_EQ(more[0], pool.worker(3));
  more[0]->post(99, nullptr);  // an unknown kind runs nothing but still completes
  more[0]->waitDone();
  for (int i = 0; i < 3; ++i) out[i]->waitDone();
  EXPECT_EQ(sum, 6);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(pool.worker(i)->available());
  EXPECT_EQ(pool.acquire(4, nullptr, true), 4);
}

TEST(BackgroundPool, RegisteredHandlersRunTheirKinds) {
  static std::atomic<int> ran;
  ran = 0;
  EXPECT_FALSE(setBackgroundJobHandler(kJobWork, [](void*) {}));
  EXPECT_FALSE(setBackgroundJobHandler(11, [](void*) {}));
  ASSERT_TRUE(setBackgroundJobHandler(kJobLibrary, [](void* d) { ran += *static_cast<int*>(d); }));
  BackgroundThreadManager pool(2);
  BackgroundThread* out[1];
  ASSERT_EQ(pool.acquire(1, out, true), 1);
  int value = 5;
  out[0]->post(kJobLibrary, &value);
  out[0]->waitDone();
  EXPECT_EQ(ran, 5);
  setBackgroundJobHandler(kJobLibrary, nullptr);
}

TEST(SerialQueueOrder, TasksRunOneAtATimeInOrderOffTheCaller) {
  std::vector<int> order;
  std::thread::id ranOn;
  {
    SerialQueue queue("serial");
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    queue.sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(order.size(), 100u);
    queue.async([&order] { order.push_back(100); });
  }  // destruction drains
  ASSERT_EQ(order.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(ThreadUtil, CpuCountIsPositiveAndStable) {
  EXPECT_GE(getCpuCount(), 1);
  EXPECT_EQ(getCpuCount(), getCpuCount());
}

}  // namespace
}  // namespace host
