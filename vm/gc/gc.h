// GC: the exact, incremental mark-sweep collector of one VM core. It owns every collected object of that
// core: 200 small-object allocators (40 size classes in five kinds), one large-object allocator, the
// collection policy, the mark and barrier stacks, the collector's page map, its roots and its alloca stack.
// Allocation (gc.cpp), marking (mark.cpp), sweeping and the collection phases (sweep.cpp, collect.cpp), entry
// and teardown (gc_enter.cpp), root memory and the alloca stack (root_memory.cpp, alloca_stack.cpp), the
// write barriers (barrier.cpp), the zero-count table and its reaper (zero_count_table.cpp) and weak
// references (weak_ref.cpp) are its mechanisms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>

#include "vm/gc/alloc_observer.h"
#include "vm/gc/collection_policy.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/large_alloc.h"
#include "vm/gc/mark_stack.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/page_map.h"
#include "vm/gc/pointer_hashtable.h"
#include "vm/gc/size_classes.h"
#include "vm/gc/small_alloc.h"
#include "vm/gc/spin_lock.h"
#include "vm/gc/zero_count_table.h"

class Telemetry;

namespace QZgc {

class GCRoot;
class GCCallback;
class GCEnterGuard;
class RootMemoryRecord;
class GCWeakRef;

// The VM core that registers with a collector: its hooks run at the outermost entry and the last exit.
class GCClient {
 public:
  virtual ~GCClient() = default;
  // The word saved at the outermost entry and handed back to gcExit.
  virtual uintptr_t gcSaveOnEnter() { return 0; }
  virtual void gcEnter() {}
  virtual void gcExit(uintptr_t saved) {}
  // Called at the start of an allocation while the word given to GC::setAllocationCheck is not 0 (the VM
  // core takes its sampler's due samples here).
  virtual void allocationCheck() {}
};

// What a page request is for, as seen by the test knob that makes page requests fail.
enum class PageRequest { kBlock, kBits, kMarkStack };

// Test knobs. The stress interval runs a full collection at every N-th allocation (0: off); the environment
// variable TARRO_GC_STRESS=N sets it for every collector built afterwards.
struct GCTestKnobs {
  uint32_t stressInterval = 0;
  // Answers true to make a page request fail as if the page heap had no page. Requests that may not fail
  // (the first segment of each stack, blocks without the may-fail flag) are not offered to it.
  std::function<bool(PageRequest)> failPageRequest;
};

// The mark taken by allocaPush: the collector and the top to restore.
struct AllocaMark {
  GC* gc;
  void* top;
};

class GC : public OOMListener, public CollectorLink {
 public:
  enum Mode : int32_t { kModeDisabled = 1, kModeGreedy = 2, kModeIncremental = 3 };
  enum RangeKind { kRangeObject, kRangeStack, kRangeLargeRest, kRangeRoot };
  static constexpr uint32_t kGroups = 5;
  // Record order of the allocator groups (also the quick-list cursor's order).
  enum Group {
    kGroupPointers,
    kGroupPointersFinalized,
    kGroupRC,
    kGroupNoPointers,
    kGroupNoPointersFinalized
  };
  static constexpr uint64_t kInitialQuickListReserve = 1966080;
  static constexpr uint32_t kAllocaFirstSegment = 1000;
  // Units of marking work (an object scanned or a heap word found in a scan) between two clock reads in a
  // mark slice.
  static constexpr int32_t kMarkWorkPerClockRead = 64;
  static constexpr uint64_t kNoMarkDeadline = ~uint64_t{0};
  static constexpr int32_t kUnboundedMarkWork = 0x7FFFFFFF;

  GC(GCHeap* heap, const CollectorConfig& config);
  ~GC() override;
  GC(const GC&) = delete;
  GC& operator=(const GC&) = delete;

