// The allocation observer of a collector (the sampler or the telemetry memory tracker) and the part of a
// collector that the page heap, FixedMalloc and the entry records read. The collector derives from
// CollectorLink and keeps these fields current; the entry record names the thread's current collector.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

class Telemetry;

namespace QZgc {

class AllocationObserver {
 public:
  virtual ~AllocationObserver() = default;
  virtual bool isObserving() { return true; }
  virtual void allocation(const void* address, size_t size) = 0;
  virtual void deallocation(const void* address, size_t size) = 0;
  virtual void type(const void* address, uintptr_t typeWord) {}
  // Told when a container replaces its storage block.
  virtual void resize(const void* header) {}
  // Told that `part` (a separately allocated table of `owner`) belongs to `owner`.
  virtual void linkPart(const void* owner, const void* part) {}
  // Told of an object that a memory account names (its category) with the size it accounts; an observer
  // without names takes it as an allocation.
  virtual void namedObjectCreated(const void* object, const char* name, size_t size) {
    allocation(object, size);
  }
};

struct CollectorLink {
  AllocationObserver* allocationObserver = nullptr;
  Telemetry* telemetry = nullptr;
  // The thread that holds the collector's entry lock, 0 when none (kept by the collector's entry).
  std::atomic<pthread_t> holder{0};
  bool heldByCallingThread() const { return holder.load(std::memory_order_relaxed) == pthread_self(); }
};

// Report a new or released object, item or block to the calling thread's current collector's observer.
void notifyAllocation(const void* address, size_t size);
void notifyDeallocation(const void* address, size_t size);
// Report an object that a memory account starts to count under `name`.
void notifyNamedObject(const void* address, const char* name, size_t size);
// A release as FixedMalloc and the collector's allocators report it: once as the object's finalization and
// once as its release.
void notifyRelease(const void* address, size_t size);

}  // namespace QZgc
