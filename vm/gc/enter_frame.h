// Entry records, the out-of-memory abort and deferred frees.
//
// Every entry from the platform into the runtime brackets its work with an EnterFrame. When memory runs out
// (or a size is too large, or the heap finds itself inconsistent) the memory manager marks the heap as
// aborting, unwinds the AbortUnwindObjects registered on the thread's active record and throws FatalUnwind,
// which only the entry (runEntry) catches. Inside an entry a MemProtectScope defers FixedMalloc releases and
// releases them in batches, keeping items that the thread's stack still points into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/alloc_observer.h"
#include "vm/gc/spin_lock.h"

namespace QZgc {

class GCHeap;
class FixedMalloc;
class EnterFrame;

// The fatal unwind. Deliberately not derived from std::exception: nothing but the entry record may catch it.
struct FatalUnwind {};

// Objects an abort must release (held locks, the collector's entry guard); they register on the thread's
// active EnterFrame while held and unregister when released.
class AbortUnwindObject {
 public:
  virtual ~AbortUnwindObject() = default;
  virtual void unwind() = 0;

  AbortUnwindObject* next = nullptr;
  AbortUnwindObject* prev = nullptr;
  EnterFrame* owner = nullptr;
};

// The process-wide entry lock, taken while records are built and leave and while the heap is destroyed.
void initEntryLock();
void resetEntryLock();
SpinLock& entryLock();

class EnterFrame {
 public:
  // The caller holds the entry lock (runEntry does this).
  EnterFrame();
  ~EnterFrame();
  EnterFrame(const EnterFrame&) = delete;
  EnterFrame& operator=(const EnterFrame&) = delete;

  // The calling thread's current (active) record, or null.
  static EnterFrame* current();
  // Takes the calling thread's current record away (work done meanwhile runs outside every entry) and
  // returns it for restoreCurrent, which puts it back.
  static EnterFrame* detachCurrent();
  static void restoreCurrent(EnterFrame* frame);
  bool active() const { return heap_ != nullptr; }
  GCHeap* heap() const { return heap_; }
  EnterFrame* previous() const { return previous_; }

  // The thread's current collector, set and cleared by the collector's entry.
  CollectorLink* collector() const { return gc_; }
  void setCollector(CollectorLink* gc) { gc_ = gc; }
  static void clearCollectorIfCurrent(const CollectorLink* gc);

  void addAbortUnwindObject(AbortUnwindObject* object);
  void removeAbortUnwindObject(AbortUnwindObject* object);
  AbortUnwindObject* abortObjects() const { return abortObjects_; }

 private:
  friend class GCHeap;
  GCHeap* heap_ = nullptr;
  CollectorLink* gc_ = nullptr;
  AbortUnwindObject* abortObjects_ = nullptr;
  EnterFrame* previous_ = nullptr;
};

// The deferred-free batch of one thread.
struct DeferredFreeBatch {
  struct Entry {
    void* pointer;
    uint64_t size;
    uintptr_t owner;  // the FixedMalloc; bit 0 marks an entry the stack still references during a sweep
  };
  uintptr_t stackTop = 0;
  uint32_t nesting = 0;
  uint32_t count = 0;
  uint32_t bytes = 0;
  uint32_t capacity = 0;
  Entry* entries = nullptr;
};

class MemProtectScope {
 public:
  static constexpr uint32_t kInitialCapacity = 1024;
  static constexpr uint32_t kSweepBytes = 100000;

  // A stack top of 0 means the thread's stack base.
  explicit MemProtectScope(uintptr_t stackTop);
  ~MemProtectScope();
  MemProtectScope(const MemProtectScope&) = delete;
  MemProtectScope& operator=(const MemProtectScope&) = delete;

  // Takes the thread's batch out of its key (releases become immediate) and puts it back.
  static void suspend(DeferredFreeBatch** holder);
  static void resume(DeferredFreeBatch** holder);
  static DeferredFreeBatch* currentBatch();

  static void deferFree(DeferredFreeBatch* batch, void* pointer, FixedMalloc* fixedMalloc);
  static void sweep(DeferredFreeBatch* batch);
  static void flushAll(DeferredFreeBatch* batch);
};

// Runs `work` as one entry into the runtime: entry lock, abort check, EnterFrame, deferred-free scope, work;
// then everything is undone in reverse. Returns false when the entry was skipped (an abort is pending for the
// thread) or an out-of-memory abort unwound it. A nested entry on a thread with an active record runs the
// work inside the outer record, and an abort unwinds to that outer record.
template <typename Work>
bool runEntry(Work&& work);

// Aborts that never return: print their message and take the out-of-memory path.
[[noreturn]] void abortTooLargeAllocation();
[[noreturn]] void abortInconsistentHeap(const char* text);

// Spills the callee-saved registers onto the stack and calls fn(arg, sp): every pointer the caller holds is
// then in memory between sp and the stack top, where a conservative scan can find it.
void withRegistersOnStack(void (*fn)(void* arg, uintptr_t stackPointer), void* arg);

// ---- implementation ----

bool entryAbortPending();

template <typename Work>
bool runEntry(Work&& work) {
  SpinLock& lock = entryLock();
  lock.lock();
  if (entryAbortPending()) {
    lock.unlock();
    return false;
  }
  EnterFrame frame;
  lock.unlock();
  try {
    MemProtectScope scope(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    work();
  } catch (const FatalUnwind&) {
    // Only the active record ends the unwind; a nested one lets it pass to the outer entry.
    if (!frame.active()) throw;
    return false;
  }
  return true;
}

}  // namespace QZgc