  // ---- allocation (gc.cpp)
  // -----------------------------------------------------------------------------------
  // Inline below: the small-object path is a class lookup and the allocator's quick-list pop.
  inline void* alloc(size_t size, uint32_t flags, int partition = 0);
  // alloc when it makes no call: the quick-list pop of a small object while nothing calls for the checked
  // path, the charge leaves the budget non-negative and the quick list has an item; else null, and nothing
  // is done. The caller then has no observer to tell.
  inline void* allocWithoutCall(size_t size, uint32_t flags);
  void* allocExtra(size_t size, size_t extra, uint32_t flags, int partition = 0);
  // allocExtra for an object whose first `filled` bytes the caller overwrites before anything reads them
  // (storage that a copy fills at once): the whole pages of a large object that lie inside them are not
  // cleared first. After the caller's copy the object holds what allocExtra and the copy would leave.
  void* allocExtraFilled(size_t size, size_t extra, uint32_t flags, size_t filled);
  void* findObjectStart(const void* address);
  void signalExternalAlloc(size_t bytes, int kind);
  void signalExternalFree(size_t bytes, int kind);
  uint64_t externalBytes(int kind) const { return kind == 0 || kind == 1 ? external_[kind] : 0; }
  void reserveQuickListBytes(uint64_t bytes);
  void returnQuickListBytes(uint64_t bytes) { quickListReserve_ += bytes; }
  uint64_t quickListReserve() const { return quickListReserve_; }
  // filled: pages the caller overwrites at once, left as they are by a zeroed request (GCHeap::allocPages).
  void* newBlock(size_t pages, int partition, uint8_t pageKind, bool zero, bool mayFail,
                 FilledPages filled = {});
  // clearing: see GCHeap::freePages.
  void freeBlock(void* block, size_t pages, int partition,
                 GCHeap::Clearing clearing = GCHeap::Clearing::kInPlace);
  void* allocBlock(size_t pages, int partition, uint32_t heapFlags, FilledPages filled = {});
  uint8_t* allocBits(uint32_t length, uint32_t sizeClass, bool mayFail = false);
  void freeBits(uint8_t* bits, uint32_t sizeClass);
  uint64_t getBytesInUse() const;
  uint64_t computeBytesInUse() const;
  // An explicit free that arrives while the object may still be on a work stack or in a block being swept:
  // the contents are cleared (all but the virtual-table word or first byte), its destructor will never run,
  // and the next sweep that finds it unmarked reclaims it.
  void freeWhileCollecting(void* object);
  // The allocation observer's reports (nothing while there is none).
  void notifyAllocation(void* item, size_t size) {
    if (allocationObserver) allocationObserver->allocation(item, size);
  }
  void notifyFinalization(void* item, size_t size) {
    if (allocationObserver) allocationObserver->deallocation(item, size);
  }
  void notifyDeallocation(void* item, size_t size) {
    if (allocationObserver) allocationObserver->deallocation(item, size);
  }
  void pushEmptiedBlock(SmallBlock* b) {
    b->next = emptiedBlocks_;
    emptiedBlocks_ = b;
  }
  void pushDeadLargeBlock(LargeBlock* b) {
    b->next = deadLargeBlocks_;
    deadLargeBlocks_ = b;
  }
  // Mark-stack segments: the first of each stack may not fail, later ones may.
  void* allocStackPage(bool first);
  void freeStackPage(void* page);

  // ---- collection control (collect.cpp)
  // ----------------------------------------------------------------------
  void collectionWork();
  void collect(bool scanStack = true, bool policyDriven = true);
  void collectIfImminent(double threshold);
  void startIncrementalMark();
  void incrementalMark();
  void finishIncrementalMark(bool scanStack, bool policyDriven);
  void sweep();
  void finishLazySweep();
  void resetMarking();
  void clearRootSentinels();
  void clearMarks();
  void flushAllQuickLists();

