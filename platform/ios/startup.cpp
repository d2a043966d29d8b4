// Memory-manager start-up of the application shell (see startup.h).
#include "platform/ios/startup.h"

#include <mutex>

#include "platform/host/runloop/worker_run_loop.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/heap_config.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/safepoint.h"

namespace runtime {

namespace {

// A worker run loop stopped from a thread that runs script code waits for the loop's mutex as a safe
// thread, so that a safepoint another isolate asks for meanwhile completes.
void lockWorkerLoopSafely(std::recursive_mutex& mutex) {
  korvex::lockSafely(mutex.native_handle());
}

}  // namespace

void startMemoryManager() {
  host::WorkerRunLoop::setLockWait(&lockWorkerLoopSafely);
  QZgc::initEntryLock();
  QZgc::HeapConfig config;
  config.initialSize = 256;
  config.decommitEnabled = false;
  QZgc::GCHeap::create(config);
}

void handleMemoryWarning() {
  QZgc::runEntry([] {
    if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->freeMemoryRequest(0xFFFFFFFFu);
  });
}

void markMemoryTeardown() {
  QZgc::setFixedMallocTeardown();
}

}  // namespace runtime
