// The VM's sampling profiler. On a one-millisecond clock it records the script call stack into one
// preallocated sample buffer (one sample per elapsed millisecond at each check); on request it records
// allocations, their types and deallocations with their stacks, as the collector's allocation observer.
// The profiling classes read the buffer through getSamples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "vm/gc/alloc_observer.h"
#include "vm/gc/gc_root.h"

namespace korvex {

class AvmCore;
class IntervalClock;
class String;
class VTable;

// An exact root of the core's collector: it keeps the pseudo-frame names alive.
class Sampler : public QZgc::GCRoot, public QZgc::AllocationObserver {
 public:
  enum RecordKind : uint32_t {
    kStackSample = 0x55555555,
    kAllocation = 0xEEEEEEEE,
    kTypedAllocation = 0xAAAAAAAA,
    kDeallocation = 0xDDDDDDDD,
  };
  static constexpr uint64_t kUnknownType = 3;

  // Becomes the observer of the core's collector and the core's sampler.
  explicit Sampler(AvmCore* core);
  ~Sampler() override;

  void startSampling();
  void pauseSampling() { active_ = false; }
  void stopSampling();
  void clearSamples();
  void setAllocationSampling(bool on) { allocationSampling_ = on; }
  // Called when a record would leave less than a third of the buffer free; false (or a throw) stops sampling.
  void setBufferFullCallback(std::function<bool()> callback) { callback_ = std::move(callback); }
  bool isActive() const { return active_; }
  // Advanced by every clear and stop: a reader that remembered it knows whether its samples still stand.
  uint64_t generation() const { return generation_; }
  bool isAllowed() const { return allowed_; }
  const uint8_t* getSamples(uint32_t* count) const {
    *count = sampleCount_;
    return buffer_;
  }
  size_t bytesWritten() const { return static_cast<size_t>(write_ - buffer_); }
  size_t bufferSize() const { return bufferSize_; }

  std::atomic<int32_t>* sampleDueFlag() { return &sampleDue_; }
  bool sampleDue() const { return sampleDue_.load(std::memory_order_acquire) != 0; }
  void sampleCheck();

  // The interned name of a pseudo-frame, after taking a due sample.
  String* fakeFunctionName(const char* name);
  // Enters the interned name in the list that keeps pseudo-frame names alive (while sampling is allowed).
  String* registerPseudoFrameName(const char* name);

  // Returns the object's id, 0 when nothing was recorded.
  uint64_t recordAllocation(const void* address, size_t size, bool mayCallBack = true, bool force = false);
  uint64_t recordAllocationType(const void* address, uintptr_t typeWord);
  void recordDeallocation(const void* address, size_t size);

  // Before each sweep: the types that typed allocation records name are kept alive (marked) so that a
  // reader of the samples can still print them; should marking overflow meanwhile, sampling stops.
  void presweep();
  void postsweep() {}

  // The clock in microseconds (the platform's monotonic clock unless a test installs its own). A clock of
  // the caller's also stands in for the millisecond ticker: no thread raises the due flag then, the caller
  // raises it through sampleDueFlag().
  void setClock(uint64_t (*now)()) {
    now_ = now;
    ownTicker_ = false;
  }

  // The private class description of the member-name enumeration objects of getMemberNames, made by the
  // first of them and kept (and marked) for the sampler's life.
  VTable* memberEnumeratorVTable() const { return memberEnumeratorVTable_; }
  void setMemberEnumeratorVTable(VTable* vtable) { memberEnumeratorVTable_ = vtable; }
  // The same for the sample iteration objects of getSamples.
  VTable* sampleIteratorVTable() const { return sampleIteratorVTable_; }
  void setSampleIteratorVTable(VTable* vtable) { sampleIteratorVTable_ = vtable; }

  // ---- the collector's observer interface
  void allocation(const void* address, size_t size) override;
  void deallocation(const void* address, size_t size) override;
  void type(const void* address, uintptr_t typeWord) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  bool makeRoom(bool mayCallBack);
  void endSampling();
  size_t neededBytes() const;
  void writeHeader(uint64_t time, uint32_t kind);
  void write64(uint64_t v);
  void align8();

  AvmCore* core_;
  uint64_t nextId_ = 1;
  uint64_t generation_ = 0;
  uint8_t* buffer_ = nullptr;
  uint8_t* write_ = nullptr;
  uint8_t* lastAllocation_ = nullptr;
  uint64_t lastSampleTime_ = 0;
  std::function<bool()> callback_;
  std::vector<String*> pseudoNames_;  // counted
  VTable* memberEnumeratorVTable_ = nullptr;
  VTable* sampleIteratorVTable_ = nullptr;
  IntervalClock* clock_ = nullptr;
  std::unordered_map<uintptr_t, uint64_t> ids_;
  std::unordered_map<uintptr_t, uint8_t*> slots_;
  std::atomic<int32_t> sampleDue_{0};
  uint32_t sampleCount_ = 0;
  size_t bufferSize_ = 0;
  uint64_t (*now_)();
  bool active_ = false;
  bool allocationSampling_ = false;
  bool inCallback_ = false;
  bool allowed_ = true;
  bool ownTicker_ = true;
};

}  // namespace korvex