  // ---- marking (mark.cpp)
  // ------------------------------------------------------------------------------------
  void markItem(const void* object);
  // markItem for a small exactly traced object whose tracer at cursor 0 only marks other objects and reports
  // no more work (a string), when it is of exactly the type T: the object is marked and counted here, and the
  // caller runs its tracer at once, as scanObject does when the entry comes off the stack; the push and the
  // pop are saved. Answers the object as a T, or null when the caller has nothing to do: null, already
  // marked, queued or free, or taken by markItem (an object without pointers, one scanned word by word, one
  // whose construction has not run yet, or one of another type).
  template <class T>
  const T* markForTracingNow(const GCObject* object) {
    if (!object) return nullptr;
    uint8_t* bits = bitsOf(object);
    const uint8_t v = *bits;
    if (v & kFreeItem) return nullptr;
    GCBlockHeader* h = blockHeaderOf(object);
    if (!(v & kExact) || !h->containsPointers || !*reinterpret_cast<void* const*>(object) ||
        &typeid(*object) != &typeid(T)) {
      markItem(object);
      return nullptr;
    }
    markWork_--;
    *bits = static_cast<uint8_t>(v | kMarked);
    policy_.countMarked(CollectionPolicy::kMarkExact, h->size);
    return static_cast<const T*>(object);
  }
  // Marks the pointer of an object, string, namespace or double atom (atom_bits.h has the tags).
  void markAtom(uint64_t atom);
  void markConservative(uintptr_t word, bool interiorAllowed);
  bool pushMarkItem(const void* object);
  void scanObject(void* object);
  void scanRange(const void* start, size_t size, RangeKind kind, const void* owner, bool interiorAllowed);
  void drainMarkStack();
  void processMarkItems(uint32_t n);
  void markRoots(bool drain, int pass);
  void markStackAndRootMemory(bool scanStack);
  void rescanAfterOverflow();
  // Drains the mark stack, then rescans after every overflow until none is left: the sweep's own drain,
  // where the barrier stack is no longer flushed.
  void drainAndRecoverOverflow();
  void flushBarrierStack();

  // ---- write barriers (barrier.cpp; the counted forms in rc_object.h)
  // -------------------------------------------------------
  // Every store of a collected pointer into a collected object goes through one of these (or through the
  // member wrappers of gc_member.h, which call them): while marking, a container that marking has already
  // scanned is queued again so that the stored object cannot be missed. The store comes first: during the
  // sweep the container is rescanned at once, and it must then already hold the new value.
  void writeBarrier(const void* container, void* slot, const void* value) {
    *static_cast<const void**>(slot) = value;
    if (marking_) requeueIfMarked(container);
  }
  inline void writeBarrierRC(const void* container, void* slot, const void* value);
  // The container is found from the slot's address; the collector from the value's block (a null value,
  // below 8, needs no barrier).
  static void writeBarrierSlot(void* slot, const void* value) {
    *static_cast<const void**>(slot) = value;
    if (reinterpret_cast<uintptr_t>(value) >= 8) {
      GC* gc = gcOf(value);
      if (gc->marking_) gc->requeueContainerOfSlot(slot);
    }
  }
  static inline void writeBarrierRCSlot(void* slot, const void* value);
  // The marking barrier alone, for code that stores by other means; callers call it only while marking. A
  // slot outside the collected heap is ignored.
  void requeueContainerOfSlot(const void* slot);
  // The collected object that holds an address of this collector's heap, or null.
  void* containerOfSlot(const void* slot);
  // The marking barrier on a known container.
  void requeueIfMarked(const void* container) {
    uint8_t* bits = bitsOf(container);
    if ((*bits & kFreeItem) == kMarked) requeueMarked(container, bits);
  }
  // Moves (reverses) pointer-sized elements inside one collected object, offsets in bytes from its start; a
  // marked large object is queued again while marking. With clearVacated the range the move left is zeroed.
  void moveWithBarrier(void* object, size_t destination, size_t source, size_t count, bool clearVacated);
  void reverseWithBarrier(void* object, size_t offset, size_t count);

