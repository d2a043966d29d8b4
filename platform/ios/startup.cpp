// Memory-manager start-up of the application shell (see startup.h).
#include "platform/ios/startup.h"

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/heap_config.h"
#include "vm/gc/page_heap.h"

namespace runtime {

void startMemoryManager() {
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
