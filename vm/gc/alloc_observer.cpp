// Allocation reports: the thread's current collector is found through its entry record.
#include "vm/gc/alloc_observer.h"

#include "vm/gc/enter_frame.h"

namespace QZgc {

namespace {
AllocationObserver* currentObserver() {
  EnterFrame* frame = EnterFrame::current();
  if (!frame || !frame->collector()) return nullptr;
  return frame->collector()->allocationObserver;
}
}  // namespace

void notifyAllocation(const void* address, size_t size) {
  if (AllocationObserver* observer = currentObserver()) observer->allocation(address, size);
}

void notifyDeallocation(const void* address, size_t size) {
  if (AllocationObserver* observer = currentObserver()) observer->deallocation(address, size);
}

void notifyNamedObject(const void* address, const char* name, size_t size) {
  if (AllocationObserver* observer = currentObserver()) observer->namedObjectCreated(address, name, size);
}

void notifyRelease(const void* address, size_t size) {
  if (AllocationObserver* observer = currentObserver()) {
    observer->deallocation(address, size);
    observer->deallocation(address, size);
  }
}

}  // namespace QZgc