  // ---- reference counts (zero_count_table.cpp, rc_object.h)
  // --------------------------------------------------
  ZeroCountTable& zct() { return zct_; }
  bool referenceCountingEnabled() const { return rcEnabled_ != 0; }
  void reapZeroCountTable(bool scanStack) { zct_.reap(scanStack); }

  // ---- weak references (weak_ref.cpp)
  // ------------------------------------------------------------------------
  // The object's weak reference, created on first use (one per object).
  GCWeakRef* getWeakRef(const void* object);
  // Removes the object's weak reference from the table and nulls it.
  void clearWeakRef(void* object, bool allowShrink = true);
  // The sweep's pass: weak references of dying objects are nulled, the others kept alive.
  void processWeakRefs();
  const PointerHashtable& weakRefTable() const { return weakRefs_; }
  // Queues an unmarked object for marking (a weak reference read inside a presweep callback).
  void resurrect(void* object);

  // ---- entry, teardown, root memory, alloca stack (gc_enter.cpp, root_memory.cpp, alloca_stack.cpp)
  // ---------
  bool enter(GCEnterGuard* guard, bool housekeeping, bool tryOnly);
  void leave(bool housekeeping, GC* previous);
  void abortCollectionAndLeave();
  void onMemoryStatus(MemoryStatus oldStatus, MemoryStatus newStatus) override;
  void runUnlocked(void (*function)(void*), void* data);
  void* allocRootMemory(size_t size);
  void linkRootMemory(RootMemoryRecord* record);
  void unlinkRootMemory(RootMemoryRecord* record);
  void freeRootMemory(void* pointer);
  void* allocaPush(size_t size, AllocaMark& mark);
  void allocaPopTo(void* top) {
    if (top >= allocaSegment_->start && top <= allocaSegment_->limit) {
      allocaTop_ = top;
    } else {
      allocaPopSegments(top);
    }
  }
  void* allocaTop() const { return allocaTop_; }
  // The thread's current collector (kept in the thread's entry record).
  static GC* current();
  static void setCurrent(GC* gc);

  // ---- roots and callbacks
  // -----------------------------------------------------------------------------------
  void addRoot(GCRoot* root);
  void removeRoot(GCRoot* root);
  void setRootRange(GCRoot* root, const void* start, size_t size);
  void addCallback(GCCallback* callback);
  void removeCallback(GCCallback* callback);

  // ---- state
  // -------------------------------------------------------------------------------------------------
  bool isMarking() const { return marking_ != 0; }
  bool isSweeping() const { return sweeping_ != 0; }
  bool isPresweeping() const { return presweep_ != 0; }
  bool isDestroying() const { return destroying_ != 0; }
  bool isBusy() const { return busy_ > 0; }
  bool isGreedy() const { return greedy_ != 0; }
  bool isDisabled() const { return disabled_ != 0; }
  bool isIncremental() const { return incremental_ != 0; }
  bool isReaping() const { return zct_.isReaping(); }
  bool overflowed() const { return overflow_ != 0; }
  uint8_t markEpoch() const { return markEpoch_; }
  int32_t sweeps() const { return sweeps_; }
  int32_t entryCount() const { return entryCount_; }
  CollectionPolicy& policy() { return policy_; }
  GCHeap* heap() const { return heap_; }
  // The next number of the script objects made in this collector, counted in the order they are made: the
  // VM's atom tables hash an object by it (its address would order them by where the system put memory).
  uint32_t takeObjectSerial() { return ++objectSerials_; }
  MarkStack& markStack() { return markStack_; }
  MarkStack& barrierStack() { return barrierStack_; }
  void* emptyWeakRef() const { return emptyWeakRef_; }
  GCClient* client() const { return client_; }
  void setClient(GCClient* client) { client_ = client; }
  // The word that makes allocations call the client's allocationCheck while it is not 0 (null: none).
  void setAllocationCheck(const std::atomic<int32_t>* word) { allocationCheck_ = word; }
  void* player() const { return player_; }
  void setPlayer(void* player) { player_ = player; }
  SmallObjectAllocator* allocator(Group group, uint32_t sizeClass) const { return allocs_[group][sizeClass]; }
  SmallObjectAllocator* allocatorFor(uint32_t flags, size_t size) const {
    return smallAllocator(flags, size, 0);
  }
  LargeObjectAllocator* largeAllocator() const { return large_; }
  PageMap& pageMap() { return pageMap_; }
  PageKind pageKind(const void* address) { return pageMap_.kindOf(reinterpret_cast<uintptr_t>(address)); }

