// A worker run loop stopped from a thread that runs script code: while the stop waits for the loop's mutex,
// the thread stands at its safepoint, so a safepoint job another thread requests meanwhile runs.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/runloop/worker_run_loop.h"
#include "tests/vm/lib/function_job.h"
#include "vm/core/exceptions.h"
#include "vm/lib/safepoint.h"

namespace korvex::testing {
namespace {

// The wait the VM gives the run loop: the safe lock of a thread in the running state of its entry.
void safeLockWait(std::recursive_mutex& mutex) {
  lockSafely(mutex.native_handle());
}

TEST(WorkerRunLoopStopTest, AStopWaitingForTheMutexLetsASafepointComplete) {
  host::WorkerRunLoop::setLockWait(safeLockWait);
  host::WorkerRunLoop worker;
  SafepointCoordinator coordinator;
  std::atomic<int32_t> mainWord{0}, stopperWord{0};
  std::atomic<SafepointEntry*> stopperEntry{nullptr};
  std::atomic<bool> stopped{false};

  worker.mutexForTesting().lock();
  std::thread stopper([&] {
    SafepointScope scope(&coordinator, &stopperWord, 2);
    stopperEntry = &scope.entry();
    worker.stop();
    stopped = true;
  });
  // The stopper blocks in its stop as a safe thread.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool safe = false;
  while (!safe && std::chrono::steady_clock::now() < deadline) {
    SafepointEntry* e = stopperEntry.load();
    safe = e && e->status() == SafepointEntry::kSafe;
    if (!safe) std::this_thread::yield();
  }
  if (!safe) {
    worker.mutexForTesting().unlock();
    stopper.join();
    host::WorkerRunLoop::setLockWait(nullptr);
    FAIL() << "the stop does not wait as a safe thread";
  }
  bool ran = false;
  {
    SafepointScope scope(&coordinator, &mainWord, 1);
    FunctionJob job([&] { ran = true; });
    coordinator.runJob(&job);
  }
  EXPECT_TRUE(ran);
  EXPECT_FALSE(stopped.load());
  worker.mutexForTesting().unlock();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_TRUE(worker.stopRequested());
  host::WorkerRunLoop::setLockWait(nullptr);
}

}  // namespace
}  // namespace korvex::testing