  // ---- test knobs
  // --------------------------------------------------------------------------------------------
  GCTestKnobs& testKnobs() { return knobs_; }
  // Switches the mode (1 disabled, 2 greedy, 3 incremental); the policy hands out budgets accordingly from
  // its next computation.
  void setModeForTesting(int32_t mode);
  // Switches the fixed 1-ms mark slices (CollectorConfig::fixedMarkSlice) on or off.
  void setFixedMarkSliceForTesting(bool on) { fixedMarkSlice_ = on ? 1 : 0; }

 private:
  friend class GCEnterGuard;
  struct AllocaSegment {
    char* start;
    char* limit;
    void* previousTop;  // the top of the segment below when this one was pushed
    AllocaSegment* previous;
  };

  // The group of each (flags & 0x0E) >> 1: no pointers, pointers, no pointers finalized, pointers finalized,
  // then RC.
  static constexpr uint8_t kGroupOfFlags[8] = {kGroupNoPointers,
                                               kGroupPointers,
                                               kGroupNoPointersFinalized,
                                               kGroupPointersFinalized,
                                               kGroupRC,
                                               kGroupRC,
                                               kGroupRC,
                                               kGroupRC};
  // The small allocator of an allocation: with constant flags and size, one load at a fixed offset of the
  // collector (the partition counts on from the class within the group's row of allocs_).
  SmallObjectAllocator* smallAllocator(uint32_t flags, size_t size, int partition) const {
    return (&allocs_[0][0])[kGroupOfFlags[(flags & 0x0E) >> 1] * kSizeClassCount + sizeClassIndex(size) +
                            static_cast<uint32_t>(partition)];
  }
  // GC::alloc while an allocation-check word is given, the stress knob is set or an observer is attached:
  // the raised check and the stress collection run first, and the new object is reported.
  inline bool needsCheckedPath() const;
  void* allocChecked(size_t size, uint32_t flags, int partition, size_t filled = 0);
  void* allocLarge(size_t size, uint32_t flags, size_t filled = 0);
  bool injectFailure(PageRequest kind) { return knobs_.failPageRequest && knobs_.failPageRequest(kind); }
  void stressCollect();
  void continueExact(void* object, size_t cursor);
  // The rare ends of markItem and scanObject, out of line so that their common paths need no frame: a queued
  // object pushed onto a new segment (or the overflow), and an exactly traced object with more to trace.
  [[gnu::noinline]] void pushQueuedOnNewSegment(const void* object, uint8_t* bits);
  [[gnu::noinline]] void traceRest(void* object);
  void scanWords(const uintptr_t* from, const uintptr_t* to, bool interiorAllowed);
  void designate(void* object, bool small);
  // The direct scans of small conservatively scanned objects (see direct_).
  void scanDirect();
  // Moves the n oldest waiting direct scans to the mark stack, queued.
  void queueOldestDirect(uint32_t n);
  void pushStackRange(uintptr_t stackPointer);
  void killRootWork(GCRoot* root);
  bool lockRootForEdit(GCRoot* root);
  void unlockRootAfterEdit(bool entryLocked);
  // Every callback's marksFinal, newest first.
  void tellMarksFinal(bool aborted);
  void finalizeAll();
  void releaseEmptiedBlocks(uint32_t& pages);
  void runHousekeeping();
  void allocaPopSegments(void* top);
  void pushAllocaSegment(size_t size);
  void popAllocaSegment();
  void overflowPush() { overflow_ = 1; }
  // Charges units of marking work (an object scanned or a heap word found in a scan) against the running
  // slice: the clock is read every kMarkWorkPerClockRead units, and once the slice's deadline is near
  // every later call answers false, so a cascade of direct scans stops and queues what is left. Outside
  // a slice there is no deadline and the clock is never read.
  bool markWorkAllowed(int32_t units) {
    markWork_ -= units;
    return markWork_ > 0 || markClockAllows();
  }
  bool markClockAllows();
  // Outside slices marking has no deadline.
  void clearMarkDeadline() {
    markDeadline_ = kNoMarkDeadline;
    markWork_ = kUnboundedMarkWork;
  }
  void requeueMarked(const void* container, uint8_t* bits);

  // Mode bytes.
  uint8_t greedy_ = 0;
  uint8_t disabled_ = 0;
  uint8_t incremental_ = 0;
  uint8_t rcEnabled_ = 0;
  uint8_t fixedMarkSlice_ = 0;
  RootMemoryRecord* rootMemory_ = nullptr;  // root-memory blocks and stack roots
  CollectionPolicy policy_;
  uint64_t createTime_ = 0;
  uint64_t savedSliceCount_ = 0;
  int32_t sweeps_ = 0;
  uint64_t finalMarkStart_ = 0;
  void* emptyWeakRef_ = nullptr;
  uint64_t external_[2] = {};
  // Entry.
  SpinLock entryLock_;
  uintptr_t clientSaved_ = 0;
  // Bits arrays.
  uint8_t* bitsFreeLists_[kSizeClassCount] = {};
  char* bitsPage_ = nullptr;  // the page new arrays are carved from
  char* bitsCursor_ = nullptr;
  char* bitsPages_ = nullptr;  // every bits page, linked through its first word
  uint8_t destroying_ = 0;
  uint8_t marking_ = 0;
  uint8_t sweeping_ = 0;
  uint8_t presweep_ = 0;
  int32_t busy_ = 0;
  GCEnterGuard* registeredGuard_ = nullptr;
  int32_t entryCount_ = 0;
  MarkStack markStack_;
  MarkStack barrierStack_;
  uint8_t overflow_ = 0;
  int32_t recursionBudget_ = 20;
  // Small conservatively scanned objects that marking found and scans directly: each is marked when found and
  // waits here, its first lines fetched meanwhile, until the scans before it are done; all are scanned before
  // the marking operation that found the first of them returns. A full array sends its older half to the
  // mark stack.
  static constexpr uint32_t kDirectCapacity = 64;
  void* direct_[kDirectCapacity] = {};
  uint32_t directCount_ = 0;
  bool directScanning_ = false;
  // The running mark slice's deadline (kNoMarkDeadline outside slices, 0 once it has passed) and the work
  // left before the clock is read again.
  uint64_t markDeadline_ = kNoMarkDeadline;
  int32_t markWork_ = kUnboundedMarkWork;
  uint64_t markClockRead_ = 0;  // the slice's last clock read
  uint64_t markClockGap_ = 0;   // the longest time between two of its reads so far
  void* player_ = nullptr;
  GCClient* client_ = nullptr;
  const std::atomic<int32_t>* allocationCheck_ = nullptr;
  PageMap pageMap_;
  SmallObjectAllocator* allocs_[kGroups][kSizeClassCount] = {};
  LargeObjectAllocator* large_ = nullptr;
  GCHeap* heap_;
  uint8_t markEpoch_ = 1;
  SmallBlock* emptiedBlocks_ = nullptr;
  LargeBlock* deadLargeBlocks_ = nullptr;
  uint64_t quickListReserve_ = kInitialQuickListReserve;
  uint32_t quickListCursor_ = 0;
  SpinLock rootLock_;
  GCRoot* roots_ = nullptr;
  GCCallback* callbacks_ = nullptr;
  uint32_t objectCallbacks_ = 0;  // registered callbacks still told of each reaped object
  AllocaSegment* allocaSegment_ = nullptr;
  void* allocaTop_ = nullptr;
  GCTestKnobs knobs_;
  uint32_t stressCount_ = 0;
  uint32_t objectSerials_ = 0;
  ZeroCountTable zct_;
  PointerHashtable weakRefs_;
  friend class ZeroCountTable;
  friend class GCCallback;
  friend class GCWeakRef;
};

inline bool GC::needsCheckedPath() const {
  // One test for the three things that need the checked path: an allocation-check word, the stress knob
  // and an allocation observer (without one, the quick-list pop below has nobody to tell).
  return __builtin_expect((reinterpret_cast<uintptr_t>(allocationCheck_) | knobs_.stressInterval |
                           reinterpret_cast<uintptr_t>(allocationObserver)) != 0,
                          0);
}

inline void* GC::alloc(size_t size, uint32_t flags, int partition) {
  if (needsCheckedPath()) return allocChecked(size, flags, partition);
  if (size <= kLargestSmallObject) return smallAllocator(flags, size, partition)->alloc<false>(this, flags);
  return allocLarge(size, flags);
}

inline void* GC::allocWithoutCall(size_t size, uint32_t flags) {
  if ((reinterpret_cast<uintptr_t>(allocationCheck_) | knobs_.stressInterval |
       reinterpret_cast<uintptr_t>(allocationObserver)) != 0 ||
      size > kLargestSmallObject)
    return nullptr;
  return smallAllocator(flags, size, 0)->popQuick(this, flags);
}

template <bool kMayObserve>
inline void* SmallObjectAllocator::alloc(GC* gc, uint32_t flags) {
  void* item = popQuick(gc, flags);
  if (__builtin_expect(!item, 0)) return allocSlow(flags);
  if (kMayObserve && gc->allocationObserver) gc->allocationObserver->allocation(item, itemSize_);
  return item;
}

inline void* SmallObjectAllocator::popQuick(GC* gc, uint32_t flags) {
  // The budget is charged here only when it stays non-negative (budget >= itemSize); otherwise allocSlow
  // charges it and runs the collection work the charge calls for.
  int32_t& budget = gc->policy().budget();
  const uint32_t size = itemSize_;
  void* item = quickList_;
  if (__builtin_expect(budget < static_cast<int32_t>(size) || !item, 0)) return nullptr;
  budget -= static_cast<int32_t>(size);
  bytesInUse_ += size;
  void* next = *static_cast<void**>(item);
  quickList_ = next;
  // The item after this one is the next allocation's: its line is fetched meanwhile.
  __builtin_prefetch(next, 1);
  *static_cast<void**>(item) = nullptr;
  *bitsOf(item) = static_cast<uint8_t>(flags & (kFinalize | kExactlyTraced));
  quickBudget_ += 1;
  return item;
}

template <uint32_t kCommonSize>
inline void SmallObjectAllocator::release(GC* gc, void* item) {
  auto* b = static_cast<SmallBlock*>(blockHeaderOf(item));
  uint8_t* bits = itemBits(b, item);
  if (__builtin_expect(b->flags != 0 || gc->allocationObserver ||
                           (gc->isMarking() && (gc->isSweeping() || (*bits & kQueued))),
                       0)) {
    releaseSlow(item);
    return;
  }
  // Read once: the clear's stores could otherwise be taken to change it.
  const uint32_t size = itemSize_;
  *bits = kFreeItem;
  bytesInUse_ -= size;
  if (kCommonSize != 0 && size == kCommonSize)
    clearItem(item, kCommonSize);
  else
    clearItem(item, size);
  gc->policy().creditSmall(size);
  *static_cast<void**>(item) = quickList_;
  quickList_ = item;
  if (__builtin_expect(--quickBudget_ <= 0, 0)) reserveOneBlock();
}

}  // namespace QZgc
